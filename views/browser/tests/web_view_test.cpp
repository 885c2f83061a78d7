// The web view headless: what its parameters load, the logon put into configured addresses only,
// the quote links, new windows and the web dialog.
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/afx/frame_wnd.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/checkout_paths.h"
#include "tests/support/failing_alloc.h"
#include "tests/support/install_tree.h"
#include "util/logon_info.h"
#include "util/settings_functions.h"
#include "util/settings_tree.h"
#include "util/view_messages.h"
#include "views/browser/qv_browser.h"
#include "views/browser/tests/log_frame.h"
#include "views/browser/tests/shipped_buttons.h"
#include "views/browser/web_address.h"
#include "views/browser/web_dialog.h"

extern "C" CQVBaseView* GetBaseViewPointer(const std::string& className);

namespace {

// No secret service is reachable here: remembered passwords are never found.
class NoSecretStore : public ::testing::Environment {
public:
    void SetUp() override { ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-test-bus", 1); }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new NoSecretStore);


CQVParamSet Params(const std::string& url, int mode, const std::string& newUrl = "") {
    CQVParamSet p;
    p.Add(new TQVParam<std::string, QVPT_URL>(url));
    if (!newUrl.empty())
        p.Add(new TQVParam<std::string, QVPT_TEXT>(newUrl));
    if (mode >= 0)
        p.Add(new TQVParam<uint8_t, QVPT_MODE>(static_cast<uint8_t>(mode)));
    return p;
}

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_.write(root_.sys("QVSock.ini"), "[WEB_URL]\nHOME=http://web.example:8080/index.do\nQS_HOST=qs.example\n");
        ASSERT_TRUE(QV_SetRememberedLogon("张三&co", "", 1));
        frame_ = new CLogFrame;
        ASSERT_TRUE(frame_->Create(nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480)));
        view_ = static_cast<CQVBrowser*>(GetBaseViewPointer("CQVBrowser"));
        ASSERT_NE(view_, nullptr);
        ASSERT_TRUE(view_->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), frame_, 0xE900));
        view_->SetFrameWnd(frame_);
        view_->SetViewId(3);
        view_->OnInitialUpdate();
        driver_.RunUntilIdle();
    }
    void TearDown() override {
        frame_->DestroyWindow();
        driver_.RunUntilIdle();
    }
    std::vector<qvp::WebRequest> Loads() { return qvp::webtest::Loads(view_->Browser()); }

    qvtest::InstallTree root_;
    qvp::HeadlessDriver driver_;
    CLogFrame* frame_ = nullptr;  // frees itself with its window
    CQVBrowser* view_ = nullptr;  // a child of the frame, freed with its window
};

bool WebKitLoaded() {
    return dl_iterate_phdr([](dl_phdr_info* info, size_t, void*) {
        return info->dlpi_name && std::strstr(info->dlpi_name, "libwebkit2gtk") ? 1 : 0;
    }, nullptr) != 0;
}

// WebKit's libraries cost every process a quarter of a second to load: only a page on a display
// loads them (browser_webkit_xvfb shows that pages still load there).
TEST_F(WebViewTest, AViewWithoutADisplayLoadsNoWebKit) {
    CQVParamSet params = Params("http://web.example:8080/a.html", 1);
    view_->ChangeParam(nullptr, params);
    driver_.RunUntilIdle();
    ASSERT_FALSE(Loads().empty());
    EXPECT_FALSE(WebKitLoaded());
}

