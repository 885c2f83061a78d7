// The screening dialogs' callees, each forwarding to the built function (two counted for the tests).
#include "screener/pending.h"

#include <map>

#include "download/sync/dt_functions.h"
#include "forms/forms_functions.h"

namespace qvscreen::pending {
namespace {

std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
}

}  // namespace

// The user-block picker is built: this counts the call and forwards to it.
int ShowSelectSeflBlockDialog(HWND parent, CBlockInfo& block) {
    ++Counts()["ShowSelectSeflBlockDialog"];
    return ::ShowSelectSeflBlockDialog(parent, block);
}

// The download dialogs are built: these run them.
int DT_ShowDownloadAllKLineDialog(HWND parent, const qvb::xdate& from, const qvb::xdate& to, bool fromMemory) {
    return ::DT_ShowDownloadAllKLineDialog(parent, from, to, fromMemory);
}

int DT_ShowRefreshMemoryDlg(HWND parent, const std::vector<CSymbolInfo>& symbols,
                            const std::vector<unsigned short>& items, bool convert) {
    std::vector<unsigned short> rewritten = items;
    return ::DT_ShowRefreshMemoryDlg(parent, symbols, rewritten, convert);
}

void ShowAddSeflBlockDialog(HWND parent, const std::vector<CSymbolInfo>& symbols) {
    ++Counts()["ShowAddSeflBlockDialog"];
    ::ShowAddSeflBlockDialog(parent, symbols);
}

int Calls(const std::string& name) {
    auto it = Counts().find(name);
    return it == Counts().end() ? 0 : it->second;
}

}  // namespace qvscreen::pending
