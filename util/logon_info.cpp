// QV_GetLogonInfo and the remembered logon. The ppp file keeps no password: that lives in the
// secret store (libsecret), keyed by user name, or is not remembered at all.
#include "util/logon_info.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/sys/codepage.h"
#include "platform/sys/profile.h"
#include "util/install_paths.h"

namespace {

// Each byte of ppp is the plain byte XOR this; it hides the name from a casual look only.
constexpr unsigned char kPppMask = 0x5A;
constexpr size_t kPppMax = 256;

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

std::string LookupPassword(const std::string& user) {
    GError* error = nullptr;
    std::string utf8User = qvp::GbkToUtf8(user);
    gchar* secret =
        secret_password_lookup_sync(LogonSchema(), nullptr, &error, "user", utf8User.c_str(), nullptr);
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

bool StorePassword(const std::string& user, const std::string& password) {
    GError* error = nullptr;
    std::string utf8User = qvp::GbkToUtf8(user);
    std::string utf8Password = qvp::GbkToUtf8(password);
    gboolean ok =
        secret_password_store_sync(LogonSchema(), SECRET_COLLECTION_DEFAULT, "Quote terminal logon",
                                   utf8Password.c_str(), nullptr, &error, "user", utf8User.c_str(), nullptr);
    if (error) {
        g_error_free(error);
    }
    return ok;
}

void ForgetPassword(const std::string& user) {
    GError* error = nullptr;
    std::string utf8User = qvp::GbkToUtf8(user);
    secret_password_clear_sync(LogonSchema(), nullptr, &error, "user", utf8User.c_str(), nullptr);
    if (error) {
        g_error_free(error);
    }
}

// Reads the user and flag from ppp; false when the file cannot be opened.
bool ReadPpp(std::string& user, uint8_t& flag) {
    std::ifstream in(QV_SysFile("ppp"), std::ios::binary);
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
    const std::string path = QV_SysFile("ppp");
    const std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, plain.data(), plain.size()) == static_cast<ssize_t>(plain.size()) &&
              ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

void QV_GetLogonInfo(_tag_LogonInfo& info) {
    const std::string sock = QV_SysFile("QVSock.ini");
    info.serverCount = SockInt("CONNECT", "SERVER_COUNT", sock);
    info.currentServer = SockInt("CONNECT", "CURRENT_SERVER", sock);
    for (int i = 1; i <= info.serverCount; ++i) {
        char key[32];
        _tag_LogonInfo::Server server;
        std::snprintf(key, sizeof(key), "SERVER_NAME_%d", i);
        server.name = SockText("CONNECT", key, "#", sock);
        std::snprintf(key, sizeof(key), "SERVER_IP_%d", i);
        server.address = SockText("CONNECT", key, "#", sock);
        std::snprintf(key, sizeof(key), "SERVER_PORT_%d", i);
        server.port = SockInt("CONNECT", key, sock);
        info.servers.push_back(std::move(server));
    }
    info.proxyType = SockInt("PROXY", "PROXY_TYPE", sock);
    info.proxyHost = SockText("PROXY", "PROXY_NAME", "#", sock);
    info.proxyPort = SockInt("PROXY", "PROXY_PORT", sock);
    info.proxyUser = SockText("PROXY", "PROXY_UNAME", "#", sock);
    info.proxyPassword = SockText("PROXY", "PROXY_PWD", "#", sock);
    info.downloadUrl = SockText("QVDownloadUrl", "vdir", "http://127.0.0.1/qvfds/", sock);

    std::string user;
    uint8_t flag = 0;
    if (ReadPpp(user, flag)) {
        info.rememberedUser = user;
        info.rememberFlag = flag;
        info.rememberedPassword = flag != 0 && !user.empty() ? LookupPassword(user) : std::string();
    }
}

bool QV_SetRememberedLogon(const std::string& user, const std::string& password, uint8_t flag,
                           bool* passwordKept) {
    bool kept = false;
    if (flag != 0 && !user.empty() && !password.empty()) {
        kept = StorePassword(user, password);
    } else if (!user.empty()) {
        ForgetPassword(user);
    }
    if (passwordKept) {
        *passwordKept = kept;
    }
    return WritePpp(user, flag);
}
