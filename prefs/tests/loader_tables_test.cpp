// Each loader against small files built in the test: key numbering and typed parameters of the
// menus and tool bars, item masks, colour modes, positions counted over text nodes, page and
// information-bar keys, quote-view sections, and the refusal of code names with folders.
#include "base/fstr.h"
#include "prefs/alert_config.h"
#include "prefs/board_config.h"
#include "prefs/internal/xml_read.h"
#include "prefs/item_no_config.h"
#include "prefs/menu_config.h"
#include "prefs/service_config.h"
#include "prefs/sys_config.h"
#include "prefs/tabs_config.h"
#include "prefs/tape_config.h"
#include "prefs/tests/prefs_fixture.h"
#include "prefs/ticker_config.h"

namespace {

using prefstest::PrefsTest;

// Runs one loader of the manager's list on the files a test wrote.
class LoaderTest : public PrefsTest {
protected:
    // Nothing shipped is copied here: a test writes the files its loader reads, and the store
    // starts empty.
    void SetUp() override { manager = MakeManager(); }
    int Run(size_t index) {
        // The last error is shared by the loaders and outlives a run, so it is cleared first;
        // otherwise a text from an earlier run could be taken for this one's.
        QVPrefsLastError().clear();
        return Loader(index).Load();
    }
    // Writes a full Sys configuration of small files, then replaces those given.
    void MinimalSys() {
        // The Sys loader stops if any of these six files cannot be opened, so a test about one
        // needs the other five. Call this before writing the file under test, or that file is
        // overwritten. No ColorMode is given, which selects the v0 scheme and layout.
        WriteSys("MainMenu.xml", "<MainMenu_v1/>");
        WriteSys("ToolBar.xml", "<ToolBar_v1/>");
        WriteSys("ViewInfo.xml", "<ViewInfo_v1/>");
        WriteSys("SysFonts.xml", "<Fonts/>");
        WriteSys("SysColors.xml", "<SysColor><Colors_v0/></SysColor>");
        WriteSys("Layout.xml", "<Layout><Layout_v0/></Layout>");
    }
    // Positions in the manager's loader list, which is also the load order. A loader inserted or
    // moved there shifts these numbers. Positions 4 and 5, the TA and TV loaders, are not used in
    // these tests.
    static constexpr size_t kItemNo = 0, kSys = 1, kService = 2, kTabs = 3, kTicker = 6, kBoard = 7, kTape = 8,
                            kAlert = 9;
};

TEST(NumberRule, ReadsHexOnlyAfterLowerCaseXLikeStrtol) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Reading stops at the first character that does not fit, so "12ab" gives 12 and "0X70" gives
    // the 0 before the capital X. Values out of range are clamped: 0xFFFFFFFF is 4294967295 and
    // becomes INT32_MAX.
    const Case cases[] = {
        {"0x70", 112}, {"368", 368}, {"0X70", 0},  {"", 0},          {"  42", 42},       {"-7", -7},
        {"12ab", 12},  {"0x1FF", 511}, {"abc", 0}, {"0xFFFFFFFF", INT32_MAX}, {"-99999999999", INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvprefs::NumberRule(c.text), c.value) << c.text;
    }
}

TEST_F(LoaderTest, MakeKeyNameNumbersFromTheCounterAndAdvancesIt) {
    // The counter is passed by reference and used before it is advanced. A different prefix does
    // not restart it, so names made from one counter differ in their number even across prefixes.
    int n = 0;
    EXPECT_EQ(Loader(0).MakeKeyName("_MI", n), "_MI0");
    EXPECT_EQ(n, 1);
    EXPECT_EQ(Loader(0).MakeKeyName("_Pm", n), "_Pm1");
    EXPECT_EQ(n, 2);
}

TEST_F(LoaderTest, MenuItemsAndParametersShareOneCounterInDocumentOrder) {
    MinimalSys();
    // Numbers are given on the way down the document: A is 0, B is 1, its Param is 2, B1 is 3 and
    // C is 4. A Dialog takes no number, as its key has the fixed name "_DLG". Adding an item near
    // the top thus renames the keys after it.
    WriteSys("MainMenu.xml",
             "<MainMenu_v1>\n"
             "  <MenuItem Caption=\"A\" Type=\"3\" Color=\"red\"/>\n"
             "  <MenuItem Caption=\"B\" Popup=\"1\" CmdId=\"0x1B58\">\n"
             "    <Param Type=\"2\" Service=\"0x1B\"/>\n"
             "    <MenuItem Caption=\"B1\" Seperator=\"1\" Hide=\"2\" BeginCmdId=\"1151\" ShortCode=\"61\" Priority=\"9\">\n"
             "      <Dialog DllName=\"QVForms.dll\" FunName=\"ShowUserBlockManageDlg\"/>\n"
             "      <Dialog DllName=\"Other.dll\" FunName=\"Other\"/>\n"
             "    </MenuItem>\n"
             "  </MenuItem>\n"
             "  <MenuItem Caption=\"C\"/>\n"
             "</MainMenu_v1>\n");
    ASSERT_EQ(Run(kSys), 1) << QVPrefsLastError();
    CQVAttrTreeNode* menu = Key("Sys", {"Menu", "MainMenu"});
    EXPECT_EQ(ChildNames(menu), (std::vector<std::string>{"_MI0", "_MI1", "_MI4"}));
    EXPECT_EQ(ChildNames(Key("Sys", {"Menu", "MainMenu", "_MI1"})), (std::vector<std::string>{"_Pm2", "_MI3"}));
    CQVAttrTreeNode* a = Key("Sys", {"Menu", "MainMenu", "_MI0"});
    // Type is kept as text on a menu item but as a number on a Param, although both are stored
    // under "Ty".
    EXPECT_EQ(Text(a, "Ty"), "3");
    EXPECT_EQ(TypeOf(a, "Color"), -1) << "attributes a menu item does not list are dropped";
    CQVAttrTreeNode* b = Key("Sys", {"Menu", "MainMenu", "_MI1"});
    EXPECT_EQ(Int(b, "Pop"), 1);
    // 0x1B58 is 4096 + 2816 + 80 + 8 = 7000.
    EXPECT_EQ(Int(b, "Cmd"), 7000);
    CQVAttrTreeNode* p = Key("Sys", {"Menu", "MainMenu", "_MI1", "_Pm2"});
    EXPECT_EQ(Int(p, "Ty"), 2);
    EXPECT_EQ(Int(p, "Sev"), 27);
    EXPECT_EQ(Text(p, "SylID"), "") << "an absent SymbolID reads as the empty text";
    CQVAttrTreeNode* b1 = Key("Sys", {"Menu", "MainMenu", "_MI1", "_MI3"});
    EXPECT_EQ(Int(b1, "Sep"), 1);
    EXPECT_EQ(Int(b1, "Hide"), 2);
    EXPECT_EQ(Int(b1, "BCmd"), 1151);
    EXPECT_EQ(Text(b1, "ShortCode"), "61");
    EXPECT_EQ(Text(b1, "Prity"), "9");
    CQVAttrTreeNode* dlg = Key("Sys", {"Menu", "MainMenu", "_MI1", "_MI3", "_DLG"});
    EXPECT_EQ(Text(dlg, "DllName"), "QVForms.dll") << "the second Dialog is ignored";
    EXPECT_EQ(Text(dlg, "FunName"), "ShowUserBlockManageDlg");
}

