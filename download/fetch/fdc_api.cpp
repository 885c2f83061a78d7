// The FDC_ functions over the process-wide client state.
#include "download/fetch/fdc_api.h"

#include "download/fetch/internal/fdc_client.h"

using qvfetch::FdcClient;

// Only stores the values and does not contact the server. The transfer lock keeps the texts from
// changing while another thread is logging on with them.
void FDC_SetServerInfo(const std::string& a, const std::string& b, const std::string& c, FDCAckFunc& ack) {
    FdcClient& client = FdcClient::Instance();
    qvb::ScopedLock lock(client.transfer_lock);
    client.SetLogonStrings(a, b, c);
    client.SetOnlyCallback(ack);
}

bool FDC_LogonToServer() {
    FdcClient& client = FdcClient::Instance();
    qvb::ScopedLock lock(client.transfer_lock);
    return client.LogonAll();
}

// Takes no transfer lock, so the error can be read during a long download.
std::string FDC_GetLastError() {
    return FdcClient::Instance().LastError();
}

bool FDC_LogoutFromServer() {
    FdcClient& client = FdcClient::Instance();
    qvb::ScopedLock lock(client.transfer_lock);
    return client.Logout();
}

bool FDC_bGetFileList(std::vector<tag_FDCFileInfo>& out, const std::string& name) {
    FdcClient& client = FdcClient::Instance();
    qvb::ScopedLock lock(client.transfer_lock);
    // Filled separately, so the caller's list stays untouched when the request fails.
    std::vector<tag_FDCFileInfo> files;
    if (!client.FileList(name, files)) {
        return false;
    }
    out = std::move(files);
    return true;
}

// The callback list has its own lock, so this does not wait for a running transfer.
void FDC_ResetAckFunc(FDCAckFunc& ack, bool add) {
    FdcClient::Instance().ResetCallback(ack, add);
}

void FDC_SendHeartBeat() {
    FdcClient& client = FdcClient::Instance();
    // Skipped while another thread transfers: the heartbeat must not wait for a whole file.
    if (!client.transfer_lock.trylock()) {
        return;
    }
    client.Heartbeat();
    client.transfer_lock.unlock();
}

// Must not take the transfer lock: the download to be stopped holds it until it ends.
void FDC_StopDownLoadCurrentFile() {
    FdcClient::Instance().Stop();
}

bool FDC_bConnected2Server() {
    return FdcClient::Instance().connected.load();
}
