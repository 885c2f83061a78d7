// The stand-ins of the chart views' callees that are not built yet.
#include "chart/pending.h"

#include <map>

#include "base/log.h"
#include "forms/forms_functions.h"

namespace chart_pending {
namespace {

std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
}

CLog& ChartLog() {
    static CLog* log = new CLog("QVChart", false);  // never destroyed: views may log at unload
    return *log;
}

// Counts the call and logs the first one of each stand-in.
[[maybe_unused]] void Reached(const std::string& name) {
    if (Counts()[name]++ == 0)
        ChartLog().Warn("%s: not built yet\n", name.c_str());
}

}  // namespace

int ShowSelectSymbolDialog(HWND parent, const std::string& title, CSymbolInfo& symbol) {
    return ::ShowSelectSymbolDialog(parent, title, symbol);
}

int Calls(const std::string& name) {
    auto it = Counts().find(name);
    return it == Counts().end() ? 0 : it->second;
}

}  // namespace chart_pending
