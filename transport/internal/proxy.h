// CProxy: the blocking connection of a TCP client attempt, direct or through a SOCKS 4, 4a, 5 or HTTP
// CONNECT proxy. Built per attempt on the connect thread; waits with poll on a non-blocking socket.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

class CProxy {
public:
    // Result codes (see GetError).
    enum : int {
        kOk = 0,
        kProxyUnreachable = 1,
        kHandshakeFailed = 2,
        kSocks5BadMethodReply = 3,
        kSocks5UnknownMethod = 4,
        kSocks5AuthFailed = 5,
        kSocks5NoUser = 6,
        kBadTarget = 7,
    };

    CProxy(int type, const std::string& address, const std::string& user, const std::string& password);
    virtual ~CProxy() = default;

    // Connects `fd` to the target "host:port". On success every byte the proxy sent after its answer is
    // still unread on the socket.
    virtual bool Connect(int fd, const char* target);
    virtual int GetError() const { return m_result; }
    virtual bool GetTargetAddress(std::string& out) const;
    // Waits up to the proxy wait for `fd` to become readable: 0 on time-out, -1 on a wait error, else
    // what recv answered.
    virtual int Recv(int fd, void* buf, size_t size, int flags);

    // The errno of a failed direct connection (the result code is then 0).
    int SocketError() const { return m_socket_error; }

private:
    bool ConnectTo(int fd, const sockaddr_in& to);
    bool SendAll(int fd, const std::string& bytes);
    bool RecvExact(int fd, uint8_t* buf, size_t n);
    bool Fail(int code);
    bool Socks4(int fd);
    bool Socks5(int fd);
    bool Http(int fd);

    int m_type;
    std::string m_address;
    std::string m_user;
    std::string m_password;
    int m_result = kOk;
    int m_socket_error = 0;
    std::string m_host;
    uint32_t m_target_ip = 0;    // network order; 0 while unknown
    uint16_t m_target_port = 0;  // network order
};
