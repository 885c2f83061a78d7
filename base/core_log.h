// The base library's own log (QVCORE-yyyymmdd.LOG): dropped messages and events, refused names.
#pragma once

#include "base/log.h"
#include "base/core_export.h"

QV_CORE_API CLog& QVCoreLog();
