// The quote board's seams into the shared dialogs.
#include "board/pending.h"

#include <map>

#include "forms/forms_functions.h"

namespace board_pending {
namespace {

std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
}

}  // namespace

// The user-block dialogs are built: these count the call and forward to them.
int ShowAddSeflBlockDialog(HWND parent, const std::vector<CSymbolInfo>& symbols) {
    ++Counts()["ShowAddSeflBlockDialog"];
    return ::ShowAddSeflBlockDialog(parent, symbols);
}

int ShowDelSymbolFromSelfBlockDlg(HWND parent, const CSymbolInfo& symbol) {
    ++Counts()["ShowDelSymbolFromSelfBlockDlg"];
    return ::ShowDelSymbolFromSelfBlockDlg(parent, symbol);
}

int Calls(const std::string& name) {
    auto it = Counts().find(name);
    return it == Counts().end() ? 0 : it->second;
}

}  // namespace board_pending
