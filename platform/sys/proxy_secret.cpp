// The proxy's password in the secret store (libsecret), and the move of one left in the clear in
// QVSock.ini into it.
#include "platform/sys/proxy_secret.h"

#include <libsecret/secret.h>

#include <atomic>

#include "platform/sys/codepage.h"
#include "platform/sys/profile.h"

namespace qvp {
namespace {

constexpr uint32_t kProfileText = 255;  // the buffer the logon information reads values into

// The host and user attributes together pick out one item, so the lookup, store and clear calls
// must pass the same pair. The entry with a null name ends the attribute list.
const SecretSchema* ProxySchema() {
    static const SecretSchema schema = {
        "qv.terminal.ProxyLogon",
        SECRET_SCHEMA_NONE,
        {{"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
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

class DesktopSecretStore final : public ProxySecretStore {
public:
    // An error and a missing item both give an empty string, so callers cannot tell them apart.
    // The call blocks until the secret service answers. libsecret works in UTF-8, hence the
    // conversions from and to GBK; the converted temporaries live until the call returns.
    std::string Lookup(const std::string& host, const std::string& user) override {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(ProxySchema(), nullptr, &error, "host", GbkToUtf8(host).c_str(),
                                                    "user", GbkToUtf8(user).c_str(), nullptr);
        if (error) {
            g_error_free(error);
        }
        if (!secret) {
            return {};
        }
        std::string password = Utf8ToGbk(secret);
        // The text belongs to the caller and needs libsecret's own free function, after the GBK
        // copy is made.
        secret_password_free(secret);
        return password;
    }

    bool Store(const std::string& host, const std::string& user, const std::string& password) override {
        GError* error = nullptr;
        // An empty password removes the item instead of storing an empty one; any other replaces
        // what the same host and user held.
        const gboolean ok =
            password.empty()
                ? secret_password_clear_sync(ProxySchema(), nullptr, &error, "host", GbkToUtf8(host).c_str(), "user",
                                             GbkToUtf8(user).c_str(), nullptr)
                : secret_password_store_sync(ProxySchema(), SECRET_COLLECTION_DEFAULT, "Quote terminal proxy",
                                             GbkToUtf8(password).c_str(), nullptr, &error, "host",
                                             GbkToUtf8(host).c_str(), "user", GbkToUtf8(user).c_str(), nullptr);
        // Tested before the return below, so that a clear that failed with an error is not
        // reported as success.
        if (error) {
            g_error_free(error);
            return false;
        }
        // Clearing a password the store never had is no failure.
        return ok || password.empty();
    }
};

DesktopSecretStore g_desktop;
// Null selects g_desktop.
std::atomic<ProxySecretStore*> g_store{nullptr};

ProxySecretStore& Store() {
    ProxySecretStore* store = g_store.load();
    return store != nullptr ? *store : g_desktop;
}

// The size passed counts the NUL, so a value is cut to 254 bytes.
std::string ProxyText(const char* key, const char* def, const std::string& sockIni) {
    char buf[kProfileText + 1];
    GetPrivateProfileString("PROXY", key, def, buf, kProfileText, sockIni.c_str());
    return buf;
}

// The store's keys as the logon information has always named them: "#" for a missing name or user.
std::string ProxyHost(const std::string& sockIni) {
    return ProxyText("PROXY_NAME", "#", sockIni);
}
std::string ProxyUser(const std::string& sockIni) {
    return ProxyText("PROXY_UNAME", "#", sockIni);
}

}  // namespace

// The store is not owned: it must outlive every call that may still be using it. Null goes back to
// the desktop store.
void SetProxySecretStore(ProxySecretStore* store) {
    g_store.store(store);
}

bool StoreProxyPassword(const std::string& host, const std::string& user, const std::string& password) {
    return Store().Store(host, user, password);
}

// A non-empty PROXY_PWD in the file wins, and the store is then not asked. With neither name nor
// user in the file, the lookup uses "#" for both.
std::string ProxyPassword(const std::string& sockIni) {
    std::string inFile = ProxyText("PROXY_PWD", "", sockIni);
    if (!inFile.empty()) {
        return inFile;
    }
    return Store().Lookup(ProxyHost(sockIni), ProxyUser(sockIni));
}

// When the file holds no password, the stored one is returned and inFile, kept and blanked are
// left as constructed.
ProxyPasswordTaken TakeProxyPassword(const std::string& sockIni) {
    ProxyPasswordTaken taken;
    const std::string host = ProxyHost(sockIni);
    const std::string user = ProxyUser(sockIni);
    taken.password = ProxyText("PROXY_PWD", "", sockIni);
    if (taken.password.empty()) {
        taken.password = Store().Lookup(host, user);
        return taken;
    }
    taken.inFile = true;
    taken.kept = Store().Store(host, user, taken.password);
    // An empty value keeps the key, where a null one would delete it. Later reads find it empty
    // and turn to the store.
    taken.blanked = WritePrivateProfileString("PROXY", "PROXY_PWD", "", sockIni.c_str());
    return taken;
}

}  // namespace qvp
