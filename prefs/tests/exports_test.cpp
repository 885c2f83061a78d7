// The library as the main program uses it: loaded by name from the program folder, its four
// entry points looked up by name, the load pass with its message box, the store bound and
// unbound around the library's life.
#include "platform/controls/dialog.h"
#include "platform/controls/tab_control.h"
#include "platform/sys/dynlib.h"
#include "platform/ui/headless_driver.h"
#include "prefs/prefs.h"
#include "prefs/tests/prefs_fixture.h"
#include "util/install_paths.h"
#include "util/settings_functions.h"

namespace {

using prefstest::PrefsTest;

// The library lives in <build>/Bin beside <build>/tests; the platform loads only from the
// program folder, so the test points it there for the load and back at the install tree after.
class ExportsTest : public PrefsTest {
protected:
    // The entry points are looked up here for every test, but their presence is asserted only in
    // the first one. A library that does not load stops the setup before the lookups.
    void SetUp() override {
        CopyDistSys();
        qvp::SetProgramDirForTests("");
        const std::string tests = qvp::ProgramDir();
        // Swaps the last folder of the path: a program folder of /b/tests gives /b/Bin.
        qvp::SetProgramDirForTests(tests.substr(0, tests.find_last_of('/')) + "/Bin");
        library = LoadLibrary("QVPrefs.dll");
        // Pointed back before the assertion on the library, so a failed load does not leave the
        // build folder set. The cached paths are reset afterwards, so later lookups start from the
        // test's own tree.
        qvp::SetProgramDirForTests(tree.path("Bin"));
        QV_ResetPathsForTests();
        ASSERT_NE(library, nullptr);
        load = reinterpret_cast<QVPrefsLoadSettingsFn>(GetProcAddress(library, "LoadSettings"));
        save = reinterpret_cast<QVPrefsSaveSettingsFn>(GetProcAddress(library, "SaveSettings"));
        dialog = reinterpret_cast<QVPrefsSetSettingsFn>(GetProcAddress(library, "SetSettings"));
        handle = reinterpret_cast<QVPrefsGetSettingsHandleFn>(GetProcAddress(library, "GetSettingsHandle"));
        InitCommonControls();
    }
    // The script goes first, since its steps may hold references into the test. A test that frees
    // the library itself must set the pointer to null, or it would be freed twice here.
    void TearDown() override {
        driver.ClearScript();
        if (library) {
            FreeLibrary(library);
        }
    }
    // Answers the next message box with OK and keeps its text.
    void AnswerNextBox() {
        // Must be queued before the call that opens the box: the box is modal and that call does
        // not return until it is answered. The text is read before the answer, while the window
        // still exists.
        driver.Script([this] {
            HWND box = qvp::ActiveModalDialog();
            char text[512] = {};
            GetDlgItemText(box, 0xFFFF, text, sizeof text);
            boxes.push_back(text);
            qvp::AnswerDialog(box, IDOK);
        });
    }

