#include "terminal/news_popup.h"

namespace qvterm {

bool CreateNewsPopup(CFrameWnd*) {
    return false;
}

void DestroyNewsPopup() {}

}  // namespace qvterm
