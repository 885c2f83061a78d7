// The logon dialog against the quote-server peer on loopback: the outcomes start-up sees, a
// refusal, a lost connection, the remembered logon both ways and the forced update; the main
// frame's timer is stood in by a window whose 100 ms timer runs the real event pump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/des.h"
#include "base/event_queue.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/dialog.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "terminal/event_pump.h"
#include "terminal/logon_dialog.h"
#include "terminal/pending.h"
#include "terminal/tests/test_packages.h"
#include "terminal/tests/test_pixels.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"
#include "util/install_paths.h"
#include "tests/support/checkout_paths.h"

namespace {

// No secret service is reachable here.
class LogonNoSecretStore : public ::testing::Environment {
public:
    void SetUp() override { ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-test-bus", 1); }
};
const auto* g_logonEnv = ::testing::AddGlobalTestEnvironment(new LogonNoSecretStore);

qvtest::QuoteSimKeys LogonKeys() {
    qvtest::QuoteSimKeys k{};
    for (int i = 0; i < 8; ++i) {
        k.request_key[i] = uint8_t(1 + i);
        k.request_iv[i] = uint8_t(9 + i);
        k.reply_key[i] = uint8_t(17 + i);
        k.reply_seed[i] = uint8_t(25 + i);
    }
    k.fold_multiplier = qvb::kStrToKeyMultiplier;
    k.fold_addend = qvb::kStrToKeyAddend;
    return k;
}

std::string LogonHex8(const uint8_t (&b)[8]) {
    return qvtest::QuoteSim::Hex(std::string(reinterpret_cast<const char*>(b), 8));
}

// The main frame's timer as far as the logon needs it: the real pump every 100 ms.
class PumpWindow : public CWnd {
public:
    PumpWindow() {
        qvterm::PumpActions quiet;
        quiet.report_error = [](const std::string&, long) {};  // the frame's message, not the dialog's
        pump_ = std::make_unique<qvterm::CEventPump>(quiet);
        CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
        SetTimer(1, qvterm::CEventPump::kTickMs, nullptr);
    }
    ~PumpWindow() override { DestroyWindow(); }

protected:
    void OnTimer(UINT_PTR) override { pump_->Pump(); }

private:
    std::unique_ptr<qvterm::CEventPump> pump_;
};

class LogonDialogTest : public ::testing::Test {
public:
    void SetUp() override {
        sim_ = std::make_unique<qvtest::QuoteSim>();
        ASSERT_TRUE(sim_->Start(LogonKeys())) << sim_->LastError();
        const qvtest::QuoteSimKeys k = LogonKeys();
        root_.write(root_.sys("QVSock.ini"),
                    "[CONNECT]\nSERVER_COUNT=2\nCURRENT_SERVER=1\nSERVER_NAME_1=本机模拟行情\nSERVER_IP_1=127.0.0.1\n"
                    "SERVER_PORT_1=" + std::to_string(sim_->LoginPort()) +
                        "\nSERVER_NAME_2=备用\nSERVER_IP_2=127.0.0.1\nSERVER_PORT_2=" + std::to_string(sim_->LoginPort()) +
                        "\n[LOGON]\nREQUEST_KEY=" + LogonHex8(k.request_key) + "\nREQUEST_IV=" + LogonHex8(k.request_iv) +
                        "\nREPLY_KEY=" + LogonHex8(k.reply_key) + "\nREPLY_IV_SEED=" + LogonHex8(k.reply_seed) + "\n");
        // The picture the product ships.
        root_.write(root_.sys("res/logon.jpg"), root_.read(qvtest::ScriptsDir() + "/../dist/Sys/res/logon.jpg"));
        root_.write(root_.sys("Version.ini"), "[SYSTEM]\nProductID=17\nProductName=测试终端\nVERSION=9.9.9\n"
                                              "TELEPHONE=010-12345678\n");
    }
    void TearDown() override {
        driver_.ClearScript();
        NM_CloseNetPlatform();
        if (sim_) {
            sim_->Stop();
        }
    }

