// QVControls' log object, made on first use.
#include "controls/internal/controls_log.h"

CLog& QVControlsLog() {
    // Never destroyed: windows may still be torn down while static objects are.
    static CLog* log = new CLog("QVControls", false);
    return *log;
}
