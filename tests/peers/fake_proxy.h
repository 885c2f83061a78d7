// A scriptable proxy for transport tests: each accepted connection runs the same script of reads and
// writes (recording the bytes it read), then holds the connection until the client or Stop ends it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

struct ProxyStep {
    enum Kind { kRead, kReadUntil, kWrite, kClose, kPause, kAwaitScripts, kRelay };
    Kind kind;
    size_t count = 0;   // kRead: bytes to read; kPause: milliseconds; kAwaitScripts: scripts
    std::string bytes;  // kReadUntil: the terminator; kWrite: what to send; kRelay: "127.0.0.1:port"

    static ProxyStep Read(size_t n) { return {kRead, n, {}}; }
    static ProxyStep ReadUntil(std::string end) { return {kReadUntil, 0, std::move(end)}; }
    static ProxyStep Write(std::string b) { return {kWrite, 0, std::move(b)}; }
    static ProxyStep Close() { return {kClose, 0, {}}; }
    static ProxyStep Pause(size_t ms) { return {kPause, ms, {}}; }
    // Holds this connection until `n` connections have run their scripts to the end.
    static ProxyStep AwaitScripts(size_t n) { return {kAwaitScripts, n, {}}; }
    // Last step: from here on the proxy carries bytes both ways between the client and a
    // loopback target, until either side closes.
    static ProxyStep Relay(uint16_t port) { return {kRelay, port, {}}; }
};

class FakeProxy {
public:
    explicit FakeProxy(std::vector<ProxyStep> script) : m_scripts{std::move(script)} {}
    // Connection i runs scripts[i], the last script serving every later connection.
    explicit FakeProxy(std::vector<std::vector<ProxyStep>> scripts) : m_scripts(std::move(scripts)) {}
    ~FakeProxy();
    FakeProxy(const FakeProxy&) = delete;
    FakeProxy& operator=(const FakeProxy&) = delete;

    bool Start();
    void Stop();
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    uint16_t Port() const { return m_port; }

    // Everything the scripts read, in order, across connections.
    std::string Received();
    // True once `n` connections have run their scripts to the end (or failed a step).
    bool WaitScripts(size_t n, uint32_t ms);
    // True once every connection accepted so far has run its script.
    bool WaitIdle(uint32_t ms);
    size_t Accepted();

private:
    void AcceptLoop();
    void RunScript(int fd, const std::vector<ProxyStep>& script);
    void RelayTo(int fd, uint16_t port);

    const std::vector<std::vector<ProxyStep>> m_scripts;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_acceptor;

    std::mutex m_mutex;  // guards everything below
    std::condition_variable m_changed;
    std::string m_received;
    size_t m_accepted = 0;
    size_t m_finished = 0;
    bool m_stop = false;
    std::vector<int> m_fds;
    std::vector<std::thread> m_sessions;
};

}  // namespace qvtest
