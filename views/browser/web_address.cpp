// The web view's address rules; see web_address.h.
#include "views/browser/web_address.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/sys/codepage.h"
#include "platform/sys/profile.h"
#include "util/install_paths.h"
#include "util/settings_functions.h"

namespace qvweb {

namespace {

// The text of a parameter whose type id is N.
template <uint8_t N>
const std::string& Text(const CQVParam* p) {
    // The cast is unchecked: call this only once GetType() has returned N, as the switch in
    // ReadPageParams does.
    return static_cast<const TQVParam<std::string, N>*>(p)->m_value;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement holding the mark would not be
    // replaced again. An empty from would keep the loop from ending.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

bool IsAlnum(char c) {
    // Plain ASCII ranges, whatever the locale: a byte of 0x80 or above is never a letter here.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

PageRequest ReadPageParams(const CQVParamSet& params, int viewId) {
    PageRequest r;
    for (int i = 0; i < params.GetCount(); ++i) {
        const CQVParam* p = params.GetParam(i);
        if (!p)
            continue;
        switch (p->GetType()) {
            case QVPT_URL: {
                // The first address that fits wins. One cleared because it names another view
                // leaves r.url empty, so a later QVPT_URL still gets its turn; the text and the
                // mode instead take the last value in the set.
                if (!r.url.empty())
                    break;
                std::string url = Text<QVPT_URL>(p);
                if (!url.empty() && (url[0] == 'i' || url[0] == 'I')) {
                    // "I" + two characters + view number + blank + page: for one view only.
                    const size_t blank = url.find(' ', 3);
                    // For view 7, "Iab7 page" has its blank at 4, so the number is "7" and the
                    // address becomes "page". Any address starting with "i" is read this way, and
                    // without a blank and a page after it nothing is left.
                    const int number = url.size() > 3 ? std::atoi(url.substr(3, blank - 3).c_str()) : 0;
                    // The blank only ends the number; the browser never sees it.
                    const size_t page = url.find_first_not_of(' ', blank == std::string::npos ? url.size() : blank);
                    url = page == std::string::npos ? std::string() : url.substr(page);
                    if (number != viewId)
                        url.clear();
                }
                r.url = url;
                break;
            }
            case QVPT_TEXT:
                r.newUrl = Text<QVPT_TEXT>(p);
                break;
            case QVPT_MODE:
                r.mode = static_cast<const TQVParam<uint8_t, QVPT_MODE>*>(p)->m_value;
                break;
            default:
                break;
        }
    }
    return r;
}

namespace {

bool IsHostChar(char c) {
    return IsAlnum(c) || c == '-' || c == '.';
}

// "[" IPv6 "]": hex digits, colons and the dots of an embedded IPv4 address.
bool IsBracketedHost(const std::string& host) {
    if (host.size() < 3 || host.front() != '[' || host.back() != ']')
        return false;
    // Lower-case hex digits are enough because OriginOf lowers the authority before it asks.
    return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
    });
}

}  // namespace

// Read as the browser reads it (the URL standard's parser for http and https): surrounding controls
// and blanks dropped, tabs and line breaks dropped anywhere, "\" a "/", any run of slashes after the
// scheme. Whatever this parser could read differently from the browser gives no origin: an address
// with user information, a host of other than letters, digits, "-" and "." (or a bracketed IPv6
// address), or a port that is not a number up to 65535.
std::string OriginOf(const std::string& raw) {
    size_t first = 0, last = raw.size();
    while (first < last && static_cast<unsigned char>(raw[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(raw[last - 1]) <= ' ')
        --last;
    std::string url;
    for (size_t i = first; i < last; ++i) {
        if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r')
            url += raw[i];
    }
    // From here "HTTPS:\\Web\a" goes as follows: the scheme is lowered to "https", the backslashes
    // are skipped, the authority ends at the next backslash and is lowered to "web", and with no
    // port given 443 is filled in.
    const size_t colon = url.find(':');
    if (colon == std::string::npos)
        return {};
    const std::string scheme = qvp::AsciiLower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https")
        return {};
    const size_t start = url.find_first_not_of("/\\", colon + 1);
    if (start == std::string::npos)
        return {};
    const size_t end = url.find_first_of("/\\?#", start);
    const std::string authority = qvp::AsciiLower(url.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (authority.find('@') != std::string::npos)
        return {};
    std::string host = authority, port;
    const size_t portColon = authority.rfind(':');
    // The last colon starts a port unless a "]" follows it, for then it belongs to an IPv6
    // address: "[::1]" has no port, "[::1]:8080" has port 8080. In "a:1:2" the host is left as
    // "a:1", which the host check refuses.
    if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    if (host.empty() || !(IsBracketedHost(host) || std::all_of(host.begin(), host.end(), IsHostChar)))
        return {};
    long number = scheme == "https" ? 443 : 80;
    // A bare colon with no digits after it keeps the scheme's port.
    if (!port.empty()) {
        // At most five digits keeps the number well inside a long; 65536 still gets through here
        // and is stopped by the range check below.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return {};
        number = std::strtol(port.c_str(), nullptr, 10);
        if (number > 65535)
            return {};
    }
    // The port is written back from the number, so "0080" and "80" give the same text.
    // IsConfiguredAddress depends on this, as it compares origins as plain strings.
    return scheme + "://" + host + ":" + std::to_string(number);
}

namespace {

// The "URL" parameters under a menu or tool-bar key, at any depth.
void CollectUrlOrigins(CQVAttrTreeNode* key, std::vector<std::string>& origins, int depth = 0) {
    // The depth limit bounds the recursion: the starting key is depth 0 and keys below depth 32
    // are not read.
    if (!key || depth > 32)
        return;
    if (QVS_HasAttr(key, "URL")) {
        std::string origin = OriginOf(QVS_GetStringAttr(key, "URL", ""));
        if (!origin.empty())
            origins.push_back(std::move(origin));
    }
    for (CQVAttrTreeNode* child = QVS_GetKeyFirstChild(key); child; child = QVS_GetKeySibling(child))
        CollectUrlOrigins(child, origins, depth + 1);
}

}  // namespace

std::vector<std::string> ConfiguredOrigins() {
    std::vector<std::string> origins;
    const std::string sock = QV_SysFile("QVSock.ini");
    std::vector<char> buf(64 * 1024);
    const uint32_t n = GetPrivateProfileSection("WEB_URL", buf.data(), static_cast<uint32_t>(buf.size()), sock.c_str());
    // The section arrives as "name=value" entries, each ended by a zero byte, with an empty entry
    // at the end. Stepping by the entry's length plus one lands on the next entry.
    for (size_t at = 0; at < n && buf[at];) {
        const std::string entry(&buf[at]);
        at += entry.size() + 1;
        const size_t eq = entry.find('=');
        if (eq == std::string::npos)
            continue;
        // Cut at the first "=", so a query with more of them stays whole. A value without an http
        // or https scheme, such as the host and port under QS_HOST, gives no origin and is
        // dropped.
        std::string origin = OriginOf(entry.substr(eq + 1));
        if (!origin.empty())
            origins.push_back(origin);
    }
    CollectUrlOrigins(QVS_GetKey("Sys", "Menu", "MainMenu"), origins);
    CollectUrlOrigins(QVS_GetKey("Sys", "ToolBar"), origins);
    return origins;
}

bool IsConfiguredAddress(const std::string& url, const std::vector<std::string>& origins) {
    const std::string origin = OriginOf(url);
    // An address without an origin is never a configured one, whatever the list holds. Path and
    // query play no part in the match; scheme, host and port must all be equal.
    if (origin.empty())
        return false;
    for (const std::string& o : origins) {
        if (o == origin)
            return true;
    }
    return false;
}

std::string PercentEncode(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: as a negative char, 0xD5 shifted right would index before kHex.
    // It comes out as "%D5", and "&" (0x26) as "%26", so a value cannot end its own form field.
    for (unsigned char c : bytes) {
        if (IsAlnum(static_cast<char>(c)) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string FillLogon(const std::string& url, const std::string& user, const std::vector<std::string>& origins,
                      bool* removedPassword) {
    std::string out = url;
    const bool hadPassword = out.find("#PASSWORD#") != std::string::npos;
    ReplaceAll(out, "#PASSWORD#", "");
    if (removedPassword)
        *removedPassword = hadPassword;
    // The origin is taken from the address as passed in, before any mark is replaced, so the user
    // name has no say in whether it is filled in. On a configured host
    // "?u=#USERNAME#&p=#PASSWORD#" with user "a&b" becomes "?u=a%26b&p=".
    ReplaceAll(out, "#USERNAME#", IsConfiguredAddress(url, origins) ? PercentEncode(user) : std::string());
    return out;
}

std::string ServerAddress(const std::string& url) {
    std::string out = url;
    // With both hash signs escaped, the text FillLogon searches for is gone. Other "#" signs stay,
    // so a fragment still works.
    ReplaceAll(out, "#USERNAME#", "%23USERNAME%23");
    ReplaceAll(out, "#PASSWORD#", "%23PASSWORD%23");
    return out;
}

std::string FormBody(const std::string& user, const std::string& password, const std::string& newUrl, bool utf8) {
    // The conversion has to come before the encoding, which works on single bytes and would
    // otherwise send the GBK ones. A blank becomes "%20", not "+".
    auto value = [utf8](const std::string& gbk) { return PercentEncode(utf8 ? qvp::GbkToUtf8(gbk) : gbk); };
    std::string body = "username=" + value(user) + "&password=" + value(password);
    if (!newUrl.empty())
        body += "&newurl=" + value(newUrl);
    return body;
}

std::string ProxyText(int type, const std::string& host, int port) {
    if (type <= 0)
        return {};
    // Type 3 with host "h" and port 8080 gives "http=h:8080"; without a host it is "http=8080".
    // Negative types count as no proxy, like 0.
    std::string text = type == 3 ? "http=" : "socks=";
    if (!host.empty())
        text += host + ":";
    return text + std::to_string(port);
}

std::string QuoteLinkHost() {
    char host[256] = {};
    // The value may carry a port, which ParseQuoteLink then compares as part of the host.
    GetPrivateProfileString("WEB_URL", "QS_HOST", "qs.invalid", host, sizeof host, QV_SysFile("QVSock.ini").c_str());
    return host;
}

QuoteLink ParseQuoteLink(const std::string& url, const std::string& host, CSymbolInfo& symbol) {
    const std::string prefix = "http://" + host + "/QS/";
    if (host.empty() || url.size() < prefix.size() || qvp::AsciiLower(url.substr(0, 7 + host.size())) !=
                                                          qvp::AsciiLower(prefix.substr(0, 7 + host.size())) ||
        url.compare(7 + host.size(), 4, "/QS/") != 0)
        return QuoteLink::Navigate;
    std::vector<std::string> parts;
    std::string rest = url.substr(prefix.size());
    // "600000.SHSE.x" gives three parts. Empty parts count too, and the whole rest is split, so a
    // dot in a query adds a part and makes the link an ordinary address.
    for (size_t at = 0;;) {
        const size_t dot = rest.find('.', at);
        parts.push_back(rest.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
        if (dot == std::string::npos)
            break;
        at = dot + 1;
    }
    if (parts.size() != 3)
        return QuoteLink::Navigate;
    const std::string& id = parts[0];
    if (id.empty() || id.size() > 12 || !std::all_of(id.begin(), id.end(), IsAlnum)) {
        std::fprintf(stderr, "browser: quote link with a bad symbol id dropped\n");
        return QuoteLink::Drop;
    }
    // Market names are matched in upper case only; any other gives service 0 and still switches.
    // symbol is written only here, so on Navigate and Drop the caller's value is unchanged.
    const uint8_t service = parts[1] == "SHSE" ? 27 : parts[1] == "SZSE" ? 26 : 0;
    symbol = CSymbolInfo(service, id);
    return QuoteLink::Switch;
}

}  // namespace qvweb
