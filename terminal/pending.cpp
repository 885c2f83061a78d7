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

void FDC_SetServerInfo(const std::string&, const std::string&, const std::string&, FDCAckFunc) {
    static std::atomic<bool> said{false};
    NotBuilt(said, "FDC_SetServerInfo");
}

void FDC_ResetAckFunc(FDCAckFunc&, bool) {
    static std::atomic<bool> said{false};
    NotBuilt(said, "FDC_ResetAckFunc");
}

bool FDC_LogonToServer() {
    static std::atomic<bool> said{false};
    NotBuilt(said, "FDC_LogonToServer");
    return false;
}

bool FDC_DownLoadOneFile(tag_FDCDownLoadInfo* record) {
    static std::atomic<bool> said{false};
    NotBuilt(said, "FDC_DownLoadOneFile");
    if (record) {
        record->status = 2;
    }
    return false;
}

int DT_ShowFileDownloadDialog(HWND, std::vector<tag_FDCDownLoadInfo>&) {
    static std::atomic<bool> said{false};
    NotBuilt(said, "DT_ShowFileDownloadDialog");
    return 0;
}

}  // namespace qvterm::pending
