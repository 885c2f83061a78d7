// The market-data module's main log "DMMAIN": market initialisation, market status, memory files.
#pragma once

#include "base/log.h"

CLog& DMMainLog();
