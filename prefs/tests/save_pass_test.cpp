// The save pass: the chart and intraday files written line by line from the store and read
// back the same, names checked and values escaped, nothing written for a file that was not
// loaded, failures reported; the alert options written only after a change.
#include <filesystem>
#include <set>

#include "include/qv_saved_settings.h"
#include "platform/sys/profile.h"
#include "prefs/ta_config.h"
#include "prefs/tests/prefs_fixture.h"
#include "util/settings_functions.h"

namespace {

using prefstest::PrefsTest;

// Each test starts from a full copy of the shipped configuration, so it only has to damage, remove
// or rewrite the files it is about. The usual path is Load, changes made through the QVS_
// functions, SaveSettings, then a look at the bytes on disk or a second Load. TearDown runs before
// the fixture's members are destroyed, so the QVS_ functions let go of the store while its manager
// still exists, even when an assertion ended the test early.
class SavePassTest : public PrefsTest {
protected:
    void SetUp() override { CopyDistSys(); }
    void TearDown() override { QVS_Init(nullptr); }
    // Loads and binds the store as the main program does.
    void LoadAndBind() {
        // A failed ASSERT leaves only this helper, not the calling test; the binding below is then
        // skipped. The check for an empty list keeps shown[0] from being read when the load failed
        // without a text.
        ASSERT_EQ(Load(), 1) << (shown.empty() ? "" : shown[0]);
        QVS_Init(Store());
    }
    std::string IniValue(const char* file, const char* key) {
        char buf[300] = {};
        // The default "<absent>" tells a missing key from one whose value is empty.
        GetPrivateProfileString("Set", key, "<absent>", buf, sizeof buf, tree.sys(file).c_str());
        return buf;
    }
};

// The file as the writer composes it from what the mirror made of the input.
TEST_F(SavePassTest, TheWrittenFileKeepsTheLineFormat) {
    struct Case {
        const char* name;
        std::string input;
        std::string written;
    };
    const std::string head = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<configuration>\r\n";
    const std::string tail = "</configuration>\r\n";
    const std::vector<Case> cases = {
        {"one element on one line",
         "<configuration><tawindow cycle=\"0\" shownum=\"3\"/></configuration>",
         head + "  <tawindow cycle=\"0\" shownum=\"3\"/>\r\n" + tail},
        {"colour element: a colour for the parent, written as its element",
         "<configuration><colors_v1><Color key=\"Cursor\" r=\"192\" g=\"0\" b=\"0\"/></colors_v1></configuration>",
         head + "  <colors_v1>\r\n    <Color key=\"Cursor\" r=\"192\" g=\"0\" b=\"0\"/>\r\n  </colors_v1>\r\n" + tail},
        {"names: the element's case kept, attributes in lower case",
         "<configuration><TaWindow Cycle=\"1\"/></configuration>",
         head + "  <TaWindow cycle=\"1\"/>\r\n" + tail},
        {"repeated siblings: the first wins",
         "<configuration><study name=\"a\"/><study name=\"b\"/></configuration>",
         head + "  <study name=\"a\"/>\r\n" + tail},
        {"empty configuration", "<configuration a=\"dropped\"></configuration>", head + tail},
        {"entities resolved when read, escaped when written",
         "<configuration><s name=\"a&quot;b&lt;c&amp;d&gt;e\" t=\"x&#10;y&#9;z\"/></configuration>",
         head + "  <s name=\"a&quot;b&lt;c&amp;d&gt;e\" t=\"x&#10;y&#9;z\"/>\r\n" + tail},
        {"GBK texts as they are", "<configuration><指标 名称=\"均线\"/></configuration>",
         head + "  <指标 名称=\"均线\"/>\r\n" + tail},
    };
    // Every round loads through a fresh manager, so keys of the previous case cannot turn up in
    // the next file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSys("TA/TAConfig.xml", c.input);
        ASSERT_EQ(Load(), 1) << (shown.empty() ? "" : shown[0]);
        ASSERT_EQ(manager->SaveSettings(), 1);
        EXPECT_EQ(ReadSys("TA/TAConfig.xml"), c.written);
    }
    // The first Color has an oversized r and no g, the second has no key; both must load without
    // failing the file.
    WriteSys("TA/TAConfig.xml",
             "<configuration><colors_v1><Color key=\"Cursor\" r=\"0x1FF\" b=\"1\"/><Color r=\"1\"/></colors_v1>"
             "</configuration>");
    ASSERT_EQ(Load(), 1);
    // A COLORREF holds red in its low byte and blue in its third. Of r=0x1FF only 0xFF is kept,
    // the missing g counts as 0 and b=1 gives 0x010000, together 0x0100FF. An uncut r would spill
    // into green and give 0x0101FF.
    EXPECT_EQ(Color(Key("TA", {"colors_v1"}), "Cursor"), 0x0100FFu);
    // The child key is named after the key attribute, in lower case, so the element's own name has
    // to be kept in _NodeName for the writer to restore it.
    EXPECT_EQ(Text(Key("TA", {"colors_v1", "cursor"}), "_NodeName"), "Color");
    EXPECT_EQ(ChildNames(Key("TA", {"colors_v1"})), (std::vector<std::string>{"cursor", "color"}));
    EXPECT_EQ(TypeOf(Key("TA", {"colors_v1"}), "color"), -1) << "no key, no colour";
}

