// The market-data module's main log in a test's install tree: every level on, on a pinned day
// (2024-03-07), its level read now and not again while the object lives.
#pragma once

#include <ctime>
#include <string>

#include "base/log.h"
#include "feed/stores/dm_log.h"
#include "platform/sys/tick.h"
#include "tests/support/install_tree.h"

namespace feedtest {

class MainLog {
public:
    explicit MainLog(const qvtest::InstallTree& tree) : tree_(tree) {
        tree.set_log_level(5);
        std::tm day{};
        day.tm_year = 2024 - 1900;
        day.tm_mon = 2;
        day.tm_mday = 7;
        QVSetLogTimeForTests(&day);
        DMMainLog().IsLevelEnable(LL_DEBUG);
        clock_.advance(2 * kLogLevelRecheckMs);
    }
    ~MainLog() { QVSetLogTimeForTests(nullptr); }
    MainLog(const MainLog&) = delete;
    MainLog& operator=(const MainLog&) = delete;

    std::string text() const { return tree_.read(tree_.path("Log/20240307/DMMAIN-20240307.LOG")); }

private:
    const qvtest::InstallTree& tree_;
    qvp::TestClock clock_{1000000};
};

}  // namespace feedtest
