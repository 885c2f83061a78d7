// The user block store through the DMS_ functions: loading the three tables, every change
// written so that a reload gives back what memory holds, templates, and refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "feed/dms_api.h"
#include "feed/stores/dbf_table_internal.h"
#include "feed/tests/dbf_fixture.h"
#include "feed/tests/main_log_fixture.h"
#include "tests/support/install_tree.h"

namespace {

using qvtest::DbfRow;
using qvtest::DbfTableRows;

// The two block types a user can change. Blocks of kSelf live in SelfSymbol.dbf and those of
// kSector in SelfBlock.dbf; blocks of other types come from Block.dbf and are refused when a test
// tries to change them.
const std::string kSelf = kBlockTypeSelfSymbol;
const std::string kSector = kBlockTypeSelfBlock;

// One table holds blocks of several types, so every row names its type. The cells of a row must
// come in the order of these fields.
DbfTableRows SystemTable(std::vector<DbfRow> rows) {
    DbfTableRows layout;
    layout.fields = {{"ID", 'N', 6}, {"TYPE", 'C', 16}, {"NAME", 'C', 20}, {"SERVICE", 'C', 2}, {"SYMBOL", 'C', 10}};
    layout.rows = std::move(rows);
    return layout;
}

// Has no type column, since the file a row lies in gives its type. The widths are limits the store
// has to keep: 20 characters for a block name and 10 for a symbol, which
// NamesThatWouldNotReadBackAreRefused oversteps by one each.
DbfTableRows UserTable(std::vector<DbfRow> rows) {
    DbfTableRows layout;
    layout.fields = {{"ID", 'N', 6}, {"BLOCKNAME", 'C', 20}, {"SYMBOL", 'C', 10}, {"SERVICE", 'C', 2}};
    layout.rows = std::move(rows);
    return layout;
}

// Every block of every type with its members, as one text to compare.
std::string Snapshot() {
    // Types, names and members are written in the order the store returns them, so comparing two
    // snapshots also compares the order. A block without members still gets its line, as in
    // "[Index/Main] 1A.000001" against a bare "[type/Empty]".
    std::string text;
    std::vector<std::string> types;
    EXPECT_EQ(DMS_GetBlockType(types), DM_OK);
    for (const std::string& type : types) {
        std::vector<std::string> names;
        EXPECT_EQ(DMS_GetBlockName(type, names), DM_OK);
        for (const std::string& name : names) {
            std::vector<CSymbolInfo> symbols;
            EXPECT_EQ(DMS_GetBlockSymbol(type, name, symbols), DM_OK);
            text += "[" + type + "/" + name + "]";
            for (const CSymbolInfo& s : symbols) {
                char service[4];
                std::snprintf(service, sizeof service, "%02X", s.service_id);
                text += " " + std::string(service) + "." + s.symbol_id;
            }
            text += "\n";
        }
    }
    return text;
}

// SetUp only writes the three tables. Each test calls DMS_InitBlock itself, so it can first
// remove, replace or damage a file and then see how the load takes it.
class BlockStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTable("Block.dbf", SystemTable({{' ', {"1", "Industry", "Banks", "1A", "600000"}},
                                             {' ', {"2", "Industry", "Banks", "1A", "601398"}},
                                             {' ', {"3", "Index", "Main", "1A", "000001"}},
                                             {'*', {"4", "Industry", "Gone", "1A", "600001"}}}));
        // A row with an empty symbol stands for the block itself and adds no member. It is what
        // lets Empty exist with no members, and Watch still has two members and not three.
        WriteTable("SelfSymbol.dbf", UserTable({{' ', {"1", "Watch", "", ""}},
                                                {' ', {"2", "Watch", "600000", "1A"}},
                                                {' ', {"3", "Watch", "000001", "0E"}},
                                                {' ', {"4", "Empty", "", ""}}}));
        WriteTable("SelfBlock.dbf", UserTable({{' ', {"1", "Mine", "600000", "1A"}}}));
    }
    // Loads the store again from the tables as the test left them. tree_ still exists at this
    // point, since the members of a fixture are destroyed after TearDown.
    void TearDown() override { DMS_InitBlock(); }

    std::string Path(const std::string& name) const { return tree_.path("DB/" + name); }
    void WriteTable(const std::string& name, const DbfTableRows& layout) const {
        tree_.write(Path(name), qvtest::DbfBytes(layout));
    }

    qvtest::InstallTree tree_;
};

