// The logon reply's message, shown at most once a day: in the web dialog when it is a web
// address, else in a message box. The day it was last shown and a running count are kept in
// Guest.ini [USER_SETTING]. UI thread.
#pragma once

#include <cstdint>
#include <string>

class CWnd;

namespace qvterm {

// RET_MESSAGE holds the full date (YYYYMMDD) it was last shown; an older file's day of the
// month never equals a date, so such a message is shown once more.
bool ServerMessageDue(uint32_t lastShown, uint32_t today, bool force);
bool IsWebAddressMessage(const std::string& text);
// The address handed to the web dialog: the server's text as it stands, its logon marks kept
// from being filled in with the user's name.
std::string ServerMessageAddress(const std::string& text);

void ShowServerMessageOnce(CWnd* frame, const std::string& text, bool force);

}  // namespace qvterm
