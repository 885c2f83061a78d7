// The exported address helpers: "host:port" texts to IPv4 socket addresses and back.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

#include "transport/qv_comm_manager.h"

namespace {

// The port is the decimal rest after the colon; an empty rest is port 0.
bool parse_port(const char* text, unsigned short& port) {
    // The limit is checked after each digit, so value is at most 65535 before it is multiplied and
    // cannot overflow however long the text is: "70000" reaches 7000, then 70000, and is refused.
    // Signs and blanks are refused too, and port is written only on success.
    unsigned long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        if (value > 65535) {
            return false;
        }
    }
    port = static_cast<unsigned short>(value);
    return true;
}

}  // namespace

bool ParseIPAddressString(const char* text, std::string& host, unsigned short& port) {
    if (text == nullptr) {
        return false;
    }
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) {
        return false;
    }
    host.assign(text, static_cast<size_t>(colon - text));
    return parse_port(colon + 1, port);
}

// On entry length holds the room at address, at least the 16 bytes of an IPv4 socket address; on
// success it holds the bytes written. On failure neither is touched.
bool ParseIPAddressString(const char* text, sockaddr* address, int* length) {
    if (text == nullptr || address == nullptr || length == nullptr || *length < 16) {
        return false;
    }
    std::string host;
    unsigned short port = 0;
    if (!ParseIPAddressString(text, host, port)) {
        return false;
    }
    in_addr ip{};
    if (host.empty()) {
        ip.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, host.c_str(), &ip) != 1) {
        // Only a host that is no dotted address is looked up, which may block. The hints limit the
        // results to IPv4, which the cast below relies on; the first one is taken.
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
            return false;
        }
        ip = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    out.sin_addr = ip;
    std::memcpy(address, &out, sizeof out);
    *length = 16;
    return true;
}

// A null or non-IPv4 address leaves out empty.
void GetSocketAddressString(const sockaddr* address, std::string& out) {
    out.clear();
    if (address == nullptr || address->sa_family != AF_INET) {
        return;
    }
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in.sin_addr, dotted, sizeof dotted);
    char text[INET_ADDRSTRLEN + 8];
    std::snprintf(text, sizeof text, "%s:%d", dotted, static_cast<int>(ntohs(in.sin_port)));
    out = text;
}