TEST_F(BlockStoreTest, LoadsSystemAndUserBlocks) {
    // Set before the load, so the test also shows that a system table which may only be read is
    // good enough to load from.
    std::filesystem::permissions(Path("Block.dbf"), std::filesystem::perms::owner_read);
    ASSERT_EQ(DMS_InitBlock(), DM_OK);
    EXPECT_EQ(std::filesystem::status(Path("Block.dbf")).permissions(), std::filesystem::perms::owner_read)
        << "the system table keeps its permissions";
    // Index comes before Industry although its row comes later in the table, while Watch and Empty
    // keep the order of their rows. The user types follow the system types, own sectors first.
    EXPECT_EQ(Snapshot(), "[Index/Main] 1A.000001\n"
                          "[Industry/Banks] 1A.600000 1A.601398\n"
                          "[" + kSector + "/Mine] 1A.600000\n"
                          "[" + kSelf + "/Watch] 1A.600000 0E.000001\n"
                          "[" + kSelf + "/Empty]\n");
    EXPECT_TRUE(DMS_BlockExisted(CBlockInfo(kSelf, "Empty")));
    EXPECT_FALSE(DMS_BlockExisted(CBlockInfo("Industry", "Gone"))) << "a '*' row is deleted";

    // The flags are bits that add up: 1 asks for system blocks, 2 for own lists and 4 for own
    // sectors. So 6 gives Watch and Mine, 7 adds Banks in front, and 0 finds nothing.
    struct Probe {
        unsigned char flags;
        std::vector<std::string> names;
    };
    const CSymbolInfo stock(0x1A, "600000");
    for (const Probe& p : {Probe{0, {}}, Probe{1, {"Banks"}}, Probe{2, {"Watch"}}, Probe{4, {"Mine"}},
                           Probe{6, {"Watch", "Mine"}}, Probe{7, {"Banks", "Watch", "Mine"}}}) {
        // The list starts with an entry that must be gone afterwards, also for flags 0, where
        // nothing is found to take its place.
        std::vector<CBlockInfo> blocks{CBlockInfo("stale", "stale")};
        EXPECT_EQ(DMS_GetSymbolBlock(stock, blocks, p.flags), DM_OK);
        std::vector<std::string> names;
        for (const CBlockInfo& b : blocks) {
            names.push_back(b.GetBlockName());
        }
        EXPECT_EQ(names, p.names) << "flags " << int(p.flags);
    }

    // An empty block name matches any block of the given type, but an empty type matches nothing.
    // The market counts as well as the symbol: 600000 is in Watch under 0x1A, and asking for it
    // under 0x1B gives 0.
    struct Have {
        CBlockInfo block;
        CSymbolInfo symbol;
        int answer;
    };
    for (const Have& h : {Have{{kSelf, "Watch"}, stock, 1}, Have{{kSelf, ""}, stock, 1},
                          Have{{"", ""}, stock, 0}, Have{{kSelf, "Empty"}, stock, 0},
                          Have{{kSelf, "Watch"}, {0x1B, "600000"}, 0}, Have{{"Index", "Main"}, {0x1A, "000001"}, 1}}) {
        EXPECT_EQ(DMS_bHaveBlockSymbolRelationship(h.block, h.symbol), h.answer)
            << h.block.GetBlockType() << "/" << h.block.GetBlockName() << " " << h.symbol.symbol_id;
    }
}

