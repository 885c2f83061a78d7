// Opening web addresses and the help file with the desktop's default handler. A desktop "open"
// of an arbitrary path runs or opens any file, so only http and https addresses and the help
// file of the program folder are handed on; anything else is refused with a message, and so is
// told what the desktop could not open. The frame never waits for the desktop: without a desktop
// environment the opener runs the browser in the foreground. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gfx/types.h"
#include "platform/net/http_client.h"

namespace qvterm {

using qvp::IsWebAddress;

// Hands the address to the desktop; false (after a message over owner saying why) when it is
// refused or the desktop could not take it at once; what the desktop fails to open later is told
// over owner then.
bool OpenWebAddress(HWND owner, const std::string& address);
// Hands the help file of the program folder to the desktop, told as OpenWebAddress tells; false
// when it is missing.
bool OpenHelpFile(HWND owner);

// Told on the UI thread why the target could not be opened.
using Refusal = std::function<void(const std::string& why)>;
// What takes what is opened, given the path or address: false when it refused it at once (after
// telling `refused`), true when it took it or is still deciding, in which case `refused` may be
// told later. Tests replace it; the previous one is answered.
using DesktopLauncher = std::function<bool(const std::string& target, const Refusal& refused)>;
DesktopLauncher SetDesktopLauncher(DesktopLauncher launcher);
// The launcher that runs `opener` with the target as its one argument and returns at once; an exit
// status other than 0 within `decide_ms` refuses it, and one still running then has taken it (a
// handler run in the foreground) and is only reaped when it ends. UI thread.
DesktopLauncher ProgramLauncher(std::string opener, uint32_t decide_ms = 5000);
// Openers started and not yet seen to end; with deciding_only, those whose refusal is still told.
size_t DesktopOpenersRunning(bool deciding_only = false);
// The desktop's opener, the default launcher's program.
inline constexpr const char* kDesktopOpener = "/usr/bin/xdg-open";

// The change-password page for the user: "page?ProductID=..&username=.." with both values
// percent-encoded; empty without a page.
std::string ChangePasswordAddress(const std::string& page, int product, const std::string& user);

inline constexpr const char* kHelpFileName = "帮助文档.CHM";

}  // namespace qvterm
