// The record that holds an install tree whose journals' folder takes no locks: one process holds it
// at a time; a record left behind is taken only on the host and boot that made it, once its
// process is gone or its id is another process's; anything else keeps it, and says whose it is.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "terminal/internal/put_in_place_journal.h"
#include "terminal/internal/tree_hold.h"
#include "tests/support/end_with_parent.h"
#include "tests/support/install_tree.h"

namespace {

namespace fs = std::filesystem;

std::string BootId() {
    std::string id = qvtest::ReadFile("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && id.back() == '\n') {
        id.pop_back();
    }
    return id;
}

std::string Host() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

uint64_t StartOf(long pid) {
    const std::string stat = qvtest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t at = stat.rfind(')');
    for (int field = 3; field <= 22 && at != std::string::npos; ++field) {
        at = stat.find(' ', at + 1);
    }
    return at == std::string::npos ? 0 : std::strtoull(stat.c_str() + at + 1, nullptr, 10);
}

// A child that waits until this test program ends it.
class Child {
public:
    Child() {
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            qvtest::EndWithParent(parent);
            for (;;) {
                ::pause();
            }
        }
    }
    ~Child() { End(); }
    void End() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ended_ = pid_;
        pid_ = -1;
    }
    long pid() const { return pid_ > 0 ? pid_ : ended_; }

private:
    pid_t pid_ = -1;
    pid_t ended_ = -1;
};

TEST(HolderRecordTest, ReadsOnlyWhatItWrites) {
    const qvterm::HolderRecord record{"host-1.example", "0f2b6c1e-55aa-4c1d-9d0e-1234567890ab", 4242, 987654321};
    const std::string text = qvterm::HolderRecordText(record);
    EXPECT_EQ(text, std::string(qvterm::kHolderFirstLine) +
                        "host host-1.example\nboot 0f2b6c1e-55aa-4c1d-9d0e-1234567890ab\nprocess 4242 987654321\n");
    qvterm::HolderRecord read;
    ASSERT_TRUE(qvterm::ReadHolderRecord(text, read));
    EXPECT_EQ(read.host, record.host);
    EXPECT_EQ(read.boot, record.boot);
    EXPECT_EQ(read.pid, record.pid);
    EXPECT_EQ(read.start, record.start);
    const std::string head = qvterm::kHolderFirstLine;
    for (const std::string& bad : {
             text.substr(0, text.size() - 1),                              // cut short
             text + "more\n",                                              // a line more
             head + "host a b\nboot 0f\nprocess 1 1\n",                    // a blank in the host
             head + "host h\nboot 0F\nprocess 1 1\n",                      // a boot id in capitals
             head + "host h\nboot 0f\nprocess 01 1\n",                     // a leading zero
             head + "host h\nboot 0f\nprocess 0 1\n",                      // no process
             head + "host h\nboot 0f\nprocess 1 18446744073709551616\n",  // past 64 bits
             head + "boot 0f\nhost h\nprocess 1 1\n",                      // out of order
             std::string(text).replace(text.find("host-1"), 1, "\x7f"),     // DEL
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(qvterm::ReadHolderRecord(bad, read));
    }
    EXPECT_TRUE(qvterm::HolderRecordText({"a host", "0f", 1, 1}).empty());
}

TEST(HolderRecordTest, OneProcessHoldsTheTreeAndOneLeftBehindIsTakenOnlyWhereItWasMade) {
    qvtest::TempFolder folder("qvholder");
    const std::string record = folder.path() + "/" + qvterm::kHolderRecordName;
    Child live;
    Child gone;
    gone.End();
    ASSERT_NE(StartOf(live.pid()), 0u);
    const struct Case {
        const char* name;
        qvterm::HolderRecord there;  // empty host: none; "garbage": no record a terminal writes
        bool taken;
        const char* why;  // in the answer when not taken
    } cases[] = {
        {"none", {}, true, nullptr},
        {"a live process's of this host", {Host(), BootId(), live.pid(), StartOf(live.pid())}, false,
         "it is held by process "},
        {"a gone process's of this host", {Host(), BootId(), gone.pid(), 12345}, true, nullptr},
        {"of an id another process has now", {Host(), BootId(), live.pid(), StartOf(live.pid()) + 1}, true, nullptr},
        {"of another host", {"elsewhere.example", BootId(), gone.pid(), 12345}, false,
         " on host elsewhere.example (remove "},
        {"of another boot", {Host(), "00000000-0000-0000-0000-000000000000", gone.pid(), 12345}, false,
         "it is held by process "},
        {"no record a terminal writes", {"garbage", "", 0, 0}, false, "a record no terminal wrote stands at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(record);
        if (c.there.host == "garbage") {
            qvtest::WriteFile(record, "QVTerminal install tree holder\nhost\n");
        } else if (!c.there.host.empty()) {
            qvtest::WriteFile(record, qvterm::HolderRecordText(c.there));
        }
        const std::string before = qvtest::ReadFile(record);
        std::string why;
        EXPECT_EQ(qvterm::TakeHolderRecord(folder.path(), why), c.taken) << why;
        EXPECT_EQ(qvterm::HoldsHolderRecord(folder.path()), c.taken);
        if (!c.taken) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            EXPECT_NE(why.find(record), std::string::npos) << why;
            EXPECT_EQ(qvtest::ReadFile(record), before) << "another's record was changed";
            continue;
        }
        qvterm::HolderRecord mine;
        ASSERT_TRUE(qvterm::ReadHolderRecord(qvtest::ReadFile(record), mine));
        EXPECT_EQ(mine.pid, ::getpid());
        EXPECT_EQ(mine.host, Host());
        // Held again by this process, it stays until the last hold is given back.
        EXPECT_TRUE(qvterm::TakeHolderRecord(folder.path(), why)) << why;
        qvterm::GiveHolderRecord(folder.path());
        EXPECT_TRUE(fs::exists(record));
        qvterm::GiveHolderRecord(folder.path());
        EXPECT_FALSE(fs::exists(record));
        EXPECT_FALSE(qvterm::HoldsHolderRecord(folder.path()));
    }
    // Nothing of the records' making is left beside them.
    fs::remove(record);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
