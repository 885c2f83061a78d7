// QVUtil's log object, made on first use.
#include "util/internal/util_log.h"

CLog& QVUtilLog() {
    // Never destroyed: other libraries' threads may still write settings while QVUtil's
    // static objects are torn down at exit.
    static CLog* log = new CLog("QVUtil", false);
    return *log;
}
