// The communication settings dialog: what it shows, the edits it writes to QVSock.ini, the
// proxy password kept out of the file; and the hyperlink label.
#include <gtest/gtest.h>

#include <functional>

#include "platform/afx/wnd_dc.h"
#include "platform/controls/dialog.h"
#include "platform/sys/profile.h"
#include "platform/ui/headless_driver.h"
#include "terminal/label.h"
#include "terminal/logon_settings_dlg.h"
#include "terminal/tests/test_pixels.h"
#include "tests/support/install_tree.h"
#include "util/install_paths.h"
#include "views/browser/web_dialog.h"

namespace {

// No secret service is reachable here: a proxy password cannot be kept.
class NoSecretStore : public ::testing::Environment {
public:
    // The last argument 1 replaces an address inherited from the desktop session, so a real
    // keyring cannot answer and change the outcome of the password case.
    void SetUp() override { ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-test-bus", 1); }
};
// Registered while statics are initialised, so that SetUp runs once before the first test.
// googletest owns the object and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new NoSecretStore);

// Server numbers count from 1, so CURRENT_SERVER=2 picks 联通. The leading comment line is there to
// be looked for again after the dialog has rewritten the file.
const char kSock[] =
    "; servers\n[CONNECT]\nSERVER_COUNT=2\nCURRENT_SERVER=2\n"
    "SERVER_NAME_1=电信\nSERVER_IP_1=10.0.0.1\nSERVER_PORT_1=7709\n"
    "SERVER_NAME_2=联通\nSERVER_IP_2=10.0.0.2\nSERVER_PORT_2=7710\n"
    "[PROXY]\nPROXY_TYPE=0\n[QVDownloadUrl]\nvdir=http://fds.example:8081/qvfds/\n";

std::string Text(HWND dialog, int id) {
    char buf[256] = {};
    GetDlgItemText(dialog, id, buf, sizeof buf);
    return buf;
}

std::string Sock(const char* section, const char* key) {
    char buf[256] = {};
    GetPrivateProfileString(section, key, "<none>", buf, sizeof buf, QV_SysFile("QVSock.ini").c_str());
    return buf;
}

// Members are public because the case lambdas reach them through a LogonSettingsTest reference,
// which protected access would refuse inside a TEST_F body.
class LogonSettingsTest : public ::testing::Test {
public:
    void SetUp() override { root_.write(root_.sys("QVSock.ini"), kSock); }

    // Runs the dialog on the file's logon information; `edit` acts inside it, then OK or Cancel.
    INT_PTR Run(const std::function<void(HWND)>& edit, int answer = IDOK) {
        CLogonSettingsDlg dlg;
        QV_GetLogonInfo(dlg.m_logonInfo);
        // Queued before DoModal, which does not return until the dialog is answered; the step runs
        // inside the modal loop. Any further dialog that edit or the answer brings up needs its
        // own step, queued before the action that opens it.
        driver_.Script([&] {
            HWND d = qvp::ActiveModalDialog();
            edit(d);
            qvp::AnswerDialog(d, answer);
        });
        INT_PTR result = dlg.DoModal();
        // Drops steps that were not used, since they may hold references to locals of this call or
        // of the test.
        driver_.ClearScript();
        result_ = dlg.m_logonInfo;
        kept_ = dlg.PasswordKept();
        return result;
    }
    // Sends the click notice straight to the dialog and leaves the button's own state alone, so a
    // check box has to be set with CheckDlgButton first. It returns after the handler, including
    // any modal dialog the handler ran.
    void Press(HWND d, int id) { SendMessage(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, id))); }
    // Presses id, whose entry dialog gets name, address and port and OK.
    void Entry(HWND d, int id, const char* name, const char* address, const char* port) {
        // The step is queued before Press because Press blocks while the entry dialog is up. It
        // copies the pointers, which is enough for the string literals passed here.
        driver_.Script([=] {
            HWND e = qvp::ActiveModalDialog();
            SetDlgItemText(e, 1060, name);
            SetDlgItemText(e, 1061, address);
            SetDlgItemText(e, 1062, port);
            qvp::AnswerDialog(e, IDOK);
        });
        Press(d, id);
    }