TEST_F(LoaderTest, ReadParamTakesTheKindsLowEightBitsAndItsAttributes) {
    // One element and what its key must hold afterwards: number attributes, text attributes, and
    // names that must not be there.
    struct Case {
        const char* element;
        std::vector<std::pair<std::string, int>> ints;
        std::vector<std::pair<std::string, std::string>> texts;
        std::vector<std::string> absent;
    };
    // The kind decides which further attributes are read. "368" is 256 + 112, so its low eight
    // bits give 112, the same kind as "0x70", and Byte is taken. "0X70" reads as 0 and Byte is
    // left out. PostMessage is kept whatever the kind, as kinds 0 and 7 show; kind 12 takes
    // neither Service nor String.
    const std::vector<Case> cases = {
        {"<Param Type=\"0x70\" Byte=\"5\"/>", {{"Ty", 112}, {"Byte", 5}}, {}, {"PMsg"}},
        {"<Param Type=\"368\" Byte=\"0x10\"/>", {{"Ty", 112}, {"Byte", 16}}, {}, {}},
        {"<Param Type=\"0X70\" Byte=\"5\"/>", {{"Ty", 0}}, {}, {"Byte"}},
        {"<Param PostMessage=\"1\" Layout=\"x\"/>", {{"Ty", 0}, {"PMsg", 1}}, {}, {"Lyt"}},
        {"<Param Type=\"7\" PostMessage=\"1\" Layout=\"行情\"/>", {{"Ty", 7}, {"PMsg", 1}}, {{"Lyt", "行情"}}, {}},
        {"<Param Type=\"13\" Service=\"26\" SymbolID=\"000001\"/>", {{"Ty", 13}, {"Sev", 26}}, {{"SylID", "000001"}}, {}},
        {"<Param Type=\"3\" Service=\"27\" Section=\"7\"/>", {{"Ty", 3}, {"Sev", 27}, {"Sec", 7}}, {}, {}},
        {"<Param Type=\"4\" BlockType=\"自选\" BlockName=\"a\"/>", {{"Ty", 4}}, {{"BlkTy", "自选"}, {"BlkName", "a"}}, {}},
        {"<Param Type=\"5\" Indicator=\"MACD\"/>", {{"Ty", 5}}, {{"Ind", "MACD"}}, {}},
        {"<Param Type=\"6\" ItemNo=\"125\"/>", {{"Ty", 6}, {"ItemNo", 125}}, {}, {}},
        {"<Param Type=\"8\" URL=\"http://a/\"/>", {{"Ty", 8}}, {{"URL", "http://a/"}}, {}},
        {"<Param Type=\"9\" ViewName=\"CQVBoard\"/>", {{"Ty", 9}}, {{"VName", "CQVBoard"}}, {}},
        {"<Param Type=\"10\" SymbolGroup=\"g\"/>", {{"Ty", 10}}, {{"SymGrp", "g"}}, {}},
        {"<Param Type=\"11\" TACycle=\"68\"/>", {{"Ty", 11}, {"TACle", 68}}, {}, {}},
        {"<Param Type=\"117\" String=\"s\"/>", {{"Ty", 117}}, {{"String", "s"}}, {}},
        {"<Param Type=\"12\" Service=\"1\" String=\"s\"/>", {{"Ty", 12}}, {}, {"Sev", "String"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        WriteSys("p.xml", c.element);
        CQVMLDom dom;
        ASSERT_TRUE(dom.bOpen(tree.sys("p.xml")));
        // The cases share one store, so the tree is dropped before each one; attributes of the
        // previous case would otherwise still be found under "P".
        Store()->RemoveTree("P");
        CQVAttrTreeNode* key = Loader(0).CreateRootKey("P");
        // The Param is the root element of its small file, so the first child of the document is
        // the element to read.
        const pugi::xml_node n = dom.ptrGetXMLDomDoc()->first_child();
        EXPECT_EQ(Loader(0).ReadParam(&dom, CQVMLNode(dom.ptrGetXMLDomDoc(), n), key), 1);
        for (const auto& [name, value] : c.ints) {
            EXPECT_EQ(Int(key, name), value) << name;
        }
        for (const auto& [name, value] : c.texts) {
            EXPECT_EQ(Text(key, name), value) << name;
        }
        for (const std::string& name : c.absent) {
            EXPECT_EQ(TypeOf(key, name), -1) << name;
        }
    }
}

TEST_F(LoaderTest, ToolBarsNameTheirKeysByTypeAndKeepUnlistedAttributesAsText) {
    MinimalSys();
    // One counter runs over the whole file and does not restart with a bar: the items and
    // parameters of Main use 0 to 4, so the single item of Extra becomes "_TI5".
    WriteSys("ToolBar.xml",
             "<ToolBar_v1>"
             "<ToolBar Type=\"Main\" Btnw=\"24\" Extraalign=\"1\" Theme=\"dark\">"
             "<ToolItem Tip=\"a\" Seperator=\"1\" Color=\"red\"><Param Type=\"11\" TACycle=\"68\"/></ToolItem>"
             "<ToolItem Tip=\"b\"><MenuItem Caption=\"m\"><Param Type=\"1\" Service=\"26\"/></MenuItem></ToolItem>"
             "</ToolBar>"
             "<ToolBar Type=\"Extra\"><ToolItem Tip=\"c\"/></ToolBar>"
             "</ToolBar_v1>");
    ASSERT_EQ(Run(kSys), 1) << QVPrefsLastError();
    CQVAttrTreeNode* main = Key("Sys", {"ToolBar", "Main"});
    EXPECT_EQ(Text(main, "Ty"), "Main");
    EXPECT_EQ(Int(main, "Btnw"), 24);
    EXPECT_EQ(Int(main, "Extrln"), 1);
    // Theme is not a listed attribute, yet it is kept under its own name as text. Menu items
    // differ here: they drop what they do not list.
    EXPECT_EQ(Text(main, "Theme"), "dark");
    EXPECT_EQ(ChildNames(main), (std::vector<std::string>{"_TI0", "_TI2"}));
    CQVAttrTreeNode* first = Key("Sys", {"ToolBar", "Main", "_TI0"});
    EXPECT_EQ(Int(first, "Sep"), 1);
    EXPECT_EQ(Text(first, "Color"), "red");
    EXPECT_EQ(Int(Key("Sys", {"ToolBar", "Main", "_TI0", "_Pm1"}), "TACle"), 68);
    EXPECT_EQ(Text(Key("Sys", {"ToolBar", "Main", "_TI2", "_MI3"}), "Caption"), "m");
    EXPECT_EQ(Int(Key("Sys", {"ToolBar", "Main", "_TI2", "_MI3", "_Pm4"}), "Sev"), 26);
    EXPECT_EQ(ChildNames(Key("Sys", {"ToolBar", "Extra"})), (std::vector<std::string>{"_TI5"}));
}

// Items nested past the cap refuse the file with its "damaged" text before the stack runs out;
// the deepest allowed level still loads. A file nested past what any settings file may hold is
// refused by the document itself, with the text of a file that cannot be opened.
TEST_F(LoaderTest, MenusAndToolBarsNestedTooDeepAreRefusedAsDamaged) {
    // Builds the given number of elements, each inside the one before, with the closing tags in
    // matching number so that the result is well-formed.
    auto nest = [](const char* item, int levels) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += std::string("<") + item + ">";
            close += std::string("</") + item + ">";
        }
        return open + close;
    };
    struct Case {
        const char* file;
        std::string body;
        int loaded;
        const char* text;  // the last error, %s the file's path
    } cases[] = {
        {"MainMenu.xml", "<MainMenu_v1>" + nest("MenuItem", 40000) + "</MainMenu_v1>", 0, "打开菜单配置文件\"%s\"错误！"},
        {"MainMenu.xml", "<MainMenu_v1>" + nest("MenuItem", CQVMenuConfig::kMaxDepth + 1) + "</MainMenu_v1>", 0,
         "菜单配置文件\"%s\"已经损坏！"},
        {"MainMenu.xml", "<MainMenu_v1>" + nest("MenuItem", CQVMenuConfig::kMaxDepth) + "</MainMenu_v1>", 1, ""},
        {"ToolBar.xml",
         "<ToolBar_v1><ToolBar Type=\"Main\"><ToolItem>" + nest("MenuItem", 40000) + "</ToolItem></ToolBar></ToolBar_v1>",
         0, "打开工具栏配置文件\"%s\"错误！"},
        {"ToolBar.xml",
         "<ToolBar_v1><ToolBar Type=\"Main\"><ToolItem>" + nest("MenuItem", CQVMenuConfig::kMaxDepth - 1) +
             "</ToolItem></ToolBar></ToolBar_v1>",
         1, ""},
    };
    for (const Case& c : cases) {
        // A new manager brings an empty store. With the old one the Sys keys of the previous case
        // would already exist and the loader would fail for that reason.
        manager = MakeManager();
        MinimalSys();
        WriteSys(c.file, c.body);
        EXPECT_EQ(Run(kSys), c.loaded) << c.file << " " << c.body.size();
        if (c.loaded == 0) {
            EXPECT_EQ(QVPrefsLastError(), qvb::fstr_format(c.text, tree.sys(c.file).c_str())) << c.file;
        }
    }
}

