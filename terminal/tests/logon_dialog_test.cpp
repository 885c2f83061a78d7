// The logon dialog against the quote-server peer on loopback: the outcomes start-up sees, a
// refusal, a lost connection, the remembered logon both ways and the forced update; the main
// frame's timer is stood in by a window whose 100 ms timer runs the real event pump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/des.h"
#include "base/event_queue.h"
#include "download/fetch/fdc_api.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/dialog.h"
#include "platform/sys/package_signature.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "terminal/event_pump.h"
#include "terminal/internal/tree_hold.h"
#include "terminal/logon_dialog.h"
#include "terminal/logon_packages.h"
#include "terminal/terminal_app.h"
#include "terminal/tests/test_packages.h"
#include "terminal/tests/test_pixels.h"
#include "tests/peers/file_srv.h"
#include "tests/peers/peer_control.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"
#include "tests/support/modal_watch.h"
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
    return qvtest::CountingKeys(1);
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
        root_.write(root_.sys("QVSock.ini"),
                    "[CONNECT]\nSERVER_COUNT=2\nCURRENT_SERVER=1\nSERVER_NAME_1=本机模拟行情\nSERVER_IP_1=127.0.0.1\n"
                    "SERVER_PORT_1=" + std::to_string(sim_->LoginPort()) +
                        "\nSERVER_NAME_2=备用\nSERVER_IP_2=127.0.0.1\nSERVER_PORT_2=" + std::to_string(sim_->LoginPort()) +
                        "\n" + qvtest::LogonIniSection(LogonKeys()));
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
        // Bounded on purpose: after a forced update the buttons stay disabled.
        When("the buttons back after the server's answer",
             [d, start] { return Enabled(d, CBaseLogon::IDC_LOGON) || GetTickCount() - start > 3000; },
             [this, d] {
                 buttons_back_ = Enabled(d, CBaseLogon::IDC_LOGON) && Enabled(d, CBaseLogon::IDC_OFFLINE) &&
                                 Enabled(d, CBaseLogon::IDC_SETTINGS);
                 Press(d, IDCANCEL);
             });
    }

    // A script step that waits (on the wall clock) until ready holds, then runs then. When `ms`
    // pass first (see qvtest::Patience) the test fails saying what it waited for; then, or once
    // the test has failed, it waits no more and the watch of Run ends the dialog.
    void When(const std::string& what, std::function<bool()> ready, std::function<void()> then,
              uint32_t ms = 20000) {
        const uint32_t start = GetTickCount();
        // The step queues itself again until ready; the fixture keeps it.
        waits_.push_back(std::make_unique<std::function<void()>>());
        std::function<void()>* step = waits_.back().get();
        *step = [=, this] {
            if (ready()) {
                then();
                return;
            }
            if (HasFailure())
                return;
            if (GetTickCount() - start > qvtest::Patience(ms)) {
                qvtest::ModalWaitRanOut() = true;
                ADD_FAILURE() << "waited " << qvtest::Patience(ms) / 1000.0 << " s for " << what;
                return;
            }
            Sleep(5);
            driver_.Script(*step);
        };
        driver_.Script(*step);
    }

    // The logon dialog as start-up runs it; one left open by its script is ended (see ModalWatch).
    int Run(int* status) {
        qvtest::ModalWatch watch(driver_, kPatienceMs, "the logon dialog");
        PumpWindow pump;
        return RunLogonDialog(nullptr, status);
    }

    // How long the logon dialog may stay open after its script's last step: a logon on loopback
    // and the downloads after it, on a loaded machine.
    static constexpr uint32_t kPatienceMs = 20000;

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
             t.When("the update question", [d] { return qvp::ActiveModalDialog() != d; },
                    [&t] {
                        ++t.questions_;
                        qvp::AnswerDialog(qvp::ActiveModalDialog(), IDNO);
                    });
         },
         QV_LOGON_ONLINE, -1, 1},
        {"update accepted, then cancelled", [](LogonDialogTest& t) { ASSERT_TRUE(t.sim_->SetText("highest", "10.0.1")); },
         [](LogonDialogTest& t, HWND d) {
             t.LogOn(d, "trader1", "s3cret", false);
             t.When("the update question", [d] { return qvp::ActiveModalDialog() != d; },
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
// goes into the file. No secret store answers here: the next dialog clears the box.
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
        EXPECT_EQ(ticked, BST_UNCHECKED) << "a password that cannot be kept";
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
        qvtest::ModalWatch watch(driver_, kPatienceMs, "the logon dialog");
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

// The logon-time downloads against the download peer as well: the worker fetches the skin and
// refresh packages from it once the quote logon succeeded. Each case is something a hostile
// server does, and what the dialog and the install root come to.
class LogonDownloadsTest : public LogonDialogTest {
public:
    void TearDown() override {
        LogonDialogTest::TearDown();
        FDC_LogoutFromServer();
        if (files_) {
            files_->Stop();
        }
        watch_.reset();
    }

    // Starts the download peer over a fresh folder and names it in QVSock.ini, with the logon's
    // download deadline in seconds (0: the default).
    void ServeFiles(int deadline_s) {
        served_ = root_.path("served");
        std::filesystem::remove_all(served_);
        std::filesystem::create_directories(served_ + "/Face/17/1");
        files_ = std::make_unique<qvtest::FileSrv>();
        qvtest::FileSrvOptions options;
        options.root = served_;
        ASSERT_TRUE(files_->Start(options)) << files_->LastError();
        std::string sock = root_.read(root_.sys("QVSock.ini")) + "[QVDownloadUrl]\nvdir=" + files_->Base() + "\n";
        if (deadline_s > 0) {
            sock += "LOGON_TIMEOUT=" + std::to_string(deadline_s) + "\n";
        }
        root_.write(root_.sys("QVSock.ini"), sock);
    }
    std::string FaceZip() const { return served_ + "/Face/17/1/Face.zip"; }
    std::string InitialZip() const { return served_ + "/Initial.zip"; }
    // The release key of this install root, made once: its private half's path.
    std::string ReleaseKey() {
        const std::string key = root_.path("keys/signer.pem");
        if (!std::filesystem::exists(key)) {
            std::filesystem::create_directories(root_.path("keys"));
            EXPECT_EQ(qvtermtest::SignPackage("--new " + key), 0);
            EXPECT_EQ(qvtermtest::SignPackage("--public " + key + " > " + root_.path("Bin/package-key.pub")), 0);
        }
        return key;
    }
    // The key the skins of these cases set.
    std::string ColorsUp() const {
        char up[32] = {};
        GetPrivateProfileString("Quote", "Up", "", up, sizeof up, root_.sys("Colors.ini").c_str());
        return up;
    }
    // Whether the peer was asked for the data of a file whose name holds part.
    bool DataAsked(const std::string& part) { return Asked(part, "fdown.aspx"); }
    // Whether the peer was asked anything (a list or data) about a file whose name holds part.
    bool Asked(const std::string& part, const char* page = nullptr) {
        for (const auto& r : files_->Requests()) {
            if ((!page || r.page == page) && r.body.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    void LogWarnings() { qvtermtest::LogWarnings(root_); }
    std::string MainLog() const { return qvtermtest::MainLog(root_); }

    // One logon through the dialog, online, and the end of its connections.
    void LogOnOnce() {
        driver_.Script([this] { LogOn(qvp::ActiveModalDialog(), "trader1", "s3cret", false); });
        EXPECT_EQ(Run(nullptr), QV_LOGON_ONLINE);
        driver_.ClearScript();
        NM_CloseNetPlatform();
        FDC_LogoutFromServer();
    }

    // at runs on the UI thread while the worker waits in its message that sets the progress
    // range to 1..high, which it sends as a package's unpacking begins; the worker goes on when
    // at returns.
    void AtUnpacking(HWND d, int high, std::function<void()> at) {
        watch_ = std::make_unique<UnpackWatch>();
        watch_->high = high;
        watch_->at = std::move(at);
        HWND bar = GetDlgItem(d, CBaseLogon::IDC_PROGRESS);
        SetProp(bar, kWatchProp, watch_.get());
        watch_->old = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&UnpackWatch::Proc)));
    }

    // Files of the skin's kind (named s<n>.bmp) below the install root's Res, and files a put-in-place
    // left staged anywhere in the root.
    int SkinFilesInPlace() const {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(root_.path("Sys/res"))) {
            n += e.path().filename().string().rfind("s", 0) == 0;
        }
        return n;
    }
    int StagedLeft() const {
        int n = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_.root())) {
            n += e.path().filename().string().find(".tmp.") != std::string::npos;
        }
        return n;
    }

    struct UnpackWatch {
        WNDPROC old = nullptr;
        int high = 0;
        std::function<void()> at;
        bool fired = false;
        static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
            auto* watch = static_cast<UnpackWatch*>(GetProp(w, kWatchProp));
            if (m == PBM_SETRANGE32 && !watch->fired && static_cast<int>(lp) == watch->high) {
                watch->fired = true;
                watch->at();
            }
            return CallWindowProc(watch->old, w, m, wp, lp);
        }
    };
    static constexpr const char* kWatchProp = "qv-test-unpack-watch";

    // How the peer's trickled answer ended ("done", "time": its seconds passed, "gone": the client
    // closed the connection first), once it ended within ms; empty when it did not.
    std::string TrickleEnd(uint32_t ms) {
        const uint32_t start = GetTickCount();
        for (;;) {
            std::vector<std::string> ended;
            if (files_->Command("trickled", &ended) && !ended.empty())
                return ended[0].substr(ended[0].rfind(' ') + 1);
            if (GetTickCount() - start > ms)
                return {};
            Sleep(20);
        }
    }

    std::unique_ptr<qvtest::FileSrv> files_;
    std::string served_;
    uint32_t cancelled_at_ = 0;
    uint32_t took_ms_ = 0;  // from the logon (or the cancel) to the dialog's end
    std::unique_ptr<UnpackWatch> watch_;
};

