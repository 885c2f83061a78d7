// Fuzz target for the proxy handshakes: a loopback peer answers one connection attempt with the
// input's bytes (after its first byte, which picks the proxy type and whether a user is given)
// and then closes its side. The result must be the one the handshake rules give for those bytes,
// and after a success every byte past the proxy's answer must still be unread on the socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "transport/internal/comm_timings.h"
#include "transport/internal/proxy.h"
#include "transport/qv_comm_manager.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

struct Expected {
    int code;         // CProxy result code
    size_t consumed;  // bytes of the reply that make the proxy's answer, on success
};

// The handshake rules, read off the reply alone.
Expected expected_socks4(std::string_view r) {
    if (r.size() < 8) {
        return {CProxy::kHandshakeFailed, 0};
    }
    return r[0] == 0 && r[1] == 90 ? Expected{CProxy::kOk, 8} : Expected{CProxy::kHandshakeFailed, 0};
}

Expected expected_socks5(std::string_view r, bool user) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(r[i]); };
    if (r.size() < 2) {
        return {CProxy::kHandshakeFailed, 0};
    }
    if (byte(1) == 0xFF || byte(0) != 5) {
        return {CProxy::kSocks5BadMethodReply, 0};
    }
    size_t at = 2;
    if (byte(1) == 2) {
        if (!user) {
            return {CProxy::kSocks5NoUser, 0};
        }
        if (r.size() < 4 || byte(3) != 0) {
            return {CProxy::kSocks5AuthFailed, 0};
        }
        at = 4;
    } else if (byte(1) != 0) {
        return {CProxy::kSocks5UnknownMethod, 0};
    }
    if (r.size() < at + 5 || byte(at) != 5 || byte(at + 1) != 0) {
        return {CProxy::kHandshakeFailed, 0};
    }
    size_t total = 0;
    switch (byte(at + 3)) {
        case 1:
            total = 10;
            break;
        case 3:
            total = 7u + byte(at + 4);
            break;
        case 4:
            total = 22;
            break;
        default:
            return {CProxy::kHandshakeFailed, 0};
    }
    if (r.size() < at + total) {
        return {CProxy::kHandshakeFailed, 0};
    }
    return {CProxy::kOk, at + total};
}

Expected expected_http(std::string_view r) {
    static constexpr std::string_view kPrefix = "HTTP/";
    for (size_t n = 1; n <= r.size() && n <= 16384; ++n) {
        const std::string_view text = r.substr(0, n);
        if (n <= 5 && text.back() != kPrefix[n - 1]) {
            return {CProxy::kHandshakeFailed, 0};
        }
        const size_t crlf = text.find("\r\n");
        if (crlf != std::string_view::npos && crlf == n - 2) {
            const size_t space = text.find(' ');
            if (space == std::string_view::npos || space >= n - 2 || text[space + 1] != '2') {
                return {CProxy::kHandshakeFailed, 0};
            }
        }
        if (n >= 4 && text.substr(n - 4) == "\r\n\r\n") {
            return {CProxy::kOk, n};
        }
    }
    return {CProxy::kHandshakeFailed, 0};
}

// One listening socket on loopback for the whole run.
int listener(uint16_t& port) {
    static int fd = -1;
    static uint16_t bound = 0;
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        check(fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        bound = ntohs(a.sin_port);
    }
    port = bound;
    return fd;
}

// The proxy: answers with the reply, closes its sending side, reads the client until it closes.
void serve(int listen_fd, std::string_view reply) {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    size_t at = 0;
    while (at < reply.size()) {
        const ssize_t n = ::send(fd, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        at += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char sink[4096];
    while (::recv(fd, sink, sizeof sink, 0) > 0) {
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (64u << 10)) {
        return 0;
    }
    static const bool once = [] {
        GetCommTimings().proxy_wait_ms = 5000;  // a peer that closes never makes a step wait
        return true;
    }();
    (void)once;
    static constexpr int kTypes[] = {PROXY_SOCKS4, PROXY_SOCKS4A, PROXY_SOCKS5, PROXY_HTTP};
    const int type = kTypes[data[0] % 4];
    const bool user = (data[0] & 4) != 0;
    const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);

    uint16_t port = 0;
    const int listen_fd = listener(port);
    std::thread peer(serve, listen_fd, reply);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    check(fd >= 0);
    CProxy proxy(type, "127.0.0.1:" + std::to_string(port), user ? "user" : "", user ? "pass" : "");
    const bool ok = proxy.Connect(fd, "10.1.2.3:8001");

    Expected want{};
    switch (type) {
        case PROXY_SOCKS5:
            want = expected_socks5(reply, user);
            break;
        case PROXY_HTTP:
            want = expected_http(reply);
            break;
        default:
            want = expected_socks4(reply);
            break;
    }
    check(ok == (want.code == CProxy::kOk));
    check(proxy.GetError() == want.code);
    if (ok) {
        // The owner's data: exactly what followed the answer.
        std::string rest;
        char buf[4096];
        for (;;) {
            const int n = proxy.Recv(fd, buf, sizeof buf, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            rest.append(buf, static_cast<size_t>(n));
        }
        check(rest == reply.substr(want.consumed));
    }
    ::close(fd);
    peer.join();
    return 0;
}