    // Declared before driver_, so the tree is destroyed after it and outlives the windows' driver.
    qvtest::InstallTree root_;
    qvp::HeadlessDriver driver_;
    _tag_LogonInfo result_;
    // Starts as true so that a later false can only have come from Run.
    bool kept_ = true;
};

TEST_F(LogonSettingsTest, ShowsTheServersAndTheInformationServer) {
    std::vector<std::string> shown;
    Run([&](HWND d) {
        // The texts are read inside the step because the controls no longer exist once DoModal has
        // returned.
        shown = {Text(d, 1000), Text(d, 1051)};
        qvp::HeadlessDriver::SavePng(d, "comm_settings.png");
    }, IDCANCEL);
    EXPECT_EQ(shown, (std::vector<std::string>{"联通(10.0.0.2)", "(fds.example:8081)"}));
}

// Each case edits a fresh copy of kSock, presses OK and compares the listed keys. With two servers
// and the second current, "add" appends number 3 and makes it current, "change" rewrites number 2,
// and "delete" removes number 2, so the count and the current number both drop to 1.
TEST_F(LogonSettingsTest, EditsAreWrittenToTheFileOnOk) {
    struct Case {
        const char* name;
        std::function<void(LogonSettingsTest&, HWND)> edit;
        std::vector<std::pair<std::string, std::string>> expect;  // "SECTION/KEY", value
    } cases[] = {
        {"add", [](LogonSettingsTest& t, HWND d) { t.Entry(d, 1040, "移动", "10.0.0.3", "7711"); },
         {{"CONNECT/SERVER_COUNT", "3"}, {"CONNECT/SERVER_NAME_3", "移动"}, {"CONNECT/SERVER_PORT_3", "7711"},
          {"CONNECT/CURRENT_SERVER", "3"}}},
        {"change", [](LogonSettingsTest& t, HWND d) { t.Entry(d, 1041, "联通2", "10.0.0.9", "80"); },
         {{"CONNECT/SERVER_COUNT", "2"}, {"CONNECT/SERVER_NAME_2", "联通2"}, {"CONNECT/SERVER_IP_2", "10.0.0.9"}}},
        {"delete", [](LogonSettingsTest& t, HWND d) { t.Press(d, 1042); },
         {{"CONNECT/SERVER_COUNT", "1"}, {"CONNECT/SERVER_NAME_1", "电信"}, {"CONNECT/SERVER_NAME_2", "<none>"},
          {"CONNECT/CURRENT_SERVER", "1"}}},
        {"socks4 proxy", [](LogonSettingsTest& t, HWND d) {
             // Setting the check mark sends no notice, so Press follows to let the dialog react to
             // it.
             CheckDlgButton(d, 1006, BST_CHECKED);
             t.Press(d, 1006);
             // The radio buttons 1046 to 1048 map to PROXY_TYPE by position: the first is stored
             // as 1 and the third as 3, while 0 stands for no proxy.
             CheckRadioButton(d, 1046, 1048, 1046);
             // A host of 30 characters, which must come back from the file uncut.
             SetDlgItemText(d, 1004, "a-long-proxy-host-name.example");
             SetDlgItemText(d, 1005, "1080");
         },
         {{"PROXY/PROXY_TYPE", "1"}, {"PROXY/PROXY_NAME", "a-long-proxy-host-name.example"},
          {"PROXY/PROXY_PORT", "1080"}}},
        {"http proxy with password", [](LogonSettingsTest& t, HWND d) {
             CheckDlgButton(d, 1006, BST_CHECKED);
             t.Press(d, 1006);
             CheckRadioButton(d, 1046, 1048, 1048);
             SetDlgItemText(d, 1004, "proxy.lan");
             SetDlgItemText(d, 1005, "3128");
             SetDlgItemText(d, 1049, "bob");
             SetDlgItemText(d, 1050, "pw&=1");
             // Queued now but used later: the message appears when Run presses OK, after this
             // lambda has returned.
             t.driver_.Script([] { qvp::AnswerDialog(qvp::ActiveModalDialog(), IDOK); });  // "not kept"
         },
         {{"PROXY/PROXY_TYPE", "3"}, {"PROXY/PROXY_UNAME", "bob"}, {"PROXY/PROXY_PWD", ""}}},
        {"information server", [](LogonSettingsTest& t, HWND d) { t.Entry(d, 1044, "资讯主站", "fds2.example", "9090"); },
         {{"QVDownloadUrl/vdir", "http://fds2.example:9090/qvfds/"}, {"CONNECT/SERVER_COUNT", "2"}}},
        {"information server, not a host", [](LogonSettingsTest& t, HWND d) {
             // Entry is not used here because two dialogs follow one press. Both steps are queued
             // first, in the order in which the dialogs appear.
             t.driver_.Script([] {
                 HWND e = qvp::ActiveModalDialog();
                 SetDlgItemText(e, 1061, "evil.example/x?");
                 SetDlgItemText(e, 1062, "80");
                 qvp::AnswerDialog(e, IDOK);
             });
             t.driver_.Script([] { qvp::AnswerDialog(qvp::ActiveModalDialog(), IDOK); });  // "only a host"
             t.Press(d, 1044);
         },
         {{"QVDownloadUrl/vdir", "http://fds.example:8081/qvfds/"}}},
        {"no proxy, empty port", [](LogonSettingsTest&, HWND d) { SetDlgItemText(d, 1005, ""); },
         {{"PROXY/PROXY_TYPE", "0"}, {"PROXY/PROXY_PORT", "0"}}},
    };
    for (Case& c : cases) {
        // SetUp wrote the file just once for the whole test; without this, "delete" would start
        // from the servers "add" and "change" left behind.
        root_.write(root_.sys("QVSock.ini"), kSock);
        ASSERT_EQ(Run([&](HWND d) { c.edit(*this, d); }), IDOK) << c.name;
        for (const auto& [where, value] : c.expect) {
            // "CONNECT/SERVER_COUNT" has its slash at index 7, giving section CONNECT and key
            // SERVER_COUNT.
            const size_t slash = where.find('/');
            EXPECT_EQ(Sock(where.substr(0, slash).c_str(), where.substr(slash + 1).c_str()), value)
                << c.name << ": " << where;
        }
        // Read as raw text, since a password under some other key or a lost comment line would not
        // show through the profile calls.
        const std::string file = root_.read(root_.sys("QVSock.ini"));
        EXPECT_EQ(file.find("pw&=1"), std::string::npos) << c.name << ": the password is never in the file";
        EXPECT_NE(file.find("; servers"), std::string::npos) << c.name;
    }
    EXPECT_FALSE(kept_) << "no secret store answers here";
}

