// The installed data-module links and the session-wide flags.
#include "feed/session/data_links.h"

#include <atomic>
#include <mutex>

namespace {

CDataModuleLinks g_none;
std::atomic<CDataModuleLinks*> g_links{nullptr};
std::atomic<bool> g_connected{false};
std::mutex g_version_lock;
std::string g_highest_version;

}  // namespace

void NM_SetDataModuleLinks(CDataModuleLinks* links) {
    g_links.store(links);
}

CDataModuleLinks& NM_DataModuleLinks() {
    CDataModuleLinks* links = g_links.load();
    return links != nullptr ? *links : g_none;
}

bool NM_bIsConnected() {
    return g_connected.load();
}
void NM_SetConnected(bool connected) {
    g_connected.store(connected);
}

std::string NM_GetHighestVersion() {
    std::lock_guard<std::mutex> guard(g_version_lock);
    return g_highest_version;
}

void NM_SetHighestVersion(const std::string& version) {
    std::lock_guard<std::mutex> guard(g_version_lock);
    g_highest_version = version;
}
