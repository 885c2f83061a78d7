// The stand-ins of the quote board's callees that are not built yet.
#include "board/pending.h"

#include <map>

#include "base/log.h"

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

bool TrackRowMenu(CQVBoard&, int, POINT) {
    Reached("TrackRowMenu");
    return false;
}

bool TrackHeaderMenu(CQVBoard&, int, POINT) {
    Reached("TrackHeaderMenu");
    return false;
}

bool WriteBlockOrder(CQVBoard&) {
    Reached("WriteBlockOrder");
    return false;
}

bool DeleteSelectedMember(CQVBoard&) {
    Reached("DeleteSelectedMember");
    return false;
}

void PrepareSignalBlocks(CQVBoard&) {
    Reached("PrepareSignalBlocks");
}

void RenewSignalBlocks(CQVBoard&, const CUpdateMarketStatusEvent&) {
    Reached("RenewSignalBlocks");
}

void AddSignalMembers(CQVBoard&, const CSymbolInfo&, const qvb::recordset&) {
    Reached("AddSignalMembers");
}

void RecoverSignalMembers(CQVBoard&, const CSymbolInfo&, const qvb::xdate&, const qvb::recordset&) {
    Reached("RecoverSignalMembers");
}

int Calls(const std::string& name) {
    auto it = Counts().find(name);
    return it == Counts().end() ? 0 : it->second;
}

}  // namespace board_pending
