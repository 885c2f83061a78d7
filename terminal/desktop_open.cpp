#include "terminal/desktop_open.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "feed/dm_api.h"
#include "platform/controls/dialog.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"
#include "util/install_paths.h"

namespace qvterm {

namespace {

// An opener started and not yet reaped. For `decide_ms` its status decides; after that it has
// taken the target, and `refused` is dropped.
struct Watched {
    std::unique_ptr<qvp::Process> process;
    std::string opener;
    std::string target;
    Refusal refused;
    DWORD started = 0;  // GetTickCount: compared by difference, so its wrap does no harm
    uint32_t decide_ms = 0;
};

// Owned by the UI thread: the openers are polled by a thread timer, never waited for.
std::vector<Watched>& Openers() {
    static std::vector<Watched> openers;
    return openers;
}
UINT_PTR& PollTimer() {
    static UINT_PTR timer = 0;
    return timer;
}
// Often while one may still refuse (the user waits for the browser or a box), seldom while the
// openers left are only to be reaped.
constexpr UINT kDecidingPollMs = 50;
bool Deciding(const Watched& w) {
    return bool(w.refused);
}
constexpr UINT kReapingPollMs = 1000;

std::string WhyRefused(const std::string& opener, uint32_t status) {
    const std::string said = "（" + opener + " 返回 " + std::to_string(status) + "）";
    return (status == 3 ? "本机没有能打开它的程序" : "打开它的程序出错") + said;
}

void SchedulePoll();

void PollOpeners(HWND, UINT, UINT_PTR, DWORD) {
    const DWORD now = GetTickCount();
    std::vector<Watched> ended;
    std::vector<Watched>& openers = Openers();
    for (auto it = openers.begin(); it != openers.end();) {
        if (it->process->wait(0)) {
            ended.push_back(std::move(*it));
            it = openers.erase(it);
            continue;
        }
        if (it->refused && now - it->started >= it->decide_ms)
            it->refused = nullptr;
        ++it;
    }
    SchedulePoll();
    // Told last: a box's own loop runs this timer again.
    for (Watched& w : ended) {
        const uint32_t status = w.process->exit_code();
        if (status == 0 || !w.refused)
            continue;
        // xdg-open's status 3 says no handler was found.
        DM_GetMainLog().Warn("%s could not open %s: status %u\n", w.opener.c_str(), w.target.c_str(),
                             unsigned(status));
        w.refused(WhyRefused(w.opener, status));
    }
}

void SchedulePoll() {
    UINT_PTR& timer = PollTimer();
    const std::vector<Watched>& openers = Openers();
    if (openers.empty()) {
        if (timer)
            ::KillTimer(nullptr, timer);
        timer = 0;
        return;
    }
    const bool deciding = std::any_of(openers.begin(), openers.end(), Deciding);
    timer = ::SetTimer(nullptr, timer, deciding ? kDecidingPollMs : kReapingPollMs, PollOpeners);
}

bool RunOpener(const std::string& opener, uint32_t decide_ms, const std::string& target, const Refusal& refused) {
    auto process = std::make_unique<qvp::Process>();
    if (!process->start(opener, {target})) {
        DM_GetMainLog().Warn("cannot start %s\n", opener.c_str());
        std::string why = "找不到打开它的程序 " + opener;
        if (opener == kDesktopOpener)
            why += "\n请安装 xdg-utils";
        refused(why);
        return false;
    }
    Openers().push_back({std::move(process), opener, target, refused, GetTickCount(), decide_ms});
    SchedulePoll();
    return true;
}

DesktopLauncher& Launcher() {
    static DesktopLauncher launcher = ProgramLauncher(kDesktopOpener);
    return launcher;
}

// Hands the target to the launcher; what it could not open is told over owner, unless owner has
// gone by then.
bool Launch(HWND owner, const std::string& target, const std::string& what) {
    return Launcher()(target, [owner, what](const std::string& why) {
        if (owner && !::IsWindow(owner))
            return;
        const std::string text = "无法打开" + what + "\n" + why;
        ::MessageBox(owner, text.c_str(), "提示", MB_OK | MB_ICONWARNING);
    });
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

DesktopLauncher ProgramLauncher(std::string opener, uint32_t decide_ms) {
    return [opener = std::move(opener), decide_ms](const std::string& target, const Refusal& refused) {
        return RunOpener(opener, decide_ms, target, refused);
    };
}

size_t DesktopOpenersRunning(bool deciding_only) {
    const std::vector<Watched>& openers = Openers();
    if (!deciding_only)
        return openers.size();
    return size_t(std::count_if(openers.begin(), openers.end(), Deciding));
}

DesktopLauncher SetDesktopLauncher(DesktopLauncher launcher) {
    DesktopLauncher previous = std::move(Launcher());
    Launcher() = launcher ? std::move(launcher) : ProgramLauncher(kDesktopOpener);
    return previous;
}

}  // namespace qvterm