// The one reading of every type's names agrees with the reads type by type, also when it writes
// over the lists of an earlier reading with more types and more names.
TEST_F(BlockStoreTest, TypesAndNamesInOneReadingAgreeWithTheReadsTypeByType) {
    ASSERT_EQ(DMS_InitBlock(), DM_OK);
    // Nine types of four names each are more than the store holds, so entries that the reading
    // does not cut off would show up as "stale".
    std::vector<std::string> types(9, "stale");
    std::vector<std::vector<std::string>> names(9, std::vector<std::string>(4, "stale"));
    // The steps build on each other with no reload between them, so the second and third compare
    // readings of a store changed in memory. The lambdas capture nothing, which lets them convert
    // to plain function pointers.
    const struct {
        const char* step;
        DMRESULT (*change)();
    } steps[] = {
        {"loaded", [] { return DMRESULT{DM_OK}; }},
        {"a block added", [] { return DMS_AddBlock(CBlockInfo(kSelf, "Added")); }},
        {"a block deleted", [] { return DMS_DeleteBlock(CBlockInfo(kSelf, "Watch")); }},
    };
    for (const auto& [step, change] : steps) {
        ASSERT_EQ(change(), DM_OK) << step;
        ASSERT_EQ(DMS_GetBlockTypesAndNames(types, names), DM_OK) << step;
        std::vector<std::string> wantTypes;
        ASSERT_EQ(DMS_GetBlockType(wantTypes), DM_OK);
        EXPECT_EQ(types, wantTypes) << step;
        // Checked before the loop, because names is indexed by the positions of wantTypes.
        ASSERT_EQ(names.size(), wantTypes.size()) << step;
        for (size_t t = 0; t < wantTypes.size(); ++t) {
            std::vector<std::string> want;
            ASSERT_EQ(DMS_GetBlockName(wantTypes[t], want), DM_OK);
            EXPECT_EQ(names[t], want) << step << ": " << wantTypes[t];
        }
    }
}

TEST_F(BlockStoreTest, EveryChangeSurvivesAReload) {
    ASSERT_EQ(DMS_InitBlock(), DM_OK);
    const CBlockInfo watch(kSelf, "Watch");
    const CSymbolInfo a(0x1A, "600000"), b(0x1B, "000002"), c(0x21, "IF2401"), d(0x00, "X1");
    struct Step {
        const char* name;
        std::function<DMRESULT()> change;
        DMRESULT answer;
    };
    // Each step starts from what the earlier ones left. New gets b, c and d, with the second b
    // ignored; then b is removed, a is added, and a is removed again from every own list, which
    // leaves c and d. Watch becomes Watch2, loses a in the same sweep, and is then emptied.
    const Step steps[] = {
        {"add a block", [] { return DMS_AddBlock(CBlockInfo(kSelf, "New")); }, DM_OK},
        {"add an existing block", [] { return DMS_AddBlock(CBlockInfo(kSelf, "New")); }, DM_FAILED},
        {"add a block of a system type", [] { return DMS_AddBlock(CBlockInfo("Industry", "X")); }, DM_FAILED},
        {"add symbols, one twice", [&] { return DMS_AddBlockSymbolRelationships(CBlockInfo(kSelf, "New"), {b, c, b, d}); },
         DM_OK},
        {"add a member again", [&] { return DMS_AddBlockSymbolRelationship(watch, a); }, DM_OK},
        {"add to a missing block", [&] { return DMS_AddBlockSymbolRelationship(CBlockInfo(kSelf, "No"), a); },
         DM_FAILED},
        {"an empty list creates the block", [] { return DMS_AddBlockSymbolRelationships(CBlockInfo(kSector, "S2"), {}); },
         DM_OK},
        {"rename onto an existing name", [&] { return DMS_RenameBlock(watch, "New"); }, DM_FAILED},
        {"rename a system block", [] { return DMS_RenameBlock(CBlockInfo("Industry", "Banks"), "B"); }, DM_FAILED},
        {"rename", [&] { return DMS_RenameBlock(watch, "Watch2"); }, DM_OK},
        {"remove a member", [&] { return DMS_DeleteBlockSymbolRelationship(CBlockInfo(kSelf, "New"), b); }, DM_OK},
        {"remove a non-member", [&] { return DMS_DeleteBlockSymbolRelationship(CBlockInfo(kSelf, "New"), b); },
         DM_FAILED},
        {"add a in New", [&] { return DMS_AddBlockSymbolRelationship(CBlockInfo(kSelf, "New"), a); }, DM_OK},
        {"remove a from every own list", [&] { return DMS_DeleteSymbolAllRelationships(kSelf, a); }, DM_OK},
        {"empty a block", [] { return DMS_DeleteBlockAllRelationship(CBlockInfo(kSelf, "Watch2")); }, DM_OK},
        {"delete a block", [] { return DMS_DeleteBlock(CBlockInfo(kSelf, "Empty")); }, DM_OK},
        {"delete a missing block", [] { return DMS_DeleteBlock(CBlockInfo(kSelf, "Empty")); }, DM_FAILED},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Kept so that a refused step can be shown to leave the file as it was, byte for byte.
        const std::string self_before = tree_.read(Path("SelfSymbol.dbf"));
        EXPECT_EQ(step.change(), step.answer);
        if (step.answer != DM_OK) {
            EXPECT_EQ(tree_.read(Path("SelfSymbol.dbf")), self_before) << "a refused change writes nothing";
        }
        // Taken before the reload replaces what is in memory. The next step then works on the
        // reloaded store, so a difference between table and memory is reported at the step that
        // caused it.
        const std::string memory = Snapshot();
        ASSERT_EQ(DMS_InitBlock(), DM_OK);
        EXPECT_EQ(Snapshot(), memory) << "the tables give back what memory held";
    }
    // S2 and Watch2 have no members and are still there after reloads, so a block emptied of its
    // members is not lost with them.
    EXPECT_EQ(Snapshot(), "[Index/Main] 1A.000001\n"
                          "[Industry/Banks] 1A.600000 1A.601398\n"
                          "[" + kSector + "/Mine] 1A.600000\n"
                          "[" + kSector + "/S2]\n"
                          "[" + kSelf + "/Watch2]\n"
                          "[" + kSelf + "/New] 21.IF2401 00.X1\n");
    std::vector<CBlockInfo> blocks;
    DMS_GetSymbolBlock(c, blocks, 7);
    ASSERT_EQ(blocks.size(), 1u) << "a symbol of market 0x21 is kept";
    // The length is given because the text holds zeros: 6 characters of the symbol, 4 zeros to
    // fill its 10-character column, and 2 digits for the service make 12. The literal is split
    // before 21 because digits straight after \0 would be read as part of the octal escape.
    EXPECT_NE(tree_.read(Path("SelfSymbol.dbf")).find(std::string("IF2401\0\0\0\0" "21", 12)), std::string::npos)
        << "its service is written as two hex digits";
}

