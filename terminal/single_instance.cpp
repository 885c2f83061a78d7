#include "terminal/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "feed/dm_api.h"
#include "platform/sys/path.h"

namespace qvterm {

namespace {

constexpr char kRaise[] = "raise\n";

// The user's runtime folder; a private one under /tmp when the session names none.
std::string RuntimeDir() {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) {
        return dir;
    }
    std::string dir = "/tmp/qv-runtime-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    // Someone else's folder under that name is not ours to use.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        return std::string();
    }
    return dir;
}

// A stable name for the tree (the same in every process and build): FNV-1a, 64 bits, of its
// folder's device and inode, so that the tree under another name (a link, a bind mount) is the
// same tree; of the path for a root that cannot be looked at.
std::string RootKey(const std::string& root) {
    std::string id = root;
    const std::string os = qvp::OsPath(root);
    struct stat st {};
    if (!os.empty() && ::stat(os.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        id = "device " + std::to_string(static_cast<uint64_t>(st.st_dev)) + " inode " +
             std::to_string(static_cast<uint64_t>(st.st_ino));
    }
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : id) {
        h = (h ^ c) * 1099511628211ull;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

std::string InRuntime(const std::string& root, const char* suffix) {
    const std::string dir = RuntimeDir();
    return dir.empty() ? std::string() : dir + "/qvterminal-" + RootKey(root) + suffix;
}

}  // namespace

std::string CInstanceLock::LockPath(const std::string& install_root) {
    return InRuntime(install_root, ".lock");
}

std::string CInstanceLock::SocketPath(const std::string& install_root) {
    return InRuntime(install_root, ".sock");
}

CInstanceLock::CInstanceLock(const std::string& install_root) : socket_path_(SocketPath(install_root)) {
    const std::string lock_path = LockPath(install_root);
    if (lock_path.empty()) {
        return;
    }
    lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        return;  // another process holds the root
    }
    sockaddr_un addr;
    if (!SocketAddress(socket_path_, addr)) {
        return;
    }
    // The lock is ours, so a socket left behind is a dead holder's.
    ::unlink(socket_path_.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    listen_fd_ = fd;
}

CInstanceLock::~CInstanceLock() {
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        ::unlink(socket_path_.c_str());
    }
    if (lock_fd_ >= 0) {
        ::close(lock_fd_);
    }
}

void CInstanceLock::Poll(const std::function<void()>& raise) {
    if (listen_fd_ < 0) {
        return;
    }
    for (;;) {
        const int peer = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            return;
        }
        ucred cred {};
        socklen_t len = sizeof cred;
        char buf[sizeof kRaise] = {};
        const bool same_user =
            ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
        if (!same_user) {
            DM_GetMainLog().Warn("instance socket: a peer of another user was refused\n");
        } else {
            // The asker writes its command before it waits for the close; a short read is ignored.
            timeval wait {1, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            const ssize_t n = ::recv(peer, buf, sizeof kRaise - 1, MSG_WAITALL);
            if (n == ssize_t(sizeof kRaise - 1) && std::memcmp(buf, kRaise, n) == 0) {
                raise();
            }
        }
        ::close(peer);
    }
}

bool CInstanceLock::AskToRaise() const {
    sockaddr_un addr;
    if (!SocketAddress(socket_path_, addr)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                      ::send(fd, kRaise, sizeof kRaise - 1, MSG_NOSIGNAL) == ssize_t(sizeof kRaise - 1);
    ::close(fd);
    return sent;
}

}  // namespace qvterm
