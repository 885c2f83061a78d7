// QVUtil as an extension library: its own instance handle, registered when the library is
// loaded and released when it is unloaded, for the resource scopes of its exported calls.
#pragma once

#include "platform/gfx/types.h"
#include "util/util_export.h"

// The load address of QVUtil, which stands for a library's instance handle; null before the
// library's load steps have run and after its unload steps.
QV_UTIL_API HINSTANCE QV_GetUtilInstance();
