// QVSync's module handle: the progress template is registered under it when the library loads.
#pragma once

#include "platform/gfx/types.h"

HINSTANCE SyncModuleHandle();
