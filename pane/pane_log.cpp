// QVPane's log object, made on first use.
#include "pane/internal/pane_log.h"

CLog& QVPaneLog() {
    // Never destroyed: the line manager saves its file while static objects are torn down.
    static CLog* log = new CLog("QVPane", false);
    return *log;
}
