// Completion port on epoll: one-shot interest per socket, operations tried at once when started and
// again by the poller thread when epoll reports the socket ready.
#include "platform/net/completion_port.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace qvp {

// The port's state for one associated socket. The table owns it through a shared_ptr, and a thread
// working on it holds another, so it outlives its removal from the table. fd, id and key are set
// before it is published and do not change afterwards.
struct CompletionPort::Entry {
    int fd = -1;
    uint64_t id = 0;
    uintptr_t key = 0;

    std::mutex mutex;  // guards everything below
    bool closed = false;
    std::deque<Overlapped*> readers;  // accept and receive, in start order
    std::deque<Overlapped*> writers;  // connect and send, in start order
};

namespace {

bool would_block(int e) {
    return e == EAGAIN || e == EWOULDBLOCK;
}

// The serial of the port whose GetQueued this thread last called (a serial, not an address, so that a
// new port at a freed port's address is not mistaken for it).
thread_local uint64_t t_taker_of = 0;
// Starts at 1, so the initial 0 of t_taker_of matches no port.
std::atomic<uint64_t> g_next_serial{1};

// Expects a non-negative count. With a 64-bit ssize_t, a count of 5 GiB is reported as UINT32_MAX
// rather than wrapping to 1 GiB.
uint32_t clamp_bytes(ssize_t n) {
    return n > static_cast<ssize_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(n);
}

}  // namespace

uint64_t CompletionPort::NextSerial() {
    // Relaxed order is enough, because only the uniqueness of the number matters.
    return g_next_serial.fetch_add(1, std::memory_order_relaxed);
}

// Close wakes the threads in GetQueued but does not wait for them, so they must have left the port
// before it is destroyed.
CompletionPort::~CompletionPort() {
    Close();
}

bool CompletionPort::Open() {
    ScopedLock lock(table_mutex_);
    if (open_ || epoll_fd_ >= 0) {
        errno = EALREADY;
        return false;
    }
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd_ < 0) {
        return false;
    }
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;  // entry ids start at 1, so 0 marks the wake-up
    if (wake_fd_ < 0 || epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &ev) != 0) {
        // The close calls below may overwrite errno, so the cause of the failure is kept for the
        // caller.
        int e = errno;
        if (wake_fd_ >= 0) {
            ::close(wake_fd_);
        }
        ::close(epoll_fd_);
        wake_fd_ = epoll_fd_ = -1;
        errno = e;
        return false;
    }
    open_ = true;
    {
        ScopedLock qlock(queue_mutex_);
        posts_open_ = true;
    }
    // Started last, so the poller sees both descriptors already set; it reads epoll_fd_ without a
    // lock.
    poller_ = std::thread([this] { PollLoop(); });
    return true;
}

bool CompletionPort::IsOpen() const {
    ScopedLock lock(table_mutex_);
    return open_;
}

// The order matters: refuse new work, cancel what waits, end the poller, and only then announce
// the end to the takers. A second call returns at once, even if the first is still joining the
// poller.
void CompletionPort::Close() {
    std::unordered_map<int, std::shared_ptr<Entry>> entries;
    {
        ScopedLock lock(table_mutex_);
        if (!open_) {
            return;
        }
        open_ = false;
        // Under the table lock, as CloseSocket deregisters: a worker that closes one of these
        // sockets meanwhile finds the table empty and closes it only after this.
        for (auto& [fd, entry] : table_) {
            epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
        }
        // Moved out so that the entries' mutexes are taken after the table lock is released. An
        // entry the poller or a Start call has already looked up stays alive through its own
        // shared_ptr.
        entries.swap(table_);
        ScopedLock qlock(queue_mutex_);
        posts_open_ = false;
        by_id_.clear();
    }
    for (auto& [fd, entry] : entries) {
        std::lock_guard<std::mutex> lock(entry->mutex);
        // Once this has run, no thread passes the closed check for the entry, so nobody calls
        // Rearm on the epoll descriptor closed further down.
        CancelLocked(*entry);
    }
    uint64_t one = 1;
    if (write(wake_fd_, &one, sizeof one) < 0) {
        // The counter cannot overflow with one write; nothing else can fail on an eventfd.
    }
    poller_.join();
    ::close(wake_fd_);
    ::close(epoll_fd_);
    wake_fd_ = epoll_fd_ = -1;
    {
        ScopedLock lock(queue_mutex_);
        // Set only after the join, since the poller may queue completions until it ends. Setting
        // it earlier could give a taker kClosed while a completion was still to come.
        closing_ = true;
    }
    queue_cv_.notify_all();
}