// Configuration that names a library or an export keeps only bare names.
TEST_F(LoaderTest, LibraryNamesWithFoldersAreRefused) {
    struct Case {
        const char* dll;
        const char* fun;
        bool dllKept;
        bool funKept;
    };
    // A library name is refused for a slash, a backslash, a drive colon or "..", while a missing
    // extension is accepted. An export must look like an identifier: "Show_2" passes, "2Show" and
    // "Show Dlg" do not. Empty names are kept as empty text.
    const Case cases[] = {
        {"QVForms.dll", "ShowUserBlockManageDlg", true, true},
        {"QVForms", "Show_2", true, true},
        {"../lib/evil.so", "Show", false, true},
        {"/tmp/evil.so", "Show", false, true},
        {"..\\evil.dll", "Show", false, true},
        {"C:evil.dll", "Show", false, true},
        {"..", "Show", false, true},
        {"QVForms.dll", "Show Dlg", true, false},
        {"QVForms.dll", "2Show", true, false},
        {"", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dll) + " " + c.fun);
        MinimalSys();
        WriteSys("MainMenu.xml", qvb::fstr_format("<MainMenu_v1><MenuItem><Dialog DllName=\"%s\" FunName=\"%s\"/>"
                                                  "</MenuItem></MainMenu_v1>",
                                                  c.dll, c.fun));
        // The same library name also goes through the DllPath of a view, so one run checks both
        // places where a library can be named.
        WriteSys("ViewInfo.xml",
                 qvb::fstr_format("<ViewInfo_v1><View ClassName=\"V\" DllPath=\"%s\" Caption=\"c\"/></ViewInfo_v1>", c.dll));
        manager = MakeManager();
        // A refused name costs only its attribute; the load still succeeds and the rest of the
        // element is stored.
        ASSERT_EQ(Run(kSys), 1) << QVPrefsLastError();
        CQVAttrTreeNode* dlg = Key("Sys", {"Menu", "MainMenu", "_MI0", "_DLG"});
        ASSERT_NE(dlg, nullptr);
        // Type code 3 is a text attribute; -1 means the key has no attribute of that name.
        EXPECT_EQ(TypeOf(dlg, "DllName"), c.dllKept ? 3 : -1);
        EXPECT_EQ(TypeOf(dlg, "FunName"), c.funKept ? 3 : -1);
        CQVAttrTreeNode* view = Key("Sys", {"ViewInfo", "V"});
        EXPECT_EQ(TypeOf(view, "DllPath"), c.dllKept ? 3 : -1);
        EXPECT_EQ(Text(view, "Caption"), "c");
    }
}

