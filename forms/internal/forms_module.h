// QVForms' module handle (its resources are registered under it) and its log
// (QVFORMS-yyyymmdd.LOG: table tokens skipped, markets left out of the wizard).
#pragma once

#include "base/log.h"
#include "platform/gfx/types.h"

HINSTANCE FormsModuleHandle();
CLog& QVFormsLog();

// Resource ids of the library.
enum : unsigned {
    IDD_KEY_WIZZARD = 1001,
    IDD_MONITER = 1002,
    IDD_ADD_SELF_BLOCK = 1003,
    IDD_INPUT_STRING = 1004,
    IDD_DEL_SYMBOL_FROM_SELF_BLOCK = 1005,
    IDD_USER_BLOCK_MANAGE = 1006,
    IDD_IMPORT_TEXT = 1030,
    IDD_RELATE_BLOCK_INFO = 1033,
    IDD_SELECT_SYMBOL = 7002,
    IDB_SELECT_SYMBOL_IMAGES = 7003,
};
