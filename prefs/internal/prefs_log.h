// QVPrefs' own log (QVPREFS-yyyymmdd.LOG): refused configuration values, loads and saves.
#pragma once

#include "base/log.h"

CLog& QVPrefsLog();