bool CompletionPort::Associate(int fd, uintptr_t key) {
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    // This happens before the checks under the lock, so the socket stays non-blocking even when
    // the association is then refused.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        return false;
    }
    ScopedLock lock(table_mutex_);
    if (!open_) {
        errno = EBADF;
        return false;
    }
    if (table_.count(fd) != 0) {
        errno = EEXIST;
        return false;
    }
    auto entry = std::make_shared<Entry>();
    entry->fd = fd;
    // Events carry this id and not the descriptor, since the system reuses descriptor numbers. If
    // socket 7 with id 3 is closed and a new socket 7 gets id 4, a late event for id 3 finds
    // nothing in by_id_.
    entry->id = next_id_++;
    entry->key = key;
    epoll_event ev{};
    // epoll reports errors and hang-ups even without interest, so an idle socket may fire once
    // here. The poller then finds both queues empty and leaves it disarmed until an operation
    // waits.
    ev.events = EPOLLONESHOT;  // armed for reading or writing only while an operation waits
    ev.data.u64 = entry->id;
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        return false;
    }
    table_[fd] = entry;
    by_id_[entry->id] = entry;
    return true;
}

void CompletionPort::CloseSocket(int fd) {
    if (fd < 0) {
        return;
    }
    std::shared_ptr<Entry> entry;
    {
        ScopedLock lock(table_mutex_);
        auto it = table_.find(fd);
        if (it != table_.end()) {
            // The entry leaves both maps before the descriptor is closed, so the number can be
            // associated again as soon as the system hands it out.
            entry = it->second;
            by_id_.erase(entry->id);
            table_.erase(it);
            // Under the table lock: Close() marks the port closed under it before it closes the
            // epoll descriptor, so this never reaches a descriptor being closed.
            if (open_) {
                epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
            }
        }
    }
    if (!entry) {
        ::close(fd);
        return;
    }
    // Closing under the entry's mutex keeps the poller from running I/O on a number the system may
    // already have handed to a new socket.
    std::lock_guard<std::mutex> lock(entry->mutex);
    CancelLocked(*entry);
    ::close(fd);
}

// Needs the entry's mutex. Setting closed makes later Start calls fail with EBADF and makes the
// poller skip the entry. A second call queues nothing, as both queues are then empty.
void CompletionPort::CancelLocked(Entry& entry) {
    entry.closed = true;
    for (auto* side : {&entry.readers, &entry.writers}) {
        for (Overlapped* ov : *side) {
            Enqueue(Completion{0, entry.key, ov, ECANCELED});
        }
        side->clear();
    }
}

bool CompletionPort::Accept(int listen_fd, Overlapped* ov) {
    return Start(listen_fd, IoKind::kAccept, nullptr, 0, nullptr, 0, ov);
}

bool CompletionPort::Connect(int fd, const sockaddr* addr, socklen_t len, Overlapped* ov) {
    if (addr == nullptr) {
        errno = EINVAL;
        return false;
    }
    // The address is used only during this call and is not copied, so the caller may release it on
    // return.
    return Start(fd, IoKind::kConnect, nullptr, 0, addr, len, ov);
}

bool CompletionPort::Recv(int fd, void* buf, size_t len, Overlapped* ov) {
    return Start(fd, IoKind::kRecv, buf, len, nullptr, 0, ov);
}

bool CompletionPort::Send(int fd, const void* buf, size_t len, Overlapped* ov) {
    // The const_cast only lets sends share Start and the block's buf field; the send cases in
    // TryOperation just read from the buffer.
    return Start(fd, IoKind::kSend, const_cast<void*>(buf), len, nullptr, 0, ov);
}

