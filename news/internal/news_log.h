// The news module's log ("NEWSMAIN").
#pragma once

#include "base/log.h"

CLog& NewsLog();