TEST_F(SavePassTest, ValuesSetThroughTheSettingsApiComeBackAfterSaving) {
    LoadAndBind();
    // Holds each kind of character the writer must escape, plus GBK text. The line break and the
    // tab matter most: an XML parser turns them into blanks when they stand raw in an attribute
    // value.
    const std::string awkward = "He said \"<MA & VOL>\"\r\n\tend 均线";
    CQVAttrTreeNode* tawindow = QVS_GetKey("TA", "tawindow");
    ASSERT_NE(tawindow, nullptr);
    ASSERT_EQ(QVS_SetStringAttr(tawindow, "note", awkward), 1);
    // Set as text although it is a number, because only text attributes reach the file; the
    // integer "count" below is the counter-example.
    ASSERT_EQ(QVS_SetStringAttr(tawindow, "shownum", "4"), 1);
    CQVAttrTreeNode* timeview = QVS_GetKey("TV", "timeview");
    ASSERT_EQ(QVS_SetStringAttr(timeview, "biglimit", "800"), 1);
    // Not written: a key and an attribute whose names no XML element or attribute can carry.
    CQVAttrTreeNode* bad = QVS_CreateKey(QVS_GetRootKey("TA"), "bad name");
    ASSERT_NE(bad, nullptr);
    QVS_SetStringAttr(bad, "x", "1");
    QVS_SetStringAttr(tawindow, "a<b", "1");
    QVS_SetIntAttr(tawindow, "count", 3);
    // Saving works from the manager's own store and needs no binding. Unbinding here also keeps
    // the QVS_ functions off the old store once Load replaces the manager.
    QVS_Init(nullptr);
    ASSERT_EQ(manager->SaveSettings(), 1);
    // The changed shownum keeps its place from the file, while the new note goes to the end.
    EXPECT_NE(ReadSys("TA/TAConfig.xml").find("<tawindow cycle=\"0\" dividend=\"0\" shownum=\"4\" note=\""),
              std::string::npos)
        << "attributes set after loading follow those of the file\n" << ReadSys("TA/TAConfig.xml");

    ASSERT_EQ(Load(), 1) << (shown.empty() ? "" : shown[0]);
    EXPECT_EQ(Text(Key("TA", {"tawindow"}), "note"), awkward);
    EXPECT_EQ(Text(Key("TA", {"tawindow"}), "shownum"), "4");
    EXPECT_EQ(TypeOf(Key("TA", {"tawindow"}), "count"), -1) << "only text attributes are written";
    EXPECT_EQ(Key("TA", {"bad name"}), nullptr);
    EXPECT_EQ(Text(Key("TV", {"timeview"}), "biglimit"), "800");
    // 0x0000C0 is red 192 with no green or blue.
    EXPECT_EQ(Color(Key("TV", {"colors_v0"}), "UP"), 0x0000C0u) << "colour tables survive the round trip";
    EXPECT_EQ(ChildNames(Key("TA", {"study"})), (std::vector<std::string>{"study1", "study2", "study3"}));
}

