// The web dialog on a display with WebKit (run under xvfb-run): a page from a loopback server
// loads, the logon form post arrives percent-encoded, other schemes are refused, and a page that
// cannot be loaded says what and why.
#include <gtest/gtest.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/headless_driver.h"
#include "tests/support/checkout_paths.h"
#include "tests/support/end_with_parent.h"
#include "tests/support/install_tree.h"
#include "util/logon_info.h"
#include "views/browser/qv_browser.h"
#include "views/browser/tests/log_frame.h"
#include "views/browser/tests/shipped_buttons.h"
#include "views/browser/web_dialog.h"

namespace {

// The loopback web peer, started by the test; it ends when its stdin closes.
class WebPeer {
public:
    WebPeer() {
        const std::string script = qvtest::SourceDir() + "/tests/peers/web/echo_server.py";
        int out[2], in[2];
        // Close-on-exec: WebKit's helper processes must not hold the peer's stdin open.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
            return;
        const pid_t self = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            qvtest::EndWithParent(self);
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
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

// The WebKit views of every top-level window, in the order GTK lists them.
void CollectWebViews(GtkWidget* w, std::vector<GtkWidget*>& out) {
    if (std::strcmp(G_OBJECT_TYPE_NAME(w), "WebKitWebView") == 0) {
        out.push_back(w);
        return;
    }
    if (!GTK_IS_CONTAINER(w))
        return;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kids; k; k = k->next)
        CollectWebViews(GTK_WIDGET(k->data), out);
    g_list_free(kids);
}

std::vector<GtkWidget*> WebViews() {
    std::vector<GtkWidget*> out;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next)
        CollectWebViews(GTK_WIDGET(t->data), out);
    g_list_free(tops);
    return out;
}

// A real button click in the middle of the only web view, as the X server delivers it: the page
// sees a user's gesture.
bool ClickMiddle() {
    const std::vector<GtkWidget*> views = WebViews();
    if (views.size() != 1 || !gtk_widget_get_realized(views[0]))
        return false;
    GtkAllocation a;
    gtk_widget_get_allocation(views[0], &a);
    GdkWindow* window = gtk_widget_get_window(views[0]);
    const int x = (gtk_widget_get_has_window(views[0]) ? 0 : a.x) + a.width / 2;
    const int y = (gtk_widget_get_has_window(views[0]) ? 0 : a.y) + a.height / 2;
    return gdk_test_simulate_button(window, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS) &&
           gdk_test_simulate_button(window, x, y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
}

CQVBrowser* OpenDialogView(const std::string& url, int post, int width = 800, int height = 600) {
    QV_ShowWebDialog(nullptr, url, post, "", width, height);
    HWND dialog = GetForegroundWindow();
    return dynamic_cast<CQVBrowser*>(CWnd::FromHandlePermanent(GetDlgItem(dialog, 0xE900)));
}

// The web view needs the GTK backend on a display: elsewhere these tests say where they run.
class WebXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        const char* backend = std::getenv("QV_BACKEND");
        if (!backend || std::strcmp(backend, "gtk") != 0)
            GTEST_SKIP() << "runs under xvfb-run with QV_BACKEND=gtk (ctest: browser_webkit_xvfb)";
    }
};