bool CompletionPort::RecvFrom(int fd, void* buf, size_t len, Overlapped* ov) {
    return Start(fd, IoKind::kRecvFrom, buf, len, nullptr, 0, ov);
}

bool CompletionPort::SendTo(int fd, const void* buf, size_t len, const sockaddr* addr, socklen_t alen,
                            Overlapped* ov) {
    // The upper bound keeps the copy in Start within the block's peer storage.
    if (addr == nullptr || alen == 0 || alen > sizeof(sockaddr_storage)) {
        errno = EINVAL;
        return false;
    }
    return Start(fd, IoKind::kSendTo, const_cast<void*>(buf), len, addr, alen, ov);
}

// Common path of all operations: check, find the entry, fill the block, then try at once or queue.
// After a false return the block may have been overwritten, but no completion will arrive for it.
bool CompletionPort::Start(int fd, IoKind kind, void* buf, size_t len, const sockaddr* addr, socklen_t alen,
                           Overlapped* ov) {
    const bool needs_buffer =
        kind == IoKind::kRecv || kind == IoKind::kSend || kind == IoKind::kRecvFrom || kind == IoKind::kSendTo;
    // Empty buffers are refused, so on a stream socket a receive that completes with 0 bytes and
    // no error means the peer has finished sending.
    if (ov == nullptr || (needs_buffer && (buf == nullptr || len == 0))) {
        errno = EINVAL;
        return false;
    }
    std::shared_ptr<Entry> entry;
    {
        ScopedLock lock(table_mutex_);
        auto it = table_.find(fd);
        if (it != table_.end()) {
            entry = it->second;
        }
    }
    if (!entry) {
        errno = EBADF;
        return false;
    }
    ov->kind = kind;
    ov->fd = fd;
    ov->buf = static_cast<char*>(buf);
    ov->len = len;
    ov->accepted = -1;
    ov->peer_len = 0;
    ov->truncated = false;
    if (kind == IoKind::kSendTo) {
        std::memset(&ov->peer, 0, sizeof ov->peer);
        std::memcpy(&ov->peer, addr, alen);
        ov->peer_len = alen;
    }

    std::lock_guard<std::mutex> lock(entry->mutex);
    // The socket may have been closed between the table lookup and taking this mutex. Without the
    // check the block would join a queue that has already been cancelled and never complete.
    if (entry->closed) {
        errno = EBADF;
        return false;
    }
    bool reader = kind == IoKind::kAccept || kind == IoKind::kRecv || kind == IoKind::kRecvFrom;
    auto& side = reader ? entry->readers : entry->writers;
    if (kind == IoKind::kConnect) {
        // A connect must be the first waiting operation on the write side; sends started while it
        // is pending queue behind it.
        if (!side.empty()) {
            errno = EALREADY;
            return false;
        }
        int r;
        do {
            r = ::connect(fd, addr, alen);
        } while (r != 0 && errno == EINTR);
        if (r == 0) {
            Enqueue(Completion{0, entry->key, ov, 0});
            return true;
        }
        if (errno != EINPROGRESS) {
            return false;
        }
    } else if (side.empty()) {
        Completion done{0, entry->key, ov, 0};
        if (TryOperation(ov, done)) {
            Enqueue(done);
            return true;
        }
    }
    side.push_back(ov);
    // Data that arrives between the failed try and this call is not lost, because modifying an
    // epoll registration checks readiness again.
    Rearm(*entry);
    return true;
}

