// Proxy handshakes on the connect thread. Every wait is a poll bounded by the proxy wait, so a silent
// peer or a shutdown from the watch ends the attempt.
#include "transport/internal/proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "base/base64.h"
#include "platform/sys/tick.h"
#include "transport/internal/comm_timings.h"
#include "transport/qv_comm_manager.h"

namespace {

// Opens a TCP connection to a target, either directly or by way of a proxy that is asked for a
// tunnel. Connect resets the result fields, works out the target, connects to the proxy and hands
// the same descriptor to the handshake for the configured type. The handshakes are built on
// SendAll and RecvExact or Recv, which sleep in wait_for when the socket is not ready. Failures of
// the proxy path are kept in m_result, those of the socket connect in m_socket_error. A handshake
// reads no further than the proxy's answer, so the bytes after it are left for the owner of the
// descriptor.
constexpr size_t kMaxField = 255;         // one-byte lengths of the SOCKS 5 fields
constexpr size_t kMaxHttpAnswer = 16384;  // a proxy's answer header; longer is not an answer

// Waits for `events` on fd up to the proxy wait: 1 ready, 0 time-out, -1 error.
int wait_for(int fd, short events) {
    // Read once, so a change of the setting applies from the next wait on. A limit of 0 times out
    // without polling.
    uint32_t limit = GetCommTimings().proxy_wait_ms.load();
    uint32_t start = GetTickCount();
    for (;;) {
        uint32_t spent = qvp::TickElapsed(start, GetTickCount());
        if (spent >= limit) {
            return 0;
        }
        pollfd p{fd, events, 0};
        // Polls in slices of at most 1000 ms: a limit of 2500 gives about 1000, 1000 and 500. An
        // interrupted poll goes round again with only the time that is left.
        int r = poll(&p, 1, static_cast<int>(limit - spent > 1000 ? 1000 : limit - spent));
        // An error or hang-up on the descriptor also counts as ready; the caller's next socket
        // call brings it out.
        if (r > 0) {
            return 1;
        }
        if (r < 0 && errno != EINTR) {
            return -1;
        }
    }
}

// Accepts ASCII letters, digits, '-' and '.' only, by explicit ranges so that the locale plays no
// part. An empty host is refused too.
bool host_is_plain(const std::string& host) {
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.';
        if (!ok) {
            return false;
        }
    }
    return !host.empty();
}

// The value is already in network order, so its bytes are copied as they lie in memory: port 443
// after htons gives 01 BB.
std::string be16(uint16_t net_order) {
    std::string s(2, '\0');
    std::memcpy(s.data(), &net_order, 2);
    return s;
}

std::string be32(uint32_t net_order) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &net_order, 4);
    return s;
}

}  // namespace

CProxy::CProxy(int type, const std::string& address, const std::string& user, const std::string& password)
    : m_type(type), m_address(address), m_user(user), m_password(password) {}

// Always answers false, so a caller can record the code and leave in one statement. m_socket_error
// is left as it was.
bool CProxy::Fail(int code) {
    m_result = code;
    return false;
}