TEST_F(LoaderTest, ViewsFontsColoursAndTheLayoutFace) {
    MinimalSys();
    // The first view has no ClassName to name its key and is skipped; the second "A" is ignored,
    // so a.dll stays.
    WriteSys("ViewInfo.xml",
             "<ViewInfo_v1><View DllPath=\"x\"/><View ClassName=\"A\" DllPath=\"a.dll\" Singleton=\"1\"/>"
             "<View ClassName=\"A\" DllPath=\"b.dll\"/><View ClassName=\"B\"/></ViewInfo_v1>");
    // A font needs a name and a non-empty face. Of the four only F1 has both. Its Italic of 0x101
    // is 257, which leaves 1 in a byte.
    WriteSys("SysFonts.xml",
             "<Fonts Default=\"F1\"><Font Name=\"F1\" Height=\"-12\" Weight=\"700\" Italic=\"0x101\" FaceName=\"宋体\"/>"
             "<Font Name=\"F2\"/><Font Name=\"F3\" FaceName=\"\"/><Font FaceName=\"x\"/></Fonts>");
    WriteSys("SysColors.xml",
             "<SysColor ColorMode=\"1\"><Colors_v0><Color Name=\"Up\" R=\"1\"/></Colors_v0>"
             "<Colors_v1><Color Name=\"Up\" R=\"255\" G=\"0\" B=\"0\"/><Color Name=\"Clip\" R=\"0x1FF\" G=\"0x100\" B=\"2\"/>"
             "<Color R=\"3\"/></Colors_v1></SysColor>");
    // The mode comes from SysColors.xml, not from this file: ColorMode 1 selects Layout_v1, so
    // Space is 4 and not the 1 of Layout_v0. The two colours are the same value, once in hex and
    // once in decimal.
    WriteSys("Layout.xml",
             "<Layout><Layout_v0><Face Space=\"1\"/></Layout_v0><Layout_v1><Face BkColor=\"0xFFFFFF\" "
             "BorderColor=\"16777215\" Space=\"4\"/><Face Space=\"9\"/></Layout_v1></Layout>");
    ASSERT_EQ(Run(kSys), 1) << QVPrefsLastError();
    EXPECT_EQ(ChildNames(Key("Sys", {"ViewInfo"})), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Text(Key("Sys", {"ViewInfo", "A"}), "DllPath"), "a.dll");
    EXPECT_EQ(Int(Key("Sys", {"ViewInfo", "A"}), "Singleton"), 1);
    EXPECT_EQ(Int(Key("Sys", {"ViewInfo", "B"}), "Singleton"), 0);
    CQVAttrTreeNode* fonts = Key("Sys", {"Font"});
    EXPECT_EQ(Text(fonts, "_def_sysfont"), "F1");
    // Type code 5 is a font attribute. This must hold before the cast below, which does no check
    // of its own.
    ASSERT_EQ(TypeOf(fonts, "F1"), 5);
    LOGFONTA lf;
    static_cast<CQVFontAttr*>(Attr(fonts, "F1"))->m_value->GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1) << "byte fields keep their low 8 bits";
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    EXPECT_STREQ(lf.lfFaceName, "宋体");
    EXPECT_EQ(TypeOf(fonts, "F2"), -1) << "no face name, no font";
    EXPECT_EQ(TypeOf(fonts, "F3"), -1);
    CQVAttrTreeNode* colors = Key("Sys", {"Color"});
    EXPECT_EQ(Int(colors, "ColorMode"), 1);
    // Red is the lowest byte of a colour value and blue the third, so R=255 gives 0x0000FF.
    EXPECT_EQ(Color(colors, "Up"), 0x0000FFu) << "the scheme of the chosen mode";
    // R 0x1FF keeps 0xFF, G 0x100 keeps 0 and B is 2, which gives 0x0200FF.
    EXPECT_EQ(Color(colors, "Clip"), 0x0200FFu) << "each component keeps its low 8 bits";
    CQVAttrTreeNode* face = Key("Sys", {"Layout", "Face"});
    EXPECT_EQ(Color(face, "BkColor"), 0xFFFFFFu);
    EXPECT_EQ(Color(face, "BorderColor"), 0xFFFFFFu);
    EXPECT_EQ(TypeOf(face, "SelBorderColor"), -1);
    EXPECT_EQ(Int(face, "Space"), 4) << "Layout_v1 follows the colour mode; a second Face adds nothing";
}

