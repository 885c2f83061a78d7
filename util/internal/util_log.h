// QVUtil's own log (QVUTIL-yyyymmdd.LOG): changes to the settings binding and refused writes.
#pragma once

#include "base/log.h"

CLog& QVUtilLog();
