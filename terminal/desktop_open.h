// Opening web addresses and the help file with the desktop's default handler. A desktop "open"
// of an arbitrary path runs or opens any file, so only http and https addresses and the help
// file of the program folder are handed on; anything else is refused with a message, and so is
// told what the desktop could not open. UI thread.
#pragma once

#include <functional>
#include <string>

#include "platform/gfx/types.h"
#include "platform/net/http_client.h"

namespace qvterm {

using qvp::IsWebAddress;

// Hands the address to the desktop; false (after a message over owner saying why) when it is
// refused or the desktop could not open it.
bool OpenWebAddress(HWND owner, const std::string& address);
// Hands the help file of the program folder to the desktop; false (after a message saying why)
// when it is missing or the desktop could not open it.
bool OpenHelpFile(HWND owner);

// What takes what is opened, given the path or address: true when it took it, else false with
// `why` said for the user. Tests replace it; the previous one is answered.
using DesktopLauncher = std::function<bool(const std::string& target, std::string& why)>;
DesktopLauncher SetDesktopLauncher(DesktopLauncher launcher);
// The launcher that runs `opener` with the target as its one argument and gives it a few seconds
// to refuse it (an exit status other than 0); one still running then has taken it.
DesktopLauncher ProgramLauncher(std::string opener);
// The desktop's opener, the default launcher's program.
inline constexpr const char* kDesktopOpener = "/usr/bin/xdg-open";

// The change-password page for the user: "page?ProductID=..&username=.." with both values
// percent-encoded; empty without a page.
std::string ChangePasswordAddress(const std::string& page, int product, const std::string& user);

inline constexpr const char* kHelpFileName = "帮助文档.CHM";

}  // namespace qvterm
