// The load pass over the shipped configuration and over copies with one file missing or
// damaged: loader order, the stop at the first failure with its text, the keys left behind,
// a second load, modified flags, and the store compared with its golden dump.
#include <fstream>

#include "prefs/tests/prefs_fixture.h"
#include "base/fstr.h"
#include "util/bit_scrambler.h"
#include "util/settings_functions.h"

#include <sstream>

namespace {

using prefstest::PrefsTest;

// The shipped files are copied in afresh for each test, so a test may remove or overwrite them
// without affecting the next one.
class LoadPassTest : public PrefsTest {
protected:
    void SetUp() override { CopyDistSys(); }
};

TEST_F(LoadPassTest, ShippedConfigurationLoadsWithoutAMessage) {
    EXPECT_EQ(Load(), 1);
    EXPECT_TRUE(shown.empty()) << shown.front();
    // The names come in byte order, not load order: "Alert" is first although its loader runs
    // last, and "INO" precedes "InfoBar" because upper case sorts before lower case.
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"Alert", "INO", "InfoBar", "PageView", "QuoteView", "SEV", "Sys",
                                                     "TA", "TV", "TradeViewIndex", "TradeViewMeta", "TradeViewStock"}));
}

TEST_F(LoadPassTest, StoreMatchesTheGoldenDump) {
    ASSERT_EQ(Load(), 1);
    const std::string dump = prefstest::DumpStore(*Store());
    const std::string golden_path = qvtest::SourceDir() + "/prefs/tests/golden/dist_store.txt";
    if (std::getenv("QV_PREFS_UPDATE_GOLDEN") != nullptr) {
        // The stream is a temporary, closed at the end of this statement, so the read below sees
        // the complete new file. A run with the variable set therefore compares the dump with
        // itself.
        std::ofstream(golden_path, std::ios::binary) << dump;
    }
    const std::string golden = qvtest::ReadFile(golden_path);
    // An empty golden text would let the loop below run zero times, so it is refused here with the
    // path to look at.
    ASSERT_FALSE(golden.empty()) << "no golden dump at " << golden_path;
    // Compare line by line so that a failure names the first line that differs.
    std::istringstream a(dump), b(golden);
    std::string la, lb;
    int line = 1;
    // The golden text drives the loop, and the assertions leave the test at the first difference
    // because one inserted line would make the following ones differ too.
    while (std::getline(b, lb)) {
        ASSERT_TRUE(std::getline(a, la)) << "the store ends before golden line " << line << ": " << lb;
        ASSERT_EQ(la, lb) << "at line " << line;
        ++line;
    }
    // The loop ends with the golden text, so extra lines at the end of the store show up only in
    // this check.
    EXPECT_FALSE(std::getline(a, la)) << "the store has more than the golden dump, from: " << la;
}

TEST_F(LoadPassTest, EveryKeyIsUnmodifiedAfterLoadingAndTheSettingsApiMarksChanges) {
    ASSERT_EQ(Load(), 1);
    // The trees are walked depth first with an explicit stack. Root keys are pushed as well, so
    // their flags are checked like those of their descendants.
    std::vector<const CQVAttrTreeNode*> stack;
    for (const auto& [name, t] : Store()->Trees()) {
        stack.push_back(t->GetRoot());
    }
    int keys = 0;
    while (!stack.empty()) {
        const CQVAttrTreeNode* key = stack.back();
        stack.pop_back();
        ++keys;
        EXPECT_EQ(key->m_modified, 0) << "key " << key->m_name;
        for (const CQVAttrTreeNode* c = key->m_firstChild; c; c = c->m_nextSibling) {
            stack.push_back(c);
        }
    }
    // A walk over an almost empty store would pass the flag checks without proving anything; the
    // lower bound rules that out.
    EXPECT_GT(keys, 100);
    // The settings functions take no store argument and work on the one given here. The null at
    // the end of the test withdraws it again.
    QVS_Init(Store());
    EXPECT_EQ(QVS_SetIntAttr(Key("Alert"), "PopDialog", 0), 1);
    EXPECT_EQ(Key("Alert")->m_modified, 1);
    CQVAttrTreeNode* tawindow = Key("TA", {"tawindow"});
    ASSERT_NE(QVS_CreateKey(tawindow, "extra"), nullptr);
    // Creating a subkey marks the parent that received it, just as setting an attribute marks the
    // key that holds it.
    EXPECT_EQ(tawindow->m_modified, 1);
    QVS_Init(nullptr);
}

