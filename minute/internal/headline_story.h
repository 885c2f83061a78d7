// How the intraday views show a headline's story: a web address in the 800 x 600 web dialog,
// any other text in a message box captioned with the headline.
#pragma once

#include <string>

class CWnd;

namespace qvminute {

void ShowHeadlineStory(CWnd* webParent, CWnd* boxOwner, const std::string& story, const std::string& headline);

}  // namespace qvminute
