#include "terminal/patcher_start.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "feed/dm_api.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"
#include "terminal/package_trust.h"
#include "util/install_paths.h"

namespace qvterm {

std::string UpdatePackagePath(const std::string& version) {
    return QV_GetMainPath() + "/Update/" + version + ".zip";
}

namespace {

// Starts the updater with a handle of this process, this process id, then `version` when given
// and this program's name.
bool RunPatcher(const std::string& version) {
    const std::string program = qvp::ResolvePath(QV_GetBinPath() + "/" + kPatcherProgram);
    if (!qvp::FileExists(program) || access(qvp::OsPath(program).c_str(), X_OK) != 0) {
        DM_GetMainLog().Warn("updater not started: %s is missing\n", program.c_str());
        return false;
    }
    const int self = qvp::OpenProcessHandle(getpid());
    if (self < 0) {
        DM_GetMainLog().Warn("updater not started: no handle of this process\n");
        return false;
    }
    // The updater starts this program again by the name it is given; on this system the program
    // file has no extension, so the name goes as it is.
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    const std::string name = qvp::FromOsName(path.substr(path.rfind('/') + 1));
    std::vector<std::string> args = {std::to_string(self), std::to_string(getpid())};
    if (!version.empty())
        args.push_back(version);
    args.push_back(name);
    const int inherit[] = {self};
    qvp::Process patcher;
    const bool started = patcher.start(qvp::OsPath(program), args, inherit);
    qvp::CloseProcessHandle(self);
    if (!started) {
        DM_GetMainLog().Warn("updater not started: %s could not run\n", program.c_str());
    }
    return started;
}

}  // namespace

bool StartPatcher(const std::string& version) {
    // Only a plain version name becomes part of a path or an argument.
    if (!IsPlainVersion(version)) {
        DM_GetMainLog().Warn("updater not started: unusable version\n");
        return false;
    }
    return RunPatcher(version);
}

bool HasInterruptedInstall(const std::string& binFolder) {
    const std::string backups = binFolder + "/" + qvp::kUpdateBackupFolder;
    for (const qvp::DirEntry& e : qvp::ListDir(backups)) {
        if (e.is_dir && qvp::FileExists(backups + "/" + e.name + "/" + qvp::kInstallMarker))
            return true;
    }
    return false;
}

bool StartPatcherToFinish() {
    return RunPatcher("");
}

}  // namespace qvterm
