// The browser control headless: the addresses it lets through, the events its owner sees and
// what the stand-in records.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/controls/tests/control_host.h"
#include "platform/ui/paint_internal.h"
#include "platform/web/web_browser.h"

namespace {

// Runs the browser control in a headless window and checks what gets through its rules. Each
// fixture test makes a host window, creates the control in it and then attaches an event sink that
// writes every call it handles as one line of text, so a test can compare kind, content and order
// in one go. Page events are raised through the webtest functions, which call the control's own
// Page methods, so the real rules decide. The failure test also paints the host and counts pixels
// in its store.
struct Recorder : qvp::WebBrowserEvents {
    std::vector<std::string> seen;
    std::string cancel_prefix;  // navigations starting so are cancelled
    void OnBeforeNavigate2(const std::string& url, bool& cancel) override {
        seen.push_back("before " + url);
        cancel = !cancel_prefix.empty() && url.rfind(cancel_prefix, 0) == 0;
    }
    void OnNewWindow(const std::string& url) override { seen.push_back("window " + url); }
    // PageLoaded raises OnNavigateComplete2 just before this one. That handler keeps its empty
    // default here, so a finished load adds one line, not two.
    void OnDocumentComplete(const std::string& url) override { seen.push_back("done " + url); }
    void OnNavigateError(const std::string&, const std::string& reason) override {
        seen.push_back("error " + reason);
    }
    void OnTitleChange(const std::string& t) override { seen.push_back("title " + t); }
    void OnStatusTextChange(const std::string& t) override { seen.push_back("status " + t); }
};

LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProc(h, m, w, l);
}

class WebBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = qvtest::MakeControlHost("WebHost", HostProc, 400, 300);
        ASSERT_TRUE(browser_.Create(WS_VISIBLE, RECT{4, 25, 396, 296}, CWnd::FromHandle(host_), 0xE900));
        browser_.SetEvents(&events_);
    }
    // Destroying the host takes the child control's window with it, while events_ still lives. The
    // members go later, events_ before browser_, which holds only a borrowed pointer to it.
    void TearDown() override { DestroyWindow(host_); }

    HWND host_ = nullptr;
    qvp::CWebBrowser browser_;
    Recorder events_;
};

TEST(WebAddressTest, OnlyWebAddressesAndBlankMayLoad) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1/a.html", true}, {"https://example.org/", true}, {"HTTP://HOST/", true},
        {"about:blank", true},              {"About:Blank", true},          {"http://", false},
        {"file:///etc/passwd", false},      {"data:text/html,<b>x</b>", false},
        {"javascript:alert(1)", false},     {"ftp://host/f", false},        {"qvterm://open", false},
        {"about:config", false},            {"", false},                    {" http://host/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvp::IsWebAddressAllowed(c.url), c.allowed) << c.url;
}

TEST_F(WebBrowserTest, NavigateRecordsTheLoadAndReportsItDone) {
    ASSERT_TRUE(browser_.Navigate("http://127.0.0.1/p", "Content-Type: x\r\n", "a=1"));
    auto loads = qvp::webtest::Loads(browser_);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].url, "http://127.0.0.1/p");
    EXPECT_EQ(loads[0].headers, "Content-Type: x\r\n");
    EXPECT_EQ(loads[0].post, "a=1");
    EXPECT_EQ(events_.seen, (std::vector<std::string>{"before http://127.0.0.1/p", "done http://127.0.0.1/p"}));
    EXPECT_EQ(browser_.GetLocationURL(), "http://127.0.0.1/p");
}

// Covers three ways in: the owner's Navigate, a plain click and a click for a new window. Each has
// to test the address before it raises an event, or seen would not stay empty.
TEST_F(WebBrowserTest, RefusedSchemesNeverReachTheOwnerOrTheEngine) {
    for (const char* url : {"file:///etc/passwd", "data:text/html,x", "javascript:void(0)"}) {
        EXPECT_FALSE(browser_.Navigate(url)) << url;
        EXPECT_FALSE(qvp::webtest::ClickLink(browser_, url)) << url;
        EXPECT_FALSE(qvp::webtest::ClickLink(browser_, url, true)) << url;
    }
    EXPECT_TRUE(qvp::webtest::Loads(browser_).empty());
    EXPECT_TRUE(events_.seen.empty());
}

TEST_F(WebBrowserTest, OwnerCancelsANavigation) {
    events_.cancel_prefix = "http://stop/";
    EXPECT_FALSE(browser_.Navigate("http://stop/here"));
    EXPECT_FALSE(qvp::webtest::ClickLink(browser_, "http://stop/link"));
    EXPECT_TRUE(qvp::webtest::ClickLink(browser_, "http://go/link"));
    auto loads = qvp::webtest::Loads(browser_);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].url, "http://go/link");
}

