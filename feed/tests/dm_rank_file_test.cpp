// The rank list's file when its save cannot finish: a save stopped by the file-size limit (as a
// full disk stops it) leaves the last whole list, never a file cut inside a row.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "feed/stores/dm_rank.h"
#include "feed/tests/intraday_fixture.h"
#include "feed/tests/memory_fixture.h"
#include "tests/support/end_with_parent.h"

namespace {

std::vector<_tag_RankData> RfRows(unsigned n, const char* prefix) {
    std::vector<_tag_RankData> rows(n);
    for (unsigned i = 0; i < n; ++i) {
        rows[i].service_id = feedtest::kIntradayMarket;
        std::snprintf(rows[i].symbol_id, sizeof rows[i].symbol_id, "%s%04u", prefix, i);
    }
    return rows;
}

std::string RfBytes(const std::vector<_tag_RankData>& rows) {
    return std::string(reinterpret_cast<const char*>(rows.data()), rows.size() * sizeof(_tag_RankData));
}

class RankFile : public ::testing::Test {
protected:
    // A child takes `rows` into the store of "RK1" and saves them as the store goes, with the
    // process's file-size limit at `limit` bytes (0: none). True when the child ended normally.
    bool SaveInChild(const std::vector<_tag_RankData>& rows, rlim_t limit) {
        const pid_t self = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            qvtest::EndWithParent(self);
            if (limit != 0) {
                ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the child
                const rlimit cap{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &cap);
            }
            {
                CDMRank store(&fixture_.market(), "RK1");
                (void)store.dmRecvRankDataBroadcast(rows);
            }
            ::_exit(0);
        }
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::string path() const { return CDMRank::FilePath(feedtest::kIntradayMarket, today(), "RK1"); }
    qvb::xdate today() const { return const_cast<RankFile*>(this)->fixture_.market().GetMarketDate(); }
    std::vector<std::string> folder() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path()).parent_path())) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }

    feedtest::TestStoreHost host_;  // offline: the store takes every list it is given
    feedtest::QuoteMarketFixture fixture_{feedtest::IntradayMarket()};
};

TEST_F(RankFile, ASaveThatCannotFinishKeepsTheLastWholeList) {
    ASSERT_EQ(fixture_.init_result(), DM_OK);
    const std::vector<_tag_RankData> old_rows = RfRows(4, "OLD");
    const std::vector<_tag_RankData> new_rows = RfRows(40, "NEW");
    std::filesystem::create_directories(std::filesystem::path(path()).parent_path());
    fixture_.tree().write(path(), RfBytes(old_rows));
    const struct {
        const char* name;
        rlim_t limit;
        std::string kept;
    } cases[] = {
        // Room for the old list and half a row more: a save in place would cut the file there.
        {"stopped mid-way", old_rows.size() * sizeof(_tag_RankData) + 8, RfBytes(old_rows)},
        {"finished", 0, RfBytes(new_rows)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SaveInChild(new_rows, c.limit));
        EXPECT_EQ(qvtest::InstallTree::read(path()), c.kept);
        EXPECT_EQ(folder(), std::vector<std::string>{"RK1.sgn"}) << "no temporary file is left beside it";
        std::vector<_tag_RankData> loaded;
        CDMRank store(&fixture_.market(), "RK1");
        EXPECT_EQ(store.dmGetRankData(loaded, false), DM_OK);
        EXPECT_EQ(RfBytes(loaded), c.kept) << "the list loads whole";
    }
}

}  // namespace
