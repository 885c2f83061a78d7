// The page engine on a GTK display: a WebKit view placed over the control's window in its
// top-level's GTK window. One ephemeral web context serves the process, so that nothing of a
// page (cache, cookies, storage) is written to disk. Built as a module of its own that the
// platform loads when the first page shows on a display (web_engine_loader.cpp).
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/sys/codepage.h"
#include "platform/sys/platform_export.h"
#include "platform/web/internal/web_engine.h"

namespace qvp::web {

namespace {

// Turns a control's page requests into loads of a WebKit view, and the view's signals back into
// calls on the control. The loader calls QvpWebKitEngineNew, whose engine puts a view in the
// top-level's fixed layer; Load starts a page, OnDecidePolicy asks the control or refuses, and the
// load handlers report the outcome, with failed_ keeping a failed load from being told as loaded
// too. Text is GBK on the control's side and UTF-8 on WebKit's, so it is converted at the
// crossing. Engines share one web context, and g_context_made tells whether it exists yet.
std::string ToGbk(const char* utf8) {
    return utf8 ? Utf8ToGbk(utf8) : std::string();
}

// Makes text fit for the double-quoted attributes of AutoPostPage, where a raw quote would end the
// value early. Going byte by byte is right for UTF-8, as the bytes of its multi-byte characters
// are 0x80 or above and match no case.
std::string HtmlEscape(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes form encoding into raw bytes, still in the charset of the body: "a%2Bb+c" becomes "a+b
// c". A percent sign without two hex digits after it, as in "5%", is kept.
std::string PercentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        int hi = 0, lo = 0;
        // The bound is tested before the digits are read: for "%41" i + 2 is 2 and the size 3, so
        // 4 and 1 give 65, "A"; for "%4" the test fails and the sign is copied.
        if (s[i] == '%' && i + 2 < s.size() && (hi = HexValue(s[i + 1])) >= 0 && (lo = HexValue(s[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

// WebKit loads no request body of ours: a form post goes as a page of ours whose form, holding
// the decoded fields, submits itself in the charset the body was written in.
std::string AutoPostPage(const WebRequest& r) {
    // Anything not marked as UTF-8 is taken as GBK. The choice decides how the decoded fields are
    // read below and, through accept-charset, how WebKit encodes them again, so both must follow
    // the same flag.
    const bool utf8 = AsciiLower(r.headers).find("charset=utf-8") != std::string::npos;
    std::string html = "<html><body><form id=\"f\" method=\"post\" accept-charset=\"";
    html += utf8 ? "UTF-8" : "GBK";
    html += "\" enctype=\"application/x-www-form-urlencoded\" action=\"" + HtmlEscape(GbkToUtf8(r.url)) + "\">";
    size_t at = 0;
    // For "a=1&b" the fields start at 0 and 4; the last end is the size, 5, so at becomes 6 and
    // the loop ends. A closing "&" leaves one more, empty field, which is dropped below.
    while (at <= r.post.size()) {
        size_t end = r.post.find('&', at);
        if (end == std::string::npos)
            end = r.post.size();
        std::string field = r.post.substr(at, end - at);
        size_t eq = field.find('=');
        // Split first, decoded after, so that an encoded "%26" or "%3D" inside a value does not
        // act as a separator. A field without "=" becomes a name with an empty value.
        std::string name = PercentDecode(field.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : PercentDecode(field.substr(eq + 1));
        // Converted after decoding, since "%D6%D0" is one GBK character spread over two escapes.
        if (!utf8) {
            name = GbkToUtf8(name);
            value = GbkToUtf8(value);
        }
        if (!field.empty())
            html += "<input type=\"hidden\" name=\"" + HtmlEscape(name) + "\" value=\"" + HtmlEscape(value) + "\">";
        at = end + 1;
    }
    html += "</form><script>document.getElementById('f').submit();</script></body></html>";
    return html;
}

// Why a page could not be loaded, in the user's words (GBK), the engine's own after them.
std::string FailureReason(const char* uri, const GError* error) {
    std::string why;
    if (error->domain == G_RESOLVER_ERROR) {
        std::string host;
        // An address that does not parse or has no host leaves the name empty; the message is
        // still made.
        if (GUri* parsed = g_uri_parse(uri ? uri : "", G_URI_FLAGS_NONE, nullptr)) {
            host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
            g_uri_unref(parsed);
        }
        why = "找不到服务器 " + ToGbk(host.c_str()) + "：请检查网址和网络连接";
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)) {
        why = "服务器拒绝连接：它没有在这个端口上提供网页";
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        why = "连接服务器超时";
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE) ||
               g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE)) {
        why = "网络不通：请检查网络连接";
    } else {
        why = "网络出错";
    }
    return why + "\n(" + ToGbk(error->message) + ")";
}

// Why the server's answer is no page (GBK).
std::string HttpFailureReason(guint status) {
    // The caller passes 400 and above, so the last case is the rest of the 4xx range, such as 400
    // or 429. A 503 gives the server-error text and "(HTTP 503 Service Unavailable)" under it.
    std::string why = status == 404 || status == 410                  ? "服务器上没有这个网页"
                      : status == 401 || status == 403 || status == 407 ? "服务器不允许打开这个网页"
                      : status >= 500                                  ? "服务器出错，暂时打不开这个网页"
                                                                       : "服务器拒绝了这个请求";
    const char* phrase = soup_status_get_phrase(status);
    return why + "\n(HTTP " + std::to_string(status) + (phrase ? std::string(" ") + phrase : "") + ")";
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    std::fprintf(stderr, "qvp: web: download refused: %s\n", uri ? uri : "");
    webkit_download_cancel(download);
}

WebKitNetworkProxySettings* ProxySettingsOf(const WebProxy& proxy) {
    if (proxy.type <= 0)
        return nullptr;
    std::string uri = proxy.type == 3 ? "http://" : proxy.type == 1 ? "socks4://" : "socks5://";
    uri += GbkToUtf8(proxy.host);
    uri += ":" + std::to_string(proxy.port);
    return webkit_network_proxy_settings_new(uri.c_str(), nullptr);
}

// Made on the first call and not released after. A caller that must not create it checks
// g_context_made first.
WebKitWebContext* SharedContext() {
    static WebKitWebContext* context = [] {
        WebKitWebContext* c = webkit_web_context_new_ephemeral();
        webkit_web_context_set_cache_model(c, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(c);
        // The load has to fail on a bad certificate for load-failed-with-tls-errors to be raised
        // and OnTlsFailed to run.
        webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
        g_signal_connect(c, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
        return c;
    }();
    return context;
}

void ApplyProxy(WebKitWebContext* context, const WebProxy& proxy) {
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
    if (WebKitNetworkProxySettings* settings = ProxySettingsOf(proxy)) {
        webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
    } else {
        // Set explicitly, because WebKit's default mode would use the system's proxy settings.
        webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    }
}

bool g_context_made = false;

class WebKitEngine : public CWebBrowser::Engine {
public:
    WebKitEngine(CWebBrowser& control, GtkWidget* top) : control_(control) {
        WebKitWebContext* context = SharedContext();
        // Before the first view there was no context to take a proxy change, so the current proxy
        // is read here, once. Later changes come through QvpWebKitApplyProxy.
        if (!g_context_made) {
            g_context_made = true;
            ApplyProxy(context, GetWebProxy());
        }
        view_ = GTK_WIDGET(webkit_web_view_new_with_context(context));
        // A new widget's reference is floating and the layer would take it. Sinking it makes it
        // ours, so that the view survives its removal from the layer until the destructor's unref.
        g_object_ref_sink(view_);
        WebKitSettings* s = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view_));
        webkit_settings_set_enable_developer_extras(s, FALSE);
        webkit_settings_set_javascript_can_access_clipboard(s, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
        webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
        webkit_settings_set_enable_write_console_messages_to_stdout(s, FALSE);
        // The handlers get the bare this pointer, so each must be connected with it: the
        // destructor disconnects by that same value.
        g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
        g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
        g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(OnTlsFailed), this);
        g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitle), this);
        g_signal_connect(view_, "mouse-target-changed", G_CALLBACK(OnMouseTarget), this);
        g_signal_connect(view_, "authenticate", G_CALLBACK(OnAuthenticate), this);
        g_signal_connect(view_, "permission-request", G_CALLBACK(OnPermission), this);
        g_signal_connect(view_, "run-file-chooser", G_CALLBACK(OnFileChooser), this);
        g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
        layer_ = LayerOf(top);
        gtk_fixed_put(GTK_FIXED(layer_), view_, 0, 0);
    }

    ~WebKitEngine() override {
        // Comes first because stopping a load raises signals, which would otherwise call into the
        // control while the engine is being destroyed.
        g_signal_handlers_disconnect_by_data(view_, this);
        webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(view_));
        // If the top-level was destroyed earlier, the view has no parent and layer_ may be gone,
        // so the parent is asked of the view. Our reference keeps view_ itself valid.
        if (GtkWidget* parent = gtk_widget_get_parent(view_))
            gtk_container_remove(GTK_CONTAINER(parent), view_);
        g_object_unref(view_);
    }

    // With a body, the real address is reached by the form's own submit, a second navigation that
    // passes OnDecidePolicy and so PageNavigates. Without one, the address is loaded directly.
    void Load(const WebRequest& r) override {
        WebKitWebView* view = WEBKIT_WEB_VIEW(view_);
        if (!r.post.empty()) {
            webkit_web_view_load_html(view, AutoPostPage(r).c_str(), "about:blank");
            return;
        }
        webkit_web_view_load_uri(view, GbkToUtf8(r.url).c_str());
    }

    void Place(const RECT& r, bool visible) override {
        gtk_fixed_move(GTK_FIXED(layer_), view_, r.left, r.top);
        // GTK reads -1 as "no size set", so an empty or inverted rectangle is raised to 1: left 10
        // and right 9 give a width of 1, not -1.
        gtk_widget_set_size_request(view_, std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top));
        if (visible)
            gtk_widget_show(view_);
        else
            gtk_widget_hide(view_);
    }

private:
    // The fixed layer over the top-level's backing store that holds its web views.
    static GtkWidget* LayerOf(GtkWidget* top) {
        // A GtkBin holds a single child, so the first engine in a window installs the layer and
        // later ones find and share it.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(top));
        if (child && GTK_IS_FIXED(child))
            return child;
        GtkWidget* layer = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(top), layer);
        gtk_widget_show(layer);
        return layer;
    }

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
        auto* self = static_cast<WebKitEngine*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // The server has no page there: said in place of what it sent, which may be nothing.
            WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
            const guint status = webkit_uri_response_get_status_code(answer);
            // An error status in an inner frame does not fail the page. Ignoring the decision ends
            // the load with a policy error, which OnLoadFailed passes over, and failed_ keeps the
            // finish event from being told as success.
            if (webkit_response_policy_decision_is_main_frame_main_resource(response) && status >= 400) {
                self->failed_ = true;
                self->control_.PageFailed(ToGbk(webkit_uri_response_get_uri(answer)), HttpFailureReason(status));
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            // An answer WebKit cannot show is dropped here, and the control is not told.
            if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
                std::fprintf(stderr, "qvp: web: download refused\n");
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        const std::string url = ToGbk(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            self->control_.PageAsksWindow(url, webkit_navigation_action_is_user_gesture(action));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (self->control_.PageNavigates(url, true))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // Returning null tells WebKit that no view comes of the request. The control gets the same
    // call as for a new-window link and the page stays where it is.
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* self = static_cast<WebKitEngine*>(data);
        const std::string url = ToGbk(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        self->control_.PageAsksWindow(url, webkit_navigation_action_is_user_gesture(action));
        return nullptr;
    }

    // For a 404 the start clears failed_, the response decision sets it and the finish is then not
    // told. Clearing it at each start lets the same view report its next load.
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitEngine*>(data);
        if (event == WEBKIT_LOAD_STARTED)
            self->failed_ = false;
        // A failed load finishes too, on the page it could not replace.
        if (event == WEBKIT_LOAD_FINISHED && !self->failed_)
            self->control_.PageLoaded(ToGbk(webkit_web_view_get_uri(view)));
    }

    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        auto* self = static_cast<WebKitEngine*>(data);
        // A load we stopped ourselves (a refused navigation, an answer told already) or one a
        // newer load replaced is no failure of the page.
        if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
            g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
            return TRUE;
        self->failed_ = true;
        self->control_.PageFailed(ToGbk(uri), FailureReason(uri, error));
        return TRUE;  // our own page says it, not the engine's
    }