// Returns true when the operation is over, whether it succeeded or failed, with the result in
// done. On false the block stays as it is and can be tried again.
bool CompletionPort::TryOperation(Overlapped* ov, Completion& done) {
    done.error = 0;
    done.bytes = 0;
    for (;;) {
        ssize_t n = 0;
        switch (ov->kind) {
            case IoKind::kRecv:
                // The entry's mutex is held here, so the call must not block; MSG_DONTWAIT ensures
                // that for this call whatever the socket's flags say.
                n = ::recv(ov->fd, ov->buf, ov->len, MSG_DONTWAIT);
                break;
            case IoKind::kSend:
                // MSG_NOSIGNAL turns a write to a broken connection into an EPIPE error instead of
                // a SIGPIPE that could end the process. The send may be partial, so the taker has
                // to compare bytes with the length it asked for.
                n = ::send(ov->fd, ov->buf, ov->len, MSG_DONTWAIT | MSG_NOSIGNAL);
                break;
            case IoKind::kRecvFrom: {
                iovec iov{ov->buf, ov->len};
                msghdr msg{};
                msg.msg_name = &ov->peer;
                msg.msg_namelen = sizeof ov->peer;
                msg.msg_iov = &iov;
                msg.msg_iovlen = 1;
                n = ::recvmsg(ov->fd, &msg, MSG_DONTWAIT);
                if (n >= 0) {
                    ov->peer_len = msg.msg_namelen;
                    ov->truncated = (msg.msg_flags & MSG_TRUNC) != 0;
                }
                break;
            }
            case IoKind::kSendTo:
                n = ::sendto(ov->fd, ov->buf, ov->len, MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&ov->peer), ov->peer_len);
                break;
            case IoKind::kAccept: {
                // accept4 overwrites the length with the actual address size, so it is set back to
                // the full capacity before each try.
                ov->peer_len = sizeof ov->peer;
                int s = ::accept4(ov->fd, reinterpret_cast<sockaddr*>(&ov->peer), &ov->peer_len,
                                  SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (s >= 0) {
                    ov->accepted = s;
                    return true;
                }
                // A connection that died in the backlog is not this listener's failure.
                if (errno == ECONNABORTED) {
                    continue;
                }
                n = -1;
                break;
            }
            // Reached only from the poller, since Start makes the connect call itself. SO_ERROR
            // yields the outcome of the attempt, and reading it clears it.
            case IoKind::kConnect: {
                int err = 0;
                socklen_t elen = sizeof err;
                if (getsockopt(ov->fd, SOL_SOCKET, SO_ERROR, &err, &elen) != 0) {
                    err = errno;
                }
                if (err == 0) {
                    sockaddr_storage peer{};
                    socklen_t plen = sizeof peer;
                    // A zero SO_ERROR alone does not prove success, as it is also zero while the
                    // attempt is still running; having no peer yet tells the two apart.
                    if (getpeername(ov->fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0 &&
                        errno == ENOTCONN) {
                        return false;  // still connecting
                    }
                }
                done.error = err;
                return true;
            }
            case IoKind::kNone:
                done.error = EINVAL;
                return true;
        }
        if (n >= 0) {
            done.bytes = clamp_bytes(n);
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (would_block(errno)) {
            return false;
        }
        done.error = errno;
        return true;
    }
}

// Works from the front and stops at the first operation that would block, so completions keep the
// start order. With three receives waiting and data for two, two are queued and the third remains
// at the front.
void CompletionPort::Drain(Entry& entry, bool readers) {
    auto& side = readers ? entry.readers : entry.writers;
    while (!side.empty()) {
        Overlapped* ov = side.front();
        Completion done{0, entry.key, ov, 0};
        if (!TryOperation(ov, done)) {
            return;
        }
        side.pop_front();
        Enqueue(done);
    }
}

// Needs the entry's mutex. The new mask replaces the old one, so both sides are considered every
// time: starting a send while a receive waits must ask for EPOLLIN and EPOLLOUT, or the receive
// would no longer be woken.
void CompletionPort::Rearm(Entry& entry) {
    uint32_t events =
        (entry.readers.empty() ? 0u : uint32_t{EPOLLIN}) | (entry.writers.empty() ? 0u : uint32_t{EPOLLOUT});
    // Re-arming with no interest would report a hang-up over and over; a one-shot entry stays quiet.
    if (events == 0) {
        return;
    }
    epoll_event ev{};
    ev.events = events | EPOLLONESHOT;
    ev.data.u64 = entry.id;
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, entry.fd, &ev) != 0) {
        // The socket cannot be watched any more: fail what waits instead of leaving it pending.
        int e = errno;
        for (auto* side : {&entry.readers, &entry.writers}) {
            for (Overlapped* ov : *side) {
                // When this happens inside Start, that call still returns true and its operation
                // is among those completed with the error.
                Enqueue(Completion{0, entry.key, ov, e});
            }
            side->clear();
        }
    }
}