TEST_F(SavePassTest, NothingIsWrittenForFilesThatWereNotLoaded) {
    const std::string ta = ReadSys("TA/TAConfig.xml");
    const std::string tv = ReadSys("TimeView.xml");
    const std::string alert = ReadSys("AlertSet.ini");
    RemoveSys("ItemNo.xml");
    // The load fails, yet the save after it returns 1: a file that was not loaded is passed over
    // and does not count as a failed write.
    EXPECT_EQ(Load(), 0);
    EXPECT_EQ(manager->SaveSettings(), 1);
    EXPECT_EQ(ReadSys("TA/TAConfig.xml"), ta);
    EXPECT_EQ(ReadSys("TimeView.xml"), tv);

    // A damaged TimeView.xml fails the load; the next save keeps it as it is for repair.
    CopyDistSys();
    WriteSys("TimeView.xml", "<configuration><timeview></configuration>");
    EXPECT_EQ(Load(), 0);
    EXPECT_EQ(manager->SaveSettings(), 1);
    EXPECT_EQ(ReadSys("TimeView.xml"), "<configuration><timeview></configuration>");
    EXPECT_EQ(ReadSys("AlertSet.ini"), alert);

    // Nested deeper than the mirror goes: damaged, and kept.
    auto nest = [](int levels) {
        std::string text;
        // Opens all levels before closing them, so nest(2) gives "<a><a></a></a>".
        for (int i = 0; i < levels; ++i) {
            text += "<a>";
        }
        for (int i = 0; i < levels; ++i) {
            text += "</a>";
        }
        return text;
    };
    // The levels are counted below <configuration>: kMaxDepth nested elements inside it still
    // load, as the end of this test shows, and one more is refused.
    const std::string deep = nest(CQVTAConfig::kMaxDepth + 1);
    CopyDistSys();
    WriteSys("TA/TAConfig.xml", "<configuration>" + deep + "</configuration>");
    // Drops the texts of the earlier failed loads, so that the count below covers this load alone.
    shown.clear();
    EXPECT_EQ(Load(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "配置文件\"" + tree.sys("TA/TAConfig.xml") + "\"已经损坏或者版本错误！");
    EXPECT_EQ(manager->SaveSettings(), 1);
    EXPECT_EQ(ReadSys("TA/TAConfig.xml"), "<configuration>" + deep + "</configuration>");
    WriteSys("TA/TAConfig.xml", "<configuration>" + nest(CQVTAConfig::kMaxDepth) + "</configuration>");
    EXPECT_EQ(Load(), 1) << "exactly the deepest level the mirror takes";
}

TEST_F(SavePassTest, AFileThatCannotBeWrittenStopsThePassWithItsText) {
    LoadAndBind();
    // Leaves a pending change in the alert options. Without it their file would stay untouched
    // anyway, and the last check could not show that the pass stopped before reaching them.
    QVS_SetIntAttr(QVS_GetRootKey("Alert"), "PopDialog", 0);
    QVS_Init(nullptr);
    const std::string tv = ReadSys("TimeView.xml");
    // With its folder gone, TAConfig.xml cannot be written.
    std::filesystem::remove_all(tree.sys("TA"));
    EXPECT_EQ(manager->SaveSettings(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "保存参数失败!");
    EXPECT_EQ(ReadSys("TimeView.xml"), tv) << "the pass stops at the first failure";
    EXPECT_EQ(IniValue("AlertSet.ini", "PopDialog"), "1");
}

TEST_F(SavePassTest, SavesLeaveNoTemporaryFilesBehind) {
    LoadAndBind();
    QVS_Init(nullptr);
    ASSERT_EQ(manager->SaveSettings(), 1);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.path("Sys"))) {
        // Searches the whole file name, so a temporary name with something after ".tmp" is caught
        // too.
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// The files a save pass writes with every loader changed are the shared list of saved files,
// which the logon packages take as the user's own.
TEST_F(SavePassTest, ASavePassWritesTheListedFilesAndNoOther) {
    LoadAndBind();
    // The alert options are written only when changed, so without this call their file would be
    // absent from the written set.
    ASSERT_EQ(QVS_SetIntAttr(QVS_GetRootKey("Alert"), "PopDialog", 1), 1);
    // Setting every file back a year makes a write show up however coarse the file system's clock
    // is; comparing contents would miss a file rewritten with the same bytes.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.path("Sys"))) {
        if (entry.is_regular_file()) {
            std::filesystem::last_write_time(entry.path(), old);
        }
    }
    ASSERT_EQ(manager->SaveSettings(), 1);
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.path("Sys"))) {
        if (entry.is_regular_file() && entry.last_write_time() != old) {
            // Relative paths with forward slashes on every platform, to match the form of the
            // shared list.
            written.insert(std::filesystem::relative(entry.path(), tree.path("Sys")).generic_string());
        }
    }
    const std::set<std::string> listed(std::begin(qvsettings::kSavedFiles), std::end(qvsettings::kSavedFiles));
    // Comparing sets fails both for a listed file that was not written and for a written file that
    // is not listed; order plays no part.
    EXPECT_EQ(written, listed);
}

