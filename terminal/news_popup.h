// The news popup: one per process, created hidden with the desktop as parent when the frame
// starts and deleted with the frame. UI thread only.
#pragma once

class CFrameWnd;

namespace qvterm {

// False when none was made.
bool CreateNewsPopup(CFrameWnd* frame);
void DestroyNewsPopup();

}  // namespace qvterm
