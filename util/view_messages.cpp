// Registration of the view messages at library load.
#include "util/view_messages.h"

#include "platform/ui/window.h"

const UINT QVRWM_FULLSCREEN = RegisterWindowMessage(kQVRWM_FULLSCREEN);
const UINT QVRWM_CHANGE_LAYOUT = RegisterWindowMessage(kQVRWM_CHANGE_LAYOUT);
const UINT QVRWM_CHANGE_SYMBOL = RegisterWindowMessage(kQVRWM_CHANGE_SYMBOL);
const UINT QVRWM_CHANGE_PARAM = RegisterWindowMessage(kQVRWM_CHANGE_PARAM);
const UINT QVRWM_CHANGE_VIEW = RegisterWindowMessage(kQVRWM_CHANGE_VIEW);
const UINT QVRWM_CHANGE_KEYWIZZARD = RegisterWindowMessage(kQVRWM_CHANGE_KEYWIZZARD);
const UINT QVRWM_INSERT_DELETE_VIEW = RegisterWindowMessage(kQVRWM_INSERT_DELETE_VIEW);
