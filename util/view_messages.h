// The numbers of the seven registered view messages, registered when QVUtil is loaded; every
// module that registers the same names gets the same numbers.
#pragma once

#include "platform/gfx/types.h"
#include "util/message_records.h"

extern const UINT QVRWM_FULLSCREEN;
extern const UINT QVRWM_CHANGE_LAYOUT;
extern const UINT QVRWM_CHANGE_SYMBOL;
extern const UINT QVRWM_CHANGE_PARAM;
extern const UINT QVRWM_CHANGE_VIEW;
extern const UINT QVRWM_CHANGE_KEYWIZZARD;
extern const UINT QVRWM_INSERT_DELETE_VIEW;
