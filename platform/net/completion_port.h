// A completion port on epoll: sockets are associated with the port, asynchronous accept, connect,
// receive and send are started with a per-operation block, and any number of threads take completions.
#pragma once

#include "platform/sys/thread_annotations.h"
#include "platform/sys/platform_export.h"

#include <sys/socket.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace qvp {

enum class IoKind : uint8_t { kNone, kAccept, kConnect, kRecv, kSend, kRecvFrom, kSendTo };

// The per-operation block. A caller's I/O context derives from it; the block must stay alive from the
// call that starts the operation until its completion has been taken from the port. One block serves
// one operation at a time.
struct QV_PLATFORM_API Overlapped {
    // Accept: the new connection (non-blocking, close-on-exec; the taker owns it) and its peer address.
    // Receive-from: the sender's address. Send-to: the destination, copied when the operation starts.
    int accepted = -1;
    sockaddr_storage peer{};
    socklen_t peer_len = 0;
    // Receive-from: the datagram was longer than the buffer; only its head was copied.
    bool truncated = false;

    // Filled by the port when the operation starts.
    IoKind kind = IoKind::kNone;
    int fd = -1;
    char* buf = nullptr;
    size_t len = 0;
};

// One dequeued packet. `error` is 0 or the errno of the failed operation (ECANCELED when the socket or the
// port was closed while the operation was pending).
struct QV_PLATFORM_API Completion {
    uint32_t bytes = 0;
    uintptr_t key = 0;
    Overlapped* overlapped = nullptr;
    int error = 0;
};

enum class WaitResult { kCompletion, kTimeout, kClosed };

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Thread model: one internal poller thread waits on epoll and performs the ready I/O; completions, also
// those of operations that finish at once, are queued and handed to whichever thread calls GetQueued.
// A thread that takes completions is expected to come back for more: an operation it starts that
// finishes at once, while nothing else waits in the queue, does not wake another taker (the taker picks
// it up itself, saving a thread switch per receive).
// Lock order: table_mutex_ before an entry's mutex before queue_mutex_.
class QV_PLATFORM_API CompletionPort {
public:
    CompletionPort() = default;
    ~CompletionPort();
    CompletionPort(const CompletionPort&) = delete;
    CompletionPort& operator=(const CompletionPort&) = delete;

    // Creates epoll and starts the poller; false (errno set) when that fails or the port was opened.
    bool Open();
    // Cancels every pending operation, lets waiters drain the queue, then answers kClosed to them.
    // Sockets stay open (their owners close them). Idempotent.
    void Close();
    bool IsOpen() const;

    // Makes the socket non-blocking and routes its completions here under `key`. A socket associated
    // with a port must be closed with CloseSocket.
    bool Associate(int fd, uintptr_t key);
    // Completes the socket's pending operations with ECANCELED, then closes it. Also closes sockets
    // that were never associated; a negative fd is ignored.
    void CloseSocket(int fd);

    // Start an operation on an associated socket. False (errno set, nothing queued) when it cannot
    // start; otherwise exactly one completion follows, also when the operation finished at once.
    bool Accept(int listen_fd, Overlapped* ov);
    bool Connect(int fd, const sockaddr* addr, socklen_t len, Overlapped* ov);
    bool Recv(int fd, void* buf, size_t len, Overlapped* ov);
    bool Send(int fd, const void* buf, size_t len, Overlapped* ov);
    // Datagrams: one receive takes one datagram (a longer one sets `truncated`); one send-to sends
    // the whole buffer as one datagram to `addr`.
    bool RecvFrom(int fd, void* buf, size_t len, Overlapped* ov);
    bool SendTo(int fd, const void* buf, size_t len, const sockaddr* addr, socklen_t alen, Overlapped* ov);

    // Queues a completion by hand (no I/O; error 0). False when the port is not open.
    bool Post(uint32_t bytes, uintptr_t key, Overlapped* ov);

    // Takes the oldest completion, waiting up to `timeout_ms` (kInfinite: no limit).
    WaitResult GetQueued(Completion& out, uint32_t timeout_ms);

private:
    struct Entry;

    bool Start(int fd, IoKind kind, void* buf, size_t len, const sockaddr* addr, socklen_t alen,
               Overlapped* ov);
    // Runs the operation once; false when it would block. Called with the entry's mutex held.
    static bool TryOperation(Overlapped* ov, Completion& done);
    // Runs the ready operations of one side; called with the entry's mutex held.
    void Drain(Entry& entry, bool readers);
    void Rearm(Entry& entry);
    void CancelLocked(Entry& entry);
    void Enqueue(const Completion& c);
    void PollLoop();

    const uint64_t serial_ = NextSerial();
    static uint64_t NextSerial();

    // Fixed while the poller runs.
    int epoll_fd_ = -1;
    int wake_fd_ = -1;
    std::thread poller_;

    mutable CheckedMutex table_mutex_;
    std::unordered_map<int, std::shared_ptr<Entry>> table_ GUARDED_BY(table_mutex_);
    std::unordered_map<uint64_t, std::weak_ptr<Entry>> by_id_ GUARDED_BY(table_mutex_);
    uint64_t next_id_ GUARDED_BY(table_mutex_) = 1;
    bool open_ GUARDED_BY(table_mutex_) = false;

    CheckedMutex queue_mutex_ ACQUIRED_AFTER(table_mutex_);
    std::condition_variable queue_cv_;
    std::deque<Completion> queue_ GUARDED_BY(queue_mutex_);
    bool posts_open_ GUARDED_BY(queue_mutex_) = false;  // hand-made packets are refused once Close has begun
    bool closing_ GUARDED_BY(queue_mutex_) = false;     // set after the last cancellation is queued
};

}  // namespace qvp