TEST_F(WebViewTest, ParametersChooseThePageAndHowItIsOpened) {
    const std::string home = "http://web.example:8080/";
    struct Case {
        const char* name;
        CQVParamSet params;
        std::string url;  // empty: nothing loads
        std::string post;
    } cases[] = {
        {"GET", Params(home + "a", 1), home + "a", ""},
        {"mode 0", Params(home + "a", 0), "", ""},
        {"no mode", Params(home + "a", -1), "", ""},
        {"for view 3", Params("I..3 " + home + "b", 1), home + "b", ""},
        {"for view 4", Params("I..4 " + home + "b", 1), "", ""},
        {"post", Params(home + "c", 2), home + "c", "username=%D5%C5%C8%FD%26co&password="},
        {"post utf-8 with follow-on", Params(home + "c", 3, "http://x/y?a=1"), home + "c",
         "username=%E5%BC%A0%E4%B8%89%26co&password=&newurl=http%3A%2F%2Fx%2Fy%3Fa%3D1"},
        {"user into a configured address", Params(home + "u?n=#USERNAME#", 1), home + "u?n=%D5%C5%C8%FD%26co", ""},
        {"no user for other sites", Params("http://other.example/u?n=#USERNAME#", 1), "http://other.example/u?n=", ""},
        {"never a password", Params(home + "p?pw=#PASSWORD#", 1), home + "p?pw=", ""},
        {"no logon posted elsewhere", Params("https://other.example/login", 2), "https://other.example/login", ""},
    };
    // A second address in one set is taken only when the first was for another view.
    cases[3].params.Add(new TQVParam<std::string, QVPT_URL>("http://second/"));
    for (Case& c : cases) {
        qvp::webtest::ClearLoads(view_->Browser());
        view_->ChangeParam(nullptr, c.params);
        auto loads = Loads();
        if (c.url.empty()) {
            EXPECT_TRUE(loads.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(loads.size(), 2u) << c.name;
        EXPECT_EQ(loads[0].url, "about:blank") << c.name;
        EXPECT_EQ(loads[1].url, c.url) << c.name;
        EXPECT_EQ(loads[1].post, c.post) << c.name;
        EXPECT_EQ(loads[1].headers.empty(), c.post.empty()) << c.name;
    }
}

// The "URL" parameters of menu and tool-bar keys are configured addresses too: the user goes into
// them, at any depth of the tree, and into nothing else.
TEST_F(WebViewTest, MenuAndToolBarAddressesGetTheUser) {
    CQVSettings store;
    QVS_Init(&store);
    CQVAttrTreeNode* sys = QVS_CreateRootKey("Sys");
    CQVAttrTreeNode* help = QVS_CreateKey(QVS_CreateKey(QVS_CreateKey(QVS_CreateKey(sys, "Menu"), "MainMenu"), "Help"), "_Pm0");
    QVS_SetStringAttr(help, "URL", "https://help.example/manual/");
    CQVAttrTreeNode* button = QVS_CreateKey(QVS_CreateKey(QVS_CreateKey(sys, "ToolBar"), "Bar1"), "_Pm0");
    QVS_SetStringAttr(button, "URL", "http://tools.example:8081/x");
    const std::vector<std::string> origins = qvweb::ConfiguredOrigins();
    struct Case {
        std::string url, filled;
    } cases[] = {
        {"https://help.example/a?u=#USERNAME#", "https://help.example/a?u=%D5%C5%C8%FD%26co"},
        {"http://tools.example:8081/b?u=#USERNAME#", "http://tools.example:8081/b?u=%D5%C5%C8%FD%26co"},
        {"http://tools.example/b?u=#USERNAME#", "http://tools.example/b?u="},  // another port
        {"http://help.example/a?u=#USERNAME#", "http://help.example/a?u="},   // another scheme
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvweb::FillLogon(c.url, "张三&co", origins, nullptr), c.filled) << c.url;
    QVS_Init(nullptr);
}

TEST(WebAddress, FormBodiesAndProxyTexts) {
    EXPECT_EQ(qvweb::FormBody("u", "a&b=c", "", false), "username=u&password=a%26b%3Dc");
    EXPECT_EQ(qvweb::FormBody("u", "", "", false), "username=u&password=");
    EXPECT_EQ(qvweb::ProxyText(1, "", 1080), "socks=1080");
    EXPECT_EQ(qvweb::ProxyText(3, "", 8080), "http=8080");
    EXPECT_EQ(qvweb::ProxyText(3, "a-very-long-proxy-host.example", 8080), "http=a-very-long-proxy-host.example:8080");
    EXPECT_EQ(qvweb::ProxyText(0, "h", 1), "");
}

// The origin is the host the browser connects to, read as the browser reads the address; an
// address it could read otherwise has none, and so never gets the user's name.
TEST(WebAddress, OriginsAreReadAsTheBrowserReadsThem) {
    struct Case {
        const char* url;
        const char* origin;
    } cases[] = {
        {"HTTP://Web.Example/x", "http://web.example:80"},
        {"https://web.example:444/", "https://web.example:444"},
        {"http://web.example:8080", "http://web.example:8080"},
        {"http://web.example:/x", "http://web.example:80"},
        {"http://web.example:00080/x", "http://web.example:80"},
        {"https://web.example:443?q", "https://web.example:443"},
        {"http://[::1]:8080/x", "http://[::1]:8080"},
        {"file:///etc", ""},
        {"javascript:alert(1)", ""},
        {"web.example:8080/x", ""},
        // The browser connects to other.example for all of these.
        {"http://other.example\\@web.example:8080/", "http://other.example:80"},
        {"http:\\\\other.example\\x@web.example:8080/", "http://other.example:80"},
        {"http:/\\other.example/", "http://other.example:80"},
        {"http:other.example/", "http://other.example:80"},
        {"http:///other.example/", "http://other.example:80"},
        {"http://other.example#@web.example:8080/", "http://other.example:80"},
        {"http://other.example?@web.example:8080/", "http://other.example:80"},
        {" \thttp://other.exa\nmple/ ", "http://other.example:80"},
        // User information, or a host or port the browser would read in its own way: no origin.
        {"http://web.example:8080@other.example/", ""},
        {"https://u:p@web.example:444/", ""},
        {"http://other.example@web.example:8080/", ""},
        {"http://web.example%2eother.example/", ""},
        {"http://web.example:8080x/", ""},
        {"http://web.example:65536/", ""},
        {"http://web.example:999999/", ""},
        {"http://we b.example/", ""},
        {"http://\xD5\xC5.example/", ""},
        {"http:///", ""},
        {"http://:8080/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvweb::OriginOf(c.url), c.origin) << c.url;

    const std::vector<std::string> origins = {"http://web.example:8080"};
    for (const char* hostile : {"http://other.example\\@web.example:8080/u?n=#USERNAME#",
                                "http:/\\other.example\\@web.example:8080/u?n=#USERNAME#",
                                "http://other.example@web.example:8080/u?n=#USERNAME#"}) {
        EXPECT_FALSE(qvweb::IsConfiguredAddress(hostile, origins)) << hostile;
        EXPECT_EQ(qvweb::FillLogon(hostile, "张三", origins).find("%D5"), std::string::npos) << hostile;
    }
    EXPECT_TRUE(qvweb::IsConfiguredAddress("http://WEB.example:8080/u", origins));
}

TEST_F(WebViewTest, QuoteLinksSwitchToTheIntradayLayout) {
    struct Case {
        std::string url;
        bool navigates;
        int switches;  // messages posted to the frame
    } cases[] = {
        {"http://qs.example/QS/600000.SHSE.x", false, 2},
        {"http://qs.example/QS/000001.SZSE.page.html", true, 0},  // four parts
        {"http://qs.example/QS/600000.SHSE", true, 0},             // two parts
        {"http://qs.example/QS/60%2F00.SHSE.x", false, 0},         // a bad id is dropped
        {"http://other.example/QS/600000.SHSE.x", true, 0},
    };
    for (const Case& c : cases) {
        frame_->log.clear();
        qvp::webtest::ClearLoads(view_->Browser());
        EXPECT_EQ(qvp::webtest::ClickLink(view_->Browser(), c.url), c.navigates) << c.url;
        driver_.RunUntilIdle();
        ASSERT_EQ(static_cast<int>(frame_->log.size()), c.switches) << c.url;
        if (c.switches) {
            EXPECT_EQ(frame_->log[0].first, QVRWM_CHANGE_LAYOUT);
            auto* layout = static_cast<const TQVParam<std::string, QVPT_LAYOUT>*>(frame_->log[0].second->params.GetParam(0));
            EXPECT_EQ(layout->m_value, "系统分时图");
            EXPECT_EQ(frame_->log[1].first, QVRWM_CHANGE_SYMBOL);
            auto* symbol = static_cast<const TQVParam<CSymbolInfo, QVPT_SYMBOL>*>(frame_->log[1].second->params.GetParam(0));
            EXPECT_EQ(symbol->m_value.service_id, 27);
            EXPECT_EQ(symbol->m_value.symbol_id, "600000");
        }
    }
}

TEST_F(WebViewTest, ClickedNewWindowsOpenWebDialogsUpToEight) {
    EXPECT_FALSE(qvp::webtest::ScriptOpensWindow(view_->Browser(), "http://pop.example/"));
    EXPECT_EQ(CQVWebDialog::OpenCount(), 0);
    for (int i = 0; i < 10; ++i)
        qvp::webtest::ClickLink(view_->Browser(), "http://web.example:8080/n" + std::to_string(i), true);
    EXPECT_EQ(CQVWebDialog::OpenCount(), CQVWebDialog::kMaxOpen);
    driver_.RunUntilIdle();
    frame_->DestroyWindow();  // the dialogs go with their owner
    driver_.RunUntilIdle();
    EXPECT_EQ(CQVWebDialog::OpenCount(), 0);
    frame_ = new CLogFrame;
    ASSERT_TRUE(frame_->Create(nullptr, "host", WS_POPUP, CRect(0, 0, 10, 10)));
}

// The pixels a window shows in the rectangle, row by row.
std::vector<COLORREF> Pixels(HWND hwnd, const RECT& r) {
    std::vector<COLORREF> out;
    HDC dc = GetDC(hwnd);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            out.push_back(GetPixel(dc, x, y));
    ReleaseDC(hwnd, dc);
    return out;
}

// Cell 0 (the normal look) of a picture of two 18 x 18 cells.
std::vector<COLORREF> NormalCell(const std::string& file) {
    std::vector<COLORREF> out;
    auto* picture = static_cast<HBITMAP>(LoadImage(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (picture == nullptr)
        return out;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            out.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    return out;
}

// The title a caller gives is kept, not drawn: the strip looks the same with and without one, and
// both buttons show their shipped pictures.
TEST_F(WebViewTest, TheWebDialogShowsItsButtonPicturesAndNoTitle) {
    InstallShippedButtons(root_);
    QV_ShowWebDialog(nullptr, "", 0, "", 400, 300);
    driver_.RunUntilIdle();
    HWND plain = GetForegroundWindow();
    QV_ShowWebDialog(nullptr, "", 0, "新闻标题 Title", 400, 300);
    driver_.RunUntilIdle();
    HWND titled = GetForegroundWindow();
    ASSERT_NE(plain, titled);
    ASSERT_EQ(CQVWebDialog::OpenCount(), 2);
    const RECT strip{0, 0, 400 - 60, 25};  // left of the buttons
    EXPECT_EQ(Pixels(titled, strip), Pixels(plain, strip)) << "a title is drawn on the strip";
    const RECT button{0, 0, 18, 18};
    const struct {
        int id;
        const char* file;
    } buttons[] = {{6001, "max.bmp"}, {IDCANCEL, "exit.bmp"}};
    for (const auto& b : buttons) {
        const std::vector<COLORREF> picture = NormalCell(root_.sys(std::string("res/") + b.file));
        ASSERT_EQ(picture.size(), 18u * 18u) << b.file;
        EXPECT_EQ(Pixels(GetDlgItem(titled, b.id), button), picture) << b.file;
    }
    SendMessage(titled, WM_COMMAND, IDCANCEL, 0);
    SendMessage(plain, WM_COMMAND, IDCANCEL, 0);
    driver_.RunUntilIdle();
    EXPECT_EQ(CQVWebDialog::OpenCount(), 0);
}

TEST_F(WebViewTest, TheWebDialogOpensItsPageAndClosesItself) {
    InstallShippedButtons(root_);
    QV_ShowWebDialog(nullptr, "http://web.example:8080/news?u=#USERNAME#&p=#PASSWORD#", 0, "", 800, 600);
    ASSERT_EQ(CQVWebDialog::OpenCount(), 1);
    driver_.RunUntilIdle();
    HWND dialog = GetForegroundWindow();
    HWND view = GetDlgItem(dialog, 0xE900);
    ASSERT_NE(view, nullptr);
    HWND browser = GetDlgItem(view, 0xE900);
    auto loads = qvp::webtest::Loads(browser);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1].url, "http://web.example:8080/news?u=%D5%C5%C8%FD%26co&p=");
    RECT r;
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    qvp::HeadlessDriver::SavePng(dialog, "web_dialog.png");
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    driver_.RunUntilIdle();
    EXPECT_EQ(CQVWebDialog::OpenCount(), 0);
}

// Every allocation of a view's creation fails in turn until the view is made: the export gives
// null and lets no exception out to the view manager.
TEST(WebViewPlugin, ACreationThatFailsGivesNullWithoutAnException) {
    for (const std::string name : {"CQVBrowser", "AnyOtherView"}) {
        delete GetBaseViewPointer(name);  // what is made once per process, made before the failures
        bool made = false;
        for (unsigned long n = 1; !made && n < 10000; ++n) {
            qvtest::FailNthAllocation(n);
            CQVBaseView* view = nullptr;
            EXPECT_NO_THROW(view = GetBaseViewPointer(name)) << name << " allocation " << n;
            const bool failed = qvtest::AllocationFailed();
            qvtest::FailNthAllocation(0);
            made = !failed;
            EXPECT_EQ(view != nullptr, made) << name << " allocation " << n;
            delete view;
        }
        EXPECT_TRUE(made) << name;
    }
}

TEST(WebViewPlugin, OnlyTheExactNameMakesAWebView) {
    for (const char* name : {"CQVBrowser", "cqvbrowser", "CQVBrowserX", ""}) {
        std::unique_ptr<CQVBaseView> v(GetBaseViewPointer(name));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(dynamic_cast<CQVBrowser*>(v.get()) != nullptr, std::string(name) == "CQVBrowser") << name;
    }
}

}  // namespace
