// The traffic monitor's exports.
#include "feed/dm_monitor_api.h"

#include "feed/session/dm_export_guard.h"
#include "feed/session/data_module.h"
#include "feed/session/dm_monitor.h"

namespace {

// Exposes the monitor queue's switch, reads and simulated pushes as plain functions. Each export
// gives dm_monitor_guard its name and a lambda, which runs inside DMExportGuard on the data
// module's CMonitorQueue. The queue is looked up within the guarded body on every call, so no
// reference to it is kept between calls. False can be an ordinary answer here, such as an empty
// ring, as well as the guard's failure value.
template <class Fn>
bool dm_monitor_guard(const char* name, Fn fn) {
    return DMExportGuard(name, false, [&] { return fn(CDataModule::GetInstance()->Monitor()); });
}

}  // namespace

bool DM_bIsMonitorEnabled() {
    return dm_monitor_guard("DM_bIsMonitorEnabled", [](CMonitorQueue& m) { return m.bIsEnabled(); });
}

bool DM_bSetMonitorEnabled(bool on) {
    return dm_monitor_guard("DM_bSetMonitorEnabled", [&](CMonitorQueue& m) { return m.bSetEnabled(on); });
}

bool DM_bPopMonitorMessage(STPacketData& out) {
    return dm_monitor_guard("DM_bPopMonitorMessage", [&](CMonitorQueue& m) { return m.bPop(out); });
}

bool DM_bPushSimulationMessage(const STPacketData& packet) {
    return dm_monitor_guard("DM_bPushSimulationMessage",
                            [&](CMonitorQueue& m) { return m.bPushSimulation(packet); });
}

bool DM_bIsSimulationQueueFull() {
    return dm_monitor_guard("DM_bIsSimulationQueueFull", [](CMonitorQueue& m) { return m.bIsSimulationFull(); });
}
