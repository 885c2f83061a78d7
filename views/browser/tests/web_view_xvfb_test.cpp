// The web dialog on a display with WebKit (run under xvfb-run): a page from a loopback server
// loads, the logon form post arrives percent-encoded, and other schemes are refused.
#include <gtest/gtest.h>
#include <glib.h>

#include <fcntl.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/ui/headless_driver.h"
#include "tests/support/install_tree.h"
#include "util/logon_info.h"
#include "views/browser/qv_browser.h"
#include "views/browser/web_dialog.h"

namespace {

// The loopback web peer, started by the test; it ends when its stdin closes.
class WebPeer {
public:
    WebPeer() {
        int out[2], in[2];
        // Close-on-exec: WebKit's helper processes must not hold the peer's stdin open.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl("/usr/bin/python3", "python3", QV_WEB_PEER, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        // The port comes as one line; read it whole before closing our end.
        std::string line;
        char c = 0;
        while (line.size() < 16 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        port_ = std::atoi(line.c_str());
    }
    ~WebPeer() {
        if (stdin_ >= 0)
            close(stdin_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

// Runs our messages and GTK's until done() or the time is up.
bool PumpUntil(const std::function<bool()>& done, int ms = 15000) {
    for (int waited = 0; waited < ms; waited += 5) {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (done())
            return true;
        usleep(5000);
    }
    return false;
}

CQVBrowser* OpenDialogView(const std::string& url, int post) {
    QV_ShowWebDialog(nullptr, url, post, "", 800, 600);
    HWND dialog = GetForegroundWindow();
    return dynamic_cast<CQVBrowser*>(CWnd::FromHandlePermanent(GetDlgItem(dialog, 0xE900)));
}

TEST(WebXvfb, PagesLoadPostsArriveEncodedAndOtherSchemesAreRefused) {
    const char* backend = std::getenv("QV_BACKEND");
    if (!backend || std::strcmp(backend, "gtk") != 0)
        GTEST_SKIP() << "runs under xvfb-run with QV_BACKEND=gtk (ctest: browser_webkit_xvfb)";
    qvtest::InstallTree root;
    WebPeer peer;
    ASSERT_GT(peer.port(), 0);
    root.write(root.sys("QVSock.ini"), "[WEB_URL]\nHOME=" + peer.Url("/") + "\nQS_HOST=127.0.0.1:" +
                                           std::to_string(peer.port()) + "\n");
    ASSERT_TRUE(QV_SetRememberedLogon("张三&co", "", 1));

    CQVBrowser* view = OpenDialogView(peer.Url("/page.html"), 0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return view->Browser().GetTitle() == "loaded"; })) << view->Browser().GetTitle();
    qvp::HeadlessDriver::SavePng(GetParent(view->m_hWnd), "web_dialog_xvfb.png");

    EXPECT_FALSE(view->Browser().Navigate("file:///etc/passwd"));
    EXPECT_FALSE(view->Browser().Navigate("data:text/html,<title>x</title>"));
    EXPECT_EQ(view->Browser().GetTitle(), "loaded");

    CQVParamSet post;
    post.Add(new TQVParam<std::string, QVPT_URL>(peer.Url("/login")));
    post.Add(new TQVParam<uint8_t, QVPT_MODE>(2));
    view->ChangeParam(nullptr, post);
    ASSERT_TRUE(PumpUntil([&] { return view->Browser().GetTitle().rfind("username=", 0) == 0; }))
        << view->Browser().GetTitle();
    EXPECT_EQ(view->Browser().GetTitle(), "username=%D5%C5%C8%FD%26co&password=");

    // A download is refused: the page stays.
    view->Browser().Navigate(peer.Url("/file.bin"));
    PumpUntil([] { return false; }, 1000);
    EXPECT_EQ(view->Browser().GetTitle(), "username=%D5%C5%C8%FD%26co&password=");

    DestroyWindow(GetParent(view->m_hWnd));
    PumpUntil([] { return CQVWebDialog::OpenCount() == 0; }, 2000);
    EXPECT_EQ(CQVWebDialog::OpenCount(), 0);
}

}  // namespace
