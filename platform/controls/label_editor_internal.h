// The in-place editor the list and tree views put over a label: an edit control whose Enter,
// Escape and loss of focus end the edit through the owner's callback. UI thread only.
#pragma once

#include <string>

#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/window.h"

namespace qvp {

// Called with the owner, the editor and whether the text is kept. The owner answers for its
// current editor only: a later call for an editor it already let go must do nothing.
using LabelEditEnd = void (*)(HWND owner, HWND editor, bool save);

// A hidden edit child of `owner` over `rect` holding `text`; show it and give it the focus after
// the begin notification was not refused.
HWND CreateLabelEditor(HWND owner, const RECT& rect, const std::string& text, HFONT font, LabelEditEnd end);

// At the owner's destruction: stops the timer that arms an edit and destroys the editor, which
// the owner forgets first so that the editor's loss of focus ends nothing.
void DestroyLabelEditor(HWND owner, UINT_PTR armTimer, HWND& editor);

}  // namespace qvp
