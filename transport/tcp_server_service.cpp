// TCP server service: accepts on the workers, one send queue per connection, idle and delayed closes on
// the watch thread. A connection closed by the owner (CloseConnection, Stop) reports nothing more.
#include "transport/internal/tcp_server_service.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/sys/tick.h"
#include "transport/internal/comm_manager.h"
#include "transport/internal/comm_timings.h"

namespace {

// A descriptor kept in reserve so that a listener at the process's descriptor limit can still take a
// waiting connection off its backlog and close it, instead of being woken for it again and again.
std::mutex g_spare_lock;
int g_spare_fd = -1;

// Does nothing while a spare is held. If the open fails, the value stays -1 and a later call tries
// again.
void ReserveSpare() {
    std::lock_guard<std::mutex> lock(g_spare_lock);
    if (g_spare_fd < 0) {
        g_spare_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
}

bool IsOutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

}  // namespace

// ---- connection ----

CTcpServerConnect::CTcpServerConnect(uint32_t svc_id, uint32_t conn_id, int fd, const sockaddr_in& local,
                                     const sockaddr_in& remote)
    : m_svc_id(svc_id), m_conn_id(conn_id), m_local(local), m_remote(remote), m_activity(GetTickCount()),
      m_socket(fd) {}

CTcpServerConnect::~CTcpServerConnect() {
    Close();
}

// May be called more than once: the first call closes the socket and m_socket becomes -1. Before
// Attach there is no port, and the socket is closed directly. The destructor comes here too, so a
// connection dropped before the owner hears of it still frees its socket.
void CTcpServerConnect::Close() {
    {
        qvp::ScopedLock lock(m_lock);
        if (m_socket >= 0) {
            if (m_port) {
                m_port->CloseSocket(m_socket);
            } else {
                ::close(m_socket);
            }
            m_socket = -1;
        }
        m_port.reset();
    }
    m_queue.Clear();
}

bool CTcpServerConnect::IsOpen() {
    qvp::ScopedLock lock(m_lock);
    return m_socket >= 0;
}

void CTcpServerConnect::Touch() {
    m_activity.store(GetTickCount(), std::memory_order_relaxed);
}

// m_port is set only after the port has taken the socket; until then PostRecv, KickLocked and
// SendByQue treat the connection as closed.
bool CTcpServerConnect::Attach(const std::shared_ptr<qvp::CompletionPort>& port) {
    qvp::ScopedLock lock(m_lock);
    if (m_socket < 0) {
        errno = EBADF;
        return false;
    }
    if (!port || !port->Associate(m_socket, m_svc_id)) {
        return false;
    }
    m_port = port;
    return true;
}

// kClosed and kFailed are kept apart because ReportPost tells the owner about a failure, but not
// about a connection that has already been closed.
CTcpServerConnect::Post CTcpServerConnect::PostRecv() {
    qvp::ScopedLock lock(m_lock);
    if (m_socket < 0 || !m_port) {
        return Post::kClosed;
    }
    // Generation 0 will do, since the completions find their connection by conn_id and ignore the
    // generation.
    auto* ctx = new CRecvContext(m_svc_id, 0);
    ctx->conn_id = m_conn_id;
    if (!m_port->Recv(m_socket, ctx->buf.get_ptr(), ctx->buf.get_len(), ctx)) {
        delete ctx;
        return Post::kFailed;
    }
    return Post::kPosted;
}

CTcpServerConnect::Post CTcpServerConnect::PostSendLocked(const qvb::bbdata_t& buf, uint32_t offset) {
    if (m_socket < 0 || !m_port) {
        return Post::kClosed;
    }
    if (offset >= buf.get_len()) {
        return Post::kFailed;
    }
    auto* ctx = new CSendContext(m_svc_id, 0, buf, offset);
    ctx->conn_id = m_conn_id;
    if (!m_port->Send(m_socket, buf.get_ptr() + offset, buf.get_len() - offset, ctx)) {
        delete ctx;
        return Post::kFailed;
    }
    return Post::kPosted;
}

// Must run under m_lock. One send is in flight at a time, which keeps the bytes in order. The
// claim taken by TryBeginSend is held until SendDone is through with the whole buffer, or given
// back here when nothing waits or the post fails.
CTcpServerConnect::Post CTcpServerConnect::KickLocked() {
    if (m_socket < 0 || !m_port) {
        return Post::kClosed;
    }
    if (!m_queue.TryBeginSend()) {
        return Post::kPosted;  // a send is in flight; its completion sends what waits
    }
    qvb::bbdata_t next = m_queue.TakeJoined();
    if (next.get_len() == 0) {
        m_queue.EndSend();
        return Post::kPosted;
    }
    Post r = PostSendLocked(next, 0);
    if (r != Post::kPosted) {
        m_queue.EndSend();
    }
    return r;
}

CTcpServerConnect::Post CTcpServerConnect::Kick() {
    qvp::ScopedLock lock(m_lock);
    return KickLocked();
}

// With 500 bytes, offset 200 and 100 just sent, next is 300 and the last 200 are posted under the
// same claim. Once the buffer is through, the claim is given back before KickLocked, which would
// otherwise see a send in flight.
CTcpServerConnect::Post CTcpServerConnect::SendDone(const qvb::bbdata_t& buf, uint32_t offset, uint32_t bytes) {
    qvp::ScopedLock lock(m_lock);
    uint32_t next = offset + bytes;
    if (next < buf.get_len()) {
        Post r = PostSendLocked(buf, next);
        if (r != Post::kPosted) {
            m_queue.EndSend();
        }
        return r;
    }
    m_queue.EndSend();
    return KickLocked();
}

bool CTcpServerConnect::SendByQue(const qvb::bbdata_t& data) {
    qvp::ScopedLock lock(m_lock);
    // The owner asked for this connection to end: later data would be cut off, so it is refused.
    if (m_close_after_send || m_socket < 0 || !m_port) {
        return false;
    }
    m_queue.Push(data);
    // kPosted also covers data that waits behind a send in flight, so true means accepted, not
    // sent.
    return KickLocked() == Post::kPosted;
}

// The data goes in first, because m_close_after_send makes SendByQue refuse. The mark is set even
// when the data was refused, so the connection ends either way.
bool CTcpServerConnect::SendByQueThenClose(const qvb::bbdata_t& data) {
    bool ok = SendByQue(data);
    qvp::ScopedLock lock(m_lock);
    // A repeated call keeps the first time, so it cannot push the closewait limit further out.
    if (!m_close_after_send) {
        m_close_after_send = true;
        m_close_since = GetTickCount();
    }
    return ok;
}

bool CTcpServerConnect::ClosingAfterSend(uint32_t& since) {
    qvp::ScopedLock lock(m_lock);
    since = m_close_since;
    return m_close_after_send;
}

// The last value counts bytes taken from the queue for sending, including those of a send still in
// flight.
bool CTcpServerConnect::GetSendQueInfo(int& buffers, uint32_t& bytes, uint32_t& sent) {
    m_queue.GetInfo(buffers, bytes, sent);
    return true;
}

// The address is set in the constructor and not changed by the methods here, so it is read without
// m_lock; the lock is needed for the socket check.
bool CTcpServerConnect::GetLocalAddress(std::string& out) {
    if (!IsOpen()) {
        return false;
    }
    GetSocketAddressString(reinterpret_cast<const sockaddr*>(&m_local), out);
    return true;
}

bool CTcpServerConnect::GetRemoteAddress(std::string& out) {
    if (!IsOpen()) {
        return false;
    }
    GetSocketAddressString(reinterpret_cast<const sockaddr*>(&m_remote), out);
    return true;
}

// ---- service ----

CTcpServerService::CTcpServerService(CCommManager* engine, uint32_t svc_id) : CCommService(engine, svc_id) {}

CTcpServerService::~CTcpServerService() {
    Stop();
}

// False means that the service already runs or that nothing is listening. A missing or malformed
// maxclient leaves the earlier limit in place. The order counts: the listener is stored with its
// new generation, then m_started is set, and the accepts are posted last.
bool CTcpServerService::Start() {
    if (m_started) {
        return false;
    }
    GetTextProperty("listenaddr", m_listen_addr);
    uint32_t u = 0;
    std::string text;
    if (GetTextProperty("maxclient", text) && !text.empty()) {
        errno = 0;
        char* end = nullptr;
        // Base 0 takes decimal, hex and octal: "0x10" is 16 and "010" is 8. Text such as "10
        // users" stops before its end and is ignored. Zero and negative values pass, and
        // OnAcceptDone treats them as no limit.
        long v = std::strtol(text.c_str(), &end, 0);
        if (errno == 0 && end != nullptr && *end == '\0' && v >= INT32_MIN && v <= INT32_MAX) {
            m_max_clients = static_cast<int32_t>(v);
        }
    }
    if (GetUnsignedProperty("idlebreak", u)) {
        m_idle_break = u;
    }
    if (GetUnsignedProperty("closewait", u)) {
        m_close_wait = u;
    }
    sockaddr_in addr{};
    int alen = sizeof addr;
    if (!ParseIPAddressString(m_listen_addr.c_str(), reinterpret_cast<sockaddr*>(&addr), &alen)) {
        TransportLog("service %u: listen address \"%s\" does not parse", m_svc_id, m_listen_addr.c_str());
        return false;
    }
    auto port = m_engine->Port();
    if (!port) {
        return false;
    }
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    // SO_REUSEADDR lets the address be bound again while connections of an earlier listener are
    // still in TIME_WAIT. The backlog is the largest int, and the system cuts it down to its own
    // limit.
    if (s < 0 || setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !port->Associate(s, m_svc_id) ||
        ::listen(s, 0x7FFFFFFF) != 0) {
        TransportLog("service %u: cannot listen on %s (errno %d)", m_svc_id, m_listen_addr.c_str(), errno);
        if (s >= 0) {
            port->CloseSocket(s);
        }
        return false;
    }
    // Taken before the first accept, so that ShedOne can have it at hand when the limit is
    // reached.
    ReserveSpare();
    uint32_t generation;
    {
        qvp::ScopedLock lock(m_lock);
        m_conns.clear();
        m_listen = s;
        m_port = port;
        generation = ++m_listen_gen;
    }
    {
        qvp::ScopedLock lock(m_refusal_lock);
        m_refusal_logged = false;
    }
    m_missing_accepts = 0;
    // Set before the accepts are posted: OnAcceptDone drops a completion that arrives while it is
    // false, and posts no replacement.
    m_started = true;
    for (int i = 0; i < kPendingAccepts; ++i) {
        if (!PostAccept(generation)) {
            TransportLog("service %u: an accept could not be posted (errno %d)", m_svc_id, errno);
        }
    }
    return true;
}

void CTcpServerService::Stop() {
    if (!m_started.exchange(false)) {
        return;
    }
    std::map<uint32_t, std::shared_ptr<CTcpServerConnect>> conns;
    {
        qvp::ScopedLock lock(m_lock);
        if (m_listen >= 0 && m_port) {
            m_port->CloseSocket(m_listen);  // pending accepts complete as cancelled and free their sockets
        }
        m_listen = -1;
        m_port.reset();
        // An OnAcceptDone already under way sees the new generation and lets its connection go
        // instead of adding it to the map.
        ++m_listen_gen;
        // The map is emptied under the lock but the connections are closed outside it, so m_lock
        // is not held while their own locks are taken.
        conns.swap(m_conns);
    }
    for (auto& [id, conn] : conns) {
        conn->Close();
    }
}

// The generation is checked under m_lock, so a worker still busy with an old listener cannot add
// an accept to its successor. The context is freed here only if Accept refuses it.
bool CTcpServerService::PostAccept(uint32_t generation) {
    qvp::ScopedLock lock(m_lock);
    if (m_listen < 0 || !m_port || generation != m_listen_gen) {
        errno = EBADF;
        return false;
    }
    auto* ctx = new CAcceptContext(m_svc_id, generation);
    if (!m_port->Accept(m_listen, ctx)) {
        delete ctx;
        return false;
    }
    return true;
}

void CTcpServerService::ShedOne(uint32_t generation) {
    qvp::ScopedLock lock(m_lock);
    if (m_listen < 0 || generation != m_listen_gen) {
        return;
    }
    // Taken after m_lock; other code that needs both must keep this order.
    std::lock_guard<std::mutex> spare(g_spare_lock);
    // A failure reported a while ago is no reason to turn away a connection that could be taken now.
    int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe >= 0) {
        ::close(probe);
        return;
    }
    if (g_spare_fd >= 0) {
        ::close(g_spare_fd);
        g_spare_fd = -1;
    }
    // The spare's slot makes room for this accept. The listener is non-blocking, so an empty
    // backlog gives -1 at once instead of waiting with two locks held.
    int s = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (s >= 0) {
        ::close(s);
    }
    // May fail when another thread took the slot in the meantime; OnWatch calls ReserveSpare again
    // before it replaces the missing accepts.
    g_spare_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// Counts every refusal but logs the first of a burst. With a gap of 1000, refusals at ticks 5000,
// 5600 and 6200 give one line, and one at 7500 gives another, being 1300 after the last.
void CTcpServerService::NoteRefused(const char* why) {
    m_refused.fetch_add(1, std::memory_order_relaxed);
    // A burst: refusals less than the gap (a second) apart. The time is read under the lock: a stamp
    // taken before it could reach the lock after a later one, and look a whole wrap of the tick old.
    bool first_of_burst = false;
    {
        qvp::ScopedLock lock(m_refusal_lock);
        const uint32_t now = GetTickCount();
        first_of_burst = !m_refusal_logged ||
                         qvp::TickElapsed(m_last_refusal, now) > GetCommTimings().refusal_burst_gap_ms.load();
        m_refusal_logged = true;
        m_last_refusal = now;
    }
    if (first_of_burst) {
        TransportLog("service %u: refusing connections: %s", m_svc_id, why);
    }
}

size_t CTcpServerService::ConnectionCount() {
    qvp::ScopedLock lock(m_lock);
    return m_conns.size();
}

// The socket belongs to the context until accepted is set to -1, so a return before that point
// closes it. After that the connection object owns it, and dropping the last reference closes it.
void CTcpServerService::OnAcceptDone(int error, uint32_t generation, int& accepted, const sockaddr_storage& peer) {
    if (!m_started) {
        return;  // the context closes the socket
    }
    if (error != 0) {
        if (error == ECANCELED) {
            return;  // the listener was closed
        }
        if (IsOutOfDescriptors(error)) {
            // Replaced at the next watch tick, not at once: at the limit an accept fails as soon as
            // it is posted, and the workers would spin on it.
            ShedOne(generation);
            NoteRefused("no file descriptor left");
            m_missing_accepts.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        PostAccept(generation);
        return;
    }
    // Posted before the owner is called, so new connections are taken while OnAccept runs.
    PostAccept(generation);  // a failed replacement is not reported

    std::shared_ptr<qvp::CompletionPort> port;
    {
        qvp::ScopedLock lock(m_lock);
        if (generation != m_listen_gen) {
            return;
        }
        int32_t most = m_max_clients.load();
        if (most > 0 && m_conns.size() >= static_cast<size_t>(most)) {
            port.reset();
        } else {
            port = m_port;
        }
    }
    if (!port) {
        NoteRefused("\"maxclient\" reached");
        return;
    }
    sockaddr_in local{};
    socklen_t llen = sizeof local;
    getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &llen);
    sockaddr_in remote{};
    if (peer.ss_family == AF_INET) {
        remote = reinterpret_cast<const sockaddr_in&>(peer);
    }
    uint32_t id = m_engine->NextConnectionId();
    auto conn = std::make_shared<CTcpServerConnect>(m_svc_id, id, accepted, local, remote);
    accepted = -1;  // the connection owns the socket now
    {
        qvp::ScopedLock lock(m_lock);
        // Stop may have run since the first check; a connection added now would stay in the map
        // after Stop had emptied it.
        if (generation != m_listen_gen) {
            return;  // stopped meanwhile; the connection closes as it goes
        }
        // Entered before OnAccept, so the owner can send to or close the new id from inside the
        // callback.
        m_conns[id] = conn;
    }
    // Attached before the owner hears of it, so that OnAccept may already send.
    bool attached = conn->Attach(port);

    bool accept = true;
    m_engine->Owner()->OnAccept(id, m_svc_id, accept);
    if (!accept) {
        CloseConnection(id);
        return;
    }
    if (!conn->IsOpen()) {
        return;  // closed by the owner inside the callback
    }
    if (!attached) {
        Fail(id, QVCOMM_SERVER_ATTACH, 0);
        return;
    }
    // The first receive comes after OnAccept, so no data is reported for an id the owner does not
    // know yet.
    ReportPost(id, conn->PostRecv(), QVCOMM_RECV_FAILED);
}

void CTcpServerService::Fail(uint32_t conn_id, int code, int sys_error) {
    // Two threads may find a reason at once (a worker and the watch): one code per connection.
    auto conn = FindConn(conn_id);
    // OnRecvDone uses the same BeginEnd for a peer's close, so the owner gets either that or an
    // error, not both.
    if (!conn || !conn->BeginEnd()) {
        return;
    }
    // The owner is told while the id is still in the map, so it can still ask about the
    // connection.
    m_engine->Owner()->OnCommError(conn_id, m_svc_id, code, sys_error);
    CloseConnection(conn_id);
}

void CTcpServerService::ReportPost(uint32_t conn_id, CTcpServerConnect::Post result, int code) {
    if (result == CTcpServerConnect::Post::kFailed) {
        Fail(conn_id, code, 0);
    }
}

void CTcpServerService::OnRecvDone(int error, uint32_t conn_id, uint32_t /*generation*/, const qvb::bbdata_t& buf,
                                   uint32_t bytes) {
    auto conn = FindConn(conn_id);
    if (!conn) {
        return;  // closed by the owner or the service: nothing more is reported
    }
    if (error != 0) {
        Fail(conn_id, QVCOMM_RECV_FAILED, error);
        return;
    }
    conn->Touch();
    if (bytes == 0) {
        if (!conn->BeginEnd()) {
            return;
        }
        m_engine->Owner()->OnPeerClose(conn_id, m_svc_id);
        CloseConnection(conn_id);
        return;
    }
    uint32_t since = 0;
    // Data that arrives during a delayed close is discarded, but receiving goes on, so that the
    // peer's close is still noticed.
    if (!conn->ClosingAfterSend(since)) {
        qvb::bbdata_t data(buf.get_ptr(), bytes);
        m_engine->Owner()->OnRecvData(conn_id, m_svc_id, data);
    }
    ReportPost(conn_id, conn->PostRecv(), QVCOMM_RECV_FAILED);
}

void CTcpServerService::OnSendDone(int error, uint32_t conn_id, uint32_t /*generation*/, const qvb::bbdata_t& buf,
                                   uint32_t offset, uint32_t bytes) {
    auto conn = FindConn(conn_id);
    if (!conn) {
        return;
    }
    if (error != 0) {
        Fail(conn_id, QVCOMM_SEND_FAILED, error);
        return;
    }
    conn->Touch();
    ReportPost(conn_id, conn->SendDone(buf, offset, bytes), QVCOMM_SEND_FAILED);
    uint32_t since = 0;
    if (conn->ClosingAfterSend(since) && conn->Drained()) {
        // The last queued byte is with the system: the delayed close need not wait for the watch.
        Fail(conn_id, QVCOMM_SERVER_IDLE, 0);
    }
}

void CTcpServerService::OnWatch() {
    // Takes the whole count at once; accepts lost during this run are left for the next tick.
    if (int missing = m_missing_accepts.exchange(0); missing > 0) {
        ReserveSpare();
        uint32_t generation;
        {
            qvp::ScopedLock lock(m_lock);
            generation = m_listen_gen;
        }
        for (int i = 0; i < missing; ++i) {
            PostAccept(generation);
        }
    }
    std::vector<uint32_t> marked;
    std::vector<std::pair<uint32_t, CTcpServerConnect::Post>> kicks;
    const uint32_t idle_break = m_idle_break.load();
    const uint32_t close_wait = m_close_wait.load();
    uint32_t id = 0;
    // Walks by id without holding m_lock between steps, so connections may come and go. With ids
    // 3, 7 and 9 it visits them in that order; if 7 is closed after its visit, upper_bound(7)
    // still finds 9.
    while (auto conn = NextConn(id)) {
        id = conn->Id();
        CTcpServerConnect::Post kick = conn->Kick();
        if (kick == CTcpServerConnect::Post::kFailed) {
            kicks.emplace_back(id, kick);
            continue;
        }
        const uint32_t now = GetTickCount();
        uint32_t since = 0;
        bool idle = idle_break != 0 && qvp::TickElapsed(conn->Activity(), now) > idle_break;
        // Also catches a delayed close whose queue was empty from the start, where no send
        // completes to trigger it. With since at 1000 and close_wait at 3000, data still unsent is
        // given up from tick 4001.
        bool finished = conn->ClosingAfterSend(since) &&
                        (conn->Drained() || qvp::TickElapsed(since, now) > close_wait);
        if (idle || finished) {
            marked.push_back(id);
        }
    }
    for (auto& [cid, kick] : kicks) {
        ReportPost(cid, kick, QVCOMM_SEND_FAILED);
    }
    // Ended after the walk. Fail looks the id up again, so a connection closed meanwhile is passed
    // over.
    for (uint32_t cid : marked) {
        Fail(cid, QVCOMM_SERVER_IDLE, 0);
    }
}

// The shared_ptr keeps the connection usable for the caller even if another thread takes it out of
// the map.
std::shared_ptr<CTcpServerConnect> CTcpServerService::FindConn(uint32_t conn_id) {
    qvp::ScopedLock lock(m_lock);
    auto it = m_conns.find(conn_id);
    return it == m_conns.end() ? nullptr : it->second;
}

std::shared_ptr<CTcpServerConnect> CTcpServerService::NextConn(uint32_t after) {
    qvp::ScopedLock lock(m_lock);
    auto it = m_conns.upper_bound(after);
    return it == m_conns.end() ? nullptr : it->second;
}

// Erasing under m_lock settles who closes: a second caller finds no entry and gets false. Close
// then runs outside the lock, and the owner is not called.
bool CTcpServerService::CloseConnection(uint32_t conn_id) {
    std::shared_ptr<CTcpServerConnect> conn;
    {
        qvp::ScopedLock lock(m_lock);
        auto it = m_conns.find(conn_id);
        if (it == m_conns.end()) {
            return false;
        }
        conn = it->second;
        m_conns.erase(it);
    }
    conn->Close();
    return true;
}

// False for a stopped service, an unknown id, a connection marked for closing or a failed post.
bool CTcpServerService::SendByQue(uint32_t conn_id, const qvb::bbdata_t& data) {
    auto conn = m_started ? FindConn(conn_id) : nullptr;
    return conn && conn->SendByQue(data);
}

bool CTcpServerService::GetSendQueInfo(uint32_t conn_id, int& buffers, uint32_t& bytes, uint32_t& sent) {
    auto conn = m_started ? FindConn(conn_id) : nullptr;
    return conn && conn->GetSendQueInfo(buffers, bytes, sent);
}

// False may still leave the connection marked for closing, when it was found but its send was
// refused.
bool CTcpServerService::SendByQueThenClose(uint32_t conn_id, const qvb::bbdata_t& data) {
    auto conn = m_started ? FindConn(conn_id) : nullptr;
    return conn && conn->SendByQueThenClose(data);
}

bool CTcpServerService::GetLocalAddress(uint32_t conn_id, std::string& out) {
    auto conn = m_started ? FindConn(conn_id) : nullptr;
    return conn && conn->GetLocalAddress(out);
}

bool CTcpServerService::GetRemoteAddress(uint32_t conn_id, std::string& out) {
    auto conn = m_started ? FindConn(conn_id) : nullptr;
    return conn && conn->GetRemoteAddress(out);
}
