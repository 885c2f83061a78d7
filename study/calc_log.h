// The formula engine's log (QVCALC-yyyymmdd.LOG): programs refused by the evaluator. Any thread.
#pragma once

#include "base/log.h"

CLog& QVCalcLog();