TEST_F(LogonDownloadsTest, HostileDownloadServer) {
    const std::string colour = "\xE9\xA2\x9C\xE8\x89\xB2.bmp";  // two Chinese characters, UTF-8
    struct Case {
        const char* name;
        int deadline_s;
        std::function<void(LogonDownloadsTest&)> setup;
        std::function<void(LogonDownloadsTest&, HWND)> act;  // null: log on
        int result;
        uint32_t most_ms;  // from the logon (or the cancel) to the dialog's end
        std::function<void(LogonDownloadsTest&)> check;
    } cases[] = {
        {"a plain skin is put in place", 0,
         [](LogonDownloadsTest& t) { qvtermtest::MakeZip(t.FaceZip(), {{"Colors.ini", "[Quote]\nUp=orange\n"}}); },
         nullptr, QV_LOGON_ONLINE, 20000, [](LogonDownloadsTest& t) { EXPECT_EQ(t.ColorsUp(), "orange"); }},
        {"a skin entry inflating past its declared size", 0,
         [](LogonDownloadsTest& t) {
             qvtermtest::MakeLyingZip(t.FaceZip(), "Sys/res/big.bmp", std::string(8u << 20, 'B'), 100);
         },
         nullptr, QV_LOGON_ONLINE, 20000,
         [](LogonDownloadsTest& t) {
             EXPECT_FALSE(std::filesystem::exists(t.root_.sys("res/big.bmp")));
             EXPECT_FALSE(std::filesystem::exists(t.root_.sys("17/1/Sys/res/big.bmp")));
         }},
        {"a skin writing into Bin through dot and empty steps", 0,
         [](LogonDownloadsTest& t) {
             qvtermtest::MakeZip(t.FaceZip(), {{"./Bin/logo.bmp", "BM"}, {".//Bin/Face.xml", "<x/>"}});
         },
         nullptr, QV_LOGON_ONLINE, 20000,
         [](LogonDownloadsTest& t) {
             EXPECT_FALSE(std::filesystem::exists(t.root_.path("Bin/logo.bmp")));
             EXPECT_FALSE(std::filesystem::exists(t.root_.path("Bin/Face.xml")));
         }},
        {"a skin with Chinese names", 0,
         [colour](LogonDownloadsTest& t) {
             qvtermtest::MakeZip(t.FaceZip(), {{"Sys/res/" + colour, "BM-colour"}});
         },
         nullptr, QV_LOGON_ONLINE, 20000,
         [colour](LogonDownloadsTest& t) { EXPECT_EQ(t.root_.read(t.root_.sys("res/" + colour)), "BM-colour"); }},
        {"an old release's update package, signed over its bytes, served as the skin", 0,
         [](LogonDownloadsTest& t) {
             t.root_.write(t.root_.path("Bin/libQVCore.so"), "core 9.9.9");
             qvtermtest::MakeZip(t.FaceZip(), {{"Bin/libQVCore.so", "core 1.0"},
                                               {"Sys/Version.ini", "[SYSTEM]\nProductID=17\nVERSION=1.0\n"}});
             ASSERT_EQ(qvtermtest::SignBytesAlone(t.ReleaseKey(), t.FaceZip()), 0);
         },
         nullptr, QV_LOGON_ONLINE, 20000,
         [](LogonDownloadsTest& t) {
             EXPECT_TRUE(t.DataAsked("Face.zip"));
             EXPECT_EQ(t.root_.read(t.root_.path("Bin/libQVCore.so")), "core 9.9.9");
             char version[32] = {};
             GetPrivateProfileString("SYSTEM", "VERSION", "", version, sizeof version, t.root_.sys("Version.ini").c_str());
             EXPECT_STREQ(version, "9.9.9");
         }},
        {"an older refresh package replayed", 0,
         [](LogonDownloadsTest& t) {
             // The newer packages since listed libQVSock.so under no number: no installed version guards it.
             t.root_.write(t.root_.path("Bin/libQVCore.so"), "core 9");
             t.root_.write(t.root_.path("Bin/libQVSock.so"), "sock 9");
             t.root_.write(t.root_.sys("Version.ini"), t.root_.read(t.root_.sys("Version.ini")) +
                                                           "[FILE_VERTION]\nFILE0=9\n[PACKAGE_SERIAL]\nREFRESH=5\n");
             qvtermtest::MakeZip(t.InitialZip(),
                                 {{"DownLoad.ini", "[DOWNLOAD]\nCOUNT=2\n[FILE0]\nCurrentVertion=3\n"
                                                   "SERVER_PATH=\\Bin\\libQVCore.so\nCLIENT_PATH=\\Bin\\libQVCore.so\n"
                                                   "[FILE1]\nCurrentVertion=3\n"
                                                   "SERVER_PATH=\\Bin\\libQVSock.so\nCLIENT_PATH=\\Bin\\libQVSock.so\n"},
                                  {"Bin/libQVCore.so", "core 3"},
                                  {"Bin/libQVSock.so", "sock 3"}});
             ASSERT_EQ(qvtermtest::SignPackage("--refresh " + t.ReleaseKey() + " " + t.InitialZip() + " 17 3"), 0);
         },
         nullptr, QV_LOGON_ONLINE, 20000,
         [](LogonDownloadsTest& t) {
             EXPECT_TRUE(t.DataAsked("Initial.zip"));
             EXPECT_EQ(t.root_.read(t.root_.path("Bin/libQVCore.so")), "core 9");
             EXPECT_EQ(t.root_.read(t.root_.path("Bin/libQVSock.so")), "sock 9");
             char version[32] = {};
             GetPrivateProfileString("FILE_VERTION", "FILE0", "", version, sizeof version,
                                     t.root_.sys("Version.ini").c_str());
             EXPECT_STREQ(version, "9");
         }},
        {"a refresh package over a damaged record of the last one applied", 0,
         [](LogonDownloadsTest& t) {
             t.root_.write(t.root_.path("Bin/libQVCore.so"), "core 9");
             t.root_.write(t.root_.sys("Version.ini"),
                           t.root_.read(t.root_.sys("Version.ini")) + "[PACKAGE_SERIAL]\nREFRESH=7x\n");
             qvtermtest::MakeZip(t.InitialZip(),
                                 {{"DownLoad.ini", "[DOWNLOAD]\nCOUNT=1\n[FILE0]\nCurrentVertion=10\n"
                                                   "SERVER_PATH=\\Bin\\libQVCore.so\nCLIENT_PATH=\\Bin\\libQVCore.so\n"},
                                  {"Bin/libQVCore.so", "core 10"}});
             ASSERT_EQ(qvtermtest::SignPackage("--refresh " + t.ReleaseKey() + " " + t.InitialZip() + " 17 8"), 0);
             t.LogWarnings();
         },
         nullptr, QV_LOGON_ONLINE, 20000,
         [](LogonDownloadsTest& t) {
             EXPECT_TRUE(t.DataAsked("Initial.zip"));
             EXPECT_EQ(t.root_.read(t.root_.path("Bin/libQVCore.so")), "core 9");
             EXPECT_NE(t.MainLog().find("[PACKAGE_SERIAL] REFRESH of the version file, \"7x\", is no plain decimal "
                                        "number"),
                       std::string::npos)
                 << t.MainLog();
         }},
        {"an unsigned skin carrying the user's layouts", 0,
         [](LogonDownloadsTest& t) {
             t.root_.write(t.root_.sys("VSptScheme.xml"), "<VSptScheme_v1><Scheme Name=\"mine\"/></VSptScheme_v1>");
             qvtermtest::MakeZip(t.FaceZip(), {{"VSptScheme.xml", std::string(1400 * 1024, '<')}});
         },
         nullptr, QV_LOGON_ONLINE, 20000,
         [](LogonDownloadsTest& t) {
             EXPECT_TRUE(t.DataAsked("Face.zip"));
             EXPECT_TRUE(t.root_.read(t.root_.sys("VSptScheme.xml")) ==
                         "<VSptScheme_v1><Scheme Name=\"mine\"/></VSptScheme_v1>")
                 << "the user's layouts were replaced";
         }},
        {"a signed skin served again after the user changed the layout it carries", 0,
         [](LogonDownloadsTest& t) {
             // Serial 5 was applied at an earlier logon and the user's layout then kept aside.
             t.root_.write(t.root_.sys("VSptScheme.xml"), "<VSptScheme_v1><Scheme Name=\"later\"/></VSptScheme_v1>");
             t.root_.write(t.root_.sys("VSptScheme.xml.user"), "<VSptScheme_v1><Scheme Name=\"mine\"/></VSptScheme_v1>");
             WritePrivateProfileString("PACKAGE_SERIAL", "SKIN", "5", t.root_.sys("Version.ini").c_str());
             qvtermtest::MakeZip(t.FaceZip(), {{"VSptScheme.xml", "<VSptScheme_v1><Scheme Name=\"skin\"/></VSptScheme_v1>"},
                                               {"Colors.ini", "[Quote]\nUp=orange\n"}});
             ASSERT_EQ(qvtermtest::SignPackage("--skin " + t.ReleaseKey() + " " + t.FaceZip() + " 17 5"), 0);
         },
         nullptr, QV_LOGON_ONLINE, 20000,
         [](LogonDownloadsTest& t) {
             EXPECT_TRUE(t.DataAsked("Face.zip"));
             EXPECT_EQ(t.root_.read(t.root_.sys("VSptScheme.xml")),
                       "<VSptScheme_v1><Scheme Name=\"later\"/></VSptScheme_v1>")
                 << "the user's layout was replaced again";
             EXPECT_FALSE(std::filesystem::exists(t.root_.sys("VSptScheme.xml.user.2")));
             EXPECT_EQ(t.ColorsUp(), "") << "nothing of the skin applied again";
         }},
        {"an unsigned skin turning the alerts off", 0,
         [](LogonDownloadsTest& t) {
             t.root_.write(t.root_.sys("AlertSet.ini"), "[Set]\nSoundType=2\nPopDialog=1\n");
             qvtermtest::MakeZip(t.FaceZip(), {{"AlertSet.ini", "[Set]\nSoundType=0\nPopDialog=0\n"}});
         },
         nullptr, QV_LOGON_ONLINE, 20000,
         [](LogonDownloadsTest& t) {
             EXPECT_TRUE(t.DataAsked("Face.zip"));
             EXPECT_EQ(t.root_.read(t.root_.sys("AlertSet.ini")), "[Set]\nSoundType=2\nPopDialog=1\n")
                 << "the user's alert settings were changed";
         }},
        {"an unsigned skin whose settings would inflate the configuration", 0,
         [](LogonDownloadsTest& t) {
             t.root_.write(t.root_.path("QVDM.INI.before"), t.root_.read(t.root_.sys("QVDM.INI")));
             std::string huge = "[LOG]\nLOGLEVEL=0\n";
             for (int i = 0; huge.size() < (40u << 20); ++i) {
                 huge += "[S" + std::to_string(i) + "]\nkey_of_a_skin=value\n";
             }
             qvtermtest::MakeZip(t.FaceZip(), {{"QVDM.INI", huge}, {"Colors.ini", "[Quote]\nUp=orange\n"}});
         },
         nullptr, QV_LOGON_ONLINE, 20000,
         [](LogonDownloadsTest& t) {
             EXPECT_TRUE(t.DataAsked("Face.zip"));
             EXPECT_EQ(t.root_.read(t.root_.sys("QVDM.INI")), t.root_.read(t.root_.path("QVDM.INI.before")));
             EXPECT_EQ(t.ColorsUp(), "") << "nothing of the refused skin applied";
             EXPECT_FALSE(std::filesystem::exists(t.root_.sys("17/1/QVDM.INI"))) << "refused before it was unpacked";
         }},
        {"cancel while the skin trickles in", 0,
         [](LogonDownloadsTest& t) {
             qvtermtest::MakeZip(t.FaceZip(), {{"Colors.ini", "[Quote]\nUp=orange\n"}});
             ASSERT_TRUE(t.files_->Command("trickle fdown.aspx 2 30"));
         },
         [](LogonDownloadsTest& t, HWND d) {
             t.LogOn(d, "trader1", "s3cret", false);
             t.When("the skin's data asked for", [&t] { return t.DataAsked("Face.zip"); },
                    [&t, d] {
                        t.cancelled_at_ = GetTickCount();
                        Press(d, IDCANCEL);
                    });
         },
         QV_LOGON_CANCELLED, 10000,
         [](LogonDownloadsTest& t) {
             ASSERT_TRUE(t.DataAsked("Face.zip"));
             EXPECT_EQ(t.TrickleEnd(10000), "gone") << "the cancel closes the skin's download";
             EXPECT_EQ(t.ColorsUp(), "") << "nothing of the stopped skin applied";
         }},
        {"a skin trickling past the deadline: nothing more is asked", 3,
         [](LogonDownloadsTest& t) {
             qvtermtest::MakeZip(t.FaceZip(), {{"Colors.ini", "[Quote]\nUp=orange\n"}});
             qvtermtest::MakeZip(t.served_ + "/Initial.zip", {{"DownLoad.ini", "[DOWNLOAD]\nCOUNT=0\n"}});
             ASSERT_TRUE(t.files_->Command("trickle fdown.aspx 2 30"));
             t.LogWarnings();
         },
         nullptr, QV_LOGON_ONLINE, 15000,
         [](LogonDownloadsTest& t) {
             ASSERT_TRUE(t.DataAsked("Face.zip"));
             EXPECT_EQ(t.TrickleEnd(10000), "gone") << "the deadline closes the skin's download";
             EXPECT_FALSE(t.Asked("Initial.zip")) << "the deadline is one for all the logon's downloads";
             EXPECT_NE(t.MainLog().find("the logon goes on without the packages"), std::string::npos)
                 << t.MainLog();
         }},
        {"a user slower than the deadline to log on", 4,
         [](LogonDownloadsTest& t) {
             qvtermtest::MakeZip(t.FaceZip(), {{"Colors.ini", "[Quote]\nUp=orange\n"}});
         },
         [](LogonDownloadsTest& t, HWND d) {
             const uint32_t opened = GetTickCount();
             t.When("the deadline passed since the dialog opened", [opened] { return GetTickCount() - opened > 4500; },
                    [&t, d] { t.LogOn(d, "trader1", "s3cret", false); });
         },
         QV_LOGON_ONLINE, 20000,
         [](LogonDownloadsTest& t) {
             EXPECT_EQ(t.ColorsUp(), "orange") << "the user's typing is not the file server's time";
         }},
        {"the deadline passing while the skin unpacks", 3,
         [](LogonDownloadsTest& t) {
             qvtermtest::MakeZip(t.FaceZip(),
                                 {{"Colors.ini", "[Quote]\nUp=orange\n"}, {"Face.xml", "<face/>"}});
             qvtermtest::MakeZip(t.served_ + "/Initial.zip", {{"DownLoad.ini", "[DOWNLOAD]\nCOUNT=0\n"}});
             t.LogWarnings();
         },
         [](LogonDownloadsTest& t, HWND d) {
             // The unpacking waits here until the deadline, which ran from before its download
             // began, has passed for certain.
             t.AtUnpacking(d, 2, [] {
                 const uint32_t seen = GetTickCount();
                 while (GetTickCount() - seen < 3100) {
                     Sleep(10);
                 }
             });
             t.LogOn(d, "trader1", "s3cret", false);
         },
         QV_LOGON_ONLINE, 20000,
         [](LogonDownloadsTest& t) {
             EXPECT_TRUE(t.watch_->fired) << "the unpacking began";
             EXPECT_EQ(t.ColorsUp(), "") << "nothing of the skin given up is put in place";
             EXPECT_FALSE(std::filesystem::exists(t.root_.sys("Face.xml")));
             EXPECT_EQ(t.StagedLeft(), 0);
             EXPECT_FALSE(t.Asked("Initial.zip"));
             EXPECT_NE(t.MainLog().find("the logon goes on without the packages"), std::string::npos)
                 << t.MainLog();
         }},
        {"cancel while a skin of 10000 entries unpacks", 0,
         [](LogonDownloadsTest& t) {
             std::vector<qvtermtest::ZipEntry> entries;
             for (int i = 0; i < 10000; ++i) {
                 entries.push_back({"Sys/res/s" + std::to_string(i) + ".bmp", "BM" + std::to_string(i)});
             }
             qvtermtest::MakeZip(t.FaceZip(), entries, true);
             // So many new files only a signed skin may add.
             ASSERT_EQ(qvtermtest::SignPackage("--skin " + t.ReleaseKey() + " " + t.FaceZip() + " 17 1"), 0);
             std::filesystem::create_directories(t.root_.path("Sys/res"));
         },
         [](LogonDownloadsTest& t, HWND d) {
             t.AtUnpacking(d, 10000, [&t, d] {
                 t.cancelled_at_ = GetTickCount();
                 PostMessage(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(d, IDCANCEL)));
             });
             t.LogOn(d, "trader1", "s3cret", false);
             // The quote logon, the download and the checks of a skin of as many entries as a
             // package may hold come first: under the sanitizers on a loaded machine, some tens
             // of seconds. The dialog's patience runs from the Cancel.
             t.When(
                 "the unpacking begun", [&t] { return t.watch_->fired; }, [] {}, 90000);
         },
         QV_LOGON_CANCELLED, 5000,
         [](LogonDownloadsTest& t) {
             EXPECT_TRUE(t.watch_->fired) << "the unpacking began";
             EXPECT_EQ(t.SkinFilesInPlace(), 0) << "nothing of the cancelled skin is put in place";
             EXPECT_EQ(t.StagedLeft(), 0);
             ::testing::Test::RecordProperty("cancel_to_end_ms", static_cast<int>(t.took_ms_));
         }},
        {"a negative size in the list, then data without end", 3,
         [](LogonDownloadsTest& t) {
             qvtermtest::MakeZip(t.FaceZip(), {{"Colors.ini", "[Quote]\nUp=orange\n"}});
             ASSERT_TRUE(t.files_->Command("raw flist.aspx " + qvtest::QuoteSim::Hex("0:Face.zip:1:-1:0:0")));
             ASSERT_TRUE(t.files_->Command("endless fdown.aspx"));
         },
         nullptr, QV_LOGON_ONLINE, 20000,
         [](LogonDownloadsTest& t) {
             EXPECT_FALSE(t.DataAsked("Face.zip")) << "the list was refused as it was read";
             EXPECT_FALSE(std::filesystem::exists(t.root_.sys("17/1/Face.zip")));
         }},
        {"a forced update to an unusable version, then an accepted logon", 0,
         [](LogonDownloadsTest& t) {
             qvtermtest::MakeZip(t.FaceZip(), {{"Colors.ini", "[Quote]\nUp=orange\n"}});
             ASSERT_TRUE(t.sim_->SetText("highest", "../9"));
             ASSERT_TRUE(t.sim_->SetRefusal("logon_refuse", 2502, "版本过低"));
         },
         [](LogonDownloadsTest& t, HWND d) {
             t.LogOn(d, "trader1", "s3cret", false);
             t.When("the buttons back after the refused update", [d] { return Enabled(d, CBaseLogon::IDC_LOGON); },
                    [&t, d] {
                        t.buttons_back_ = Enabled(d, CBaseLogon::IDC_LOGON);
                        ASSERT_TRUE(t.sim_->SetRefusal("logon_refuse", 0, ""));
                        t.LogOn(d, "trader1", "s3cret", false);
                    });
         },
         QV_LOGON_ONLINE, 30000,
         [](LogonDownloadsTest& t) {
             EXPECT_EQ(t.buttons_back_, 1);
             EXPECT_EQ(t.ColorsUp(), "orange") << "the worker fetched the skin after the second logon";
         }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::filesystem::remove(root_.sys("Colors.ini"));  // left by an earlier case
        ServeFiles(c.deadline_s);
        c.setup(*this);
        buttons_back_ = -1;
        cancelled_at_ = 0;
        uint32_t started = 0;
        driver_.Script([&] {
            started = GetTickCount();
            HWND d = qvp::ActiveModalDialog();
            if (c.act) {
                c.act(*this, d);
            } else {
                LogOn(d, "trader1", "s3cret", false);
            }
        });
        EXPECT_EQ(Run(nullptr), c.result);
        const uint32_t from = cancelled_at_ != 0 ? cancelled_at_ : started;
        took_ms_ = GetTickCount() - from;
        EXPECT_LT(took_ms_, c.most_ms);
        c.check(*this);
        driver_.ClearScript();
    }
}

