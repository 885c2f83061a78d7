// Calls into other parts of the program, each with its callee's name and signature: all are built
// now and forward to the real function.
#pragma once

#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "download/fetch/fdc_api.h"
#include "base/xdate.h"
#include "util/message_records.h"
#include "platform/gfx/types.h"
#include "platform/ui/window.h"



namespace qvterm::pending {

// The file-download server's heartbeat (sent only while that server is connected).
void FDC_SendHeartBeat();
// The file-download server's session: false, nothing to stop, nothing to log out of.
bool FDC_bConnected2Server();
void FDC_StopDownLoadCurrentFile();
void FDC_LogoutFromServer();
// The file-download server's logon texts and the one acknowledgement callback.
void FDC_SetServerInfo(const std::string& product, const std::string& user, const std::string& password,
                       FDCAckFunc ack);
// Adds (once) or removes an acknowledgement callback.
void FDC_ResetAckFunc(FDCAckFunc& ack, bool add);
// A new session with the file-download server; false when it failed.
bool FDC_LogonToServer();
// Downloads one file on the calling thread; false when it failed.
bool FDC_DownLoadOneFile(tag_FDCDownLoadInfo* record);
// The modal download dialog over the records; 1 when every download succeeded.
int DT_ShowFileDownloadDialog(HWND parent, std::vector<tag_FDCDownLoadInfo>& records);

// The daily-history download before leaving (built): the offer is made, and the modal download
// answers 1 when it ended with OK.
bool HistoryDownloadBuilt();
int DT_ShowDownloadAllKLineDialog(HWND parent, const qvb::xdate& from, const qvb::xdate& to, bool fromMemory);

// The alerts, owned by the frame's window (built: forwards to the screening library); false when
// the alert window could not be made.
bool InitAlert(HWND owner);
// Built: the condition screening dialog and the alert window of the screening library.
void ShowConditionSelectDialog(HWND parent);
void ShowAlertDialog(int show);
// The user-block dialogs of the shared dialogs (built: these run them).
void ShowUserBlockManageDlg(HWND parent);
void ShowAddSeflBlockDialog(HWND parent, const std::vector<CSymbolInfo>& symbols);
void ShowDelSymbolFromSelfBlockDlg(HWND parent, const CSymbolInfo& symbol);
// The traffic monitor of the shared dialogs (built: this runs it).
void ShowMoniterDialog(bool show);
// The related-blocks window of the shared dialogs (built: these run it).
void CloseReleateBlockInfoDlg();
bool IsReleateBlockInfoDlgOpen();
void ShowReleateBlockInfoDlg(const CSymbolInfo& symbol, int show, int close);

}  // namespace qvterm::pending
