// A block rename killed at any moment leaves the user table with one whole block: the old name
// on every member or the new one on every member, never some of each.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "feed/dms_api.h"
#include "feed/tests/dbf_fixture.h"
#include "platform/sys/tick.h"
#include "tests/support/end_with_parent.h"
#include "tests/support/install_tree.h"

namespace {

// A block as large as a big watch list import; the checked builds load it about ten times slower,
// so there it is a quarter of the size (the kills still land inside the rename).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kMembers = 50000;
#else
constexpr int kMembers = 200000;
#endif
constexpr int kKills = 20;

class BlockRenameKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<qvtest::DbfRow> rows;
        rows.push_back({' ', {"1", "Other", "000001", "0E"}});
        for (int i = 0; i < kMembers; ++i) {
            rows.push_back({' ', {std::to_string(i + 2), "Watch", std::to_string(100000 + i), "1A"}});
        }
        tree_.write(tree_.path("DB/SelfSymbol.dbf"), qvtest::DbfBytes(qvtest::UserBlockTable(std::move(rows))));
        tree_.write(tree_.path("DB/SelfBlock.dbf"), qvtest::DbfBytes(qvtest::UserBlockTable({})));
        qvtest::DbfTableRows system;
        system.fields = {{"ID", 'N', 6}, {"TYPE", 'C', 16}, {"NAME", 'C', 20}, {"SERVICE", 'C', 2}, {"SYMBOL", 'C', 10}};
        tree_.write(tree_.path("DB/Block.dbf"), qvtest::DbfBytes(system));
    }
    void TearDown() override { DMS_InitBlock(); }

    // Block name -> member count, read from the user table's rows as they lie in the file.
    std::map<std::string, size_t> Blocks() const {
        const std::string bytes = tree_.read(tree_.path("DB/SelfSymbol.dbf"));
        const size_t header = uint8_t(bytes.at(8)) | size_t(uint8_t(bytes.at(9))) << 8;
        const size_t record = uint8_t(bytes.at(10)) | size_t(uint8_t(bytes.at(11))) << 8;
        const size_t count = qvtest::DbfCount(bytes);
        EXPECT_GE(bytes.size(), header + count * record);
        std::map<std::string, size_t> blocks;
        for (size_t i = 0; i < count && header + (i + 1) * record <= bytes.size(); ++i) {
            std::string name = bytes.substr(header + i * record + 1 + 6, 20);
            name.erase(name.find_last_not_of(std::string(" \0", 2)) + 1);
            ++blocks[name];
        }
        return blocks;
    }

    // A child forked from this process, which holds the store loaded, says through a pipe that
    // it starts and renames the big block to `to`; it is killed `delay_ms` after saying so (never
    // when delay_ms < 0). Returns the milliseconds from the child's word to its end and whether
    // the kill ended it. The store is loaded here, and again only when a rename has changed the
    // table: loading the block costs about what renaming it does.
    std::pair<uint32_t, bool> RenameInChild(const std::string& from, const std::string& to, int delay_ms) {
        if (loaded_ != from) {
            EXPECT_EQ(DMS_InitBlock(), DM_OK);
            loaded_ = from;
        }
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t self = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            qvtest::EndWithParent(self);
            ::close(ready[0]);
            const char word = 'r';
            (void)!::write(ready[1], &word, 1);
            const bool renamed = DMS_RenameBlock(CBlockInfo(kBlockTypeSelfSymbol, from), to) == DM_OK;
            ::_exit(renamed ? 0 : 3);
        }
        ::close(ready[1]);
        char word = 0;
        EXPECT_EQ(::read(ready[0], &word, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(word, 'r');
        const uint32_t start = GetTickCount();
        if (delay_ms >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        const uint32_t took = GetTickCount() - start;
        if (!WIFSIGNALED(status)) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the rename failed in the child";
        }
        return {took, WIFSIGNALED(status)};
    }

    qvtest::InstallTree tree_;
    std::string loaded_;  // the big block's name in the store this process loaded, or empty
};

TEST_F(BlockRenameKillTest, EveryKillLeavesOneWholeBlock) {
    // One rename run to its end gives the span over which the kills are spread.
    uint32_t span = RenameInChild("Watch", "Renamed", -1).first;
    ASSERT_EQ(Blocks(), (std::map<std::string, size_t>{{"Other", 1}, {"Renamed", kMembers}}));
    std::string name = "Renamed";
    int killed = 0;
    // A kill that comes after the rename ended checks nothing: it is made again, aimed inside the
    // span that rename took, since a machine whose load falls renames faster than it first did.
    for (int attempt = 0; killed < kKills && attempt < 4 * kKills; ++attempt) {
        const int k = killed;
        const std::string other = name == "Watch" ? "Renamed" : "Watch";
        // Over the first half of the span: later renames run faster than the first, cold one.
        const int delay = static_cast<int>(span * (2 * k + 1) / (4 * kKills));
        const auto [took, was_killed] = RenameInChild(name, other, delay);
        killed += was_killed ? 1 : 0;
        if (!was_killed) {
            span = took;
        }
        const std::map<std::string, size_t> blocks = Blocks();
        ASSERT_EQ(blocks.size(), 2u) << "kill " << k << " after " << delay << " ms of " << span;
        EXPECT_EQ(blocks.at("Other"), 1u);
        const auto whole = blocks.find(blocks.count(name) ? name : other);
        ASSERT_NE(whole, blocks.end()) << "kill " << k;
        EXPECT_EQ(whole->second, size_t(kMembers)) << "kill " << k;
        name = whole->first;
    }
    // The kills must land inside renames for the check to mean anything.
    EXPECT_GE(killed, kKills / 4) << "of " << kKills << " kills over " << span << " ms";
    std::printf("block rename: %d of %d kills landed inside a rename of %u ms; every one left one whole block\n",
                killed, kKills, span);
}

}  // namespace
