// The stand-ins of the quote board's callees that are not built yet.
#include "board/pending.h"

#include <map>

#include "base/log.h"
#include "platform/controls/dialog.h"

namespace board_pending {
namespace {

std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
}

CLog& BoardLog() {
    static CLog* log = new CLog("QVBoard", false);  // never destroyed: views may log at unload
    return *log;
}

// Counts the call and logs the first one of each stand-in.
void Reached(const std::string& name) {
    if (Counts()[name]++ == 0)
        BoardLog().Warn("%s: not built yet", name.c_str());
}

}  // namespace

int ShowAddSeflBlockDialog(HWND, const std::vector<CSymbolInfo>&) {
    Reached("ShowAddSeflBlockDialog");
    return IDCANCEL;
}

int ShowDelSymbolFromSelfBlockDlg(HWND, const CSymbolInfo&) {
    Reached("ShowDelSymbolFromSelfBlockDlg");
    return IDCANCEL;
}

int Calls(const std::string& name) {
    auto it = Counts().find(name);
    return it == Counts().end() ? 0 : it->second;
}

}  // namespace board_pending
