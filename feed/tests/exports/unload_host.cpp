// A host of libQVFeed.so that logs on and then returns from main without NM_CloseNetPlatform or
// DM_bUninitialize, as a program that forgets them, or crashes out of its shutdown, does; or,
// with "closed", after both, and after a withdrawal of a symbol that follows them, as the
// terminal's views withdraw theirs while its frame goes, after its shutdown closed the module.
// Usage: feed_unload_host <install root> [closed]. Prints "online" once logged on; exit code 0 at
// the end, 2 when the logon failed.
#include <cstdio>
#include <string>

#include "base/folders.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "qv_event_codes.h"

int main(int argc, char** argv) {
    if (argc != 2 && (argc != 3 || std::string(argv[2]) != "closed")) {
        return 2;
    }
    const bool closed = argc == 3;
    qvSetInstallRoot(argv[1]);
    if (!DM_bInitialize() || !NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1")) {
        return 2;
    }
    const uint32_t start = GetTickCount();
    while (GetTickCount() - start < 15000) {
        qvb::ref_ptr<CEventBase> e;
        while (DM_bGetQueueEvent(e)) {
            if (e->type_code == QVEV_DISCONNECT) {
                return 2;
            }
            if (e->type_code == QVEV_LOGON_RECOVERY) {
                std::printf("online\n");
                std::fflush(stdout);
                // Some traffic in flight while the host leaves.
                NM_SendAliveRequest();
                DM_bInitialMarketStatus();
                if (closed) {
                    NM_CloseNetPlatform();
                    DM_bUninitialize();
                    DM_RegisterSymbol({}, {CSymbolInfo(0x1B, "600000")});
                }
                return 0;
            }
        }
        Sleep(5);
    }
    return 2;
}
