// QVControls' own log (QVCONTROLS-yyyymmdd.LOG): steps a control skipped because its contract
// did not hold.
#pragma once

#include "base/log.h"

CLog& QVControlsLog();
