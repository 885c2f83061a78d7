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

#define QV_NOT_BUILT(name)                    \
    do {                                      \
        static std::atomic<bool> said{false}; \
        NotBuilt(said, name);                 \
    } while (0)

void FDC_SendHeartBeat() {
    QV_NOT_BUILT("FDC_SendHeartBeat");
}

bool FDC_bConnected2Server() {
    QV_NOT_BUILT("FDC_bConnected2Server");
    return false;
}

void FDC_StopDownLoadCurrentFile() {
    QV_NOT_BUILT("FDC_StopDownLoadCurrentFile");
}

void FDC_LogoutFromServer() {
    QV_NOT_BUILT("FDC_LogoutFromServer");
}

void FDC_SetServerInfo(const std::string&, const std::string&, const std::string&, FDCAckFunc) {
    QV_NOT_BUILT("FDC_SetServerInfo");
}

void FDC_ResetAckFunc(FDCAckFunc&, bool) {
    QV_NOT_BUILT("FDC_ResetAckFunc");
}

bool FDC_LogonToServer() {
    QV_NOT_BUILT("FDC_LogonToServer");
    return false;
}

bool FDC_DownLoadOneFile(tag_FDCDownLoadInfo* record) {
    QV_NOT_BUILT("FDC_DownLoadOneFile");
    if (record) {
        record->status = 2;
    }
    return false;
}

int DT_ShowFileDownloadDialog(HWND, std::vector<tag_FDCDownLoadInfo>&) {
    QV_NOT_BUILT("DT_ShowFileDownloadDialog");
    return 0;
}

bool HistoryDownloadBuilt() {
    QV_NOT_BUILT("DT_ShowDownloadAllKLineDialog");
    return false;
}

int DT_ShowDownloadAllKLineDialog(HWND, const qvb::xdate&, const qvb::xdate&, bool) {
    QV_NOT_BUILT("DT_ShowDownloadAllKLineDialog");
    return 0;
}

bool CreateInfoBar(CFrameWnd*) {
    QV_NOT_BUILT("CQVInfoStatusBar");
    return false;
}

bool InitAlert(HWND) {
    QV_NOT_BUILT("InitAlert");
    return false;
}

void DT_ShowDownloadDataDlg(HWND) {
    QV_NOT_BUILT("DT_ShowDownloadDataDlg");
}

void ShowConditionSelectDialog(HWND) {
    QV_NOT_BUILT("ShowConditionSelectDialog");
}

void ShowAlertDialog(int) {
    QV_NOT_BUILT("ShowAlertDialog");
}

void TAF_DoFormulaManager(HWND, int, int) {
    QV_NOT_BUILT("TAF_DoFormulaManager");
}

void ShowUserBlockManageDlg(HWND) {
    QV_NOT_BUILT("ShowUserBlockManageDlg");
}

void ShowAddSeflBlockDialog(HWND, const std::vector<CSymbolInfo>&) {
    QV_NOT_BUILT("ShowAddSeflBlockDialog");
}

void ShowDelSymbolFromSelfBlockDlg(HWND, const CSymbolInfo&) {
    QV_NOT_BUILT("ShowDelSymbolFromSelfBlockDlg");
}

void ShowMoniterDialog(bool) {
    QV_NOT_BUILT("ShowMoniterDialog");
}

void CloseReleateBlockInfoDlg() {
    QV_NOT_BUILT("ShowReleateBlockInfoDlg");
}

bool IsReleateBlockInfoDlgOpen() {
    return false;
}

void ShowReleateBlockInfoDlg(const CSymbolInfo&, int, int) {
    QV_NOT_BUILT("ShowReleateBlockInfoDlg");
}

void ShowKeyWizzardDialog(CFrameWnd*, UINT) {
    QV_NOT_BUILT("ShowKeyWizzardDialog");
}

void AddKeyWizzard(const std::string&, const std::string&, const std::string&, const std::vector<tagQVMessageMapStr>&) {
    QV_NOT_BUILT("AddKeyWizzard");
}

void DeleteKeyWizzard(const std::string&, const std::string&, const std::string&) {
    QV_NOT_BUILT("DeleteKeyWizzard");
}

#undef QV_NOT_BUILT

}  // namespace qvterm::pending
