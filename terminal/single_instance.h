// One running terminal per install tree: a lock file in the user's runtime folder keyed by the
// install root's folder (its device and inode, whatever name the tree is reached by), and a Unix
// socket beside it on which a second start asks the first to raise its frame. Only a peer of the
// same user is heard. The owner polls the socket on its UI thread (the frame's timer), so no
// thread is involved. Terminals of other sessions or machines do not see the lock: what they may
// write in the tree is the tree's own hold to decide (internal/tree_hold.h).
#pragma once

#include <functional>
#include <string>

namespace qvterm {

class CInstanceLock {
public:
    // Takes the lock of install_root; First() tells whether this process holds it.
    explicit CInstanceLock(const std::string& install_root);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    bool First() const { return listen_fd_ >= 0; }
    // Holder only: answers waiting "raise" commands of the same user by calling raise. Never blocks.
    void Poll(const std::function<void()>& raise);
    // Second start: asks the holder to raise its frame; false when none answered.
    bool AskToRaise() const;

    // The runtime folder's paths for the root (exposed for tests).
    static std::string LockPath(const std::string& install_root);
    static std::string SocketPath(const std::string& install_root);

private:
    std::string socket_path_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
};

}  // namespace qvterm
