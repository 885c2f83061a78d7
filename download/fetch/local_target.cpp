// Keeping downloads inside the install root.
#include "download/fetch/internal/local_target.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/folders.h"
#include "platform/sys/path.h"

namespace qvfetch {

namespace {

// 1601-01-01 to 1970-01-01 in seconds.
constexpr int64_t kEpochGap = 11644473600LL;

// Empty, with the cause in error, when the path does not resolve.
std::string RealPath(const std::string& path, int& error) {
    char buf[PATH_MAX];
    // realpath fails unless the whole path exists, so the caller passes only a folder here. The
    // file to download need not be on disk yet.
    if (::realpath(path.c_str(), buf) == nullptr) {
        error = errno;
        return {};
    }
    return buf;
}

}  // namespace

bool ResolveLocalTarget(const std::string& local_path, LocalTarget& target, std::string& why) {
    std::string path = local_path;
    // Backslashes are turned first, because both the test for a leading '/' and the search for the
    // last '/' below know only the forward slash.
    for (char& c : path) {
        c = c == '\\' ? '/' : c;
    }
    if (path.empty()) {
        why = "no local path";
        return false;
    }
    if (path[0] != '/') {
        path = qvp::ProgramDir() + "/" + path;
    }
    const std::string os = qvp::OsPath(path);
    const size_t slash = os.rfind('/');
    if (os.empty() || slash == std::string::npos) {
        why = "a local path that is not text";
        return false;
    }
    const std::string name = os.substr(slash + 1);
    int folder_error = 0, root_error = 0;
    // Only the folder is resolved, and the name is added back as text. For "/x" the last slash is
    // at 0 and the part before it is empty, so "/" stands in for it.
    const std::string folder = RealPath(slash == 0 ? "/" : os.substr(0, slash), folder_error);
    const std::string root = RealPath(qvp::OsPath(qvGetMainPath()), root_error);
    // This comes before the containment test, where an empty folder would be called outside the
    // install root.
    if (qvp::IsPlainComponent(name) && folder.empty() && !root.empty() &&
        (folder_error == ENOENT || folder_error == ENOTDIR)) {
        // Said as the file that cannot be opened there; the folder is not made for it.
        char text[320];
        std::snprintf(text, sizeof text, "Open file error: [%d]%.259s", folder_error, std::strerror(folder_error));
        why = text;
        return false;
    }
    // The '/' added to root makes the prefix end at a whole component: with root "/a/qv",
    // "/a/qv/Dat" passes and "/a/qv2" does not. A folder equal to root has no such slash and is
    // compared on its own.
    if (!qvp::IsPlainComponent(name) || folder.empty() || root.empty() ||
        (folder != root && folder.compare(0, root.size() + 1, root + "/") != 0)) {
        why = "local path outside the install folder: " + local_path;
        return false;
    }
    target.path = folder + "/" + name;
    target.temp = target.path + ".txl";
    return true;
}

uint64_t FileTimeOf(int64_t seconds, int64_t nanoseconds) {
    // Nanoseconds below 100 are dropped: 0 s and 150 ns give 116444736000000001.
    return static_cast<uint64_t>((seconds + kEpochGap) * 10000000LL + nanoseconds / 100);
}

void UnixTimeOf(uint64_t file_time, int64_t& seconds, int64_t& nanoseconds) {
    // Quotient and remainder split the ticks at the second: 116444736000000001 gives 0 s and 100
    // ns.
    const int64_t ticks = static_cast<int64_t>(file_time);
    seconds = ticks / 10000000LL - kEpochGap;
    nanoseconds = ticks % 10000000LL * 100;
}

}  // namespace qvfetch
