// The stand-ins of the screening dialogs' callees that are not built yet.
#include "screener/pending.h"

#include <map>

#include "feed/dm_api.h"
#include "forms/forms_functions.h"

namespace qvscreen::pending {
namespace {

std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
}

// Counts the call and logs the first one of each stand-in.
void Reached(const std::string& name) {
    if (Counts()[name]++ == 0)
        DM_GetMainLog().Warn("%s: not built yet\n", name.c_str());
}

}  // namespace

// The user-block picker is built: this counts the call and forwards to it.
int ShowSelectSeflBlockDialog(HWND parent, CBlockInfo& block) {
    ++Counts()["ShowSelectSeflBlockDialog"];
    return ::ShowSelectSeflBlockDialog(parent, block);
}

int DT_ShowDownloadAllKLineDialog(HWND, const qvb::xdate&, const qvb::xdate&, bool) {
    Reached("DT_ShowDownloadAllKLineDialog");
    return 0;
}

int DT_ShowRefreshMemoryDlg(HWND, const std::vector<CSymbolInfo>&, const std::vector<unsigned short>&, bool) {
    Reached("DT_ShowRefreshMemoryDlg");
    return 0;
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