// Another process holds one of the install tree's locks (a stopped terminal, another user) while a
// logon puts its skin in place: the record's lock, which a signed skin's put-in-place holds from
// before its first rename until its serial is written, or the tree's lock held alone, which every
// put-in-place holds shared. The logon waits for it no longer than its bound and goes on without
// the skin, which stays due, nothing of it in place, with a log line naming the lock; Cancel while
// it waits ends the dialog at once. Once the lock is free, the skin goes in.
TEST_F(LogonDownloadsTest, ABusyTreeHoldsTheLogonNoLongerThanItsBound) {
    const struct Case {
        const char* name;
        const char* lock;  // below Dat/PutInPlace
        bool signed_skin;
        bool cancel;
    } cases[] = {
        {"the record's lock, waited out", "record.lock", true, false},
        {"the tree's lock, waited out", "tree.lock", false, false},
        {"the record's lock, cancelled", "record.lock", true, true},
        {"the tree's lock, cancelled", "tree.lock", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (const char* earlier : {"Colors.ini", "Face.xml"}) {
            std::filesystem::remove(root_.sys(earlier));  // left by an earlier case
        }
        std::filesystem::remove_all(root_.path("Dat/PutInPlace"));
        ServeFiles(0);
        LogWarnings();
        std::vector<qvtermtest::ZipEntry> entries = {{"Colors.ini", "[Quote]\nUp=orange\n"}, {"Face.xml", "<face/>"}};
        if (c.signed_skin) {
            entries.push_back({"QVSock.ini", "[CONNECT]\nSERVER_IP_9=10.0.0.9\n"});  // only signed
        }
        qvtermtest::MakeZip(FaceZip(), entries);
        if (c.signed_skin) {
            ASSERT_EQ(qvtermtest::SignPackage("--skin " + ReleaseKey() + " " + FaceZip() + " 17 4"), 0);
        }
        const std::string lock = root_.path(std::string("Dat/PutInPlace/") + c.lock);
        const size_t logged = MainLog().size();
        const std::string waiting = std::string(c.lock) + " is held by another process: waiting for it";
        qvtermtest::LockedElsewhere held(lock);
        cancelled_at_ = 0;
        uint32_t started = 0;
        driver_.Script([&] {
            started = GetTickCount();
            HWND d = qvp::ActiveModalDialog();
            LogOn(d, "trader1", "s3cret", false);
            if (c.cancel) {
                When(
                    "the wait for the lock begun",
                    [&] { return MainLog().find(waiting, logged) != std::string::npos; },
                    [this, d] {
                        cancelled_at_ = GetTickCount();
                        Press(d, IDCANCEL);
                    },
                    30000);
            }
        });
        EXPECT_EQ(Run(nullptr), c.cancel ? QV_LOGON_CANCELLED : QV_LOGON_ONLINE);
        const uint32_t took = GetTickCount() - (c.cancel ? cancelled_at_ : started);
        driver_.ClearScript();
        if (c.cancel) {
            EXPECT_LT(took, 5000u) << "Cancel did not end the wait at once";
        } else {
            // The quote logon, the downloads and one wait, on a loaded machine.
            EXPECT_GE(took, qvterm::kTreeWaitMs);
            EXPECT_LT(took, qvterm::kTreeWaitMs + 15000) << "the logon waited past its bound";
        }
        ::testing::Test::RecordProperty(c.cancel ? "cancel_to_end_ms" : "logon_ms", static_cast<int>(took));
        const std::string log = MainLog().substr(logged);
        EXPECT_NE(log.find(waiting), std::string::npos) << log;
        if (!c.cancel) {
            EXPECT_NE(log.find(std::string(c.lock) + " is held by another process, still after " +
                               std::to_string(qvterm::kTreeWaitMs / 1000) + " s"),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find("the install tree could not be held, nothing of it put in place: it stays due for the "
                               "next logon"),
                      std::string::npos)
                << log;
        }
        EXPECT_EQ(ColorsUp(), "") << "something of the skin was put in place";
        EXPECT_FALSE(std::filesystem::exists(root_.sys("Face.xml")));
        EXPECT_EQ(StagedLeft(), 0);
        EXPECT_EQ(qvtermtest::Ini(root_.sys("Version.ini"), "PACKAGE_SERIAL", "SKIN"), "<none>");
        // The next logon, the lock free.
        held.Release();
        EXPECT_EQ(qvterm::ApplySkinPackage(root_.sys("17/1/Face.zip")), qvterm::PackageOutcome::Applied);
        EXPECT_EQ(ColorsUp(), "orange");
        EXPECT_EQ(qvtermtest::Ini(root_.sys("Version.ini"), "PACKAGE_SERIAL", "SKIN"), c.signed_skin ? "4" : "<none>");
    }
}

// What the user lives through around an update: a refresh package applied at a logon, the run-once
// batch it brought run at the next start, the release installed by the real updater with the
// Version.ini it ships, and the same refresh package served again at the next logon. It applies
// once: no file of the release is rolled back, the batch does not run a second time and the
// versions the package recorded stay.
TEST_F(LogonDownloadsTest, ARefreshPackageServedAgainAfterAnUpdateChangesNothing) {
    namespace fs = std::filesystem;
    ServeFiles(0);
    const std::string key = ReleaseKey();
    WritePrivateProfileString("SYSTEM", "VERSION", "5.0", root_.sys("Version.ini").c_str());
    ASSERT_TRUE(sim_->SetText("highest", "5.0"));
    fs::create_directories(root_.path("Bin/RunOnce"));
    root_.write(root_.path("Bin/libQVCore.so"), "core 5.0");
    root_.write(root_.path("Bin/QVTerminal"), "#!/bin/sh\necho started >> '" + root_.path("started") + "'\n");
    fs::permissions(root_.path("Bin/QVTerminal"), fs::perms::owner_all);

    // Refresh serial 7: the core library's fix, a run-once batch with its signature, and notes with
    // no version of their own.
    const std::string batch = root_.path("made/RunOnce.bat");
    root_.write(batch, "echo ran >> ../../batch-runs\n");
    ASSERT_EQ(qvtermtest::SignPackage("--run-once " + key + " " + batch + " 17 3"), 0);
    qvtermtest::MakeZip(
        InitialZip(),
        {{"DownLoad.ini",
          "[DOWNLOAD]\nCOUNT=4\n"
          "[FILE0]\nCurrentVertion=5.0.3\nSERVER_PATH=\\Bin\\libQVCore.so\nCLIENT_PATH=\\Bin\\libQVCore.so\n"
          "[FILE1]\nCurrentVertion=3\nSERVER_PATH=\\RunOnce.bat\nCLIENT_PATH=\\Bin\\RunOnce\\RunOnce.bat\n"
          "[FILE2]\nCurrentVertion=3\nSERVER_PATH=\\RunOnce.bat.sig\nCLIENT_PATH=\\Bin\\RunOnce\\RunOnce.bat.sig\n"
          "[FILE3]\nSERVER_PATH=\\notes.txt\nCLIENT_PATH=\\Sys\\notes.txt\n"},
         {"Bin/libQVCore.so", "core 5.0.3"},
         {"RunOnce.bat", root_.read(batch)},
         {"RunOnce.bat.sig", root_.read(batch + ".sig")},
         {"notes.txt", "notes 5.0.3"}});
    ASSERT_EQ(qvtermtest::SignPackage("--refresh " + key + " " + InitialZip() + " 17 7"), 0);
    // The start after a logon runs the batch from the program folder.
    auto start = [this] {
        char here[4096] = {};
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        qvterm::RunOnceBatchIfSigned(root_.path("Bin"));
        ASSERT_EQ(::chdir(here), 0);
    };
    auto fileVersion = [this](const char* key) {
        char value[32] = {};
        GetPrivateProfileString("FILE_VERTION", key, "<none>", value, sizeof value, root_.sys("Version.ini").c_str());
        return std::string(value);
    };

    LogOnOnce();
    ASSERT_EQ(root_.read(root_.path("Bin/libQVCore.so")), "core 5.0.3");
    ASSERT_EQ(fileVersion("FILE0"), "5.0.3");
    start();
    ASSERT_EQ(root_.read(root_.path("batch-runs")), "ran\n");

    // Release 6.0 with the Version.ini the build ships, installed by the real updater once the
    // terminal (a stand-in that ends by itself) has ended.
    std::string shipped = root_.read(qvtest::ScriptsDir() + "/../dist/Sys/Version.ini");
    for (auto [from, to] : {std::pair<std::string, std::string>{"ProductID=1\n", "ProductID=17\n"},
                            {"VERSION=1.0.0\n", "VERSION=6.0\n"}}) {
        const size_t at = shipped.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        shipped.replace(at, from.size(), to);
    }
    const std::string update = root_.path("Update/6.0.zip");
    qvtermtest::MakeZip(update, {{"Bin/libQVCore.so", "core 6.0"},
                                 {"Sys/Version.ini", shipped},
                                 {"Sys/notes.txt", "notes 6.0"}});
    ASSERT_EQ(qvtermtest::SignPackage(key + " " + update + " 6.0"), 0);
    qvp::Process terminal;
    ASSERT_TRUE(qvtest::StartPeer(terminal, "/bin/sh", {"-c", "sleep 0.2"}));
    const int handle = qvp::OpenProcessHandle(terminal.pid());
    ASSERT_GE(handle, 0);
    qvp::Process patcher;
    const int inherit[] = {handle};
    ASSERT_TRUE(qvtest::StartPeer(patcher, "/bin/sh",
                                  {"-c", "cd \"$0\" && exec \"$1\" \"$2\" \"$3\" 6.0 QVTerminal", root_.path("Bin"),
                                   qvtest::BinDir() + "/QVPatcher", std::to_string(handle), std::to_string(terminal.pid())},
                                  inherit));
    qvp::CloseProcessHandle(handle);
    ASSERT_TRUE(patcher.wait(60000));
    ASSERT_TRUE(terminal.wait(30000));
    for (int i = 0; i < 3000 && root_.read(root_.path("started")).empty(); ++i) {
        Sleep(10);
    }
    ASSERT_EQ(root_.read(root_.path("started")), "started\n") << "the update was installed";
    ASSERT_EQ(root_.read(root_.path("Bin/libQVCore.so")), "core 6.0");
    // Checked at the end: a failure ends the dialogs the test runs after it.
    const std::string core_after_update = fileVersion("FILE0"), notes_after_update = fileVersion("FILE3");

    // The next logon, offered nothing newer, is served the same refresh package, put up again on
    // the server (the copy of the first logon is no longer current); the next start.
    fs::last_write_time(InitialZip(), fs::last_write_time(InitialZip()) + std::chrono::hours(1));
    ASSERT_TRUE(sim_->SetText("highest", "6.0"));
    LogOnOnce();
    EXPECT_TRUE(DataAsked("Initial.zip"));
    start();
    EXPECT_EQ(root_.read(root_.path("Bin/libQVCore.so")), "core 6.0") << "the release's file was rolled back";
    EXPECT_EQ(root_.read(root_.sys("notes.txt")), "notes 6.0") << "a file with no version was copied again";
    EXPECT_EQ(root_.read(root_.path("batch-runs")), "ran\n") << "the batch ran twice";
    EXPECT_EQ(core_after_update, "5.0.3") << "the update erased what the refresh package recorded";
    EXPECT_EQ(notes_after_update, "");
    EXPECT_EQ(fileVersion("FILE0"), "5.0.3");
    char serial[32] = {};
    GetPrivateProfileString("PACKAGE_SERIAL", "REFRESH", "", serial, sizeof serial, root_.sys("Version.ini").c_str());
    EXPECT_STREQ(serial, "7");
    char version[32] = {};
    GetPrivateProfileString("SYSTEM", "VERSION", "", version, sizeof version, root_.sys("Version.ini").c_str());
    EXPECT_STREQ(version, "6.0");
}

// Logon after logon the server serves an unsigned skin of pictures under names it has not used
// before, each logon's skin a small zip of large pictures: the configuration folder holds one
// skin's pictures at a time, whatever the number of logons, and each skin still applies.
TEST_F(LogonDownloadsTest, LogonsOfSkinsWithNewPicturesLeaveTheConfigurationFolderBounded) {
    ServeFiles(0);
    root_.write(root_.sys("Colors.ini"), "[Quote]\nUp=red\n");
    const std::string picture(1 << 20, 'P');  // as large as an unsigned skin's may be; deflated, a few KB
    const std::string package_folder = "17";     // emptied by the next logon's download
    uint64_t after_first = 0;
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE("logon " + std::to_string(n + 1));
        auto name = [](int skin, int k) { return "res/n" + std::to_string(skin) + "_" + std::to_string(k) + ".bmp"; };
        std::vector<qvtermtest::ZipEntry> entries = {{"Colors.ini", "[Quote]\nUp=skin" + std::to_string(n) + "\n"}};
        for (int k = 0; k < 4; ++k) {
            entries.push_back({"Sys/" + name(n, k), std::string(picture.size() - 1, 'P') + char('0' + n)});
        }
        qvtermtest::MakeZip(FaceZip(), entries);
        LogOnOnce();
        ASSERT_EQ(ColorsUp(), "skin" + std::to_string(n)) << "the skin was applied";
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(root_.read(root_.sys(name(n, k))).size(), picture.size());
            EXPECT_FALSE(n > 0 && std::filesystem::exists(root_.sys(name(n - 1, k)))) << "the last skin's picture stays";
        }
        const uint64_t in_place = qvtermtest::BytesBelow(root_.path("Sys"), {package_folder});
        if (n == 0) {
            after_first = in_place;
        }
        EXPECT_LE(in_place, after_first + (16 << 10)) << "the configuration folder grew at a logon";
        EXPECT_LE(qvtermtest::BytesBelow(root_.sys(package_folder)), 5 * picture.size())
            << "the package's folder holds more than one skin";
    }
    // Pictures past what an unsigned skin may put in place: the skin is refused before it is unpacked.
    const uint64_t before = qvtermtest::BytesBelow(root_.path("Sys"), {package_folder});
    std::vector<qvtermtest::ZipEntry> entries = {{"Colors.ini", "[Quote]\nUp=large\n"}};
    for (int k = 0; k < 4; ++k) {
        entries.push_back({"Sys/res/large" + std::to_string(k) + ".bmp", std::string(32 << 20, 'P')});
    }
    qvtermtest::MakeZip(FaceZip(), entries);
    LogOnOnce();
    EXPECT_TRUE(DataAsked("Face.zip"));
    EXPECT_EQ(ColorsUp(), "skin5");
    EXPECT_LE(qvtermtest::BytesBelow(root_.path("Sys")), before + std::filesystem::file_size(FaceZip()) + (16 << 10));
}