// Has an answer only after a Connect through a proxy whose target was dotted or could be resolved
// here; a direct connection leaves m_host empty.
bool CProxy::GetTargetAddress(std::string& out) const {
    if (m_host.empty() || m_target_ip == 0) {
        return false;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = m_target_ip;
    sa.sin_port = m_target_port;
    GetSocketAddressString(reinterpret_cast<sockaddr*>(&sa), out);
    return true;
}

// Answers the byte count, -1 on error, and 0 both for a time-out and for a peer that closed;
// callers treat these two alike as failure.
int CProxy::Recv(int fd, void* buf, size_t size, int flags) {
    int w = wait_for(fd, POLLIN);
    if (w <= 0) {
        return w;
    }
    ssize_t n;
    do {
        // MSG_DONTWAIT keeps a false readiness report from blocking the thread outside the bounded
        // wait; it comes back as EAGAIN instead.
        n = ::recv(fd, buf, size, flags | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

bool CProxy::ConnectTo(int fd, const sockaddr_in& to) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        return true;
    }
    // After either of these codes the connect goes on in the background, so it is waited for and
    // not issued again.
    if (errno != EINPROGRESS && errno != EINTR) {
        m_socket_error = errno;
        return false;
    }
    int w = wait_for(fd, POLLOUT);
    if (w <= 0) {
        m_socket_error = w == 0 ? ETIMEDOUT : errno;
        return false;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // Writable means only that the connect has ended; SO_ERROR tells whether it succeeded.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
        err = errno;
    }
    if (err == 0) {
        sockaddr_in peer{};
        socklen_t plen = sizeof peer;
        // A socket shut down during the connect can turn writable with no pending error, so having
        // a peer is the real proof of a connection.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) {
            err = errno == ENOTCONN ? ECONNABORTED : errno;  // shut down while connecting
        }
    }
    m_socket_error = err;
    return err == 0;
}

// Sends until nothing is left, since one send may take only part of the bytes. MSG_NOSIGNAL turns
// a closed peer into an error return where a SIGPIPE could end the process.
bool CProxy::SendAll(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            at += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (wait_for(fd, POLLOUT) <= 0) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Fills exactly n bytes or fails; it never asks for more than is missing, so later bytes stay in
// the socket.
bool CProxy::RecvExact(int fd, uint8_t* buf, size_t n) {
    size_t at = 0;
    while (at < n) {
        int r = Recv(fd, buf + at, n - at, 0);
        if (r > 0) {
            at += static_cast<size_t>(r);
        } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;  // readable but nothing yet; the next wait decides
        } else {
            return false;
        }
    }
    return true;
}

bool CProxy::Connect(int fd, const char* target) {
    m_result = kOk;
    m_socket_error = 0;
    m_host.clear();
    m_target_ip = 0;
    m_target_port = 0;

    // The direct path leaves m_result at kOk even on failure; the reason is in m_socket_error
    // alone.
    if (m_type == PROXY_NONE) {
        sockaddr_in to{};
        int len = sizeof to;
        if (!ParseIPAddressString(target, reinterpret_cast<sockaddr*>(&to), &len)) {
            m_socket_error = EINVAL;
            return false;
        }
        return ConnectTo(fd, to);
    }

    unsigned short port = 0;
    if (!ParseIPAddressString(target, m_host, port)) {
        return Fail(kBadTarget);
    }
    // Longer texts do not fit the one-byte lengths of SOCKS 5 and are refused before anything is sent.
    if (m_host.size() > kMaxField) {
        return Fail(kBadTarget);
    }
    if (m_user.size() > kMaxField || m_password.size() > kMaxField) {
        return Fail(kSocks5AuthFailed);
    }
    // Kept in network order, ready for sin_port and be16; Http turns it back for its decimal text.
    m_target_port = htons(port);
    in_addr ip{};
    if (inet_pton(AF_INET, m_host.c_str(), &ip) == 1) {
        m_target_ip = ip.s_addr;
    } else {
        addrinfo hints{};
        // IPv4 only, which is what makes the cast of ai_addr to sockaddr_in below valid.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (!m_host.empty() && getaddrinfo(m_host.c_str(), nullptr, &hints, &found) == 0 &&
            found != nullptr) {
            m_target_ip = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
            freeaddrinfo(found);
        } else if (m_type == PROXY_SOCKS4) {
            return Fail(kBadTarget);
        }
    }
    // The host goes into the request text as given: no CR, LF or other byte may reach it.
    if (m_type == PROXY_HTTP && !host_is_plain(m_host)) {
        return Fail(kBadTarget);
    }

    sockaddr_in proxy{};
    int plen = sizeof proxy;
    // One code covers both cases: m_socket_error stays 0 when the proxy address does not parse and
    // is set when the connect fails.
    if (!ParseIPAddressString(m_address.c_str(), reinterpret_cast<sockaddr*>(&proxy), &plen) ||
        !ConnectTo(fd, proxy)) {
        return Fail(kProxyUnreachable);
    }
    switch (m_type) {
        case PROXY_SOCKS4:
        case PROXY_SOCKS4A:
            return Socks4(fd);
        case PROXY_SOCKS5:
            return Socks5(fd);
        case PROXY_HTTP:
            return Http(fd);
        default:
            return Fail(kProxyUnreachable);
    }
}

bool CProxy::Socks4(int fd) {
    std::string req("\x04\x01", 2);
    req += be16(m_target_port);
    if (m_target_ip != 0) {
        req += be32(m_target_ip);
        req.push_back('\0');
    } else {
        req += std::string("\x00\x00\x00\x01", 4);
        req.push_back('\0');
        req += m_host;
        req.push_back('\0');
    }
    uint8_t answer[8];
    if (!SendAll(fd, req) || !RecvExact(fd, answer, sizeof answer)) {
        return Fail(kHandshakeFailed);
    }
    // A granted request answers 0 and then 90; the port and address in the other six bytes are not
    // used.
    if (answer[0] != 0 || answer[1] != 90) {
        return Fail(kHandshakeFailed);
    }
    return true;
}