    HMODULE library = nullptr;
    QVPrefsLoadSettingsFn load = nullptr;
    QVPrefsSaveSettingsFn save = nullptr;
    QVPrefsSetSettingsFn dialog = nullptr;
    QVPrefsGetSettingsHandleFn handle = nullptr;
    qvp::HeadlessDriver driver;
    std::vector<std::string> boxes;
};

TEST_F(ExportsTest, TheFourEntryPointsAreFoundByNameAndLoadTheShippedConfiguration) {
    ASSERT_NE(load, nullptr);
    ASSERT_NE(save, nullptr);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(handle, nullptr);
    CQVSettings* store = handle();
    ASSERT_NE(store, nullptr);
    // The store exists as soon as the library is loaded but holds no root key until the load pass
    // has run.
    EXPECT_TRUE(store->Trees().empty());
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(handle(), store) << "the store is never replaced";
    // Binds the library's store to the lookup functions used from here on. They are called in the
    // test program, so the answers below show that both sides work on the same store.
    QVS_Init(store);
    EXPECT_EQ(QV_GetItemNoShortName(125), "最新");
    EXPECT_EQ(QV_GetItemNoShortName(143), "时间") << "falls back to the long name";
    tagItemNoAttr attr;
    ASSERT_EQ(QV_GetServiceItemNoAttribute(0x1B, 401, attr), 1);
    EXPECT_EQ(attr.bits, 0x11003u);  // ShowType 3, Format 2, Digits 0, IsDivied 1
    // The red part is in the low byte: 0x3232FF is red 255, green 50, blue 50.
    EXPECT_EQ(QV_GetSysColor("Up", 0), 0x3232FFu);
    EXPECT_EQ(QV_GetSysColorMode(), 0);
    EXPECT_NE(QV_GetSysFont("Song12_N"), nullptr);
    EXPECT_EQ(QV_GetSysFont("missing"), QV_GetSysFont("Song12_N")) << "the default font stands in";
    EXPECT_EQ(save(), 1);
    // Queued ahead of the call for the same reason as the message box: the dialog is modal and
    // would otherwise wait for an answer.
    driver.Script([] { qvp::AnswerDialog(qvp::ActiveModalDialog(), IDCANCEL); });
    EXPECT_EQ(dialog(nullptr), 1);
    EXPECT_TRUE(boxes.empty());
}

// One missing file is enough to fail the whole pass. The empty store at the end shows that root
// keys made by then do not stay behind.
TEST_F(ExportsTest, AFailedLoadShowsItsTextInAMessageBoxAndLeavesNoRootKey) {
    RemoveSys("ItemNo.xml");
    AnswerNextBox();
    EXPECT_EQ(load(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "打开配置文件ItemNo.xml错误！");
    EXPECT_TRUE(handle()->Trees().empty());
}

TEST_F(ExportsTest, UnloadingUnbindsTheStoreAndALoadAfterReloadingStartsAfresh) {
    ASSERT_EQ(load(), 1);
    QVS_Init(handle());
    EXPECT_EQ(QV_GetItemNoName(126), "开盘价");
    // Unloading runs no save pass: a changed option stays unwritten unless SaveSettings ran.
    QVS_SetIntAttr(QVS_GetRootKey("Alert"), "SoundType", 2);
    const std::string alert = ReadSys("AlertSet.ini");
    // From here on the function pointers and the store pointer taken from the library are invalid.
    // Clearing the handle keeps TearDown from freeing it again if a later assertion ends the test.
    ASSERT_TRUE(FreeLibrary(library));
    library = nullptr;
    EXPECT_EQ(QV_GetItemNoName(126), "") << "no store is bound once the library is gone";
    EXPECT_EQ(ReadSys("AlertSet.ini"), alert);

    qvp::SetProgramDirForTests("");
    const std::string tests = qvp::ProgramDir();
    qvp::SetProgramDirForTests(tests.substr(0, tests.find_last_of('/')) + "/Bin");
    library = LoadLibrary("QVPrefs");
    qvp::SetProgramDirForTests(tree.path("Bin"));
    QV_ResetPathsForTests();
    ASSERT_NE(library, nullptr);
    // The old addresses belong to the unloaded library, so the two functions used below are looked
    // up again. The save and dialog pointers stay stale and must not be called in this test.
    handle = reinterpret_cast<QVPrefsGetSettingsHandleFn>(GetProcAddress(library, "GetSettingsHandle"));
    load = reinterpret_cast<QVPrefsLoadSettingsFn>(GetProcAddress(library, "LoadSettings"));
    // The changed alert option is gone along with the rest: the new store starts empty and is
    // filled from the files alone.
    EXPECT_TRUE(handle()->Trees().empty());
    EXPECT_EQ(load(), 1);
}

}  // namespace

namespace {

// The dialog changes nothing: tabs switch pages, and OK and Cancel both answer 1.
TEST_F(ExportsTest, TheSettingsDialogSwitchesPagesAndChangesNothing) {
    ASSERT_EQ(load(), 1);
    const std::string before = prefstest::DumpStore(*handle());
    // Runs the same tab clicks once for each way of closing, since OK must leave the store as
    // untouched as Cancel does. The trace names the answer in a failure message.
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        std::vector<bool> page1Shown, page2Shown;
        // Appends one entry per call to both lists. Three calls, at the start and after each
        // click, give the three-element lists compared below.
        auto look = [&](HWND dialog) {
            HWND tab = GetDlgItem(dialog, 9000);
            // The first page is the one holding the check box 9003.
            HWND page1 = nullptr, page2 = nullptr;
            for (HWND c = GetWindow(tab, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                (GetDlgItem(c, 9003) ? page1 : page2) = c;
            }
            page1Shown.push_back(page1 && IsWindowVisible(page1));
            page2Shown.push_back(page2 && IsWindowVisible(page2));
        };
        int tabs = 0;
        // The step captures locals by reference, which holds because it runs inside the dialog
        // call further down, before they go out of scope. Inside it the name dialog means the
        // window and hides the member function pointer.
        driver.Script([&] {
            HWND dialog = qvp::ActiveModalDialog();
            HWND tab = GetDlgItem(dialog, 9000);
            tabs = static_cast<int>(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0));
            look(dialog);
            if (answer == IDOK) {
                qvp::HeadlessDriver::SavePng(dialog, "prefs_settings_dialog.png");
            }
            RECT second{};
            SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
            // The middle of the tab's own rectangle is clicked, so the test does not depend on
            // label widths. Pending messages must be worked off before looking, or the page switch
            // might not have happened yet.
            driver.Click(tab, POINT{(second.left + second.right) / 2, (second.top + second.bottom) / 2});
            driver.RunUntilIdle();
            look(dialog);
            RECT first{};
            SendMessage(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
            driver.Click(tab, POINT{(first.left + first.right) / 2, (first.top + first.bottom) / 2});
            driver.RunUntilIdle();
            look(dialog);
            qvp::AnswerDialog(dialog, answer);
        });
        EXPECT_EQ(dialog(nullptr), 1);
        EXPECT_EQ(tabs, 2);
        EXPECT_EQ(page1Shown, (std::vector<bool>{true, false, true}));
        EXPECT_EQ(page2Shown, (std::vector<bool>{false, true, false}));
        // Nothing that refers to this round's locals may stay queued for the next one.
        driver.ClearScript();
    }
    EXPECT_EQ(prefstest::DumpStore(*handle()), before);
}

}  // namespace
