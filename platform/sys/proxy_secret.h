// The proxy's password, kept in the desktop's secret store keyed by the proxy host and user of
// QVSock.ini [PROXY]. Both the logon information (UI thread) and the feed's logon read it here,
// so that the two always give the same password. Any thread.
#pragma once

#include "platform/sys/platform_export.h"

#include <string>

namespace qvp {

// Where the proxy passwords are kept. The desktop's secret store unless a test puts one in place.
class ProxySecretStore {
public:
    virtual ~ProxySecretStore() = default;
    // Empty when the store has none or does not answer.
    virtual std::string Lookup(const std::string& host, const std::string& user) = 0;
    // An empty password is removed. False when the store did not take it.
    virtual bool Store(const std::string& host, const std::string& user, const std::string& password) = 0;
};

// REQUIRES: store outlives its use (until the next call); nullptr restores the desktop's store.
QV_PLATFORM_API void SetProxySecretStore(ProxySecretStore* store);

QV_PLATFORM_API bool StoreProxyPassword(const std::string& host, const std::string& user, const std::string& password);

// The password a logon through the proxy of sockIni uses: a clear-text PROXY_PWD still in the
// file (one never moved to the store), otherwise the store's; empty when neither has one.
// Reads only: the file is left as it is.
QV_PLATFORM_API std::string ProxyPassword(const std::string& sockIni);

struct ProxyPasswordTaken {
    std::string password;
    bool inFile = false;   // it was found in the clear in the file
    bool kept = false;     // ... and the store took it
    bool blanked = false;  // ... and PROXY_PWD is now empty in the file
};

// As ProxyPassword, and a clear-text password is moved to the store and blanked in the file (even
// when no store takes it), so that it is never read from there again.
QV_PLATFORM_API ProxyPasswordTaken TakeProxyPassword(const std::string& sockIni);

}  // namespace qvp