bool CProxy::Socks5(int fd) {
    // Without a user only method 0 (no authentication) is offered; with one, method 2 (user and
    // password) comes first and 0 after it.
    std::string greeting =
        m_user.empty() ? std::string("\x05\x01\x00", 3) : std::string("\x05\x02\x02\x00", 4);
    uint8_t reply[2];
    if (!SendAll(fd, greeting) || !RecvExact(fd, reply, 2)) {
        return Fail(kHandshakeFailed);
    }
    if (reply[1] == 0xFF || reply[0] != 5) {
        return Fail(kSocks5BadMethodReply);
    }
    if (reply[1] == 2) {
        // A proxy may pick method 2 although it was not offered.
        if (m_user.empty()) {
            return Fail(kSocks5NoUser);
        }
        std::string auth(1, '\x01');
        // One byte holds each length because Connect has refused longer texts. User "bob" with
        // password "xy" gives 01 03 b o b 02 x y.
        auth.push_back(static_cast<char>(m_user.size()));
        auth += m_user;
        auth.push_back(static_cast<char>(m_password.size()));
        auth += m_password;
        if (!SendAll(fd, auth)) {
            return Fail(kHandshakeFailed);
        }
        // A proxy that hangs up or stays silent after the credentials counts as having rejected
        // them.
        if (!RecvExact(fd, reply, 2) || reply[1] != 0) {
            return Fail(kSocks5AuthFailed);
        }
    } else if (reply[1] != 0) {
        return Fail(kSocks5UnknownMethod);
    }

    std::string req("\x05\x01\x00", 3);
    if (m_target_ip != 0) {
        req.push_back('\x01');
        req += be32(m_target_ip);
    } else {
        req.push_back('\x03');
        req.push_back(static_cast<char>(m_host.size()));
        req += m_host;
    }
    req += be16(m_target_port);
    // Five bytes are less than the shortest reply and just enough to include the length byte of a
    // host name.
    uint8_t head[5];
    if (!SendAll(fd, req) || !RecvExact(fd, head, sizeof head)) {
        return Fail(kHandshakeFailed);
    }
    if (head[0] != 5 || head[1] != 0) {
        return Fail(kHandshakeFailed);
    }
    // The reply's length follows from its address type; anything read past it would be the owner's data.
    size_t total;
    // Totals count the 4 fixed bytes, the address and the 2-byte port: 4+4+2 for IPv4, 4+16+2 for
    // IPv6, and 4+1+length+2 for a name.
    switch (head[3]) {
        case 1:
            total = 10;
            break;
        case 3:
            total = 7u + head[4];
            break;
        case 4:
            total = 22;
            break;
        default:
            return Fail(kHandshakeFailed);
    }
    uint8_t rest[262];
    // At most 7+255-5 = 257 bytes, which fits. The content is dropped; it is read only to clear it
    // from the stream.
    if (!RecvExact(fd, rest, total - sizeof head)) {
        return Fail(kHandshakeFailed);
    }
    return true;
}

bool CProxy::Http(int fd) {
    std::string port = std::to_string(ntohs(m_target_port));
    // The proxy gets the host as given, even when it was resolved here.
    std::string req = "CONNECT " + m_host + ":" + port + " HTTP/1.1\r\nHost: " + m_host + ":" + port + "\r\n";
    if (!m_user.empty()) {
        std::string creds = m_user + ":" + m_password;
        std::string b64;
        qvb::base64::encode(qvb::bbdata_t(creds.data(), static_cast<uint32_t>(creds.size())), b64);
        // Only the proxy's header: an origin server behind the tunnel must never see the proxy password.
        req += "Proxy-Authorization: Basic " + b64 + "\r\n";
    }
    req += "\r\n";
    if (!SendAll(fd, req)) {
        return Fail(kHandshakeFailed);
    }
    static const char kPrefix[] = "HTTP/";
    std::string answer;
    for (;;) {
        char c;
        // One byte at a time, because the header's length is unknown and a larger read could
        // swallow the first bytes of the tunnel.
        int r = Recv(fd, &c, 1, 0);
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (r != 1) {
            return Fail(kHandshakeFailed);
        }
        answer.push_back(c);
        if (answer.size() > kMaxHttpAnswer) {
            return Fail(kHandshakeFailed);
        }
        // Checks each of the first five bytes as it comes, so a peer that does not speak HTTP
        // fails at its first wrong byte.
        if (answer.size() <= 5 && answer.back() != kPrefix[answer.size() - 1]) {
            return Fail(kHandshakeFailed);
        }
        // True once, at the end of the status line. In "HTTP/1.1 200 OK" the first space is at
        // index 8 and the byte at 9 is '2', so any 2xx status passes.
        if (answer.size() >= 2 && answer.compare(answer.size() - 2, 2, "\r\n") == 0 &&
            answer.find("\r\n") == answer.size() - 2) {
            size_t space = answer.find(' ');
            if (space == std::string::npos || space >= answer.size() - 2 || answer[space + 1] != '2') {
                return Fail(kHandshakeFailed);
            }
        }
        // The blank line ends the header; the next byte already belongs to the tunnel.
        if (answer.size() >= 4 && answer.compare(answer.size() - 4, 4, "\r\n\r\n") == 0) {
            return true;
        }
    }
}
