// Dynamic command tables, the dialog loader and the library cache, with two tiny libraries
// built into Bin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/sys/path.h"
#include "util/dyn_cmd_man.h"
#include "util/dyn_cmd_table.h"
#include "util/forms_loader.h"
#include "util/library_cache.h"

namespace {

std::mutex g_noticeMutex;  // guards the two counters
std::map<std::string, int> g_loads, g_unloads;

}  // namespace

// Called by the test plug-ins when they are loaded and unloaded.
extern "C" void QVTestNoteLoad(const char* name) {
    std::lock_guard<std::mutex> hold(g_noticeMutex);
    ++g_loads[name];
}
extern "C" void QVTestNoteUnload(const char* name) {
    std::lock_guard<std::mutex> hold(g_noticeMutex);
    ++g_unloads[name];
}

namespace {

int Loads(const std::string& n) {
    std::lock_guard<std::mutex> hold(g_noticeMutex);
    return g_loads[n];
}
int Unloads(const std::string& n) {
    std::lock_guard<std::mutex> hold(g_noticeMutex);
    return g_unloads[n];
}

// The plug-ins live in <build>/Bin beside <build>/tests; the platform loads only from the
// program folder.
std::string BinDir() {
    qvp::SetProgramDirForTests("");
    const std::string tests = qvp::ProgramDir();
    return tests.substr(0, tests.find_last_of('/')) + "/Bin";
}

class LibraryCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvp::SetProgramDirForTests(BinDir());
        QV_ForcedFreeAllLibraries();
        std::lock_guard<std::mutex> hold(g_noticeMutex);
        g_loads.clear();
        g_unloads.clear();
    }
    void TearDown() override {
        QV_ForcedFreeAllLibraries();
        qvp::SetProgramDirForTests("");
    }
};

TEST_F(LibraryCacheTest, LoadsOnceAndUnloadsWithTheLastUse) {
    const std::string name = "QVUtilTestPlugA";
    HMODULE h = QV_LoadLibrary(name);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(QV_LoadLibrary(name), h);
    EXPECT_EQ(QV_LoadLibrary(name), h);
    EXPECT_EQ(Loads(name), 1);
    EXPECT_EQ(QV_FreeLibrary(name), 1);
    EXPECT_EQ(QV_FreeLibrary(h), 1);
    EXPECT_EQ(Unloads(name), 0);
    EXPECT_EQ(QV_FreeLibrary(name), 1);
    EXPECT_EQ(Unloads(name), 1);
    EXPECT_EQ(QV_FreeLibrary(name), 0);
}

TEST_F(LibraryCacheTest, NamesCompareExactlySoTwoSpellingsAreTwoEntries) {
    HMODULE a = QV_LoadLibrary("QVUtilTestPlugA");
    HMODULE b = QV_LoadLibrary("QVUtilTestPlugA.dll");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(QV_FreeLibrary("QVUtilTestPlugA"), 1);
    EXPECT_EQ(QV_FreeLibrary("QVUtilTestPlugA.dll"), 1);
    EXPECT_EQ(QV_FreeLibrary("QVUtilTestPlugA.dll"), 0);
}

TEST_F(LibraryCacheTest, PathsAndMissingLibrariesAreRefused) {
    const std::string bin = BinDir();
    qvp::SetProgramDirForTests(bin);
    for (std::string name : {bin + "/libQVUtilTestPlugA.so", std::string("../Bin/QVUtilTestPlugA"),
                             std::string("NoSuchLibrary"), std::string()}) {
        EXPECT_EQ(QV_LoadLibrary(name), nullptr) << name;
        EXPECT_EQ(QV_FreeLibrary(name), 0) << name;
    }
    EXPECT_EQ(Loads("QVUtilTestPlugA"), 0);
    EXPECT_EQ(QV_FreeLibrary(HMODULE(nullptr)), 0);
}

TEST_F(LibraryCacheTest, AHandleLoadedOutsideTheCacheIsUnloadedDirectly) {
    HMODULE outside = LoadLibrary("QVUtilTestPlugB");
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(QV_FreeLibrary(outside), 1);
}

