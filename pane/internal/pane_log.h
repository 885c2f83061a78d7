// QVPane's own log (QVPANE-yyyymmdd.LOG): steps that failed without a caller to tell.
#pragma once

#include "base/log.h"

CLog& QVPaneLog();