TEST(FaceName, LongNamesAreCutToThirtyOneBytesAtACharacterBoundary) {
    struct Case {
        std::string face;
        std::string fitted;
    };
    // lfFaceName has room for 32 bytes, one of them for the terminating zero, hence the limit of
    // 31.
    const std::string thirtyOne(31, 'a');
    const std::string chinese16 = "宋体宋体宋体宋体宋体宋体宋体宋体";  // 32 bytes
    // The Chinese characters take two bytes here. Sixteen of them are 32 bytes, and a cut at 31
    // would split the last one, so 30 remain. With an "a" in front the cut at 31 falls between two
    // characters and all 31 bytes are kept.
    const Case cases[] = {
        {"宋体", "宋体"},
        {thirtyOne, thirtyOne},
        {thirtyOne + "b", thirtyOne},
        {chinese16, chinese16.substr(0, 30)},
        {"a" + chinese16, "a" + chinese16.substr(0, 30)},
        {std::string(30, 'a') + "宋", std::string(30, 'a')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CQVSysConfig::FitFaceName(c.face), c.fitted) << c.face.size() << " bytes";
    }
}

TEST_F(LoaderTest, AFontWithALongFaceNameIsMadeWithTheCutName) {
    MinimalSys();
    // The name is 1 + 16 * 2 = 33 bytes long; the "a" and fifteen characters, 31 bytes, must
    // remain.
    WriteSys("SysFonts.xml", "<Fonts><Font Name=\"L\" FaceName=\"a宋体宋体宋体宋体宋体宋体宋体宋体\"/></Fonts>");
    ASSERT_EQ(Run(kSys), 1);
    ASSERT_EQ(TypeOf(Key("Sys", {"Font"}), "L"), 5);
    LOGFONTA lf;
    static_cast<CQVFontAttr*>(Attr(Key("Sys", {"Font"}), "L"))->m_value->GetLogFont(&lf);
    EXPECT_EQ(std::string(lf.lfFaceName), "a宋体宋体宋体宋体宋体宋体宋体宋");
}

TEST_F(LoaderTest, ItemNamesAndPerMarketMasks) {
    WriteSys("ItemNo.xml",
             "<ItemNo_v1>\n<I ID=\"1\" Name=\"x\"/>\n<I ID=\"01\" Name=\"y\" ShortName=\"z\"/>\n<I ID=\"2\"/>\n"
             "<I ID=\"1\" Name=\"again\"/>\n</ItemNo_v1>");
    ASSERT_EQ(Run(kItemNo), 1);
    // Keys use the ID text as written, so "1" and "01" are two items. ID 2 has no Name and gets no
    // key, and the repeated "1" does not replace the first.
    EXPECT_EQ(ChildNames(Key("INO")), (std::vector<std::string>{"1", "01"}));
    EXPECT_EQ(Text(Key("INO", {"1"}), "N"), "x");
    EXPECT_EQ(TypeOf(Key("INO", {"1"}), "S"), -1);
    EXPECT_EQ(Text(Key("INO", {"01"}), "S"), "z");

    struct Case {
        const char* attributes;
        int packed;
    };
    // ShowType, Comp and Color fill the three low hex digits. The fourth holds Format in its low
    // bit and Digits in the three bits above; IsDivied is bit 16. In the second case Digits 2
    // gives 4, hence 0x14213. Without attributes Format counts as 1 and Digits as 7, hence 0xF000.
    // Values too wide are cut: in the third case ShowType 0x1F leaves F and Digits 0x10 leaves 0.
    const Case cases[] = {
        {"", 0xF000},
        {"ShowType=\"3\" Comp=\"1\" Color=\"2\" Format=\"0\" Digits=\"2\" IsDivied=\"1\"", 0x14213},
        {"ShowType=\"0x1F\" Color=\"9\" Format=\"7\" Digits=\"0x10\" IsDivied=\"2\"", 0x190F},
        {"Digits=\"0\"", 0x1000},
    };
    std::string masks = "<ItemMask_v1>";
    int item = 10;
    for (const Case& c : cases) {
        masks += qvb::fstr_format("<Item ItemNo=\"%d\" %s/>", item++, c.attributes);
    }
    // A second entry for item 10 must not change the first, which would then read 0xF001, and an
    // entry without ItemNo must create no key.
    masks += "<Item ItemNo=\"10\" ShowType=\"1\"/><Item ShowType=\"1\"/></ItemMask_v1>";
    tree.write(tree.market_sys(0x1A, "ItemMask_1A.xml"), masks);
    tree.write(tree.market_sys(0x02, "ItemMask_02.xml"), "<ItemMask_v1><Item ItemNo=\"5\"/></ItemMask_v1>");
    // Markets are hex numbers separated by spaces, and a double space adds no empty entry. "2\t3"
    // is one entry, read as 2 up to the tab, so its key is "02".
    WriteSys("QVDM.INI", "[CONFIG]\nSERVICE=1A  2\t3\n");
    ASSERT_EQ(Run(kService), 1);
    EXPECT_EQ(ChildNames(Key("SEV")), (std::vector<std::string>{"1A", "02"})) << "a tab is no separator";
    EXPECT_EQ(QVPrefsLastError(), "");
    item = 10;
    for (const Case& c : cases) {
        EXPECT_EQ(Int(Key("SEV", {"1A", std::to_string(item++)}), "A"), c.packed) << c.attributes;
    }
    EXPECT_EQ(ChildNames(Key("SEV", {"02"})), (std::vector<std::string>{"5"}));

    // The second 1 asks for a key that already exists, and the loader stops with its text. The key
    // made for the first one stays. Market 01 has no mask file here, which is not what makes the
    // load fail.
    WriteSys("QVDM.INI", "[CONFIG]\nSERVICE=1 1\n");
    manager = MakeManager();
    EXPECT_EQ(Run(kService), 0);
    EXPECT_EQ(QVPrefsLastError(), "创建0001盘别信息错误！");
    EXPECT_EQ(ChildNames(Key("SEV")), (std::vector<std::string>{"01"}));
}

