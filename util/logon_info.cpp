// QV_GetLogonInfo and the remembered logon. The ppp file keeps no password: that lives in the
// secret store (libsecret), keyed by user name, or is not remembered at all.
#include "util/logon_info.h"

#include <libsecret/secret.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "platform/sys/proxy_secret.h"
#include "util/install_paths.h"
#include "util/internal/util_log.h"

namespace {

// Each byte of ppp is the plain byte XOR this; it hides the name from a casual look only.
constexpr unsigned char kPppMask = 0x5A;
constexpr size_t kPppMax = 256;
// More servers than any logon list shows; a larger SERVER_COUNT is a damaged or hostile file.
constexpr int kMaxServers = 500;
constexpr uint32_t kProfileText = 255;  // the buffer every value is read into

const SecretSchema* LogonSchema() {
    static const SecretSchema schema = {
        "qv.terminal.RememberedLogon",
        SECRET_SCHEMA_NONE,
        {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

std::string SockText(const char* section, const char* key, const char* def, const std::string& file) {
    char buf[256];
    GetPrivateProfileString(section, key, def, buf, 255, file.c_str());
    return buf;
}

int SockInt(const char* section, const char* key, const std::string& file) {
    return std::atoi(SockText(section, key, "0", file).c_str());
}

// A whole section read in one pass, looked up as GetPrivateProfileString would: keys without
// regard to case, the first entry of a key winning, values unquoted and cut to the buffer.
class SectionValues {
public:
    SectionValues(const char* section, const std::string& file) {
        std::vector<char> buf(64 * 1024);
        uint32_t n = 0;
        for (;;) {
            const auto size = static_cast<uint32_t>(buf.size());
            n = GetPrivateProfileSection(section, buf.data(), size, file.c_str());
            if (n + 2 < size || size >= (1u << 30)) {
                break;
            }
            buf.resize(buf.size() * 2);  // the listing was cut: the section is larger
        }
        for (std::string_view rest(buf.data(), n); !rest.empty();) {
            const std::string_view entry = rest.substr(0, rest.find('\0'));
            rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
            const auto eq = entry.find('=');
            std::string_view value = eq == std::string_view::npos ? std::string_view() : entry.substr(eq + 1);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            m_values.emplace(qvp::AsciiLower(std::string(entry.substr(0, eq))),
                             std::string(value.substr(0, kProfileText - 1)));
        }
    }

    std::string Text(const std::string& key, const char* def) const {
        const auto it = m_values.find(qvp::AsciiLower(key));
        return it != m_values.end() ? it->second : def;
    }
    int Int(const std::string& key) const { return std::atoi(Text(key, "0").c_str()); }

private:
    std::unordered_map<std::string, std::string> m_values;
};

// The remembered logon's password as GBK text; empty when nothing was found or the store did not answer.
std::string TakeSecret(gchar* secret, GError* error) {
    if (error) {
        g_error_free(error);
    }
    if (!secret) {
        return {};
    }
    std::string password = qvp::Utf8ToGbk(secret);
    secret_password_free(secret);
    return password;
}

// A password found in the clear in QVSock.ini is used this once and moved to the secret store.
std::string TakeProxyPassword(const std::string& sock) {
    const qvp::ProxyPasswordTaken taken = qvp::TakeProxyPassword(sock);
    if (taken.inFile && !taken.blanked) {
        QVUtilLog().Warn("logon: cannot blank the proxy password in %s", sock.c_str());
    } else if (taken.inFile && !taken.kept) {
        QVUtilLog().Warn("logon: no secret store: the proxy password of %s was removed and is not kept",
                         sock.c_str());
    }
    return taken.password;
}

class DesktopLogonSecrets final : public QVLogonSecretStore {
public:
    bool Lookup(const std::string& user, std::string& password) override {
        GError* error = nullptr;
        const std::string utf8User = qvp::GbkToUtf8(user);
        gchar* secret =
            secret_password_lookup_sync(LogonSchema(), nullptr, &error, "user", utf8User.c_str(), nullptr);
        // Nothing kept for the user is no error; a store that cannot be reached is.
        const bool answered = error == nullptr;
        password = TakeSecret(secret, error);
        return answered;
    }

    bool Store(const std::string& user, const std::string& password) override {
        GError* error = nullptr;
        const std::string utf8User = qvp::GbkToUtf8(user);
        const std::string utf8Password = qvp::GbkToUtf8(password);
        const gboolean ok =
            secret_password_store_sync(LogonSchema(), SECRET_COLLECTION_DEFAULT, "Quote terminal logon",
                                       utf8Password.c_str(), nullptr, &error, "user", utf8User.c_str(), nullptr);
        if (error) {
            g_error_free(error);
        }
        return ok;
    }

    void Forget(const std::string& user) override {
        GError* error = nullptr;
        const std::string utf8User = qvp::GbkToUtf8(user);
        secret_password_clear_sync(LogonSchema(), nullptr, &error, "user", utf8User.c_str(), nullptr);
        if (error) {
            g_error_free(error);
        }
    }
};

DesktopLogonSecrets g_desktopSecrets;
std::atomic<QVLogonSecretStore*> g_logonSecrets{nullptr};

QVLogonSecretStore& LogonSecrets() {
    QVLogonSecretStore* store = g_logonSecrets.load();
    return store != nullptr ? *store : g_desktopSecrets;
}

// Reads the user and flag from ppp; false when the file cannot be opened.
bool ReadPpp(std::string& user, uint8_t& flag) {
    std::ifstream in(qvp::OsName(QV_SysFile("ppp")), std::ios::binary);
    if (!in) {
        return false;
    }
    char bytes[kPppMax];
    in.read(bytes, kPppMax);
    const size_t n = static_cast<size_t>(in.gcount());
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<char>(bytes[i] ^ kPppMask);
    }
    // Without a terminating zero the layout is broken: nothing is taken past the bytes read.
    const void* zero = n > 0 ? std::memchr(bytes, 0, n) : nullptr;
    user = zero ? std::string(bytes) : std::string();
    flag = n > 0 ? static_cast<uint8_t>(bytes[n - 1]) : 0;
    return true;
}

bool WritePpp(const std::string& user, uint8_t flag) {
    std::string plain = user.substr(0, kPppMax - 3);
    plain.push_back('\0');
    plain.push_back('\0');  // the password's place, always empty now
    plain.push_back(static_cast<char>(flag));
    for (char& c : plain) {
        c = static_cast<char>(c ^ kPppMask);
    }
    // A fresh temporary file each time: a fixed name could be a link planted to another file.
    return qvp::ReplaceFileAtomic(QV_SysFile("ppp"), plain, 0600);
}

}  // namespace

void QV_GetLogonInfo(_tag_LogonInfo& info) {
    const std::string sock = QV_SysFile("QVSock.ini");
    const SectionValues connect("CONNECT", sock);
    info.serverCount = connect.Int("SERVER_COUNT");
    info.currentServer = connect.Int("CURRENT_SERVER");
    int servers = info.serverCount;
    if (servers > kMaxServers) {
        QVUtilLog().Warn("logon: SERVER_COUNT %d in %s is more than %d, only the first %d servers are read",
                         servers, sock.c_str(), kMaxServers, kMaxServers);
        servers = kMaxServers;
        info.serverCount = kMaxServers;  // callers walk the servers by the count
    }
    for (int i = 1; i <= servers; ++i) {
        const std::string n = std::to_string(i);
        _tag_LogonInfo::Server server;
        server.name = connect.Text("SERVER_NAME_" + n, "#");
        server.address = connect.Text("SERVER_IP_" + n, "#");
        server.port = connect.Int("SERVER_PORT_" + n);
        info.servers.push_back(std::move(server));
    }
    info.proxyType = SockInt("PROXY", "PROXY_TYPE", sock);
    info.proxyHost = SockText("PROXY", "PROXY_NAME", "#", sock);
    info.proxyPort = SockInt("PROXY", "PROXY_PORT", sock);
    info.proxyUser = SockText("PROXY", "PROXY_UNAME", "#", sock);
    info.proxyPassword = TakeProxyPassword(sock);
    info.downloadUrl = SockText("QVDownloadUrl", "vdir", "http://127.0.0.1/qvfds/", sock);

    std::string user;
    uint8_t flag = 0;
    if (ReadPpp(user, flag)) {
        info.rememberedUser = user;
        info.rememberFlag = flag;
        info.rememberedPassword.clear();
        if (flag != 0 && !user.empty()) {
            info.secretStoreMissing = !LogonSecrets().Lookup(user, info.rememberedPassword);
        }
    }
}

bool QV_SetRememberedLogon(const std::string& user, const std::string& password, uint8_t flag,
                           bool* passwordKept) {
    bool kept = false;
    if (flag != 0 && !user.empty() && !password.empty()) {
        kept = LogonSecrets().Store(user, password);
    } else if (!user.empty()) {
        LogonSecrets().Forget(user);
    }
    if (passwordKept) {
        *passwordKept = kept;
    }
    return WritePpp(user, flag);
}

bool QV_LogonSecretStoreAnswers() {
    std::string unused;
    return LogonSecrets().Lookup(std::string(), unused);
}

void QV_SetLogonSecretStore(QVLogonSecretStore* store) {
    g_logonSecrets.store(store);
}

bool QV_SetProxyPassword(const std::string& host, const std::string& user, const std::string& password) {
    return qvp::StoreProxyPassword(host, user, password);
}
