// Multicast member: joins the group on one interface, receives datagrams into 64512-byte buffers and
// sends queued buffers one datagram at a time to the group.
#include "transport/internal/multicast_service.h"

#include <arpa/inet.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "transport/internal/comm_manager.h"

namespace {

// Finds the address our datagrams to the group leave from: the bound one, or where none is bound
// the one the routing table picks for the group (learnt by connecting a spare socket, which sends
// nothing; 0.0.0.0 where the route's interface has no address of its scope). False when the
// route cannot be asked.
bool SourceAddressTowards(const sockaddr_in& group, in_addr bound, in_addr& found) {
    if (bound.s_addr != htonl(INADDR_ANY)) {
        found = bound;
        return true;
    }
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    sockaddr_in local{};
    socklen_t len = sizeof local;
    const bool ok = probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&group), sizeof group) == 0 &&
                    ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &len) == 0;
    if (probe >= 0) {
        ::close(probe);
    }
    found = local.sin_addr;
    return ok;
}

constexpr int kSocketBuffer = 131072;

// A number (non-zero is yes) or true/t/y/false/f/n in any case; false when the text is neither.
bool ParseYesNo(const std::string& text, bool& value) {
    if (text.empty()) {
        return false;
    }
    for (const char* yes : {"true", "t", "y"}) {
        if (strcasecmp(text.c_str(), yes) == 0) {
            value = true;
            return true;
        }
    }
    for (const char* no : {"false", "f", "n"}) {
        if (strcasecmp(text.c_str(), no) == 0) {
            value = false;
            return true;
        }
    }
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0') {
        return false;
    }
    value = v != 0;
    return true;
}

}  // namespace

CMulticastService::CMulticastService(CCommManager* engine, uint32_t svc_id) : CCommService(engine, svc_id) {}

CMulticastService::~CMulticastService() {
    Stop();
}

