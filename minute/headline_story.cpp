// Showing a headline's story.
#include "minute/internal/headline_story.h"

#include "platform/afx/wnd.h"
#include "views/browser/web_address.h"
#include "views/browser/web_dialog.h"

namespace qvminute {

void ShowHeadlineStory(CWnd* webParent, CWnd* boxOwner, const std::string& story, const std::string& headline) {
    // Only plain web addresses go to the browser; anything else is read as text. A story is the
    // news server's text: its address never gets the user's logon.
    if (story.rfind("http://", 0) == 0)
        QV_ShowWebDialog(webParent, qvweb::ServerAddress(story), 0, "", 800, 600);
    else
        ::MessageBox(boxOwner != nullptr ? boxOwner->GetSafeHwnd() : nullptr, story.c_str(), headline.c_str(), MB_OK);
}

}  // namespace qvminute
