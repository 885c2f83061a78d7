#include "terminal/desktop_open.h"

#include <strings.h>

#include <utility>

#include "feed/dm_api.h"
#include "platform/controls/dialog.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"
#include "util/install_paths.h"

namespace qvterm {

namespace {

// xdg-open takes one argument and forks the handler itself, so the child ends soon.
bool RunXdgOpen(const std::string& target) {
    static constexpr const char* kOpener = "/usr/bin/xdg-open";
    qvp::Process opener;
    if (!opener.start(kOpener, {target})) {
        DM_GetMainLog().Warn("cannot start %s\n", kOpener);
        return false;
    }
    opener.wait(5000);
    return true;
}

DesktopLauncher& Launcher() {
    static DesktopLauncher launcher = RunXdgOpen;
    return launcher;
}

}  // namespace

bool OpenWebAddress(HWND owner, const std::string& address) {
    if (!IsWebAddress(address)) {
        DM_GetMainLog().Warn("not opened, not a web address: %s\n", address.c_str());
        const std::string text = "只能打开网页地址（http或https）：\n" + address;
        ::MessageBox(owner, text.c_str(), "提示", MB_OK | MB_ICONWARNING);
        return false;
    }
    return Launcher()(address);
}

bool OpenHelpFile(HWND owner) {
    const std::string path = qvp::ResolvePath(QV_GetBinPath() + "/" + kHelpFileName);
    if (!qvp::FileExists(path)) {
        const std::string text = std::string("找不到帮助文件") + kHelpFileName;
        ::MessageBox(owner, text.c_str(), "提示", MB_OK | MB_ICONWARNING);
        return false;
    }
    return Launcher()(qvp::OsPath(path));
}

DesktopLauncher SetDesktopLauncher(DesktopLauncher launcher) {
    DesktopLauncher previous = std::move(Launcher());
    Launcher() = launcher ? std::move(launcher) : DesktopLauncher(RunXdgOpen);
    return previous;
}

}  // namespace qvterm
