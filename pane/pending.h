// The view framework's callees in other libraries, one function each with the callee's name and
// signature, so that the grid reaches them through one seam. UI thread.
#pragma once

#include <string>

#include "platform/gfx/types.h"

namespace pane_pending {

// The keyboard wizard for target's window, which receives the chosen entry's messages itself.
int ShowKeyWizzardDialog(HWND target);

// How often a callee was reached, by its name above; for the tests.
int Calls(const std::string& name);

}  // namespace pane_pending
