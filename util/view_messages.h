// The numbers of the seven registered view messages, registered when QVUtil is loaded; every
// module that registers the same names gets the same numbers.
#pragma once

#include "platform/gfx/types.h"
#include "util/message_records.h"
#include "util/util_export.h"

extern QV_UTIL_API const UINT QVRWM_FULLSCREEN;
extern QV_UTIL_API const UINT QVRWM_CHANGE_LAYOUT;
extern QV_UTIL_API const UINT QVRWM_CHANGE_SYMBOL;
extern QV_UTIL_API const UINT QVRWM_CHANGE_PARAM;
extern QV_UTIL_API const UINT QVRWM_CHANGE_VIEW;
extern QV_UTIL_API const UINT QVRWM_CHANGE_KEYWIZZARD;
extern QV_UTIL_API const UINT QVRWM_INSERT_DELETE_VIEW;
