#include "terminal/pending.h"

#include "download/sync/dt_functions.h"
#include "forms/forms_functions.h"
#include "screener/screener_api.h"

namespace qvterm::pending {

// The file-download server's functions are built: these forward to them.
void FDC_SendHeartBeat() {
    ::FDC_SendHeartBeat();
}

bool FDC_bConnected2Server() {
    return ::FDC_bConnected2Server();
}

void FDC_StopDownLoadCurrentFile() {
    ::FDC_StopDownLoadCurrentFile();
}

void FDC_LogoutFromServer() {
    ::FDC_LogoutFromServer();
}

void FDC_SetServerInfo(const std::string& product, const std::string& user, const std::string& password,
                       FDCAckFunc ack) {
    ::FDC_SetServerInfo(product, user, password, ack);
}

void FDC_ResetAckFunc(FDCAckFunc& ack, bool add) {
    ::FDC_ResetAckFunc(ack, add);
}

bool FDC_LogonToServer() {
    return ::FDC_LogonToServer();
}

bool FDC_DownLoadOneFile(tag_FDCDownLoadInfo* record) {
    return ::FDC_DownLoadOneFile(record);
}

// The download dialogs are built: these run them.
int DT_ShowFileDownloadDialog(HWND parent, std::vector<tag_FDCDownLoadInfo>& records) {
    return ::DT_ShowFileDownloadDialog(parent, records);
}

bool HistoryDownloadBuilt() {
    return true;
}

int DT_ShowDownloadAllKLineDialog(HWND parent, const qvb::xdate& from, const qvb::xdate& to, bool fromMemory) {
    return ::DT_ShowDownloadAllKLineDialog(parent, from, to, fromMemory);
}

bool InitAlert(HWND owner) {
    return ::InitAlert(owner) != 0;
}

void ShowConditionSelectDialog(HWND parent) {
    ::ShowConditionSelectDialog(parent);
}

void ShowAlertDialog(int show) {
    ::ShowAlertDialog(show);
}

// The user-block dialogs are built: these forward to them.
void ShowUserBlockManageDlg(HWND parent) {
    ::ShowUserBlockManageDlg(parent);
}

void ShowAddSeflBlockDialog(HWND parent, const std::vector<CSymbolInfo>& symbols) {
    ::ShowAddSeflBlockDialog(parent, symbols);
}

void ShowDelSymbolFromSelfBlockDlg(HWND parent, const CSymbolInfo& symbol) {
    ::ShowDelSymbolFromSelfBlockDlg(parent, symbol);
}

// The traffic monitor is built: this forwards to it.
void ShowMoniterDialog(bool show) {
    ::ShowMoniterDialog(show);
}

// The related-blocks window is built: these forward to it.
void CloseReleateBlockInfoDlg() {
    ::ShowReleateBlockInfoDlg(CSymbolInfo(), false, true);
}

// The window itself refreshes only when it is open, so every symbol change may go to it.
bool IsReleateBlockInfoDlgOpen() {
    return true;
}

void ShowReleateBlockInfoDlg(const CSymbolInfo& symbol, int show, int close) {
    ::ShowReleateBlockInfoDlg(symbol, show != 0, close != 0);
}

}  // namespace qvterm::pending