// One file missing: the loaders before it keep their keys, the failing one shows its text and
// no later loader runs. Files whose absence is no failure load through.
TEST_F(LoadPassTest, AMissingFileStopsThePassWithItsText) {
    struct Case {
        const char* file;
        int result;
        std::string text;  // "%s" stands for the file's full path
        // Compared exactly, but only for cases with result 0; cases that load through leave it
        // empty.
        std::vector<std::string> roots;
    };
    // The roots show when a loader creates its key. Sys, TA, TV and Alert are there even though
    // their own file could not be opened, while INO, PageView, InfoBar and the TradeView roots
    // appear only once theirs was.
    const std::vector<Case> cases = {
        {"ItemNo.xml", 0, "打开配置文件ItemNo.xml错误！", {}},
        {"MainMenu.xml", 0, "打开菜单配置文件\"%s\"错误！", {"INO", "Sys"}},
        {"ToolBar.xml", 0, "打开工具栏配置文件\"%s\"错误！", {"INO", "Sys"}},
        {"ViewInfo.xml", 0, "打开窗体配置文件ViewInfo.xml错误！", {"INO", "Sys"}},
        {"SysFonts.xml", 0, "打开字体配置文件SysFonts.xml错误！", {"INO", "Sys"}},
        {"SysColors.xml", 0, "打开颜色配置文件SysColors.xml错误！", {"INO", "Sys"}},
        {"Layout.xml", 0, "打开框架配置文件Layout.xml错误！", {"INO", "Sys"}},
        {"PageView.xml", 0, "打开配置文件PageView.xml错误！", {"INO", "SEV", "Sys"}},
        {"TA/TAConfig.xml", 0, "打开配置文件\"%s\"错误！", {"INO", "PageView", "SEV", "Sys", "TA"}},
        {"TimeView.xml", 0, "打开配置文件\"%s\"错误！", {"INO", "PageView", "SEV", "Sys", "TA", "TV"}},
        {"InfoBar.xml", 0, "打开配置文件InfoBar.xml错误！", {"INO", "PageView", "SEV", "Sys", "TA", "TV"}},
        {"TradeView.xml", 0, "打开配置文件TradeView.xml错误！",
         {"INO", "InfoBar", "PageView", "QuoteView", "SEV", "Sys", "TA", "TV"}},
        {"AlertFormalu.xml", 0, "打开配置文件AlertFormalu.xml错误！",
         {"Alert", "INO", "InfoBar", "PageView", "QuoteView", "SEV", "Sys", "TA", "TV", "TradeViewIndex",
          "TradeViewMeta", "TradeViewStock"}},
        {"QuoteView.ini", 1, "", {}},
        {"Guest.ini", 1, "", {}},
        {"AlertSet.ini", 1, "", {}},
        {"001A/ItemMask_1A.xml", 1, "", {}},
        {"QVDM.INI", 1, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Copying again restores the file the previous case removed, so exactly one file is absent
        // in each round.
        CopyDistSys();
        RemoveSys(c.file);
        shown.clear();
        EXPECT_EQ(Load(), c.result);
        if (c.result == 1) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        // The path is passed for each text; those without "%s" simply ignore it.
        EXPECT_EQ(shown[0], qvb::fstr_format(c.text.c_str(), tree.sys(c.file).c_str()));
        EXPECT_EQ(RootNames(), c.roots);
    }
}

// One file damaged: not well-formed (read as unopenable) or with another root element.
TEST_F(LoadPassTest, ADamagedFileStopsThePassWithItsText) {
    struct Case {
        const char* file;
        const char* content;
        std::string text;
    };
    // Two kinds of text are told apart: an unclosed tag such as "<ItemNo_v1>" gives the "cannot
    // open" text, while a well-formed file with the wrong root, a bar without Type, or a repeated
    // bar or view name gives the "damaged" text.
    const std::vector<Case> cases = {
        {"ItemNo.xml", "<ItemNo_v2/>", "配置文件ItemNo.xml已经损坏或者版本错误！"},
        {"ItemNo.xml", "<ItemNo_v1>", "打开配置文件ItemNo.xml错误！"},
        {"MainMenu.xml", "<MainMenu/>", "菜单配置文件\"%s\"已经损坏或者版本错误！"},
        {"ToolBar.xml", "<ToolBar_v0/>", "工具栏配置文件\"%s\"已经损坏或者版本错误！"},
        {"ToolBar.xml", "<ToolBar_v1><ToolBar Btnw=\"1\"/></ToolBar_v1>", "工具栏配置文件\"%s\"已经损坏或者版本错误！"},
        {"ToolBar.xml", "<ToolBar_v1><ToolBar Type=\"Main\"/><ToolBar Type=\"Main\"/></ToolBar_v1>",
         "工具栏配置文件\"%s\"已经损坏或者版本错误！"},
        {"ViewInfo.xml", "<ViewInfo/>", "窗体配置文件ViewInfo.xml已经损坏或者版本错误！"},
        {"SysFonts.xml", "<Font/>", "字体配置文件SysFonts.xml已经损坏！"},
        {"SysColors.xml", "<SysColor ColorMode=\"2\"><Colors_v0/></SysColor>", "颜色配置文件SysColors.xml已经损坏！"},
        {"SysColors.xml", "<Colors/>", "颜色配置文件SysColors.xml已经损坏！"},
        {"Layout.xml", "<Layout><Layout_v1/></Layout>", "框架配置文件Layout.xml已经损坏！"},
        {"PageView.xml", "<PageView/>", "配置文件PageView.xml已经损坏或者版本错误！"},
        {"PageView.xml",
         "<PageViewInfo_v1><View ClassName=\"A\"><TabbedPanel/><TabbedPanel/></View></PageViewInfo_v1>",
         "配置文件PageView.xml已经损坏！"},
        {"TA/TAConfig.xml", "<config/>", "配置文件\"%s\"已经损坏或者版本错误！"},
        {"TimeView.xml", "<configuration><a></configuration>", "打开配置文件\"%s\"错误！"},
        {"InfoBar.xml", "<InfoBar/>", "配置文件InfoBar.xml已经损坏或者版本错误！"},
        {"TradeView.xml", "<TradeView/>", "配置文件TradeView.xml已经损坏或者版本错误！"},
        {"TradeView.xml", "<TradeView_v1><STOCK><View Name=\"a\"/><View Name=\"a\"/></STOCK></TradeView_v1>",
         "配置文件TradeView.xml已经损坏！"},
        {"AlertFormalu.xml", "<AlertFormalu/>", "配置文件AlertFormalu.xml已经损坏或者版本错误！"},
    };
    for (const Case& c : cases) {
        // Several cases share a file name, so the trace carries the content too.
        SCOPED_TRACE(std::string(c.file) + ": " + c.content);
        CopyDistSys();
        WriteSys(c.file, c.content);
        shown.clear();
        EXPECT_EQ(Load(), 0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], qvb::fstr_format(c.text.c_str(), tree.sys(c.file).c_str()));
    }
}

