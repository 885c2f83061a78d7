// Release at process exit or library unload. The handler is registered after the statics it
// needs are made, so it runs before they are destroyed (handlers and static destructors run in
// the reverse order of their registration).
#include "feed/session/dm_unload.h"

#include <cstdlib>
#include <exception>

#include "feed/session/data_module.h"
#include "feed/session/net_platform.h"
#include "feed/stores/dm_history_file.h"
#include "feed/stores/dm_history_object.h"
#include "feed/stores/dm_log.h"
#include "feed/stores/dm_memory.h"
#include "feed/stores/dm_min_file.h"
#include "feed/stores/dm_rank.h"
#include "feed/stores/dm_signal.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_tick_file.h"
#include "feed/stores/dm_tmk_file.h"
#include "feed/stores/dm_trade_signal.h"

namespace {

void dm_release_at_unload() {
    try {
        CSNetPlatform::ReleaseInstance();
        // A call after the host's uninitialisation (a view withdrawing its symbols as the host's
        // windows go) leaves a bare instance behind: releasing it is no fault of the host's.
        if (const CDataModule* left = CDataModule::CurrentInstance()) {
            if (left->IsInitialised())
                DMMainLog().Warn("released at unload: the host did not uninitialise the module");
            CDataModule::ReleaseInstance();
        }
    } catch (const std::exception& e) {
        DMMainLog().Error("release at unload: %s", e.what());
    }
}

}  // namespace

void DMArmUnload() {
    DMHistoryLock();
    DMMemoryLock();
    DMMinLock();
    DMTickLock();
    DMTmkLock();
    DMStoreCreationLock();
    CDMSignal::Lock();
    CDMRank::Lock();
    CDMTradeSignal::Lock();
    DMMainLog();
    DMHistoryLog();
    // Each new instance arms once more: the latest handler runs first, before any static made
    // while the earlier instances lived. Later handlers find nothing left to release.
    std::atexit(dm_release_at_unload);
}
