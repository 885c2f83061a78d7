#include "terminal/desktop_open.h"

#include <strings.h>

#include <cstdint>
#include <string>
#include <utility>

#include "feed/dm_api.h"
#include "platform/controls/dialog.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"
#include "util/install_paths.h"

namespace qvterm {

namespace {

// xdg-open forks the handler itself and ends soon; its status 3 says no handler was found.
bool RunOpener(const std::string& opener, const std::string& target, std::string& why) {
    qvp::Process process;
    if (!process.start(opener, {target})) {
        DM_GetMainLog().Warn("cannot start %s\n", opener.c_str());
        why = "找不到打开它的程序 " + opener;
        if (opener == kDesktopOpener)
            why += "\n请安装 xdg-utils";
        return false;
    }
    if (!process.wait(5000))
        return true;
    const uint32_t status = process.exit_code();
    if (status == 0)
        return true;
    DM_GetMainLog().Warn("%s could not open %s: status %u\n", opener.c_str(), target.c_str(), unsigned(status));
    const std::string said = "（" + opener + " 返回 " + std::to_string(status) + "）";
    why = (status == 3 ? "本机没有能打开它的程序" : "打开它的程序出错") + said;
    return false;
}

DesktopLauncher& Launcher() {
    static DesktopLauncher launcher = ProgramLauncher(kDesktopOpener);
    return launcher;
}

// Hands the target to the launcher; what it could not open is told over owner.
bool Launch(HWND owner, const std::string& target, const std::string& what) {
    std::string why;
    if (Launcher()(target, why))
        return true;
    const std::string text = "无法打开" + what + "\n" + why;
    ::MessageBox(owner, text.c_str(), "提示", MB_OK | MB_ICONWARNING);
    return false;
}

}  // namespace

bool OpenWebAddress(HWND owner, const std::string& address) {
    if (!IsWebAddress(address)) {
        DM_GetMainLog().Warn("not opened, not a web address: %s\n", address.c_str());
        const std::string text = "只能打开网页地址（http或https）：\n" + address;
        ::MessageBox(owner, text.c_str(), "提示", MB_OK | MB_ICONWARNING);
        return false;
    }
    return Launch(owner, address, "网页地址：\n" + address);
}

bool OpenHelpFile(HWND owner) {
    const std::string path = qvp::ResolvePath(QV_GetBinPath() + "/" + kHelpFileName);
    if (!qvp::FileExists(path)) {
        const std::string text = std::string("找不到帮助文件") + kHelpFileName;
        ::MessageBox(owner, text.c_str(), "提示", MB_OK | MB_ICONWARNING);
        return false;
    }
    return Launch(owner, qvp::OsPath(path), std::string("帮助文件") + kHelpFileName + "：");
}

DesktopLauncher ProgramLauncher(std::string opener) {
    return [opener = std::move(opener)](const std::string& target, std::string& why) {
        return RunOpener(opener, target, why);
    };
}

DesktopLauncher SetDesktopLauncher(DesktopLauncher launcher) {
    DesktopLauncher previous = std::move(Launcher());
    Launcher() = launcher ? std::move(launcher) : ProgramLauncher(kDesktopOpener);
    return previous;
}

}  // namespace qvterm
