// TCP client service: the state machine stopped -> connecting -> connected -> closed -> connecting.
// Every state change and every callback runs under m_lock; the connect thread takes it only to report.
#include "transport/internal/tcp_client_service.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "base/threadbase.h"
#include "platform/sys/tick.h"
#include "transport/internal/comm_manager.h"
#include "transport/internal/comm_timings.h"
#include "transport/internal/proxy.h"

using Guard = qvb::ScopedLock;

// One connect attempt's socket, shared by the service and the connect thread. The last holder to
// let go closes it, unless Release has handed it to the connection.
struct CTcpClientService::Attempt {
    Attempt(int s, uint32_t g) : fd(s), generation(g) {}
    ~Attempt() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Wakes a connect thread blocked on this socket; the socket stays open until the attempt ends.
    void Abort() const {
        if (fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    // Leaves -1 behind, so neither the destructor nor a late Abort touches a socket that now
    // belongs to the connection.
    int Release() {
        int s = fd;
        fd = -1;
        return s;
    }

    int fd;
    // OnConnectPosted compares it with the posted number, so a report from an abandoned attempt is
    // ignored.
    const uint32_t generation;
};

// One attempt's thread: runs the blocking connect once and ends; it belongs to itself.
class _TCP_Client_Connect_Thread : public qvb::threadbase {
public:
    _TCP_Client_Connect_Thread(std::shared_ptr<CTcpClientService> svc,
                               std::shared_ptr<CTcpClientService::Attempt> attempt, std::string server)
        : threadbase("QVSock:Connect thread", INFINITE, true),
          m_svc(std::move(svc)),
          m_attempt(std::move(attempt)),
          m_server(std::move(server)) {}

protected:
    // Both references are moved out, so ConnectThreadProc can drop them before it signals its end;
    // copies left in this object would outlive that signal.
    unsigned execute() override {
        CTcpClientService::ConnectThreadProc(std::move(m_svc), std::move(m_attempt), m_server);
        return 0;
    }

private:
    std::shared_ptr<CTcpClientService> m_svc;  // keeps the service alive for the attempt
    std::shared_ptr<CTcpClientService::Attempt> m_attempt;
    const std::string m_server;
};

CTcpClientService::CTcpClientService(CCommManager* engine, uint32_t svc_id) : CCommService(engine, svc_id) {}

CTcpClientService::~CTcpClientService() {
    // Stop has closed the socket unless the port had gone first; the port is not touched here.
    if (m_socket >= 0) {
        ::close(m_socket);
    }
}

// Must run under m_lock. The old attempt is woken and let go, but its thread may hold the socket a
// little longer. On failure m_attempt stays empty and the generation is not raised.
bool CTcpClientService::NewAttemptLocked() {
    if (m_attempt) {
        m_attempt->Abort();
        m_attempt.reset();
    }
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        TransportLog("service %u: socket failed (errno %d)", m_svc_id, errno);
        return false;
    }
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (::bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        TransportLog("service %u: bind failed (errno %d)", m_svc_id, errno);
        ::close(s);
        return false;
    }
    m_attempt = std::make_shared<Attempt>(s, ++m_generation);
    return true;
}

bool CTcpClientService::BeginAttemptLocked() {
    auto self = std::static_pointer_cast<CTcpClientService>(shared_from_this());
    // Announced before the start, because the thread may reach ConnectThreadEnd before start
    // returns; a failed start takes it back.
    m_engine->ConnectThreadBegin();
    auto thread = qvb::make_thread<_TCP_Client_Connect_Thread>(self, m_attempt, m_server);
    if (!thread->start()) {
        m_engine->ConnectThreadEnd();
        TransportLog("service %u: connect thread not started", m_svc_id);
        return false;
    }
    return true;  // the thread ends and frees itself after the attempt
}

// False means that nothing was started: the service already runs or no socket could be made. A
// thread that does not start is reported to the owner instead, and the service stays started, so
// that OnWatch can try again when autoconn is set.
bool CTcpClientService::Start() {
    Guard lock(m_lock);
    if (m_started) {
        return false;
    }
    GetTextProperty("serveraddr", m_server);
    GetUnsignedProperty("idlebreak", m_idle_break);
    GetUnsignedProperty("autoconn", m_autoconn);
    if (!NewAttemptLocked()) {
        return false;
    }
    m_started = true;
    m_queue.Clear();
    m_state = kConnecting;
    m_activity = GetTickCount();
    if (!BeginAttemptLocked()) {
        FailLocked(QVCOMM_CONNECT_FAILED, 0);
    }
    return true;
}

void CTcpClientService::Stop() {
    Guard lock(m_lock);
    if (!m_started) {
        return;
    }
    CloseLocked();
    // Set after CloseLocked, which leaves kClosed behind.
    m_state = kStopped;
    m_queue.Clear();
    m_started = false;
}

// Must run under m_lock; tells the owner nothing. A repeated call finds nothing left to close, but
// restarts the wait for a reconnect through m_activity. The queue is left as it is until Stop,
// Start or a reconnect clears it.
void CTcpClientService::CloseLocked() {
    if (m_attempt) {
        m_attempt->Abort();
        m_attempt.reset();
    }
    if (m_socket >= 0) {
        if (m_port) {
            m_port->CloseSocket(m_socket);  // pending operations complete as cancelled and are dropped
        } else {
            ::close(m_socket);
        }
        m_socket = -1;
    }
    m_port.reset();
    m_state = kClosed;
    m_activity = GetTickCount();
}

// The owner hears first, while the state and the socket are still those of the failed connection.
void CTcpClientService::FailLocked(int code, int sys_error) {
    m_engine->Owner()->OnCommError(0, m_svc_id, code, sys_error);
    CloseLocked();
}

void CTcpClientService::ConnectThreadProc(std::shared_ptr<CTcpClientService> self,
                                          std::shared_ptr<Attempt> attempt, std::string server) {
    MarkConnectThread();
    CCommManager* engine = self->m_engine;
    try {
        ProxySettings ps = engine->GetProxy();
        CProxy proxy(ps.type, ps.address, ps.user, ps.password);
        // Blocks without m_lock, so that Stop, CloseConnection or OnWatch can get in and abort the
        // attempt.
        bool ok = proxy.Connect(attempt->fd, server.c_str());
        int error = proxy.GetError() != 0 ? kProxyErrorBase + proxy.GetError() : proxy.SocketError();
        // Ends with the try block, so the lock is free before self is dropped, which may destroy
        // the service and its lock.
        Guard lock(self->m_lock);
        // An attempt that the watch, a close or a stop abandoned reports nothing.
        if (self->m_state == kConnecting && self->m_attempt == attempt) {
            if (!ok) {
                self->FailLocked(QVCOMM_CONNECT_FAILED, error);
            } else if (!engine->PostCommand({kCmdConnected, self->m_svc_id, attempt->generation})) {
                self->FailLocked(QVCOMM_CONNECT_FAILED, errno);
            }
        }
    } catch (...) {
        // The exception must not skip the clean-up below. Nothing is reported here: a current
        // attempt stays in kConnecting until OnWatch finds it too old.
        TransportLog("service %u: connect attempt threw", self->m_svc_id);
    }
    attempt.reset();
    self.reset();
    engine->ConnectThreadEnd();  // the last touch of the engine
}

void CTcpClientService::OnConnectPosted(uint32_t generation) {
    Guard lock(m_lock);
    if (m_state != kConnecting || !m_attempt || m_attempt->generation != generation) {
        return;
    }
    // The socket leaves the attempt first, so that dropping the attempt does not close it.
    int s = m_attempt->Release();
    m_attempt.reset();
    auto port = m_engine->Port();
    if (!port || !port->Associate(s, m_svc_id)) {
        // Saved before close, which may change errno. m_socket is not set yet, so CloseLocked
        // would not find this socket.
        int error = errno;
        ::close(s);
        FailLocked(QVCOMM_CONNECT_FAILED, error);
        return;
    }
    m_socket = s;
    m_port = port;
    socklen_t len = sizeof m_local;
    getsockname(s, reinterpret_cast<sockaddr*>(&m_local), &len);
    len = sizeof m_remote;
    getpeername(s, reinterpret_cast<sockaddr*>(&m_remote), &len);
    m_state = kConnected;
    m_activity = GetTickCount();
    // The state is already kConnected, so the owner may send from inside OnConnected. The first
    // receive is posted afterwards.
    m_engine->Owner()->OnConnected(0, m_svc_id);
    // The callback may have closed the connection again.
    if (m_state == kConnected && m_generation == generation && !PostRecvLocked()) {
        FailLocked(QVCOMM_RECV_FAILED, 0);
    }
}

bool CTcpClientService::PostRecvLocked() {
    // One receive is outstanding at a time. The context is freed here only if Recv refuses it.
    auto* ctx = new CRecvContext(m_svc_id, m_generation);
    if (!m_port->Recv(m_socket, ctx->buf.get_ptr(), ctx->buf.get_len(), ctx)) {
        delete ctx;
        return false;
    }
    return true;
}

bool CTcpClientService::PostSendLocked(const qvb::bbdata_t& buf, uint32_t offset) {
    // Also keeps the subtraction below from wrapping: an offset of 10 in 8 bytes would ask for
    // 4294967294.
    if (offset >= buf.get_len()) {
        return false;
    }
    auto* ctx = new CSendContext(m_svc_id, m_generation, buf, offset);
    if (!m_port->Send(m_socket, buf.get_ptr() + offset, buf.get_len() - offset, ctx)) {
        delete ctx;
        return false;
    }
    return true;
}

// False means that the send could not be posted. Whoever takes the claim through TryBeginSend must
// give it back with EndSend, or the queue stands still; after a successful post that is left to
// OnSendDone.
bool CTcpClientService::KickLocked() {
    if (!m_queue.TryBeginSend()) {
        return true;  // a send is in flight; its completion sends what waits
    }
    qvb::bbdata_t next = m_queue.TakeJoined();
    if (next.get_len() == 0) {
        m_queue.EndSend();
        return true;
    }
    if (!PostSendLocked(next, 0)) {
        m_queue.EndSend();
        return false;
    }
    return true;
}

void CTcpClientService::OnRecvDone(int error, uint32_t /*conn_id*/, uint32_t generation, const qvb::bbdata_t& buf,
                                   uint32_t bytes) {
    Guard lock(m_lock);
    if (m_state != kConnected || generation != m_generation) {
        return;
    }
    if (error != 0) {
        FailLocked(QVCOMM_RECV_FAILED, error);
    } else if (bytes == 0) {
        m_engine->Owner()->OnPeerClose(0, m_svc_id);
        CloseLocked();
    } else {
        m_activity = GetTickCount();
        qvb::bbdata_t data(buf.get_ptr(), bytes);
        m_engine->Owner()->OnRecvData(0, m_svc_id, data);
        // The state and the generation are read again, because the owner may have closed or
        // restarted the connection in the callback.
        if (m_state == kConnected && generation == m_generation && !PostRecvLocked()) {
            FailLocked(QVCOMM_RECV_FAILED, 0);
        }
    }
}

void CTcpClientService::OnSendDone(int error, uint32_t /*conn_id*/, uint32_t generation, const qvb::bbdata_t& buf,
                                   uint32_t offset, uint32_t bytes) {
    Guard lock(m_lock);
    if (m_state != kConnected || generation != m_generation) {
        return;
    }
    if (error != 0) {
        FailLocked(QVCOMM_SEND_FAILED, error);
        return;
    }
    m_activity = GetTickCount();
    // A partial send goes on with the same buffer and keeps the claim, so later data cannot slip
    // in between. With 1000 bytes, offset 0 and 600 sent, the next post starts at 600 and asks for
    // 400.
    uint32_t next = offset + bytes;
    if (next < buf.get_len()) {
        if (!PostSendLocked(buf, next)) {
            m_queue.EndSend();
            FailLocked(QVCOMM_SEND_FAILED, 0);
        }
        return;
    }
    m_queue.EndSend();
    if (!KickLocked()) {
        FailLocked(QVCOMM_SEND_FAILED, 0);
    }
}

void CTcpClientService::OnWatch() {
    Guard lock(m_lock);
    if (!m_started) {
        return;
    }
    uint32_t idle = qvp::TickElapsed(m_activity, GetTickCount());
    switch (m_state) {
        case kConnecting:
            // m_activity was set when the attempt began, so idle is the attempt's age here.
            if (idle > GetCommTimings().connect_timeout_ms.load()) {
                FailLocked(QVCOMM_CONNECT_FAILED, 0);
            }
            break;
        case kConnected:
            if (m_idle_break != 0 && idle > m_idle_break) {
                FailLocked(QVCOMM_RECV_FAILED, 0);
            } else if (!KickLocked()) {
                FailLocked(QVCOMM_SEND_FAILED, 0);
            }
            break;
        case kClosed:
            // Zero turns reconnecting off. With autoconn at 5000 and a close at tick 1000, the
            // first watch after tick 6000 starts a new attempt.
            if (m_autoconn != 0 && idle > m_autoconn) {
                m_state = kConnecting;
                m_activity = GetTickCount();
                // Old data is not carried over to the new connection, and a claim left by a
                // cut-off send is freed.
                m_queue.Clear();
                if (!NewAttemptLocked() || !BeginAttemptLocked()) {
                    // CloseLocked sets m_activity anew, so the next try waits the full autoconn
                    // time again.
                    FailLocked(QVCOMM_CONNECT_FAILED, 0);
                }
            }
            break;
        default:
            break;
    }
}

// True means accepted, not sent: the data may wait behind a send in flight. Without a connection
// it is refused, not kept for the next one.
bool CTcpClientService::SendByQue(uint32_t /*conn_id*/, const qvb::bbdata_t& data) {
    Guard lock(m_lock);
    if (!m_started || m_state != kConnected) {
        return false;
    }
    m_queue.Push(data);
    return KickLocked();
}

// The service stays started, so OnWatch connects again when autoconn is set; Stop prevents that.
bool CTcpClientService::CloseConnection(uint32_t /*conn_id*/) {
    Guard lock(m_lock);
    if (!m_started) {
        return false;
    }
    CloseLocked();
    return true;
}

bool CTcpClientService::GetLocalAddress(uint32_t /*conn_id*/, std::string& out) {
    Guard lock(m_lock);
    if (!m_started || m_state != kConnected) {
        return false;
    }
    GetSocketAddressString(reinterpret_cast<const sockaddr*>(&m_local), out);
    return true;
}

bool CTcpClientService::GetRemoteAddress(uint32_t /*conn_id*/, std::string& out) {
    Guard lock(m_lock);
    if (!m_started || m_state != kConnected) {
        return false;
    }
    GetSocketAddressString(reinterpret_cast<const sockaddr*>(&m_remote), out);
    return true;
}
