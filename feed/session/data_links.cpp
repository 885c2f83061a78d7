// The installed data-module links and the session-wide flags.
#include "feed/session/data_links.h"

#include <atomic>
#include <mutex>

namespace {

CDataModuleLinks g_none;
// Held shared by every entry and exclusively while the links change.
std::shared_mutex g_gate;
CDataModuleLinks* g_links = nullptr;  // g_gate
CTrafficMonitorLinks g_no_monitor;
std::atomic<CTrafficMonitorLinks*> g_monitor{nullptr};
std::atomic<bool> g_connected{false};
std::mutex g_version_lock;
std::string g_highest_version;

}  // namespace

CDataModuleEntry::CDataModuleEntry() : gate_(g_gate), links_(g_links != nullptr ? g_links : &g_none) {}

void NM_SetDataModuleLinks(CDataModuleLinks* links) {
    std::unique_lock<std::shared_mutex> gate(g_gate);
    g_links = links;
}

void NM_SetTrafficMonitor(CTrafficMonitorLinks* monitor) {
    g_monitor.store(monitor);
}

CTrafficMonitorLinks& NM_TrafficMonitor() {
    CTrafficMonitorLinks* monitor = g_monitor.load();
    return monitor != nullptr ? *monitor : g_no_monitor;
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