TEST_F(LogonSettingsTest, CancelAndBadEntriesChangeNothing) {
    // The deletion is made in the dialog but given up with Cancel, so the count in the file stays
    // 2.
    EXPECT_EQ(Run([&](HWND d) { Press(d, 1042); }, IDCANCEL), IDCANCEL);
    EXPECT_EQ(Sock("CONNECT", "SERVER_COUNT"), "2");
    // A proxy without a host: a message, and the dialog stays until cancelled.
    EXPECT_EQ(Run([&](HWND d) {
                  CheckDlgButton(d, 1006, BST_CHECKED);
                  SetDlgItemText(d, 1004, "");
                  // Run's OK brings up the message, answered by the first step; the second then
                  // cancels the settings dialog, still open. That is why Run returns IDCANCEL
                  // although it was asked to press OK.
                  driver_.Script([] { qvp::AnswerDialog(qvp::ActiveModalDialog(), IDOK); });
                  driver_.Script([] { qvp::AnswerDialog(qvp::ActiveModalDialog(), IDCANCEL); });
              }),
              IDCANCEL);
    EXPECT_EQ(Sock("PROXY", "PROXY_TYPE"), "0");
}

TEST_F(LogonSettingsTest, AnEmptyDownloadAddressShowsNoHostAndPortZero) {
    // Replaces the whole file, so the server and proxy sections are gone as well.
    root_.write(root_.sys("QVSock.ini"), "[QVDownloadUrl]\nvdir=\n");
    std::string shown;
    Run([&](HWND d) { shown = Text(d, 1051); }, IDCANCEL);
    EXPECT_EQ(shown, "(:0)");
}

