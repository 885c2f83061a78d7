// Reading the file-download client's settings. Secrets read here (the proxy password, the client
// key) never reach a log or an error text.
#include "download/fetch/internal/fetch_settings.h"

#include <cstring>

#include "base/fstr.h"
#include "platform/sys/profile.h"
#include "platform/sys/proxy_secret.h"
#include "util/install_paths.h"

namespace qvfetch {

namespace {

// Builds one FetchSettings from the ini file on each call, keeping nothing between calls. Text
// reads single values and Bound the positive numbers, both falling back to a default, so a missing
// or malformed entry does not fail the read. The client key and the proxy depend on order: a
// default is set first and then replaced or withdrawn.
constexpr char kSection[] = "QVDownloadUrl";

// size is the longest value in characters; the extra one holds the terminating null, and the
// buffer is then cut to the length the call returned.
std::string Text(const char* section, const char* key, const char* def, const std::string& file, size_t size) {
    std::string buf(size + 1, '\0');
    const uint32_t n = GetPrivateProfileString(section, key, def, buf.data(), static_cast<uint32_t>(buf.size()),
                                               file.c_str());
    buf.resize(n);
    return buf;
}

size_t Bound(const char* key, size_t def, const std::string& file) {
    const std::string value = Text(kSection, key, "", file, 32);
    char* end = nullptr;
    const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
    // The whole text must be a number above 0: "4096" is taken, while "64k", "0" and a missing
    // entry give def.
    return !value.empty() && *end == '\0' && n > 0 ? static_cast<size_t>(n) : def;
}

}  // namespace

void DefaultClientKey(uint8_t key[8]) {
    static const uint8_t kBuiltIn[8] = {0x3A, 0x7F, 0x19, 0xC4, 0xE2, 0x5B, 0x0D, 0x86};
    std::memcpy(key, kBuiltIn, 8);
}

// Sixteen hex digits make the 8 bytes. The key is written only after every check, so on false the
// caller's earlier key remains.
bool ParseClientKey(const std::string& hex, uint8_t key[8]) {
    qvb::bbdata_t bytes;
    if (hex.size() != 16 || !qvb::fstr_parse_hexstr(bytes, hex) || bytes.get_len() != 8) {
        return false;
    }
    std::memcpy(key, bytes.get_ptr(), 8);
    return true;
}

FetchSettings ReadFetchSettings() {
    FetchSettings s;
    const std::string file = QV_SysFile("QVSock.ini");
    s.base = Text(kSection, "vdir", "http://127.0.0.1/qvfds/", file, 259);
    // Page names are appended directly to base, so without the slash the last directory and the
    // page would run together.
    if (!s.base.empty() && s.base.back() != '/') {
        s.base += '/';
    }
    DefaultClientKey(s.client_key);
    // The result is ignored because the built-in key is already in place. Reading up to 32
    // characters lets an overlong entry show its length and be refused, not cut to 16 and
    // accepted.
    ParseClientKey(Text(kSection, "CLIENTKEY", "", file, 32), s.client_key);
    // Each bound passes its present value as the default, so an absent entry leaves it unchanged.
    s.limits.line = Bound("MAX_REPLY_LINE", s.limits.line, file);
    s.limits.list = Bound("MAX_LIST", s.limits.list, file);
    s.limits.body = Bound("MAX_BODY", s.limits.body, file);
    s.limits.inflated = Bound("MAX_INFLATED", s.limits.inflated, file);
    s.session.ca_file = Text(kSection, "CAFILE", "", file, 1024);
    s.session.idle_timeout_s = static_cast<uint32_t>(Bound("IDLE_TIMEOUT", s.session.idle_timeout_s, file));

    // Types 1 and 2 are SOCKS 4a and 5, 3 HTTP, as for the quote servers.
    const int type = static_cast<int>(GetPrivateProfileInt("PROXY", "PROXY_TYPE", 0, file.c_str()));
    qvp::HttpProxy& proxy = s.session.proxy;
    // Any other type, including the default 0, means a direct connection.
    proxy.kind = type == 1   ? qvp::HttpProxy::kSocks4a
                 : type == 2 ? qvp::HttpProxy::kSocks5
                 : type == 3 ? qvp::HttpProxy::kHttp
                             : qvp::HttpProxy::kNone;
    proxy.host = Text("PROXY", "PROXY_NAME", "", file, 1024);
    proxy.port = static_cast<int>(GetPrivateProfileInt("PROXY", "PROXY_PORT", 0, file.c_str()));
    // A proxy without a host or port is no proxy, for the quote servers and the downloads alike.
    if (proxy.host.empty() || Text("PROXY", "PROXY_PORT", "", file, 32).empty()) {
        proxy.kind = qvp::HttpProxy::kNone;
    }
    // Runs after the kind is final, so credentials are not read when no proxy will be used.
    if (proxy.kind != qvp::HttpProxy::kNone) {
        proxy.user = Text("PROXY", "PROXY_UNAME", "", file, 255);
        proxy.password = qvp::ProxyPassword(file);
    }
    return s;
}

}  // namespace qvfetch