    // Fills user and password, sets the remember box and presses 登陆.
    void LogOn(HWND d, const char* user, const char* password, bool remember) {
        SetDlgItemText(d, CBaseLogon::IDC_USER, user);
        SetDlgItemText(d, CBaseLogon::IDC_PASSWORD, password);
        CheckDlgButton(d, CBaseLogon::IDC_REMEMBER, remember ? BST_CHECKED : BST_UNCHECKED);
        Press(d, CBaseLogon::IDC_LOGON);
    }
    static void Press(HWND d, int id) {
        SendMessage(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
    }
    static bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)); }

    // Logs on; once the server answered with a refusal or a lost connection, notes whether the
    // buttons came back and cancels.
    void LogOnThenCancel(HWND d) {
        LogOn(d, "trader1", "s3cret", false);
        const uint32_t start = GetTickCount();
        When([d, start] { return Enabled(d, CBaseLogon::IDC_LOGON) || GetTickCount() - start > 3000; },
             [this, d] {
                 buttons_back_ = Enabled(d, CBaseLogon::IDC_LOGON) && Enabled(d, CBaseLogon::IDC_OFFLINE) &&
                                 Enabled(d, CBaseLogon::IDC_SETTINGS);
                 Press(d, IDCANCEL);
             });
    }

    // A script step that waits (on the wall clock) until ready holds, then runs then.
    void When(std::function<bool()> ready, std::function<void()> then, uint32_t ms = 20000) {
        const uint32_t start = GetTickCount();
        // The step queues itself again until ready; the fixture keeps it.
        waits_.push_back(std::make_unique<std::function<void()>>());
        std::function<void()>* step = waits_.back().get();
        *step = [=, this] {
            if (ready() || GetTickCount() - start > ms) {
                then();
                return;
            }
            Sleep(5);
            driver_.Script(*step);
        };
        driver_.Script(*step);
    }

    int Run(int* status) {
        PumpWindow pump;
        return RunLogonDialog(nullptr, status);
    }

    qvtest::InstallTree root_;
    std::unique_ptr<qvtest::QuoteSim> sim_;
    qvp::HeadlessDriver driver_;
    int buttons_back_ = -1;
    int questions_ = 0;
    std::vector<std::unique_ptr<std::function<void()>>> waits_;
};

