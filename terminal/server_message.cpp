/*
 * Shows the server's message in a web dialog or a message box, depending on how the text begins,
 * unless today's date is already stored in the ini file. After showing it, the date and a raised
 * counter are written back, which is what holds back the next unforced call that day.
 */
#include "terminal/server_message.h"

#include <cstdio>
#include <ctime>
#include <strings.h>

#include "platform/afx/wnd.h"
#include "platform/controls/dialog.h"
#include "platform/sys/profile.h"
#include "platform/sys/wall_time.h"
#include "util/install_paths.h"
#include "util/profile_helpers.h"
#include "views/browser/web_dialog.h"

namespace qvterm {

namespace {

constexpr const char* kSection = "USER_SETTING";

// The search resumes behind the inserted text, so a replacement containing the searched text is
// not replaced again. An empty from would never end the loop.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

bool ServerMessageDue(uint32_t lastShown, uint32_t today, bool force) {
    return force || lastShown != today;
}

// Tests only the first seven characters, in any letter case.
bool IsWebAddressMessage(const std::string& text) {
    return text.size() >= 7 && strncasecmp(text.c_str(), "http://", 7) == 0;
}

std::string ServerMessageAddress(const std::string& text) {
    std::string out = text;
    ReplaceAll(out, "#USERNAME#", "%23USERNAME%23");
    ReplaceAll(out, "#PASSWORD#", "%23PASSWORD%23");
    return out;
}

void ShowServerMessageOnce(CWnd* frame, const std::string& text, bool force) {
    if (text.empty())
        return;
    const std::string guest = QV_SysFile("Guest.ini");
    // A missing entry reads as 0, which equals no date, so the first message is due.
    const uint32_t last = static_cast<uint32_t>(GetPrivateProfileInt(kSection, "RET_MESSAGE", 0, guest.c_str()));
    const int times = static_cast<int>(GetPrivateProfileInt(kSection, "SHOW_TIMES", 0, guest.c_str()));
    const std::tm now = qvp::LocalNow();
    // tm_year counts from 1900 and tm_mon from 0: 5 March 2024 is 124, 2, 5 and gives 20240305.
    const uint32_t today = uint32_t((now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday);
    if (!ServerMessageDue(last, today, force))
        return;
    if (IsWebAddressMessage(text)) {
        QV_ShowWebDialog(frame, ServerMessageAddress(text), 0, "", 720, 532);
    } else {
        // A plain box carries the program's title, as the frame's caption does.
        ::MessageBox(frame ? frame->m_hWnd : nullptr, text.c_str(), QV_GetProductName().c_str(), MB_OK);
    }
    // Forced showings are recorded too. The date was taken before the message box opened, so a box
    // left open past midnight still counts for the day it appeared.
    char value[16];
    std::snprintf(value, sizeof value, "%u", today);
    WritePrivateProfileString(kSection, "RET_MESSAGE", value, guest.c_str());
    std::snprintf(value, sizeof value, "%d", times + 1);
    WritePrivateProfileString(kSection, "SHOW_TIMES", value, guest.c_str());
}

}  // namespace qvterm
