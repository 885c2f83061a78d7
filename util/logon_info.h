// The logon settings: quote servers, proxy and download address from QVSock.ini, and the
// remembered user (Sys/ppp) with its password in the desktop's secret store. UI thread.
#pragma once

#include "util/util_export.h"

#include <cstdint>
#include <string>
#include <vector>

struct QV_UTIL_API _tag_LogonInfo {
    struct Server {
        std::string name;
        std::string address;
        int port = 0;
    };

    int serverCount = 0;
    int currentServer = 0;  // 1-based
    std::vector<Server> servers;
    int proxyType = 0;
    std::string proxyHost;
    int proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
    std::string downloadUrl;
    std::string rememberedUser;
    std::string rememberedPassword;
    uint8_t rememberFlag = 0;
    // The remembered password was asked for and no secret store answered.
    bool secretStoreMissing = false;
};

// Where the remembered password is kept: the desktop's secret store unless a test puts one in
// place. Any thread.
class QV_UTIL_API QVLogonSecretStore {
public:
    virtual ~QVLogonSecretStore() = default;
    // False when no store answers; password is empty when it keeps none for user.
    virtual bool Lookup(const std::string& user, std::string& password) = 0;
    // False when the password was not kept.
    virtual bool Store(const std::string& user, const std::string& password) = 0;
    virtual void Forget(const std::string& user) = 0;
};

// REQUIRES: store outlives its use (until the next call); nullptr restores the desktop's store.
QV_UTIL_API void QV_SetLogonSecretStore(QVLogonSecretStore* store);

// Whether a secret store answers, so that a password can be remembered at all.
QV_UTIL_API bool QV_LogonSecretStoreAnswers();

// Servers are appended to what info holds. A missing ppp file leaves the remembered fields.
// The proxy password comes from the secret store; one still found in the clear in QVSock.ini is
// taken this once, moved to the store and blanked in the file (not kept when no store answers).
QV_UTIL_API void QV_GetLogonInfo(_tag_LogonInfo& info);

// Writes the remembered user and flag to Sys/ppp (owner-only) and keeps the password in the
// secret store, or removes it there when flag is 0. False when the file cannot be written;
// passwordKept tells whether a secret store took the password.
QV_UTIL_API bool QV_SetRememberedLogon(const std::string& user, const std::string& password, uint8_t flag,
                           bool* passwordKept = nullptr);

// Keeps the proxy's password in the secret store (an empty one is removed there). False when no
// secret store took it: it is then not kept anywhere.
QV_UTIL_API bool QV_SetProxyPassword(const std::string& host, const std::string& user, const std::string& password);
