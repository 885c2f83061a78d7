#include "terminal/pending.h"

#include <atomic>

#include "feed/dm_api.h"

namespace qvterm::pending {

namespace {

void NotBuilt(std::atomic<bool>& said, const char* name) {
    if (!said.exchange(true)) {
        DM_GetMainLog().Warn("%s: not built yet\n", name);
    }
}

}  // namespace

void FDC_SendHeartBeat() {
    static std::atomic<bool> said{false};
    NotBuilt(said, "FDC_SendHeartBeat");
}

}  // namespace qvterm::pending
