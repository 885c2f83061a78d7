// CTcpServerService: listens on one address, keeps one CTcpServerConnect per accepted connection and
// closes idle or finished connections from the watch thread. Callbacks run with no lock of the
// service or of a connection held.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/thread_annotations.h"
#include "transport/internal/comm_service.h"
#include "transport/internal/send_queue.h"

class CTcpServerService;

// How many accepts wait on the listening socket at any time.
constexpr int kPendingAccepts = 50;
// Default bound on how long a connection marked by SendByQueThenClose waits for its queue to drain.
constexpr uint32_t kDefaultCloseWait = 10000;

// One accepted connection. Shared: the service's table and every call in progress hold it.
class CTcpServerConnect {
public:
    enum class Post { kPosted, kClosed, kFailed };

    CTcpServerConnect(uint32_t svc_id, uint32_t conn_id, int fd, const sockaddr_in& local,
                      const sockaddr_in& remote);
    ~CTcpServerConnect();
    CTcpServerConnect(const CTcpServerConnect&) = delete;
    CTcpServerConnect& operator=(const CTcpServerConnect&) = delete;

    // Closes the socket (pending operations complete as cancelled) and clears the queue. Idempotent.
    void Close();
    bool SendByQue(const qvb::bbdata_t& data);
    bool GetSendQueInfo(int& buffers, uint32_t& bytes, uint32_t& sent);
    bool SendByQueThenClose(const qvb::bbdata_t& data);
    bool GetLocalAddress(std::string& out);
    bool GetRemoteAddress(std::string& out);

    // Attaches the socket to the port; false (errno set) on failure.
    bool Attach(const std::shared_ptr<qvp::CompletionPort>& port);
    Post PostRecv();
    // Starts a send when none is in flight.
    Post Kick();
    // A send finished `bytes` from `offset`: the rest of the buffer, or the next buffers.
    Post SendDone(const qvb::bbdata_t& buf, uint32_t offset, uint32_t bytes);

    uint32_t Id() const { return m_conn_id; }
    bool IsOpen();
    void Touch();
    uint32_t Activity() const { return m_activity.load(std::memory_order_relaxed); }
    // Marked by SendByQueThenClose; `since` is when.
    bool ClosingAfterSend(uint32_t& since);
    // Nothing waits to be sent and no send is in flight.
    bool Drained() { return m_queue.Drained(); }
    // True once only: the caller reports the connection's end and closes it.
    bool BeginEnd() { return !m_ending.exchange(true); }

private:
    Post PostSendLocked(const qvb::bbdata_t& buf, uint32_t offset) REQUIRES(m_lock);
    Post KickLocked() REQUIRES(m_lock);

    const uint32_t m_svc_id;
    const uint32_t m_conn_id;
    const sockaddr_in m_local;
    const sockaddr_in m_remote;
    std::atomic<uint32_t> m_activity;  // GetTickCount of the last completion without error
    std::atomic<bool> m_ending{false};  // a closing code or peer close is being reported

    qvp::CheckedMutex m_lock;  // guards the socket and the send path; never held during a callback
    int m_socket GUARDED_BY(m_lock);
    std::shared_ptr<qvp::CompletionPort> m_port GUARDED_BY(m_lock);  // set once attached
    bool m_close_after_send GUARDED_BY(m_lock) = false;
    uint32_t m_close_since GUARDED_BY(m_lock) = 0;
    CSendQueue m_queue;
};

class CTcpServerService : public CCommService {
public:
    CTcpServerService(CCommManager* engine, uint32_t svc_id);
    ~CTcpServerService() override;

    bool Start() override;
    void Stop() override;
    void OnWatch() override;
    bool SendByQue(uint32_t conn_id, const qvb::bbdata_t& data) override;
    bool GetSendQueInfo(uint32_t conn_id, int& buffers, uint32_t& bytes, uint32_t& sent) override;
    bool CloseConnection(uint32_t conn_id) override;
    bool SendByQueThenClose(uint32_t conn_id, const qvb::bbdata_t& data) override;
    bool GetLocalAddress(uint32_t conn_id, std::string& out) override;
    bool GetRemoteAddress(uint32_t conn_id, std::string& out) override;
    void OnAcceptDone(int error, uint32_t generation, int& accepted, const sockaddr_storage& peer) override;
    void OnRecvDone(int error, uint32_t conn_id, uint32_t generation, const qvb::bbdata_t& buf,
                    uint32_t bytes) override;
    void OnSendDone(int error, uint32_t conn_id, uint32_t generation, const qvb::bbdata_t& buf, uint32_t offset,
                    uint32_t bytes) override;

    // Connections refused for "maxclient" or the descriptor limit since the service was made.
    uint64_t RefusedCount() const { return m_refused.load(std::memory_order_relaxed); }
    size_t ConnectionCount();

private:
    std::shared_ptr<CTcpServerConnect> FindConn(uint32_t conn_id);
    // The open connection with the lowest id above `after`.
    std::shared_ptr<CTcpServerConnect> NextConn(uint32_t after);
    bool PostAccept(uint32_t generation);
    // Takes one waiting connection off the listener and closes it when no descriptor is left.
    void ShedOne(uint32_t generation);
    void NoteRefused(const char* why);
    void Fail(uint32_t conn_id, int code, int sys_error);
    void ReportPost(uint32_t conn_id, CTcpServerConnect::Post result, int code);

    qvp::CheckedMutex m_lock;  // guards the table and the listener; held for lookups and walk steps only
    std::map<uint32_t, std::shared_ptr<CTcpServerConnect>> m_conns GUARDED_BY(m_lock);
    int m_listen GUARDED_BY(m_lock) = -1;
    uint32_t m_listen_gen GUARDED_BY(m_lock) = 0;  // accepts of an older listener are dropped
    std::shared_ptr<qvp::CompletionPort> m_port GUARDED_BY(m_lock);

    // Properties, read at each start; read by workers and the watch thread afterwards.
    std::atomic<int32_t> m_max_clients{0};
    std::atomic<uint32_t> m_idle_break{60000};
    std::atomic<uint32_t> m_close_wait{kDefaultCloseWait};
    std::string m_listen_addr = "127.0.0.1:0";  // Start only

    std::atomic<int> m_missing_accepts{0};  // accepts that failed for want of descriptors, re-posted by the watch
    std::atomic<uint64_t> m_refused{0};
    // One log line per burst of refusals; decided under its own lock, so that two workers refusing
    // at once never both take themselves for the first of a burst.
    qvp::CheckedMutex m_refusal_lock;
    bool m_refusal_logged GUARDED_BY(m_refusal_lock) = false;
    uint32_t m_last_refusal GUARDED_BY(m_refusal_lock) = 0;
};
