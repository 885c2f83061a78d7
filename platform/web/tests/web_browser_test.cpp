// The browser control headless: the addresses it lets through, the events its owner sees and
// what the stand-in records.
#include <gtest/gtest.h>

#include "platform/controls/tests/control_host.h"
#include "platform/web/web_browser.h"

namespace {

struct Recorder : qvp::WebBrowserEvents {
    std::vector<std::string> seen;
    std::string cancel_prefix;  // navigations starting so are cancelled
    void OnBeforeNavigate2(const std::string& url, bool& cancel) override {
        seen.push_back("before " + url);
        cancel = !cancel_prefix.empty() && url.rfind(cancel_prefix, 0) == 0;
    }
    void OnNewWindow(const std::string& url) override { seen.push_back("window " + url); }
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
    EXPECT_FALSE(qvp::webtest::SetTitle(host_, "not a browser"));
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
    qvp::SetWebProxy({});
}

}  // namespace