TEST_F(LoaderTest, QuoteViewSectionsSplitBetweenSetItemsAndItemNo) {
    // The same name can end in two places: list1 from QuoteView.ini goes to Items, while list1
    // from Guest.ini goes to Set. default_stock belongs to Set in both files, so there the later
    // value wins. The repeated 10 under ItemNo keeps its first value.
    WriteSys("QuoteView.ini", "[QuoteView]\ndefault_stock=s1\nlist1=1,2\nKeyItems=k\n[ItemNo]\n10=125,129\n10=dup\n");
    WriteSys("Guest.ini", "[QuoteView]\nlist1=9\ndefault_stock=s2\n");
    ASSERT_EQ(Run(kBoard), 1);
    CQVAttrTreeNode* set = Key("QuoteView", {"Set"});
    EXPECT_EQ(Text(set, "default_stock"), "s2") << "the user's Guest.ini replaces the shipped value";
    EXPECT_EQ(Text(set, "list1"), "9");
    CQVAttrTreeNode* items = Key("QuoteView", {"Items"});
    EXPECT_EQ(Text(items, "list1"), "1,2");
    EXPECT_EQ(Text(items, "KeyItems"), "k") << "the three names of Set are compared case-sensitively";
    EXPECT_EQ(Text(Key("QuoteView", {"ItemNo", "10"}), "Items"), "125,129");

    RemoveSys("QuoteView.ini");
    RemoveSys("Guest.ini");
    manager = MakeManager();
    ASSERT_EQ(Run(kBoard), 1);
    // Neither file is required, and the three subkeys are created even when there is nothing to
    // put in them.
    EXPECT_EQ(ChildNames(Key("QuoteView")), (std::vector<std::string>{"Set", "Items", "ItemNo"}));
    EXPECT_EQ(Key("QuoteView", {"Set"})->m_firstAttr, nullptr);
}

TEST_F(LoaderTest, PageViewPagesParametersAndTabStrip) {
    WriteSys("PageView.xml",
             "<PageViewInfo_v1>\n"
             " <View ClassName=\"CQVBoard\" TabHeight=\"20\">\n"
             "  <Pages>\n"
             "   <Page Key=\"1\" Caption=\"\" ClassName=\"CQVBoard\" Type=\"Section\" Default=\"1\">\n"
             "    <Param/>\n"
             "    <Param Type=\"3\" Service=\"27\" BlockName=\"b\"/>\n"
             "    <Param Type=\"4\"/>\n"
             "   </Page>\n"
             "   <Page Key=\"2\" Default=\"0x10\"/>\n"
             "   <Page Key=\"2\" Caption=\"dup\"/>\n"
             "  </Pages>\n"
             "  <TabbedPanel Fixed=\"True\" EnableActiveTextShadow=\"true\" BorderWidth=\"2\">\n"
             "   <ButtonBitmap File=\"b.bmp\"/>\n"
             "   <Color BkGround=\"0xFF\"/>\n"
             "   <Color Border=\"1\"/>\n"
             "  </TabbedPanel>\n"
             "  <VScroll BitmapFile=\"v.bmp\"/>\n"
             " </View>\n"
             " <View ClassName=\"Empty\"><Pages/></View>\n"
             "</PageViewInfo_v1>");
    ASSERT_EQ(Run(kTabs), 1) << QVPrefsLastError();
    CQVAttrTreeNode* page = Key("PageView", {"CQVBoard", "Pages", "1"});
    // An empty Caption is not stored, the same result as leaving it out.
    EXPECT_EQ(TypeOf(page, "Caption"), -1);
    EXPECT_EQ(Text(page, "ClassName"), "CQVBoard");
    EXPECT_EQ(Int(page, "Default"), 1);
    // Parameters are numbered from 1 among themselves; the line breaks between them do not count,
    // unlike in the trade view and alert files.
    EXPECT_EQ(ChildNames(page), (std::vector<std::string>{"P1", "P2", "P3"}));
    EXPECT_EQ(Key("PageView", {"CQVBoard", "Pages", "1", "P1"})->m_firstAttr, nullptr);
    CQVAttrTreeNode* p2 = Key("PageView", {"CQVBoard", "Pages", "1", "P2"});
    // These parameters keep the full attribute names, "Type" and "Service", where those of menus
    // and tool bars use "Ty" and "Sev".
    EXPECT_EQ(Int(p2, "Type"), 3);
    EXPECT_EQ(Int(p2, "Service"), 27);
    EXPECT_EQ(Text(p2, "BlockName"), "b");
    EXPECT_EQ(TypeOf(p2, "Section"), -1);
    EXPECT_EQ(Int(Key("PageView", {"CQVBoard", "Pages", "2"}), "Default"), 16);
    EXPECT_EQ(TypeOf(Key("PageView", {"CQVBoard", "Pages", "2"}), "Caption"), -1) << "a repeated Key is skipped";
    CQVAttrTreeNode* panel = Key("PageView", {"CQVBoard", "TabbedPanel"});
    EXPECT_EQ(TypeOf(panel, "Fixed"), -1) << "only the exact text \"true\" switches";
    EXPECT_EQ(Int(panel, "EnableActiveTextShadow"), 1);
    EXPECT_EQ(Int(panel, "BorderWidth"), 2);
    CQVAttrTreeNode* button = Key("PageView", {"CQVBoard", "TabbedPanel", "ButtonBitmap"});
    EXPECT_EQ(Text(button, "File"), "b.bmp");
    // The button bitmap fills in 0 for what its element leaves out, while the Color key simply has
    // no such attribute.
    EXPECT_EQ(Int(button, "LeftOverlap"), 0);
    EXPECT_EQ(Int(button, "RightOverlap"), 0);
    EXPECT_EQ(Color(button, "MaskColor"), 0u);
    CQVAttrTreeNode* color = Key("PageView", {"CQVBoard", "TabbedPanel", "Color"});
    EXPECT_EQ(Color(color, "BkGround"), 0xFFu);
    EXPECT_EQ(TypeOf(color, "Border"), -1) << "only the first Color element is read";
    EXPECT_EQ(Text(Key("PageView", {"CQVBoard", "VScroll"}), "BitmapFile"), "v.bmp");
    EXPECT_EQ(ChildNames(Key("PageView", {"Empty"})), std::vector<std::string>{}) << "no Page, no Pages key";
}