TEST_F(WebBrowserTest, NewWindowsOnlyForAClick) {
    EXPECT_FALSE(qvp::webtest::ScriptOpensWindow(browser_, "http://pop/up"));
    EXPECT_TRUE(qvp::webtest::ClickLink(browser_, "https://new/window", true));
    EXPECT_EQ(events_.seen, (std::vector<std::string>{"window https://new/window"}));
    EXPECT_TRUE(qvp::webtest::Loads(browser_).empty()) << "a new window never loads in the control itself";
}

TEST_F(WebBrowserTest, TitleStatusAndErrorsReachTheOwner) {
    qvp::webtest::SetTitle(browser_, "T");
    qvp::webtest::SetStatus(browser_, "S");
    qvp::webtest::FailLoad(browser_, "gone");
    EXPECT_EQ(events_.seen, (std::vector<std::string>{"title T", "status S", "error gone"}));
    EXPECT_EQ(browser_.GetTitle(), "T");
    // The host is a window but no CWebBrowser, so the lookup gives null and the call answers
    // false.
    EXPECT_FALSE(qvp::webtest::SetTitle(host_, "not a browser"));
}

// What the host's store shows over an area of it: the share of white pixels and of dark ones
// (text), in percent.
struct Face {
    double white = 0;
    double dark = 0;
};
// Without a store both shares stay 0, which fails the caller's lower bounds. The area must not be
// empty and must lie inside the store, as the loop reads by plain offsets.
Face FaceOf(HWND host, const RECT& area) {
    Face face;
    cairo_surface_t* store = qvp::GetBackingStore(host);
    if (!store)
        return face;
    // Cairo may still hold drawing back; the flush finishes it before the pixels are read
    // directly.
    cairo_surface_flush(store);
    const unsigned char* data = cairo_image_surface_get_data(store);
    const int stride = cairo_image_surface_get_stride(store);
    int white = 0, dark = 0, all = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            uint32_t argb;
            std::memcpy(&argb, data + y * stride + 4 * x, sizeof argb);
            const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
            white += (argb & 0xFFFFFF) == 0xFFFFFF;
            // Dark means a channel sum below 384. The failure page's text colours all pass: the
            // title sums to 96, the address to 254 and the reason to 192.
            dark += r + g + b < 3 * 0x80;
            ++all;
        }
    }
    face.white = 100.0 * white / all;
    face.dark = 100.0 * dark / all;
    return face;
}

// A load that fails, and an address the control will not load, are told where the page would
// show: what could not be loaded and why, as text on a white face. The next load takes it away.
TEST_F(WebBrowserTest, APageThatCannotBeLoadedIsToldInItsPlace) {
    qvp::HeadlessDriver driver;
    const RECT area{4, 25, 396, 296};
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::string url;
        std::string why;
    } cases[] = {
        {"the load failed",
         [&] {
             // This load completes at once and sets the control's location, which FailLoad then
             // uses as the failed address. Without it the second line of the failure text would be
             // empty.
             browser_.Navigate("http://127.0.0.1:9/help/");
             qvp::webtest::FailLoad(browser_, "服务器拒绝连接：它没有在这个端口上提供网页");
         },
         "http://127.0.0.1:9/help/", "服务器拒绝连接：它没有在这个端口上提供网页"},
        {"no web address", [&] { browser_.Navigate("file:///opt/help/index.html"); }, "file:///opt/help/index.html",
         "只能打开网页地址（http或https）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.fail();
        // The failure only invalidates the window; the paint has to run before the pixels are
        // counted.
        driver.RunUntilIdle();
        EXPECT_EQ(browser_.FailureText(), "无法打开网页\n" + c.url + "\n" + c.why);
        const Face face = FaceOf(host_, area);
        EXPECT_GT(face.white, 80) << "the face is not white";
        EXPECT_GT(face.dark, 0.5) << "the face shows no text";
        if (&c == cases)
            qvp::HeadlessDriver::SavePng(host_, "web_load_failed.png");
        // A good load must clear the failure, and it also gives the next case a fresh start.
        ASSERT_TRUE(browser_.Navigate("http://127.0.0.1/next"));
        driver.RunUntilIdle();
        EXPECT_EQ(browser_.FailureText(), "");
    }
}

TEST(WebProxyTest, TheProxyIsKeptWhole) {
    qvp::WebProxy p;
    p.type = 3;
    p.host = "proxy.a-rather-long-host-name.example";
    p.port = 3128;
    p.user = "u";
    p.password = "p&w";
    qvp::SetWebProxy(p);
    qvp::WebProxy back = qvp::GetWebProxy();
    EXPECT_EQ(back.host, p.host);
    EXPECT_EQ(back.password, "p&w");
    // The proxy is shared by the whole process, so the default is put back for whatever runs next.
    qvp::SetWebProxy({});
}

}  // namespace