    // TRUE keeps WebKit from raising load-failed for the same load, so the control is told once;
    // failed_ silences the finish event that still follows.
    static gboolean OnTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
        auto* self = static_cast<WebKitEngine*>(data);
        self->failed_ = true;
        self->control_.PageFailed(ToGbk(uri), "服务器的证书不可信，网页未打开");
        return TRUE;
    }

    static void OnTitle(WebKitWebView* view, GParamSpec*, gpointer data) {
        static_cast<WebKitEngine*>(data)->control_.PageTitle(ToGbk(webkit_web_view_get_title(view)));
    }

    static void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
        // Off a link, the empty string replaces the last link's address.
        const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : "";
        static_cast<WebKitEngine*>(data)->control_.PageStatus(ToGbk(link));
    }

    static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
        // Read anew for each request, so changed credentials count from the next question on. A
        // site asking for a login, or a proxy with no user set, gets a cancel and no dialog.
        const WebProxy proxy = GetWebProxy();
        if (webkit_authentication_request_is_for_proxy(request) && !proxy.user.empty()) {
            WebKitCredential* credential = webkit_credential_new(GbkToUtf8(proxy.user).c_str(),
                                                                 GbkToUtf8(proxy.password).c_str(),
                                                                 WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
            webkit_authentication_request_authenticate(request, credential);
            webkit_credential_free(credential);
        } else {
            webkit_authentication_request_cancel(request);
        }
        return TRUE;
    }

    static gboolean OnPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
        webkit_permission_request_deny(request);
        return TRUE;
    }

    static gboolean OnFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
        webkit_file_chooser_request_cancel(request);
        return TRUE;
    }

    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
        return TRUE;  // no context menu: it would offer saving and the inspector
    }

    // Used by the handlers without a check, so the control must outlive this engine.
    CWebBrowser& control_;
    bool failed_ = false;         // the running load failed and was told
    GtkWidget* view_ = nullptr;   // owned (one reference)
    GtkWidget* layer_ = nullptr;  // borrowed: the top-level's GTK window owns it
};

}  // namespace

}  // namespace qvp::web

// The module's two entry points, looked up by the loader. No exception leaves them.
extern "C" QV_PLATFORM_API qvp::CWebBrowser::Engine* QvpWebKitEngineNew(qvp::CWebBrowser* control, void* top) {
    try {
        return new qvp::web::WebKitEngine(*control, static_cast<GtkWidget*>(top));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvp: web: page engine not made: %s\n", e.what());
        // Null makes CreateWebKitEngine return an empty pointer, as when the module is missing.
        return nullptr;
    }
}

extern "C" QV_PLATFORM_API void QvpWebKitApplyProxy(const qvp::WebProxy* proxy) {
    try {
        // Checked first because SharedContext would create the context, and the first engine reads
        // the proxy itself.
        if (qvp::web::g_context_made)
            qvp::web::ApplyProxy(qvp::web::SharedContext(), *proxy);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvp: web: proxy not applied: %s\n", e.what());
    }
}