TEST_F(LoaderTest, TradeViewObjectsAreNumberedByTheirPositionAmongAllNodes) {
    // White space between elements is a text node and takes a position. In "spaced" it holds the
    // even ones, so the elements get 1, 3, 5, 7 and 9; Unknown makes no key but still uses up 5.
    // "tight" has no white space and counts 0, 1. Reindenting the file therefore renames its keys.
    WriteSys("TradeView.xml",
             "<TradeView_v1>\n"
             " <INDEX>\n"
             "  <View Name=\"spaced\">\n"
             "   <SymbolTitle Height=\"24\" Page=\"1,2\"/>\n"
             "   <Seperator/>\n"
             "   <Unknown/>\n"
             "   <TablePane Height=\"0x10\">\n"
             "    <Table Cols=\"2\"><Cols><Col Format=\"1\"/></Cols>"
             "<Rows><Row Title1=\"t\" TitleQ1=\"q\" ItemNo1=\"0x0A\" Titl=\"5\" title1=\"x\"/></Rows></Table>\n"
             "   </TablePane>\n"
             "   <ClassView ClassName=\"CQVTickView\"/>\n"
             "  </View>\n"
             "  <View Name=\"tight\"><SymbolTitle/><RecentTick Height=\"3\"/></View>\n"
             " </INDEX>\n"
             "</TradeView_v1>");
    ASSERT_EQ(Run(kTape), 1) << QVPrefsLastError();
    // The file has an INDEX part only, but the roots for the other two parts are created all the
    // same and stay empty.
    EXPECT_EQ(ChildNames(Key("TradeViewStock")), std::vector<std::string>{});
    EXPECT_EQ(ChildNames(Key("TradeViewMeta")), std::vector<std::string>{});
    EXPECT_EQ(ChildNames(Key("TradeViewIndex", {"spaced"})),
              (std::vector<std::string>{"ST1", "Sep3", "TableP7", "CV9"}));
    EXPECT_EQ(ChildNames(Key("TradeViewIndex", {"tight"})), (std::vector<std::string>{"ST0", "RT1"}));
    EXPECT_EQ(Text(Key("TradeViewIndex", {"spaced", "ST1"}), "Page"), "1,2");
    EXPECT_EQ(Int(Key("TradeViewIndex", {"spaced", "TableP7"}), "Height"), 16);
    CQVAttrTreeNode* table = Key("TradeViewIndex", {"spaced", "TableP7", "Tbl1"});
    EXPECT_EQ(Int(table, "Cols"), 2);
    // Rows has no attribute in the file and is stored as 0; the row elements themselves go into a
    // subkey that is also called "Rows".
    EXPECT_EQ(Int(table, "Rows"), 0);
    CQVAttrTreeNode* row = Key("TradeViewIndex", {"spaced", "TableP7", "Tbl1", "Rows", "R0"});
    EXPECT_EQ(Text(row, "Title1"), "t");
    EXPECT_EQ(Text(row, "TitleQ1"), "q");
    EXPECT_EQ(Int(row, "ItemNo1"), 10);
    // Only names that begin with exactly "Title" are kept as text. "Titl" is too short and
    // "title1" has a small t, so both are read as numbers: "5" gives 5 and "x" gives 0.
    EXPECT_EQ(Int(row, "Titl"), 5);
    EXPECT_EQ(Int(row, "title1"), 0);
    EXPECT_EQ(Text(Key("TradeViewIndex", {"spaced", "CV9"}), "ClassName"), "CQVTickView");

    WriteSys("TradeView.xml",
             "<TradeView_v1><STOCK><View Name=\"a\"><TablePane><Table><Cols/></Table></TablePane></View>"
             "</STOCK></TradeView_v1>");
    manager = MakeManager();
    EXPECT_EQ(Run(kTape), 0) << "a table without Rows fails its view";
    EXPECT_EQ(QVPrefsLastError(), "配置文件TradeView.xml已经损坏！");
}