TEST(Label, ALinkOpensTheWebDialogAndTheCursorShowsOverIt) {
    qvtest::InstallTree root;
    qvp::HeadlessDriver driver;
    // A framework window, as the dialogs that hold labels are: it reflects the colour message.
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)), "",
                               WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 80), nullptr, 0));
    HWND host = owner.m_hWnd;
    CLabel plain, link;
    ASSERT_TRUE(plain.Create("没有链接", WS_CHILD | WS_VISIBLE, CRect(10, 10, 200, 30), CWnd::FromHandle(host), 1));
    ASSERT_TRUE(link.Create("忘记密码?", WS_CHILD | WS_VISIBLE, CRect(10, 40, 200, 60), CWnd::FromHandle(host), 1023));
    link.m_crText = RGB(0, 0, 255);
    // The underline is set in m_logFont before RecreateFont, so that the new font carries it.
    link.m_logFont.lfUnderline = 1;
    link.RecreateFont();
    // With a null instance LoadCursor returns the shared system cursor, the same handle on each
    // call, so the checks below can compare handles.
    link.m_hCursor = LoadCursor(nullptr, IDC_HAND);
    link.SetLink("http://web.example/pwd.do");
    // A static control without SS_NOTIFY is transparent to hit tests, and the mouse would go to
    // the owner instead.
    EXPECT_NE(link.GetStyle() & SS_NOTIFY, 0u);
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(host, "label.png");
    // Counts clearly blue pixels in the top left 120 by 20 of the label. RGB(0, 0, 255) passes;
    // black and greys fail, as their blue is no higher than their red and green.
    auto bluePixels = [&](CLabel& label) {
        CClientDC dc(&label);
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 120; ++x)
            {
                const COLORREF c = dc.GetPixel(x, y);
                n += GetBValue(c) > 150 && GetRValue(c) < 100 && GetGValue(c) < 100;
            }
        return n;
    };
    EXPECT_GT(bluePixels(link), 20) << "the link is drawn in its colour";
    EXPECT_EQ(bluePixels(plain), 0);
    EXPECT_TRUE(qvtermtest::BlueUnderline(link.m_hWnd)) << "the link is underlined";
    EXPECT_FALSE(qvtermtest::BlueUnderline(plain.m_hWnd));

    // The plain label comes first to show that the hand is not already the cursor before the link
    // is reached.
    driver.MoveTo(plain, POINT{5, 5});
    EXPECT_NE(GetCursor(), LoadCursor(nullptr, IDC_HAND));
    driver.MoveTo(link, POINT{5, 5});
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));

    driver.Click(plain, POINT{5, 5});
    driver.RunUntilIdle();
    EXPECT_EQ(CQVWebDialog::OpenCount(), 0);
    driver.Click(link, POINT{5, 5});
    driver.RunUntilIdle();
    EXPECT_EQ(CQVWebDialog::OpenCount(), 1);
    // The foreground window is taken for the web dialog only when exactly one is open; otherwise
    // it could be the owner.
    if (HWND dialog = GetForegroundWindow(); CQVWebDialog::OpenCount() == 1)
        DestroyWindow(dialog);
    driver.RunUntilIdle();
    EXPECT_EQ(CQVWebDialog::OpenCount(), 0);
    // Takes the labels' windows down while the CLabel objects and the driver still exist.
    owner.DestroyWindow();
}

}  // namespace