// A loader that stops without a text of its own is named with its files; the text of an
// earlier loader (here a missing item mask) is not shown in its place.
TEST_F(LoadPassTest, AFailureWithoutATextNamesTheLoader) {
    RemoveSys("001B/ItemMask_1B.xml");
    // A cell's key joins row and column without a separator: row 1, column 12 and row 11, column 2
    // both become "G112". The second cannot be created, and the loader fails without setting a
    // text.
    WriteSys("InfoBar.xml", "<InfoBar_v1><Spt><Grid Row=\"1\" Col=\"12\"/><Grid Row=\"11\" Col=\"2\"/></Spt></InfoBar_v1>");
    EXPECT_EQ(Load(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "读取配置失败：CQVTickerConfig (InfoBar.xml)");
}

TEST_F(LoadPassTest, ASecondLoadFailsAtTheSysLoaderWhoseKeysExist) {
    // Both passes must run on one manager, since the store it filled is what makes the second one
    // fail.
    manager = MakeManager();
    ASSERT_EQ(manager->LoadSettings(), 1);
    const std::string before = prefstest::DumpStore(*Store());
    EXPECT_EQ(manager->LoadSettings(), 0);
    ASSERT_EQ(shown.size(), 1u);
    // A search from position 0 is a prefix test; the file list after the class name is left open.
    EXPECT_EQ(shown[0].rfind("读取配置失败：CQVSysConfig", 0), 0u) << shown[0];
    EXPECT_EQ(prefstest::DumpStore(*Store()), before);
}

TEST_F(LoadPassTest, TheScrambledMenuIsReadWhenThePlainOneIsMissing) {
    std::string plain = ReadSys("MainMenu.xml");
    RemoveSys("MainMenu.xml");
    std::string scrambled = plain;
    // The bytes are changed in place and the length stays the same, hence the separate copy; the
    // plain text is needed again for the second load.
    QV_ScrambleBytes(reinterpret_cast<unsigned char*>(scrambled.data()), scrambled.size());
    WriteSys("MainMenu.xml.mx", scrambled);
    ASSERT_EQ(Load(), 1) << (shown.empty() ? "" : shown[0]);
    const std::string scrambledDump = prefstest::DumpStore(*Store());
    RemoveSys("MainMenu.xml.mx");
    WriteSys("MainMenu.xml", plain);
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(prefstest::DumpStore(*Store()), scrambledDump);
    // Two equally empty menus would also give equal dumps, so the number of menus is checked as
    // well.
    EXPECT_EQ(ChildNames(Key("Sys", {"Menu", "MainMenu"})).size(), 6u) << "the six menus of the shipped bar";
}

}  // namespace