TEST_F(LibraryCacheTest, ForcedFreeUnloadsWhateverTheCount) {
    QV_LoadLibrary("QVUtilTestPlugA");
    QV_LoadLibrary("QVUtilTestPlugA");
    EXPECT_EQ(QV_ForcedFreeAllLibraries(), 1);
    EXPECT_EQ(Unloads("QVUtilTestPlugA"), 1);
    EXPECT_EQ(QV_FreeLibrary("QVUtilTestPlugA"), 0);
}

TEST_F(LibraryCacheTest, DialogLoaderCallsTheExportAndRetriesNothingForAMissingOne) {
    CQVFormsLoader loader("QVUtilTestPlugA", "QVTestShowDialog");
    EXPECT_EQ(loader.LoadDialog(nullptr), 5);
    EXPECT_EQ(loader.LoadDialog(reinterpret_cast<HWND>(1)), 7);
    EXPECT_EQ(Loads("QVUtilTestPlugA"), 1);

    CQVFormsLoader missing("QVUtilTestPlugA", "NoSuchExport");
    EXPECT_EQ(missing.LoadDialog(nullptr), 0);
    EXPECT_EQ(missing.LoadDialog(nullptr), 0);
    // Two loaders, two uses; the failing one loaded once and kept its handle.
    EXPECT_EQ(QV_FreeLibrary("QVUtilTestPlugA"), 1);
    EXPECT_EQ(QV_FreeLibrary("QVUtilTestPlugA"), 1);
    EXPECT_EQ(Unloads("QVUtilTestPlugA"), 1);

    CQVFormsLoader absent("NoSuchLibrary", "QVTestShowDialog");
    EXPECT_EQ(absent.LoadDialog(nullptr), 0);
    CQVFormsLoader copy(loader);
    EXPECT_EQ(copy.GetDllName(), "QVUtilTestPlugA");
    EXPECT_EQ(copy.GetFunName(), "QVTestShowDialog");
}

// A command whose value owns text, to show that Clear frees it (checked by the sanitizer).
using TextCmd = CQVTDynCmd<std::string, 2>;

TEST(DynCmdMan, IdsAreUniqueSortedAndOwned) {
    CQVDynCmdMan table;
    EXPECT_TRUE(table.AddCmd(new TextCmd(7, std::string(100, 'a'))));
    EXPECT_TRUE(table.AddCmd(new TextCmd(3, "three")));
    EXPECT_TRUE(table.AddCmd(new CQVTDynCmd<int, 1>(12, 5)));
    auto* duplicate = new TextCmd(3, "again");
    EXPECT_FALSE(table.AddCmd(duplicate));
    delete duplicate;
    EXPECT_TRUE(table.HasCmd(12));
    EXPECT_FALSE(table.HasCmd(4));
    EXPECT_EQ(table.GetCmd(12)->GetType(), 1);
    EXPECT_EQ(static_cast<TextCmd*>(table.GetCmd(3))->m_value, "three");
    EXPECT_EQ(table.GetCmd(4), nullptr);
    std::vector<int> ids{99, 98};
    table.GetCmdIdVec(ids);
    EXPECT_EQ(ids, (std::vector<int>{3, 7, 12}));
    table.Clear();
    table.GetCmdIdVec(ids);
    EXPECT_TRUE(ids.empty());
}

using TextRecord = CQVTDynCmd<std::string, 4>;

