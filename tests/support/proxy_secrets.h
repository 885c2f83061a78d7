// An in-memory stand-in for the desktop's secret store (tests have no D-Bus session), put in
// place for the life of the object.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/sys/proxy_secret.h"

namespace qvtest {

class ProxySecrets final : public qvp::ProxySecretStore {
public:
    explicit ProxySecrets(bool takes = true) : m_takes(takes) { qvp::SetProxySecretStore(this); }
    ~ProxySecrets() override { qvp::SetProxySecretStore(nullptr); }
    ProxySecrets(const ProxySecrets&) = delete;
    ProxySecrets& operator=(const ProxySecrets&) = delete;

    std::string Lookup(const std::string& host, const std::string& user) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_secrets.find({host, user});
        return it != m_secrets.end() ? it->second : std::string();
    }
    bool Store(const std::string& host, const std::string& user, const std::string& password) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_takes) {
            return false;
        }
        if (password.empty()) {
            m_secrets.erase({host, user});
        } else {
            m_secrets[{host, user}] = password;
        }
        return true;
    }

private:
    const bool m_takes;  // false: a store that answers but refuses every password
    std::mutex m_mutex;  // guards m_secrets
    std::map<std::pair<std::string, std::string>, std::string> m_secrets;
};

}  // namespace qvtest
