// The formula engine's log object, made on first use.
#include "study/calc_log.h"

CLog& QVCalcLog() {
    // Never destroyed: screening threads may still log while static objects are torn down.
    static CLog* log = new CLog("QVCalc", false);
    return *log;
}