TEST_F(LoaderTest, InfoBarDivisionsCellsAndIndexSymbols) {
    // A width without Col belongs to column 0. Cells are named by row and column, so row 0, column
    // 1 is "G01". A cell may hold another division, whose cells are named afresh: "G10" lies below
    // "G00".
    WriteSys("InfoBar.xml",
             "<InfoBar_v1 BkColor=\"0xFF\">\n"
             " <Spt Rows=\"1\" Cols=\"2\" B=\"21\">\n"
             "  <Ws><W W=\"5\"/><W Col=\"1\" W=\"7\"/><W Col=\"1\" W=\"8\"/></Ws>\n"
             "  <Grid Row=\"0\" Col=\"1\">\n"
             "   <Logo BitmapFile=\"l.bmp\"/>\n"
             "   <Index ScrollWait=\"3\">\n"
             "    <Symbol Service=\"27\" Symbol=\"000001\"/>\n"
             "    <Symbol Service=\"26\" Symbol=\"399001\"/>\n"
             "   </Index>\n"
             "   <Logo BitmapFile=\"again.bmp\"/>\n"
             "  </Grid>\n"
             "  <Grid Row=\"0\" Col=\"0\"><Spt Rows=\"2\"><Grid Row=\"1\" Col=\"0\"><Time/></Grid></Spt></Grid>\n"
             " </Spt>\n"
             "</InfoBar_v1>");
    ASSERT_EQ(Run(kTicker), 1);
    CQVAttrTreeNode* bar = Key("InfoBar");
    EXPECT_EQ(Color(bar, "BkColor"), 0xFFu);
    EXPECT_EQ(TypeOf(bar, "Border"), -1);
    // Children keep document order, so "G01" stands before "G00".
    EXPECT_EQ(ChildNames(Key("InfoBar", {"Spt"})), (std::vector<std::string>{"W0", "W1", "G01", "G00"}));
    EXPECT_EQ(Int(Key("InfoBar", {"Spt", "W0"}), "Col"), 0);
    EXPECT_EQ(Int(Key("InfoBar", {"Spt", "W1"}), "W"), 7) << "a repeated column keeps the first";
    EXPECT_EQ(ChildNames(Key("InfoBar", {"Spt", "G01"})), (std::vector<std::string>{"Logo", "Index"}));
    EXPECT_EQ(Text(Key("InfoBar", {"Spt", "G01", "Logo"}), "BitmapFile"), "l.bmp");
    // Symbols are numbered by position with the white space counted, as in the trade view: text 0,
    // symbol 1, text 2, symbol 3.
    EXPECT_EQ(ChildNames(Key("InfoBar", {"Spt", "G01", "Index"})), (std::vector<std::string>{"Symbol1", "Symbol3"}));
    EXPECT_EQ(Text(Key("InfoBar", {"Spt", "G01", "Index", "Symbol3"}), "Symbol"), "399001");
    EXPECT_EQ(ChildNames(Key("InfoBar", {"Spt", "G00", "Spt", "G10"})), (std::vector<std::string>{"Time"}));

    // A bar without a division is valid; it loads with its attributes and no subkeys.
    WriteSys("InfoBar.xml", "<InfoBar_v1 Border=\"2\"/>");
    manager = MakeManager();
    ASSERT_EQ(Run(kTicker), 1);
    EXPECT_EQ(Int(Key("InfoBar"), "Border"), 2);
    EXPECT_EQ(ChildNames(Key("InfoBar")), std::vector<std::string>{});
}

TEST_F(LoaderTest, AlertFormulaFieldsAreNumberedByPositionAmongAllNodes) {
    WriteSys("AlertSet.ini", "[Set]\nSoundType=2\nUserSoundFile=ding.wav\n");
    // Positions here start at 1 and include the white space: the first Text of KDJ follows a line
    // break and is 2, the next Edit is 4. "T" is written without white space and counts 1 to 4.
    // Its second Params element adds no field.
    WriteSys("AlertFormalu.xml",
             "<AlertFormalu_v1>\n"
             " <Formalu Name=\"KDJ\" Desc=\"d\">\n"
             "  <Params>\n"
             "   <Text Text=\"a\"/>\n"
             "   <Edit Default=\"5\" SpinButton=\"0x10\"/>\n"
             "   <Text/>\n"
             "   <Edit/>\n"
             "  </Params>\n"
             " </Formalu>\n"
             " <Formalu Name=\"T\"><Params><Text/><Edit/><Text/><Edit/></Params><Params><Text/></Params></Formalu>\n"
             " <Formalu Name=\"KDJ\" Desc=\"second\"/>\n"
             " <Formalu Desc=\"no name\"/>\n"
             "</AlertFormalu_v1>");
    ASSERT_EQ(Run(kAlert), 1) << QVPrefsLastError();
    CQVAttrTreeNode* alert = Key("Alert");
    EXPECT_EQ(Int(alert, "SoundType"), 2);
    EXPECT_EQ(Text(alert, "UserSoundFile"), "ding.wav");
    // PopDialog is not in the ini file and is stored as 0.
    EXPECT_EQ(Int(alert, "PopDialog"), 0);
    EXPECT_EQ(ChildNames(Key("Alert", {"Formalu"})), (std::vector<std::string>{"KDJ", "T"}));
    EXPECT_EQ(Text(Key("Alert", {"Formalu", "KDJ"}), "Desc"), "d");
    EXPECT_EQ(TypeOf(Key("Alert", {"Formalu", "KDJ"}), "Notation"), -1);
    // The key is spelled "Parmas" in the store although the element is Params; code that looks it
    // up must use the stored spelling.
    EXPECT_EQ(ChildNames(Key("Alert", {"Formalu", "KDJ", "Parmas"})),
              (std::vector<std::string>{"Text2", "Edit4", "Text6", "Edit8"}));
    EXPECT_EQ(Int(Key("Alert", {"Formalu", "KDJ", "Parmas", "Edit4"}), "SpinButton"), 16);
    EXPECT_EQ(TypeOf(Key("Alert", {"Formalu", "KDJ", "Parmas", "Edit8"}), "Default"), -1);
    EXPECT_EQ(ChildNames(Key("Alert", {"Formalu", "T", "Parmas"})),
              (std::vector<std::string>{"Text1", "Edit2", "Text3", "Edit4"}));
    // Filling the store from the files must not count as a change.
    EXPECT_EQ(Loader(kAlert).HasChanges(), 0);
}

}  // namespace