TEST_F(WebXvfb, PagesLoadPostsArriveEncodedAndOtherSchemesAreRefused) {
    qvtest::InstallTree root;
    WebPeer peer;
    ASSERT_GT(peer.port(), 0);
    root.write(root.sys("QVSock.ini"), "[WEB_URL]\nHOME=" + peer.Url("/") + "\nQS_HOST=127.0.0.1:" +
                                           std::to_string(peer.port()) + "\n");
    ASSERT_TRUE(QV_SetRememberedLogon("张三&co", "", 1));
    InstallShippedButtons(root);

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

namespace {

// Links followed by a real click in WebKit: a quote link switches the view and stays on the page,
// a link to a new window opens a second web dialog, and a script's window without a click none.
TEST_F(WebXvfb, ClickedQuoteAndNewWindowLinksAndAScriptWindowRefused) {
    qvtest::InstallTree root;
    WebPeer peer;
    ASSERT_GT(peer.port(), 0);
    root.write(root.sys("QVSock.ini"), "[WEB_URL]\nHOME=" + peer.Url("/") + "\nQS_HOST=127.0.0.1:" +
                                           std::to_string(peer.port()) + "\n");

    CQVBrowser* view = OpenDialogView(peer.Url("/quote.html"), 0);
    ASSERT_NE(view, nullptr);
    auto* frame = new CLogFrame;  // frees itself with its window
    ASSERT_TRUE(frame->Create(nullptr, "host", WS_POPUP, CRect(0, 0, 10, 10)));
    view->SetFrameWnd(frame);
    ASSERT_TRUE(PumpUntil([&] { return view->Browser().GetTitle() == "quote"; })) << view->Browser().GetTitle();
    PumpUntil([] { return false; }, 300);  // the page laid out under the pointer
    ASSERT_TRUE(ClickMiddle());
    // The frame is told to switch to the intraday layout of the symbol; the page stays.
    ASSERT_TRUE(PumpUntil([&] { return frame->log.size() == 2; })) << frame->log.size();
    EXPECT_EQ(frame->log[0].first, QVRWM_CHANGE_LAYOUT);
    EXPECT_EQ(frame->log[1].first, QVRWM_CHANGE_SYMBOL);
    auto* symbol = static_cast<const TQVParam<CSymbolInfo, QVPT_SYMBOL>*>(frame->log[1].second->params.GetParam(0));
    EXPECT_EQ(symbol->m_value.symbol_id, "600000");
    PumpUntil([] { return false; }, 500);
    EXPECT_EQ(view->Browser().GetTitle(), "quote");
    EXPECT_EQ(view->Browser().GetLocationURL(), peer.Url("/quote.html"));
    EXPECT_EQ(CQVWebDialog::OpenCount(), 1);

    ASSERT_TRUE(view->Browser().Navigate(peer.Url("/blank.html")));
    ASSERT_TRUE(PumpUntil([&] { return view->Browser().GetTitle() == "blank"; })) << view->Browser().GetTitle();
    PumpUntil([] { return false; }, 300);
    ASSERT_TRUE(ClickMiddle());
    EXPECT_TRUE(PumpUntil([] { return CQVWebDialog::OpenCount() == 2; })) << "a clicked new window opens a dialog";
    EXPECT_EQ(view->Browser().GetTitle(), "blank") << "the first dialog keeps its page";
    EXPECT_TRUE(PumpUntil([] { return WebViews().size() == 2; }));
    HWND second = GetForegroundWindow();
    if (second != GetParent(view->m_hWnd))
        DestroyWindow(second);
    ASSERT_TRUE(PumpUntil([] { return CQVWebDialog::OpenCount() == 1; }, 5000));

    ASSERT_TRUE(view->Browser().Navigate(peer.Url("/popup.html")));
    ASSERT_TRUE(PumpUntil([&] { return view->Browser().GetTitle() == "popup asked"; })) << view->Browser().GetTitle();
    PumpUntil([] { return false; }, 1000);
    EXPECT_EQ(CQVWebDialog::OpenCount(), 1) << "a window asked for without a click is refused";

    view->SetFrameWnd(nullptr);
    frame->DestroyWindow();
    DestroyWindow(GetParent(view->m_hWnd));
    PumpUntil([] { return CQVWebDialog::OpenCount() == 0; }, 2000);
    EXPECT_EQ(CQVWebDialog::OpenCount(), 0);
}

}  // namespace

namespace {

// A loopback port that nothing listens on: bound, then let go.
int ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0;
    if (fd >= 0)
        close(fd);
    return bound ? ntohs(a.sin_port) : 0;
}

// What the screen shows over a window's client area: the share of white pixels and of dark ones
// (text), in percent.
std::pair<double, double> ScreenFace(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.left, r.top, r.right - r.left,
                                               r.bottom - r.top);
    if (!pb)
        return {0, 0};
    const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const int channels = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    int white = 0, dark = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const guchar* p = px + y * stride + x * channels;
            white += p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
            dark += p[0] + p[1] + p[2] < 3 * 0x80;
        }
    }
    g_object_unref(pb);
    return {100.0 * white / (w * h), 100.0 * dark / (w * h)};
}

// Without a network a page cannot be loaded from a loopback port nothing listens on, a page the
// server does not have, or a host that has no address: the tool bar's web dialog says in its
// place what could not be loaded and why, and the next page shows again.
TEST_F(WebXvfb, APageThatCannotBeLoadedSaysWhatAndWhy) {
    qvtest::InstallTree root;
    WebPeer peer;
    ASSERT_GT(peer.port(), 0);
    const int closed = ClosedPort();
    ASSERT_GT(closed, 0);
    InstallShippedButtons(root);
    CQVBrowser* view = OpenDialogView(peer.Url("/page.html"), 0, 600, 544);  // the tool bar's size
    ASSERT_NE(view, nullptr);
    qvp::CWebBrowser& browser = view->Browser();
    ASSERT_TRUE(PumpUntil([&] { return browser.GetTitle() == "loaded"; })) << browser.GetTitle();
    const struct {
        const char* what;
        std::string url;
        std::string why;  // the first words of the reason
    } cases[] = {
        {"a port nothing listens on", "http://127.0.0.1:" + std::to_string(closed) + "/help/", "服务器拒绝连接"},
        {"a page the server does not have", peer.Url("/missing.html"), "服务器上没有这个网页\n(HTTP 404 Not Found)"},
        {"a host with no address", "http://no-such-host.invalid/help/", "找不到服务器 no-such-host.invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQVParamSet open;
        open.Add(new TQVParam<std::string, QVPT_URL>(c.url));
        open.Add(new TQVParam<uint8_t, QVPT_MODE>(1));
        view->ChangeParam(nullptr, open);
        const std::string told = "无法打开网页\n" + c.url + "\n" + c.why;
        EXPECT_TRUE(PumpUntil([&] { return browser.FailureText().rfind(told, 0) == 0; })) << browser.FailureText();
        // What the display shows there: text on white, the engine's empty page hidden.
        std::pair<double, double> face;
        EXPECT_TRUE(PumpUntil([&] {
            face = ScreenFace(browser.m_hWnd);
            return face.first > 80 && face.second > 0.5;
        })) << "white " << face.first << "%, dark " << face.second << "%";
        ASSERT_EQ(WebViews().size(), 1u);
        EXPECT_FALSE(gtk_widget_get_visible(WebViews()[0])) << "the engine's page covers what is told";
        if (&c == cases)
            qvp::HeadlessDriver::SavePng(GetParent(view->m_hWnd), "web_dialog_load_failed_xvfb.png");
    }
    ASSERT_TRUE(browser.Navigate(peer.Url("/blank.html")));
    EXPECT_TRUE(PumpUntil([&] { return browser.GetTitle() == "blank" && gtk_widget_get_visible(WebViews()[0]); }));
    EXPECT_EQ(browser.FailureText(), "");
    DestroyWindow(GetParent(view->m_hWnd));
    PumpUntil([] { return CQVWebDialog::OpenCount() == 0; }, 2000);
}

}  // namespace