TEST_F(BlockStoreTest, NamesThatWouldNotReadBackAreRefused) {
    ASSERT_EQ(DMS_InitBlock(), DM_OK);
    const std::string before = tree_.read(Path("SelfSymbol.dbf"));
    // One name is empty, one is a character too long for the 20-character column, and two have a
    // space at an edge. Adding and renaming must both refuse them, or a block could get by one way
    // a name the other forbids.
    for (const std::string& name : {std::string(), std::string(21, 'n'), std::string(" lead"), std::string("trail ")}) {
        EXPECT_EQ(DMS_AddBlock(CBlockInfo(kSelf, name)), DM_FAILED) << "'" << name << "'";
        EXPECT_EQ(DMS_RenameBlock(CBlockInfo(kSelf, "Watch"), name), DM_FAILED) << "'" << name << "'";
    }
    // The same rule for symbols: one is empty, and one has 11 characters for a column of 10.
    for (const std::string& id : {std::string(), std::string(11, '6')}) {
        EXPECT_EQ(DMS_AddBlockSymbolRelationship(CBlockInfo(kSelf, "Watch"), CSymbolInfo(0x1A, id)), DM_FAILED);
    }
    EXPECT_EQ(tree_.read(Path("SelfSymbol.dbf")), before);
}

TEST_F(BlockStoreTest, MissingTablesComeFromTheirTemplates) {
    std::filesystem::remove(Path("SelfSymbol.dbf"));
    std::filesystem::remove(Path("SelfBlock.dbf"));
    // SSV_M.dbf is the template of SelfSymbol.dbf and SSB_M.dbf that of SelfBlock.dbf. The first
    // has a row and the second has none, so both a filled and an empty template are tried.
    WriteTable("SSV_M.dbf", UserTable({{' ', {"1", "Default", "000001", "1A"}}}));
    WriteTable("SSB_M.dbf", UserTable({}));
    ASSERT_EQ(DMS_InitBlock(), DM_OK);
    EXPECT_EQ(tree_.read(Path("SelfSymbol.dbf")), tree_.read(Path("SSV_M.dbf")));
    std::vector<CSymbolInfo> symbols;
    DMS_GetBlockSymbol(CBlockInfo(kSelf, "Default"), symbols);
    // The rows of the template are loaded by the same DMS_InitBlock that made the table from it,
    // with no second call needed.
    EXPECT_EQ(symbols, (std::vector<CSymbolInfo>{{0x1A, "000001"}}));
    // The block is added after the load, so the comparison below shows that the change did not go
    // to the template the table came from.
    EXPECT_EQ(DMS_AddBlock(CBlockInfo(kSector, "First")), DM_OK);
    EXPECT_EQ(tree_.read(Path("SSB_M.dbf")), qvtest::DbfBytes(UserTable({}))) << "the template is not changed";
}