bool CMulticastService::Start() {
    if (m_started) {
        return false;
    }
    GetTextProperty("groupaddr", m_group_addr);
    GetTextProperty("bindip", m_bind_ip);
    GetUnsignedProperty("ttl", m_ttl);
    std::string text;
    bool loopback = m_loopback;
    if (GetTextProperty("loopback", text) && ParseYesNo(text, loopback)) {
        m_loopback = loopback;
    }
    sockaddr_in group{};
    int glen = sizeof group;
    if (!ParseIPAddressString(m_group_addr.c_str(), reinterpret_cast<sockaddr*>(&group), &glen)) {
        TransportLog("service %u: group address \"%s\" does not parse", m_svc_id, m_group_addr.c_str());
        return false;
    }
    auto port = m_engine->Port();
    if (!port) {
        return false;
    }
    in_addr iface{};
    iface.s_addr = htonl(INADDR_ANY);
    if (!m_bind_ip.empty() && inet_pton(AF_INET, m_bind_ip.c_str(), &iface) != 1) {
        iface.s_addr = htonl(INADDR_ANY);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = iface;
    local.sin_port = group.sin_port;
    ip_mreqn membership{};
    membership.imr_multiaddr = group.sin_addr;
    membership.imr_address = iface;
    const int one = 1;
    const int size = kSocketBuffer;
    const int ttl = static_cast<int>(m_ttl > 255 ? 255 : m_ttl);
    const int loop = 1;  // other members on this machine hear us; our own are filtered on receipt

    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    int out = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    sockaddr_in out_local{};
    out_local.sin_family = AF_INET;
    out_local.sin_addr = iface;
    socklen_t out_len = sizeof out_local;
    bool ok = s >= 0 && out >= 0 && setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
              ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
              setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0 &&
              setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0 &&
              ::bind(out, reinterpret_cast<sockaddr*>(&out_local), sizeof out_local) == 0 &&
              getsockname(out, reinterpret_cast<sockaddr*>(&out_local), &out_len) == 0 &&
              setsockopt(out, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0 &&
              setsockopt(out, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0 &&
              setsockopt(out, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) == 0 &&
              (iface.s_addr == htonl(INADDR_ANY) ||
               setsockopt(out, IPPROTO_IP, IP_MULTICAST_IF, &membership, sizeof membership) == 0) &&
              port->Associate(s, m_svc_id) && port->Associate(out, m_svc_id);
    if (!ok) {
        TransportLog("service %u: cannot join %s (errno %d)", m_svc_id, m_group_addr.c_str(), errno);
        port->CloseSocket(s);
        port->CloseSocket(out);
        return false;
    }
    uint32_t generation;
    {
        qvp::ScopedLock lock(m_lock);
        m_socket = s;
        m_send_socket = out;
        m_send_port = out_local.sin_port;
        m_send_addr_known = SourceAddressTowards(group, out_local.sin_addr, m_send_addr);
        m_port = port;
        m_group = group;
        m_membership = membership;
        generation = ++m_generation;
    }
    m_queue.Clear();
    m_oversize_logged = false;
    if (PostRecvFrom(generation) != Post::kPosted) {
        qvp::ScopedLock lock(m_lock);
        CloseLocked();
        return false;
    }
    m_started = true;
    return true;
}

void CMulticastService::CloseLocked() {
    if (m_socket >= 0) {
        // Leaving explicitly, so that the group stops sending here even while a duplicate of the
        // descriptor would keep the socket alive.
        setsockopt(m_socket, IPPROTO_IP, IP_DROP_MEMBERSHIP, &m_membership, sizeof m_membership);
        if (m_port) {
            m_port->CloseSocket(m_socket);
            m_port->CloseSocket(m_send_socket);
        } else {
            ::close(m_socket);
            ::close(m_send_socket);
        }
        m_socket = -1;
        m_send_socket = -1;
    }
    m_port.reset();
    ++m_generation;
}

void CMulticastService::Stop() {
    if (!m_started.exchange(false)) {
        return;
    }
    {
        qvp::ScopedLock lock(m_lock);
        CloseLocked();
    }
    m_queue.Clear();
}

CMulticastService::Post CMulticastService::PostRecvFrom(uint32_t generation) {
    qvp::ScopedLock lock(m_lock);
    if (m_socket < 0 || !m_port || generation != m_generation) {
        return Post::kClosed;
    }
    auto* ctx = new CRecvFromContext(m_svc_id, generation);
    if (!m_port->RecvFrom(m_socket, ctx->buf.get_ptr(), ctx->buf.get_len(), ctx)) {
        delete ctx;
        return Post::kFailed;
    }
    return Post::kPosted;
}

CMulticastService::Post CMulticastService::Kick() {
    qvp::ScopedLock lock(m_lock);
    if (m_socket < 0 || !m_port) {
        return Post::kClosed;
    }
    if (!m_queue.TryBeginSend()) {
        return Post::kPosted;
    }
    qvb::bbdata_t next = m_queue.TakeOne();
    if (next.get_len() == 0) {
        m_queue.EndSend();
        return Post::kPosted;
    }
    auto* ctx = new CSendToContext(m_svc_id, m_generation, next);
    if (!m_port->SendTo(m_send_socket, ctx->buf.get_ptr(), ctx->buf.get_len(), reinterpret_cast<sockaddr*>(&m_group),
                        sizeof m_group, ctx)) {
        delete ctx;
        m_queue.EndSend();
        return Post::kFailed;
    }
    return Post::kPosted;
}

void CMulticastService::OnWatch() {
    if (m_started && Kick() == Post::kFailed) {
        m_engine->Owner()->OnCommError(0, m_svc_id, QVCOMM_MCAST_SEND_FAILED, 0);
    }
}

bool CMulticastService::SendByQue(uint32_t /*conn_id*/, const qvb::bbdata_t& data) {
    {
        qvp::ScopedLock lock(m_lock);
        if (!m_started || m_socket < 0) {
            return false;
        }
    }
    m_queue.Push(data);
    return Kick() != Post::kFailed;
}

void CMulticastService::OnSendToDone(int error, uint32_t generation, uint32_t /*bytes*/) {
    {
        qvp::ScopedLock lock(m_lock);
        if (generation != m_generation) {
            return;  // the socket it went out on is closed; the queue was cleared with it
        }
    }
    if (error != 0) {
        m_engine->Owner()->OnCommError(0, m_svc_id, QVCOMM_MCAST_SEND_FAILED, error);
    }
    m_queue.EndSend();
    if (Kick() == Post::kFailed) {
        m_engine->Owner()->OnCommError(0, m_svc_id, QVCOMM_MCAST_SEND_FAILED, 0);
    }
}

uint16_t CMulticastService::SendPort() {
    qvp::ScopedLock lock(m_lock);
    return m_socket < 0 ? 0 : ntohs(m_send_port);
}

void CMulticastService::OnRecvFromDone(int error, uint32_t generation, const qvb::bbdata_t& buf, uint32_t bytes,
                                       bool truncated, const sockaddr_storage& source) {
    bool own = false;
    {
        qvp::ScopedLock lock(m_lock);
        if (generation != m_generation || m_socket < 0) {
            return;  // stopped: a cancelled receive reports nothing
        }
        // Another host may send from the same port number: only our own address and port are ours.
        const sockaddr_in& from = reinterpret_cast<const sockaddr_in&>(source);
        own = source.ss_family == AF_INET && from.sin_port == m_send_port &&
              (!m_send_addr_known || from.sin_addr.s_addr == m_send_addr.s_addr);
    }
    if (own && !m_loopback) {
        bytes = 0;  // our own datagram, which this member does not want back
    }
    if (error != 0) {
        m_engine->Owner()->OnCommError(0, m_svc_id, QVCOMM_MCAST_RECV_FAILED, error);
    } else if (truncated) {
        // Passing on the head of a datagram as if it were whole would corrupt the owner's messages.
        m_oversized.fetch_add(1, std::memory_order_relaxed);
        if (!m_oversize_logged.exchange(true)) {
            TransportLog("service %u: dropping datagrams longer than %u bytes", m_svc_id, kDatagramBuffer);
        }
    } else if (bytes > 0) {
        m_oversize_logged = false;
        qvb::bbdata_t data(buf.get_ptr(), bytes);
        m_engine->Owner()->OnRecvData(0, m_svc_id, data);
    }
    if (PostRecvFrom(generation) == Post::kFailed) {
        m_engine->Owner()->OnCommError(0, m_svc_id, QVCOMM_MCAST_RECV_FAILED, 0);
    }
}

bool CMulticastService::GetLocalAddress(uint32_t /*conn_id*/, std::string& out) {
    qvp::ScopedLock lock(m_lock);
    if (m_socket < 0) {
        return false;
    }
    GetSocketAddressString(reinterpret_cast<const sockaddr*>(&m_group), out);
    return true;
}

bool CMulticastService::GetRemoteAddress(uint32_t conn_id, std::string& out) {
    return GetLocalAddress(conn_id, out);
}
