// QVSync's exported functions. Each holds the resource scope for its length, so that the dialog
// template is found in this library.
#include "download/sync/dt_functions.h"

#include <string>

#include "base/record_info.h"
#include "download/sync/internal/down_data_dlg.h"
#include "download/sync/internal/download_dialogs.h"
#include "download/sync/internal/sync_module.h"
#include "feed/dm_api.h"
#include "feed/dm_market_api.h"
#include "platform/afx/resource_scope.h"
#include "util/auto_dll_resource.h"
#include "util/profile_helpers.h"

namespace {

// Collects symbols and item numbers from the data module, runs a modal dialog over them and turns
// its result into the exported functions' int. The dialogs hold references or pointers to the
// lists, dates and mode they are given, so these must live until DoModal returns. Completing the
// daily bars goes either through the snapshot refresh, by way of DT_ShowRefreshMemoryDlg, or
// through a download dialog of its own.
CWnd* ParentOf(HWND parent) {
    return parent ? CWnd::FromHandle(parent) : nullptr;
}

// Adds to what out already holds, so the order of the calls is the order of the list.
void AppendService(std::vector<CSymbolInfo>& out, unsigned char service) {
    std::vector<std::string> ids;
    std::vector<std::string> names;
    DM_bGetSymbolIDTable(ids, names, service, "");
    for (const std::string& id : ids)
        out.emplace_back(service, id);
}

std::vector<unsigned short> DailyItems(const CSymbolInfo& symbol) {
    std::vector<uint16_t> items;
    DM_GetHistoryRecordInfo(symbol, 'D').GetItemnoVec(items);
    return {items.begin(), items.end()};
}

}  // namespace

int DT_ShowRefreshMemoryDlg(HWND parent, const std::vector<CSymbolInfo>& symbols, std::vector<unsigned short>& items,
                            bool convert) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), SyncModuleHandle());
    CQVRefreshMemoryDlg dialog(ParentOf(parent), symbols, items, convert);
    return dialog.DoModal() == IDOK ? 1 : 0;
}

int DT_ShowDownloadDataDlg(HWND parent) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), SyncModuleHandle());
    CQVDownDataDlg dialog(ParentOf(parent));
    dialog.DoModal();
    return 1;
}

int DT_ShowDownloadAllKLineDialog(HWND parent, const qvb::xdate& start, const qvb::xdate& end, bool fromMemory) {
    const bool aSharesOnly = QV_GetUserConfig().aSharesOnly != 0;
    std::vector<CSymbolInfo> symbols;
    if (aSharesOnly) {
        symbols = DM_GetShSzASymbols();
    } else {
        // Market 27 goes first, so symbols[0], whose daily layout stands for the whole list, comes
        // from it whenever it has any symbol.
        AppendService(symbols, 27);
        AppendService(symbols, 26);
    }
    if (symbols.empty())
        return 0;  // nothing to complete, and no layout to take the items from
    if (fromMemory) {
        std::vector<unsigned short> items = DailyItems(symbols[0]);
        int result = DT_ShowRefreshMemoryDlg(parent, symbols, items, true);
        // Cancel in the first pass also skips the indexes, and its 0 is returned.
        if (result == 1 && aSharesOnly) {
            const std::vector<CSymbolInfo> indexes = {CSymbolInfo(27, "000001"), CSymbolInfo(26, "399001")};
            // Read again, because the first pass rewrote items in place for its first symbol: 127
            // becomes 125 for a stock but 505 for an index.
            items = DailyItems(indexes[0]);
            result = DT_ShowRefreshMemoryDlg(parent, indexes, items, true);
        }
        return result;
    }
    CQVAutoDllResource resources(AfxGetResourceHandle(), SyncModuleHandle());
    // A named local, since the dialog keeps its address.
    const CDividenMode none;
    CQVDownloadKLineDlg dialog(ParentOf(parent), symbols, &none, &start, &end);
    return dialog.DoModal() == IDOK ? 1 : 0;
}

int DT_ShowFileDownloadDialog(HWND parent, std::vector<tag_FDCDownLoadInfo>& records) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), SyncModuleHandle());
    CQVFileDownLoadDialog dialog(ParentOf(parent), records);
    return dialog.DoModal() == IDOK ? 1 : 0;
}