TEST_F(SavePassTest, AlertOptionsAreWrittenOnlyAfterAChange) {
    WriteSys("AlertSet.ini", "[Set]\r\nSoundType=2\r\nUserSoundFile=ding.wav\r\n");
    LoadAndBind();
    // The position follows the manager's order of loaders, so a loader inserted before this one
    // shifts the index here and in the tests below. The reference holds only until Load makes a
    // new manager.
    CQVAbstractConfig& alert = Loader(9);
    // Filling the store from the file must not itself count as a change.
    EXPECT_EQ(alert.HasChanges(), 0);
    ASSERT_EQ(manager->SaveSettings(), 1);
    EXPECT_EQ(ReadSys("AlertSet.ini"), "[Set]\r\nSoundType=2\r\nUserSoundFile=ding.wav\r\n");

    ASSERT_EQ(QVS_SetIntAttr(QVS_GetRootKey("Alert"), "PopDialog", 1), 1);
    EXPECT_EQ(alert.HasChanges(), 1);
    ASSERT_EQ(manager->SaveSettings(), 1);
    EXPECT_EQ(IniValue("AlertSet.ini", "SoundType"), "2");
    EXPECT_EQ(IniValue("AlertSet.ini", "UserSoundFile"), "ding.wav");
    EXPECT_EQ(IniValue("AlertSet.ini", "PopDialog"), "1");

    // The profile writer refuses a line break in a value: reported, not lost silently.
    ASSERT_EQ(QVS_SetStringAttr(QVS_GetRootKey("Alert"), "UserSoundFile", "a\r\nPopDialog=0"), 1);
    shown.clear();
    EXPECT_EQ(manager->SaveSettings(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "保存参数失败!");
    EXPECT_EQ(IniValue("AlertSet.ini", "PopDialog"), "1");
}

// The formula file is read after the options; its failure stops LoadSettings, not the options.
TEST_F(SavePassTest, AlertOptionsAreSavedWhateverBecameOfTheFormulaFile) {
    struct Case {
        const char* name;
        const char* formulas;  // nullptr: no AlertFormalu.xml
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"wrong root", "<AlertFormalu_v2/>"},
        {"not XML", "<AlertFormalu_v1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew each round, because the previous round saved PopDialog into it.
        WriteSys("AlertSet.ini", "[Set]\r\nSoundType=2\r\nUserSoundFile=ding.wav\r\n");
        if (c.formulas == nullptr) {
            RemoveSys("AlertFormalu.xml");
        } else {
            WriteSys("AlertFormalu.xml", c.formulas);
        }
        EXPECT_EQ(Load(), 0);
        // Bound by hand, since LoadAndBind insists on a load that succeeds.
        QVS_Init(Store());
        // The default of -1 shows that the 2 was really read from the file before the formulas
        // failed.
        EXPECT_EQ(QVS_GetIntAttr(QVS_GetRootKey("Alert"), "SoundType", -1), 2);
        ASSERT_EQ(QVS_SetIntAttr(QVS_GetRootKey("Alert"), "PopDialog", 1), 1);
        QVS_Init(nullptr);
        // Saves through the loader itself, so the result depends on the alert options alone and
        // not on the rest of the pass.
        EXPECT_EQ(Loader(9).Save(), 1);
        EXPECT_EQ(IniValue("AlertSet.ini", "SoundType"), "2");
        EXPECT_EQ(IniValue("AlertSet.ini", "UserSoundFile"), "ding.wav");
        EXPECT_EQ(IniValue("AlertSet.ini", "PopDialog"), "1");
    }
}

TEST_F(SavePassTest, AMissingAlertKeyIsNoChange) {
    // Without this file the load fails, and the alert loader is then asked about a root key that
    // does not exist: it must report no change and a successful save.
    RemoveSys("TradeView.xml");
    EXPECT_EQ(Load(), 0);
    EXPECT_EQ(Loader(9).HasChanges(), 0);
    EXPECT_EQ(Loader(9).Save(), 1);
}

TEST(TaWriter, NamesAndEscapes) {
    struct NameCase {
        std::string name;
        bool ok;
    };
    // Digits, '-' and '.' are allowed inside a name but digits and '-' not at its start: "a1"
    // passes, "1a" and "-a" do not.
    const NameCase names[] = {
        {"tawindow", true}, {"_a.b-c:d", true}, {"指标", true}, {"a1", true},   {"", false},
        {"1a", false},      {"a b", false},     {"a<b", false}, {"-a", false}, {"a\"", false},
        // A GBK character whose trail byte is '\\' (0x5C) is still one name character.
        {"\xD5\x5C", true},
    };
    for (const NameCase& c : names) {
        EXPECT_EQ(CQVTAConfig::IsXmlName(c.name), c.ok) << c.name;
    }
    // Each character is escaped once: the '&' that begins "&lt;" must not become "&amp;" in turn.
    // CR and LF get a reference each, so the pair survives reading back.
    EXPECT_EQ(CQVTAConfig::EscapeAttrValue("a\"b<c>d&e\r\n\t均"), "a&quot;b&lt;c&gt;d&amp;e&#13;&#10;&#9;均");
}

}  // namespace
