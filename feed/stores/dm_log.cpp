// The module's main log, made on first use.
#include "feed/stores/dm_log.h"

CLog& DMMainLog() {
    // Never destroyed: store threads may still log while static objects are torn down at exit.
    static CLog* log = new CLog("DMMAIN", true);
    return *log;
}