TEST(DynCmdTable, FirstRecordOfAnIdWinsAndARefillForgetsTheLastFill) {
    CQVDynCmdTable<std::string, 4> table;
    // Out of order, at both ends of the 16 bits and beyond them.
    const int fill[] = {7000, 30000, 7001, 0, 65535, 65536, -5, 1151};
    for (int id : fill) {
        std::string* value = table.AddCmd(id);
        ASSERT_TRUE(value) << id;
        *value = "v" + std::to_string(id);
    }
    for (int id : fill) {
        EXPECT_EQ(table.AddCmd(id), nullptr) << id << " is present";
        ASSERT_TRUE(table.HasCmd(id)) << id;
        EXPECT_EQ(table.GetCmd(id)->GetType(), 4);
        EXPECT_EQ(static_cast<TextRecord*>(table.GetCmd(id))->m_value, "v" + std::to_string(id));
    }
    for (int id : {1, 7002, 65534, 70000, -4})
        EXPECT_FALSE(table.HasCmd(id)) << id;
    std::vector<int> ids{1};
    table.GetCmdIdVec(ids);
    EXPECT_EQ(ids, (std::vector<int>{-5, 0, 1151, 7000, 7001, 30000, 65535, 65536}));

    // The second fill reuses the records: ids of the first are gone, values are the new ones.
    table.Clear();
    EXPECT_FALSE(table.HasCmd(7000));
    EXPECT_FALSE(table.HasCmd(65536));
    *table.AddCmd(30000) = "again";
    *table.AddCmd(8) = "eight";
    EXPECT_EQ(static_cast<TextRecord*>(table.GetCmd(30000))->m_value, "again");
    // Ids of the first fill whose records now hold others, or lie past the second fill.
    for (int id : {7000, 7001, 0, 1151})
        EXPECT_FALSE(table.HasCmd(id)) << id;
    EXPECT_NE(table.AddCmd(7000), nullptr) << "a record of another id does not make 7000 present";
    table.GetCmdIdVec(ids);
    EXPECT_EQ(ids, (std::vector<int>{8, 7000, 30000}));
}

// A run of ids is added as AddCmd would add them one by one: ids present keep their first
// record, ids beyond the 16 bits are taken too, and a refill's run believes no record of the last.
TEST(DynCmdTable, ARunOfIdsAddsWhatAddingThemOneByOneWould) {
    struct Case {
        const char* what;
        std::vector<int> before;  // added one by one first, valued "old"
        int first;
        size_t count;
        std::vector<int> filled;  // the ids the run gave a value
    };
    const Case cases[] = {
        {"an empty table", {}, 1351, 3, {1351, 1352, 1353}},
        {"ids present keep their record", {1352, 7000}, 1351, 3, {1351, 1353}},
        {"across the end of the 16 bits", {65535}, 65534, 4, {65534, 65536, 65537}},
        {"below zero", {}, -2, 3, {-2, -1, 0}},
        {"no ids", {5}, 6, 0, {}},
    };
    for (const Case& c : cases) {
        CQVDynCmdTable<std::string, 4> table;
        // A first fill leaves records and slots behind for the run to write over.
        for (int id : {1351, 1352, 1353, 65534, -2, 6})
            *table.AddCmd(id) = "stale";
        table.Clear();
        for (int id : c.before)
            *table.AddCmd(id) = "old";
        std::vector<int> filled;
        table.AddRun(c.first, c.count, [&](size_t i, std::string& value) {
            filled.push_back(c.first + static_cast<int>(i));
            value = "run" + std::to_string(i);
        });
        EXPECT_EQ(filled, c.filled) << c.what;
        for (int id : c.before)
            EXPECT_EQ(static_cast<TextRecord*>(table.GetCmd(id))->m_value, "old") << c.what << ": " << id;
        for (int id : c.filled)
            EXPECT_EQ(static_cast<TextRecord*>(table.GetCmd(id))->m_value,
                      "run" + std::to_string(id - c.first))
                << c.what << ": " << id;
        std::vector<int> want = c.before;
        want.insert(want.end(), c.filled.begin(), c.filled.end());
        std::sort(want.begin(), want.end());
        std::vector<int> ids;
        table.GetCmdIdVec(ids);
        EXPECT_EQ(ids, want) << c.what << ": no record of the first fill is believed";
        EXPECT_EQ(table.AddCmd(c.first + static_cast<int>(c.count)) != nullptr,
                  std::find(want.begin(), want.end(), c.first + static_cast<int>(c.count)) == want.end())
            << c.what << ": a single id after the run";
    }
}

}  // namespace