// What the user and the server do, and what start-up is told.
TEST_F(LogonDialogTest, OutcomesAsStartUpSeesThem) {
    struct Case {
        const char* name;
        std::function<void(LogonDialogTest&)> setup;  // the peer's behaviour
        std::function<void(LogonDialogTest&, HWND)> act;
        int result;
        // After the server's answer, before cancelling: 1003, 1007 and 1008 enabled again.
        int buttons_back = -1;
        int questions = 0;  // update questions asked
    } cases[] = {
        {"cancel", nullptr, [](LogonDialogTest&, HWND d) { Press(d, IDCANCEL); }, QV_LOGON_CANCELLED},
        {"closed from the system menu", nullptr,
         [](LogonDialogTest&, HWND d) { SendMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, QV_LOGON_CANCELLED},
        {"offline", nullptr, [](LogonDialogTest&, HWND d) { Press(d, CBaseLogon::IDC_OFFLINE); }, QV_LOGON_OFFLINE},
        {"refused", [](LogonDialogTest& t) { ASSERT_TRUE(t.sim_->SetRefusal("logon_refuse", 1003, "密码错误")); },
         [](LogonDialogTest& t, HWND d) { t.LogOnThenCancel(d); }, QV_LOGON_CANCELLED, 1},
        {"data server lost", [](LogonDialogTest& t) { ASSERT_TRUE(t.sim_->ListenData(false)); },
         [](LogonDialogTest& t, HWND d) { t.LogOnThenCancel(d); }, QV_LOGON_CANCELLED, 1},
        {"forced update", [](LogonDialogTest& t) {
             ASSERT_TRUE(t.sim_->SetText("highest", "10.0.1"));
             ASSERT_TRUE(t.sim_->SetRefusal("logon_refuse", 2502, "版本过低"));
         },
         [](LogonDialogTest& t, HWND d) { t.LogOnThenCancel(d); }, QV_LOGON_CANCELLED, 0},
        {"update declined", [](LogonDialogTest& t) { ASSERT_TRUE(t.sim_->SetText("highest", "10.0.1")); },
         [](LogonDialogTest& t, HWND d) {
             t.LogOn(d, "trader1", "s3cret", false);
             t.When([d] { return qvp::ActiveModalDialog() != d; },
                    [&t] {
                        ++t.questions_;
                        qvp::AnswerDialog(qvp::ActiveModalDialog(), IDNO);
                    });
         },
         QV_LOGON_ONLINE, -1, 1},
        {"update accepted, then cancelled", [](LogonDialogTest& t) { ASSERT_TRUE(t.sim_->SetText("highest", "10.0.1")); },
         [](LogonDialogTest& t, HWND d) {
             t.LogOn(d, "trader1", "s3cret", false);
             t.When([d] { return qvp::ActiveModalDialog() != d; },
                    [&t, d] {
                        ++t.questions_;
                        qvp::AnswerDialog(qvp::ActiveModalDialog(), IDYES);
                        // Cancel may come while the worker is being stopped: nothing follows it.
                        t.driver_.Script([&t, d] {
                            t.buttons_back_ = Enabled(d, CBaseLogon::IDC_LOGON);
                            Press(d, IDCANCEL);
                        });
                    });
         },
         QV_LOGON_CANCELLED, 0, 1},
        {"same version in other letters", [](LogonDialogTest& t) {
             ASSERT_TRUE(t.sim_->SetText("highest", "2.1A"));
             WritePrivateProfileString("SYSTEM", "VERSION", "2.1a", t.root_.sys("Version.ini").c_str());
         },
         [](LogonDialogTest& t, HWND d) { t.LogOn(d, "trader1", "s3cret", false); }, QV_LOGON_ONLINE},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.setup) {
            c.setup(*this);
        }
        buttons_back_ = -1;
        questions_ = 0;
        driver_.Script([&] { c.act(*this, qvp::ActiveModalDialog()); });
        int status = -5;
        EXPECT_EQ(Run(&status), c.result);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(buttons_back_, c.buttons_back);
        EXPECT_EQ(questions_, c.questions);
        driver_.ClearScript();
    }
    EXPECT_TRUE(qvp::DirExists(QV_GetMainPath() + "/Update")) << "the forced update was started";
}

// Without servers the list is empty; a logon then writes server "0", the network platform refuses
// to start, the user is told and the dialog stays usable.
TEST_F(LogonDialogTest, NoServersConfigured) {
    root_.write(root_.sys("QVSock.ini"), "[CONNECT]\nSERVER_COUNT=0\n");
    int entries = -1;
    std::string told;
    bool usable = false;
    driver_.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        entries = static_cast<int>(SendDlgItemMessage(d, CBaseLogon::IDC_SERVERS, CB_GETCOUNT, 0, 0));
        driver_.Script([&] {
            char text[128] = {};
            GetWindowText(GetDlgItem(qvp::ActiveModalDialog(), 0xFFFF), text, sizeof text);
            told = text;
            qvp::AnswerDialog(qvp::ActiveModalDialog(), IDOK);
        });
        LogOn(d, "trader1", "s3cret", false);
        usable = Enabled(d, CBaseLogon::IDC_LOGON) && Enabled(d, CBaseLogon::IDC_OFFLINE);
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(Run(nullptr), QV_LOGON_CANCELLED);
    EXPECT_EQ(entries, 0);
    EXPECT_TRUE(usable);
    EXPECT_EQ(told, "NM_InitNetPlatform faild .");
    char current[16] = {};
    GetPrivateProfileString("CONNECT", "CURRENT_SERVER", "", current, sizeof current, root_.sys("QVSock.ini").c_str());
    EXPECT_STREQ(current, "0");
}