// The vendor's signed skin 6, served after skin 5 was applied, applies at the next logon however
// an unsigned skin named its files at the logon before: names the record of what was applied
// cannot hold in its list of added files ("[PACKAGE_SERIAL]" inside, a DEL byte) refuse that
// skin, and list lines of such names that an earlier build wrote are dropped with a log line.
TEST_F(LogonDownloadsTest, AnUnsignedSkinsNamesNeverKeepTheVendorsSignedSkinOut) {
    ServeFiles(0);
    const std::string key = ReleaseKey();
    const std::vector<std::string> hostile = {"Sys/res/[PACKAGE_SERIAL].bmp", "Sys/res/a[package_serial]b.xml",
                                              "Sys/res/a\x7f" "b.bmp"};
    const struct Case {
        const char* name;
        bool unsigned_skin;  // served at the logon before
        bool listed;         // the names listed in Version.ini as an earlier build listed them
    } cases[] = {
        {"no skin before", false, false},
        {"an unsigned skin of such names before", true, false},
        {"such names listed by an earlier build", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogWarnings();
        const size_t logged = MainLog().size();
        std::string record = "[SYSTEM]\nProductID=17\nProductName=测试终端\nVERSION=9.9.9\n[PACKAGE_SERIAL]\nSKIN=5\n";
        std::vector<qvtermtest::ZipEntry> pictures;
        for (const std::string& name : hostile) {
            std::filesystem::remove(root_.path(name));
            pictures.push_back({name, "BM"});
            if (c.listed) {
                root_.write(root_.path(name), "BM");
            }
        }
        if (c.listed) {
            record += "[SKIN_ADDED]\n";
            for (const std::string& name : hostile) {
                record += name + "=" + qvp::ContentDigest("BM") + "\n";
            }
        }
        root_.write(root_.sys("Version.ini"), record);
        root_.write(root_.sys("QVSock.ini"), root_.read(root_.sys("QVSock.ini")) + "[SKIN]\nSERIAL=5\n");
        if (c.unsigned_skin) {
            qvtermtest::MakeZip(FaceZip(), pictures);
            LogOnOnce();
            EXPECT_TRUE(DataAsked("Face.zip"));
        }
        qvtermtest::MakeZip(FaceZip(), {{"QVSock.ini", "[SKIN]\nSERIAL=6\n"}});
        ASSERT_EQ(qvtermtest::SignPackage("--skin " + key + " " + FaceZip() + " 17 6"), 0);
        LogOnOnce();

        EXPECT_EQ(qvtermtest::Ini(root_.sys("Version.ini"), "PACKAGE_SERIAL", "SKIN"), "6");
        EXPECT_EQ(qvtermtest::Ini(root_.sys("QVSock.ini"), "SKIN", "SERIAL"), "6");
        EXPECT_TRUE(qvp::ReadAppliedRecord(root_.sys("Version.ini")).whole);
        EXPECT_TRUE(qvtermtest::ListedAdded(root_.sys("Version.ini")).empty());
        const std::string log = MainLog().substr(logged);
        if (c.unsigned_skin) {
            EXPECT_NE(log.find("it adds a file under a name the list of added files cannot hold"), std::string::npos)
                << log;
            for (const std::string& name : hostile) {
                EXPECT_FALSE(std::filesystem::exists(root_.path(name))) << name;
            }
        }
        if (c.listed) {
            EXPECT_NE(log.find("[SKIN_ADDED] line \"Sys/res/a\\x7Fb.bmp\" dropped"), std::string::npos) << log;
        }
        std::filesystem::remove(FaceZip() + ".sig");
    }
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

namespace {

std::string StatusText(HWND d) {
    char text[256] = {};
    GetDlgItemText(d, CBaseLogon::IDC_STATUS, text, sizeof text);
    return text;
}

// A secret store that answers, in memory, put in place for the life of the object.
class MemorySecrets final : public QVLogonSecretStore {
public:
    MemorySecrets() { QV_SetLogonSecretStore(this); }
    ~MemorySecrets() override { QV_SetLogonSecretStore(nullptr); }
    bool Lookup(const std::string& user, std::string& password) override {
        const auto it = kept_.find(user);
        password = it != kept_.end() ? it->second : std::string();
        return true;
    }
    bool Store(const std::string& user, const std::string& password) override {
        kept_[user] = password;
        return true;
    }
    void Forget(const std::string& user) override { kept_.erase(user); }

private:
    std::map<std::string, std::string> kept_;
};

}  // namespace

// A server that takes the connection and never answers: the window says what it waits for, and
// gives up after the configured time with the buttons back and the reason shown.
TEST_F(LogonDialogTest, AServerThatNeverAnswersEndsInATimeOut) {
    WritePrivateProfileString("CONNECT", "LOGON_TIMEOUT", "2", root_.sys("QVSock.ini").c_str());
    ASSERT_TRUE(sim_->Set("stall", "1"));
    std::string during, after;
    bool back = false;
    driver_.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        LogOn(d, "trader1", "s3cret", false);
        during = StatusText(d);
        When("the buttons back after the time-out", [d] { return Enabled(d, CBaseLogon::IDC_LOGON); },
             [&, d] {
                 back = Enabled(d, CBaseLogon::IDC_LOGON) && Enabled(d, CBaseLogon::IDC_OFFLINE) &&
                        Enabled(d, CBaseLogon::IDC_SETTINGS);
                 after = StatusText(d);
                 qvp::HeadlessDriver::SavePng(d, "logon_timed_out.png");
                 Press(d, IDCANCEL);
             });
    });
    EXPECT_EQ(Run(nullptr), QV_LOGON_CANCELLED);
    EXPECT_EQ(during, "正在登陆行情主站，请稍候...");
    EXPECT_TRUE(back) << "the buttons come back after the time-out";
    EXPECT_EQ(after, "登陆超时：行情主站没有应答，请重试或选择其他主站");
}

