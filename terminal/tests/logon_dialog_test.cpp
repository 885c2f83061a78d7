// The logon dialog against the quote-server peer on loopback: the outcomes start-up sees, a
// refusal, a lost connection, the remembered logon both ways and the forced update; the main
// frame's timer is stood in by a window whose 100 ms timer runs the real event pump.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/des.h"
#include "base/event_queue.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "platform/controls/dialog.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "terminal/event_pump.h"
#include "terminal/logon_dialog.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"
#include "util/install_paths.h"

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
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start(LogonKeys())) << sim_.LastError();
        const qvtest::QuoteSimKeys k = LogonKeys();
        root_.write(root_.sys("QVSock.ini"),
                    "[CONNECT]\nSERVER_COUNT=2\nCURRENT_SERVER=1\nSERVER_NAME_1=本机模拟行情\nSERVER_IP_1=127.0.0.1\n"
                    "SERVER_PORT_1=" + std::to_string(sim_.LoginPort()) +
                        "\nSERVER_NAME_2=备用\nSERVER_IP_2=127.0.0.1\nSERVER_PORT_2=" + std::to_string(sim_.LoginPort()) +
                        "\n[LOGON]\nREQUEST_KEY=" + LogonHex8(k.request_key) + "\nREQUEST_IV=" + LogonHex8(k.request_iv) +
                        "\nREPLY_KEY=" + LogonHex8(k.reply_key) + "\nREPLY_IV_SEED=" + LogonHex8(k.reply_seed) + "\n");
        root_.write(root_.sys("Version.ini"), "[SYSTEM]\nProductID=17\nProductName=测试终端\nVERSION=9.9.9\n"
                                              "TELEPHONE=010-12345678\n");
    }
    void TearDown() override {
        driver_.ClearScript();
        NM_CloseNetPlatform();
        sim_.Stop();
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

    // A script step that waits (on the wall clock) until ready holds, then runs then.
    void When(std::function<bool()> ready, std::function<void()> then, uint32_t ms = 20000) {
        const uint32_t start = GetTickCount();
        auto step = std::make_shared<std::function<void()>>();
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
    qvtest::QuoteSim sim_;
    qvp::HeadlessDriver driver_;
};

TEST_F(LogonDialogTest, LogsOnToTheQuoteServerAndEndsOnline) {
    driver_.Script([&] { LogOn(qvp::ActiveModalDialog(), "trader1", "s3cret", false); });
    int status = -5;
    EXPECT_EQ(Run(&status), QV_LOGON_ONLINE);
    EXPECT_EQ(status, 0) << "no file server: no package came";
    bool logon = false;
    for (const auto& r : sim_.Requests()) {
        logon |= r.function_no == 0x140;
    }
    EXPECT_TRUE(logon);
}

}  // namespace