// Without a table or its template the table is made empty, so that a new user can keep blocks.
TEST_F(BlockStoreTest, AUserTableMissingWithItsTemplateIsMadeEmpty) {
    std::filesystem::remove(Path("SelfSymbol.dbf"));
    // The test means nothing if a template is there to copy from, so its absence is checked first.
    ASSERT_FALSE(std::filesystem::exists(Path("SSV_M.dbf")));
    EXPECT_EQ(DMS_InitBlock(), DM_OK);
    // In a dBASE header the first byte is the version and the next three are the date of the last
    // update. Leaving out these four keeps the comparison independent of the day the test runs.
    EXPECT_EQ(tree_.read(Path("SelfSymbol.dbf")).substr(4), qvtest::DbfBytes(UserTable({})).substr(4))
        << "the user tables' columns, no rows (the date aside)";
    std::vector<std::string> types;
    DMS_GetBlockType(types);
    // kSelf is listed although its new table has no blocks, so a type does not depend on having
    // any.
    EXPECT_EQ(types, (std::vector<std::string>{"Index", "Industry", kSector, kSelf})) << "own sectors load too";
    std::vector<std::string> names{"stale"};
    DMS_GetBlockName(kSelf, names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(DMS_AddBlock(CBlockInfo(kSelf, "A")), DM_OK);
    EXPECT_EQ(DMS_AddBlockSymbolRelationship(CBlockInfo(kSelf, "A"), CSymbolInfo(0x1A, "600000")), DM_OK);
    const std::string memory = Snapshot();
    ASSERT_EQ(DMS_InitBlock(), DM_OK);
    EXPECT_EQ(Snapshot(), memory) << "the made table keeps what was written to it";

    std::filesystem::remove(Path("Block.dbf"));
    std::filesystem::remove(Path("SelfSymbol.dbf"));
    std::filesystem::remove(Path("SelfBlock.dbf"));
    // The load reports failure because of the system table alone. The two user types are still
    // listed, and a block can be added to one of them, so the failure does not stop the user
    // tables from being made.
    EXPECT_EQ(DMS_InitBlock(), DM_FAILED) << "no system blocks";
    DMS_GetBlockType(types);
    EXPECT_EQ(types, (std::vector<std::string>{kSector, kSelf}));
    EXPECT_EQ(DMS_AddBlock(CBlockInfo(kSector, "B")), DM_OK);
}

// A table the install does not ship is no error in the log; one that is there but unreadable is.
TEST_F(BlockStoreTest, AMissingTableIsLoggedAsInformationAndADamagedOneAsAnError) {
    // The log line and the result are separate expectations. A missing system table fails the load
    // but is logged as EV>, while a missing sector table is logged the same way and the load
    // succeeds.
    struct Case {
        const char* what;
        const char* table;
        const char* bytes;  // null: the table is removed
        const char* line;   // expected in the log
        DMRESULT result;
    } cases[] = {
        {"no system table", "Block.dbf", nullptr, "EV> No system block table: ", DM_FAILED},
        {"no sector table nor its template", "SelfBlock.dbf", nullptr, "EV> No template ", DM_OK},
        {"a damaged system table", "Block.dbf", "not a table", "ER> System block table not loaded: ", DM_FAILED},
    };
    feedtest::MainLog log(tree_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes all three tables anew, because the case before removed or overwrote one of them.
        // Without it the second case would also lack the system table and fail for the wrong
        // reason.
        SetUp();
        // The log keeps growing over the cases, so only the text added after this point belongs to
        // the current one. An ER> line from another case would otherwise be counted here.
        const size_t from = log.text().size();
        if (c.bytes) {
            tree_.write(Path(c.table), c.bytes);
        } else {
            std::filesystem::remove(Path(c.table));
        }
        EXPECT_EQ(DMS_InitBlock(), c.result);
        const std::string text = log.text().substr(from);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        // rfind with position 0 can only match at the start, so this asks whether the expected
        // line begins with EV>. Such a case must log no error at all, besides having its own line.
        if (std::string(c.line).rfind("EV>", 0) == 0) {
            EXPECT_EQ(text.find("ER>"), std::string::npos) << text;
        }
    }
}

TEST_F(BlockStoreTest, ADamagedUserTableIsNeverOverwritten) {
    std::string bytes = qvtest::DbfBytes(UserTable({{' ', {"1", "Kept", "600000", "1A"}}}));
    // Byte 4 is the low byte of the record count in the header, so the count goes from 1 to 9
    // while the file still holds one row.
    bytes[4] = 9;  // counts more rows than the file holds
    tree_.write(Path("SelfSymbol.dbf"), bytes);
    // A usable template is put in place, so the test also shows that a damaged table is not taken
    // for a missing one and replaced.
    WriteTable("SSV_M.dbf", UserTable({}));
    EXPECT_EQ(DMS_InitBlock(), DM_FAILED);
    // The refusal matters because a write from a store that failed to load would replace the
    // user's rows with whatever memory held.
    EXPECT_EQ(DMS_AddBlock(CBlockInfo(kSelf, "Kept")), DM_FAILED);
    EXPECT_EQ(tree_.read(Path("SelfSymbol.dbf")), bytes);
}

TEST_F(BlockStoreTest, AFailedTableWriteLeavesTableAndMemoryUnchanged) {
    ASSERT_EQ(DMS_InitBlock(), DM_OK);
    const std::string before = tree_.read(Path("SelfSymbol.dbf"));
    const std::string memory = Snapshot();
    // Stands in for the rename that puts a newly written table in place, and fails the way rename
    // does, with -1 and errno set. Each change below gets as far as this step and must then leave
    // both the old file and memory as they were.
    dbf_internal::SetRenameForTests([](const char*, const char*) {
        errno = ENOSPC;
        return -1;
    });
    const CBlockInfo watch(kSelf, "Watch");
    EXPECT_EQ(DMS_RenameBlock(watch, "Renamed"), DM_FAILED);
    EXPECT_EQ(DMS_DeleteBlock(watch), DM_FAILED);
    EXPECT_EQ(DMS_DeleteBlockSymbolRelationship(watch, CSymbolInfo(0x1A, "600000")), DM_FAILED);
    EXPECT_EQ(DMS_DeleteBlockAllRelationship(watch), DM_FAILED);
    EXPECT_EQ(DMS_DeleteSymbolAllRelationships(kSelf, CSymbolInfo(0x1A, "600000")), DM_FAILED);
    // The hook is set through a free function and does not belong to the fixture, so it has to be
    // taken out here or table writes in later tests would fail too.
    dbf_internal::SetRenameForTests(nullptr);
    EXPECT_EQ(tree_.read(Path("SelfSymbol.dbf")), before);
    EXPECT_EQ(Snapshot(), memory);
}

TEST_F(BlockStoreTest, QueriesAndChangesFromSeveralThreads) {
    ASSERT_EQ(DMS_InitBlock(), DM_OK);
    // What the reader finds depends on timing, so its results are not checked. It is there to
    // query the store while the main thread changes the same block.
    std::thread reader([] {
        for (int i = 0; i < 200; ++i) {
            std::vector<CBlockInfo> blocks;
            DMS_GetSymbolBlock(CSymbolInfo(0x1A, "600000"), blocks, 7);
            std::vector<CSymbolInfo> symbols;
            DMS_GetBlockSymbol(CBlockInfo(kSelf, "Watch"), symbols);
        }
    });
    // Adds S0 to S19 and removes each even one right after adding it, so 10 of the 20 stay.
    for (int i = 0; i < 20; ++i) {
        const CSymbolInfo s(0x1A, "S" + std::to_string(i));
        EXPECT_EQ(DMS_AddBlockSymbolRelationship(CBlockInfo(kSelf, "Watch"), s), DM_OK);
        if (i % 2 == 0) {
            EXPECT_EQ(DMS_DeleteBlockSymbolRelationship(CBlockInfo(kSelf, "Watch"), s), DM_OK);
        }
    }
    // Joined before the final checks, so that nothing else uses the store while it is counted,
    // compared and reloaded.
    reader.join();
    std::vector<CSymbolInfo> symbols;
    DMS_GetBlockSymbol(CBlockInfo(kSelf, "Watch"), symbols);
    // Watch starts with two members, and 2 + 20 - 10 gives 12.
    EXPECT_EQ(symbols.size(), 12u);
    const std::string memory = Snapshot();
    ASSERT_EQ(DMS_InitBlock(), DM_OK);
    EXPECT_EQ(Snapshot(), memory);
}

}  // namespace
