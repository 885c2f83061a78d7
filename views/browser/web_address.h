// The addresses and form posts of the web view, apart from any window: the view parameters, the
// logon put into a configured web address, the form body, the proxy and the quote links.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "util/param_set.h"
#include "views/browser/browser_export.h"

namespace qvweb {

// What ChangeParam takes from a parameter set for a view with this view id.
struct QV_BROWSER_API PageRequest {
    std::string url;     // empty: nothing taken
    std::string newUrl;  // the follow-on address of a form post
    uint8_t mode = 0;    // 0 nothing, 1 GET, 2 form post, 3 form post in UTF-8
};
QV_BROWSER_API PageRequest ReadPageParams(const CQVParamSet& params, int viewId);

// scheme://host:port in lower case with the scheme's port filled in, as the browser would connect;
// empty for no web address and for one with user information or a host or port it might read
// otherwise.
QV_BROWSER_API std::string OriginOf(const std::string& url);

// The web addresses the system is configured with ([WEB_URL] of QVSock.ini and the "URL"
// parameters of menu and tool-bar keys), as origins; only these get the logon.
QV_BROWSER_API std::vector<std::string> ConfiguredOrigins();
QV_BROWSER_API bool IsConfiguredAddress(const std::string& url, const std::vector<std::string>& origins);

// "#PASSWORD#" is removed (it never goes into an address); "#USERNAME#" becomes the user name,
// percent-encoded, when the address is a configured one, else it is removed too. removedPassword
// tells whether a password mark was taken out.
QV_BROWSER_API std::string FillLogon(const std::string& url, const std::string& user,
                                     const std::vector<std::string>& origins, bool* removedPassword = nullptr);

// An address a server sent (a news story, a server message): the logon marks are escaped, so that
// the web dialog fills nothing into it whatever host it names.
QV_BROWSER_API std::string ServerAddress(const std::string& url);

// "username=...&password=...[&newurl=...]", values percent-encoded (GBK bytes, or UTF-8 when utf8).
QV_BROWSER_API std::string FormBody(const std::string& user, const std::string& password, const std::string& newUrl,
                                    bool utf8);
QV_BROWSER_API std::string PercentEncode(const std::string& bytes);

// The proxy as the URL layer spells it: "http=" for type 3, "socks=" otherwise, then host and ":"
// when there is a host, then the port. Empty for type 0.
QV_BROWSER_API std::string ProxyText(int type, const std::string& host, int port);

// The host of quote links (QVSock.ini [WEB_URL] QS_HOST).
QV_BROWSER_API std::string QuoteLinkHost();
// "http://<host>/QS/<symbol>.<market>.<any>": Switch with the symbol to switch to; Drop for such a
// link whose symbol id is not 1 to 12 letters or digits (not followed, nothing switched); Navigate
// for any other address, also a quote link of other than three parts.
enum class QuoteLink { Navigate, Switch, Drop };
QV_BROWSER_API QuoteLink ParseQuoteLink(const std::string& url, const std::string& host, CSymbolInfo& symbol);

}  // namespace qvweb
