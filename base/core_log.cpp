// The base library's own log object, made on first use.
#include "base/core_log.h"

CLog& QVCoreLog() {
    // Never destroyed: threads may still log while static objects are torn down at exit.
    static CLog* log = new CLog("QVCore", false);
    return *log;
}