void CompletionPort::Enqueue(const Completion& c) {
    bool wake;
    {
        ScopedLock lock(queue_mutex_);
        // The wake-up is skipped only if the queue was empty and this thread takes from this port.
        // Two operations finishing at once on a taker thread thus cause one wake-up: the first is
        // left for the thread itself, the second goes to another taker. The poller never calls
        // GetQueued, so it always notifies.
        wake = !queue_.empty() || t_taker_of != serial_;
        queue_.push_back(c);
    }
    if (wake) {
        queue_cv_.notify_one();
    }
}

bool CompletionPort::Post(uint32_t bytes, uintptr_t key, Overlapped* ov) {
    {
        ScopedLock lock(queue_mutex_);
        // Refused from the moment Close begins, while cancellations still go in through Enqueue.
        if (!posts_open_) {
            errno = EBADF;
            return false;
        }
        queue_.push_back(Completion{bytes, key, ov, 0});
    }
    // Always notifies, unlike Enqueue, even when the posting thread is itself a taker.
    queue_cv_.notify_one();
    return true;
}

WaitResult CompletionPort::GetQueued(Completion& out, uint32_t timeout_ms) {
    t_taker_of = serial_;
    UniqueLock lock(queue_mutex_);
    if (timeout_ms == kInfinite) {
        while (queue_.empty() && !closing_)
            queue_cv_.wait(lock.native());
    } else {
        // A fixed deadline keeps spurious wake-ups, or packets taken by other threads, from
        // extending the wait. A timeout of 0 only looks at the queue.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (queue_.empty() && !closing_) {
            if (queue_cv_.wait_until(lock.native(), deadline) == std::cv_status::timeout)
                break;
        }
    }
    // Checked before closing_ and also after a timeout, so a packet that arrived at the last
    // moment is delivered and kClosed appears only once the queue is empty.
    if (!queue_.empty()) {
        out = queue_.front();
        queue_.pop_front();
        return WaitResult::kCompletion;
    }
    return closing_ ? WaitResult::kClosed : WaitResult::kTimeout;
}

void CompletionPort::PollLoop() {
    // This limits one batch, not the number of sockets; further ready ones come with the next
    // epoll_wait.
    std::vector<epoll_event> events(64);
    for (;;) {
        int n = epoll_wait(epoll_fd_, events.data(), static_cast<int>(events.size()), -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (int i = 0; i < n; ++i) {
            // Copies of the fields: the kernel's epoll_event is packed, so its 64-bit member is
            // misaligned and must not be bound to a reference (find takes one).
            const uint64_t id = events[static_cast<size_t>(i)].data.u64;
            const uint32_t ready = events[static_cast<size_t>(i)].events;
            if (id == 0) {
                // The rest of the batch can be dropped, because Close cancels the entries before
                // it writes to the wake-up descriptor.
                return;  // Close wakes the poller only to end it
            }
            std::shared_ptr<Entry> entry;
            {
                ScopedLock lock(table_mutex_);
                auto it = by_id_.find(id);
                if (it != by_id_.end()) {
                    entry = it->second.lock();
                }
            }
            if (!entry) {
                continue;
            }
            std::lock_guard<std::mutex> lock(entry->mutex);
            // CloseSocket may have run since the lookup; its descriptor number could by now belong
            // to another socket.
            if (entry->closed) {
                continue;
            }
            // Errors and hang-ups run both sides, so that waiting receives and sends each meet the
            // failure in their own system call.
            if (ready & (EPOLLIN | EPOLLERR | EPOLLHUP | EPOLLRDHUP)) {
                Drain(*entry, true);
            }
            if (ready & (EPOLLOUT | EPOLLERR | EPOLLHUP)) {
                Drain(*entry, false);
            }
            // The event has disarmed the one-shot registration, so whatever still waits needs it
            // armed again, even if nothing could be completed.
            Rearm(*entry);
        }
    }
}

}  // namespace qvp
