// The system settings dialog of SetSettings: a tab control over two pages that show the
// settings but neither read nor change them. UI thread only.
#pragma once

#include "platform/gfx/types.h"

// Runs the dialog modally over parent (may be null) and answers when it is closed.
void RunSettingsDialog(HWND parent);
