// Opening web addresses and the help file with the desktop's default handler. A desktop "open"
// of an arbitrary path runs or opens any file, so only http and https addresses and the help
// file of the program folder are handed on; anything else is refused with a message. UI thread.
#pragma once

#include <functional>
#include <string>

#include "platform/gfx/types.h"
#include "platform/net/http_client.h"

namespace qvterm {

using qvp::IsWebAddress;

// Hands the address to the desktop; false (after a message over owner) when it is refused.
bool OpenWebAddress(HWND owner, const std::string& address);
// Hands the help file of the program folder to the desktop; false (after a message) when it
// is missing.
bool OpenHelpFile(HWND owner);

// The program that takes what is opened, given the path or address as its one argument. Tests
// replace it; the previous one is answered.
using DesktopLauncher = std::function<bool(const std::string& target)>;
DesktopLauncher SetDesktopLauncher(DesktopLauncher launcher);

// The change-password page for the user: "page?ProductID=..&username=.." with both values
// percent-encoded; empty without a page.
std::string ChangePasswordAddress(const std::string& page, int product, const std::string& user);

inline constexpr const char* kHelpFileName = "帮助文档.CHM";

}  // namespace qvterm
