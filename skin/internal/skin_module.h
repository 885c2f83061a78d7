// QVSkin's module: its instance handle (the load address) and its bitmaps, registered as the
// library's resources when it loads and dropped when it unloads.
#pragma once

#include "platform/gfx/types.h"

HINSTANCE SkinInstance();
// Registers (again) every embedded bitmap under the library's handle.
void SkinRegisterImages();
// The registered message a quick or tool button's click is sent with.
UINT SkinQuickBarNotifyMessage();