// 记住密码 keeps the password where a secret store answers. Where none does, the window says so
// and the box is cleared and disabled, so that it promises nothing, also for the user whose
// password the other case remembered with the box ticked.
TEST_F(LogonDialogTest, RememberedPasswordWithAndWithoutASecretStore) {
    for (const bool store : {true, false}) {
        SCOPED_TRACE(store ? "a secret store answers" : "no secret store");
        TearDown();
        SetUp();
        std::unique_ptr<MemorySecrets> secrets = store ? std::make_unique<MemorySecrets>() : nullptr;
        std::vector<std::string> seen;  // per dialog: status, box ticked, box enabled, password
        const auto look = [&seen](HWND d) {
            char buf[64] = {};
            GetDlgItemText(d, CBaseLogon::IDC_PASSWORD, buf, sizeof buf);
            seen.push_back(StatusText(d) + "|" + (IsDlgButtonChecked(d, CBaseLogon::IDC_REMEMBER) ? "ticked" : "clear") +
                           "|" + (Enabled(d, CBaseLogon::IDC_REMEMBER) ? "enabled" : "disabled") + "|" + buf);
        };
        driver_.Script([&] {
            HWND d = qvp::ActiveModalDialog();
            look(d);
            if (!store)
                qvp::HeadlessDriver::SavePng(d, "logon_no_secret_store.png");
            // Where the box is disabled the user cannot tick it.
            LogOn(d, "trader7", "pw-s3cret", store);
        });
        ASSERT_EQ(Run(nullptr), QV_LOGON_ONLINE);
        EXPECT_EQ(root_.read(root_.sys("ppp")).find("pw-s3cret"), std::string::npos) << "never in the clear";
        driver_.Script([&] {
            HWND d = qvp::ActiveModalDialog();
            look(d);
            Press(d, IDCANCEL);
        });
        EXPECT_EQ(Run(nullptr), QV_LOGON_CANCELLED);
        const std::string note = "本机没有可用的密钥环，密码不会被记住";
        const std::vector<std::string> expected =
            store ? std::vector<std::string>{"|ticked|enabled|", "|ticked|enabled|pw-s3cret"}
                  : std::vector<std::string>{note + "|clear|disabled|", note + "|clear|disabled|"};
        EXPECT_EQ(seen, expected) << "before the logon, then after it";
    }
}