// The user and the remember flag are kept whether or not the box is ticked; the password never
// goes into the file, and the box decides whether the next dialog fills it in.
TEST_F(LogonDialogTest, RememberPasswordBothWays) {
    for (bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "ticked" : "not ticked");
        TearDown();
        SetUp();
        driver_.Script([&] { LogOn(qvp::ActiveModalDialog(), "trader7", "pw-s3cret", remember); });
        ASSERT_EQ(Run(nullptr), QV_LOGON_ONLINE);
        _tag_LogonInfo info;
        QV_GetLogonInfo(info);
        EXPECT_EQ(info.rememberedUser, "trader7");
        EXPECT_EQ(info.rememberFlag, remember ? 1 : 0);
        EXPECT_EQ(root_.read(root_.sys("ppp")).find("pw-s3cret"), std::string::npos);

        std::string user, password;
        UINT ticked = 0;
        driver_.Script([&] {
            HWND d = qvp::ActiveModalDialog();
            char buf[64] = {};
            GetDlgItemText(d, CBaseLogon::IDC_USER, buf, sizeof buf);
            user = buf;
            GetDlgItemText(d, CBaseLogon::IDC_PASSWORD, buf, sizeof buf);
            password = buf;
            ticked = IsDlgButtonChecked(d, CBaseLogon::IDC_REMEMBER);
            Press(d, IDCANCEL);
        });
        EXPECT_EQ(Run(nullptr), QV_LOGON_CANCELLED);
        EXPECT_EQ(user, "trader7");
        EXPECT_EQ(ticked, remember ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(password, "") << "no secret store here, and never from the file";
    }
}

// What the file-download client reports while the worker downloads: progress on the bar, and
// a finished skin package put in place.
TEST_F(LogonDialogTest, DownloadAcknowledgementsShowProgressAndApplyTheSkin) {
    const std::string zip = root_.sys("17/1/Face.zip");
    qvtermtest::MakeZip(zip, {{"Colors.ini", "[Quote]\nUp=orange\n"}});
    tag_FDCDownLoadInfo record;
    std::memset(&record, 0, sizeof record);
    std::snprintf(record.localPath, sizeof record.localPath, "%s", zip.c_str());
    record.tag1 = 1;
    record.tag2 = 1;
    bool shown = false;
    int pos = 0;
    CPRMKLogonDialog dialog(nullptr);
    driver_.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        record.status = 4;
        record.percent = 40;
        LogonDownloadAck(&record);
        shown = IsWindowVisible(GetDlgItem(d, CBaseLogon::IDC_PROGRESS));
        pos = static_cast<int>(SendDlgItemMessage(d, CBaseLogon::IDC_PROGRESS, PBM_GETPOS, 0, 0));
        record.status = 1;
        LogonDownloadAck(&record);
        Press(d, IDCANCEL);
    });
    {
        PumpWindow pump;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(pos, 40);
    EXPECT_EQ(dialog.LastDownloadStatus(), 1);
    char up[32] = {};
    GetPrivateProfileString("Quote", "Up", "", up, sizeof up, root_.sys("Colors.ini").c_str());
    EXPECT_STREQ(up, "orange");
}

TEST_F(LogonDialogTest, LogsOnToTheQuoteServerAndEndsOnline) {
    RECT logo{};
    bool progress_shown = true, link_underlined = false;
    driver_.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        SetDlgItemText(d, CBaseLogon::IDC_USER, "trader1");
        GetClientRect(GetDlgItem(d, CBaseLogon::IDC_LOGO), &logo);

        driver_.RunUntilIdle();
        qvp::HeadlessDriver::SavePng(d, "logon_dialog.png");
        progress_shown = IsWindowVisible(GetDlgItem(d, CBaseLogon::IDC_PROGRESS));
        link_underlined = qvtermtest::BlueUnderline(GetDlgItem(d, CBaseLogon::IDC_FORGOT));
        LogOn(d, "trader1", "s3cret", false);
    });
    int status = -5;
    EXPECT_EQ(Run(&status), QV_LOGON_ONLINE);
    EXPECT_EQ(status, 0) << "no file server: no package came";
    bool logon = false;
    for (const auto& r : sim_->Requests()) {
        logon |= r.function_no == 0x140;
    }
    EXPECT_TRUE(logon);
    EXPECT_FALSE(progress_shown) << "the progress bar waits for a download";
    EXPECT_TRUE(link_underlined) << "the forgotten-password link is blue and underlined";
}

}  // namespace
