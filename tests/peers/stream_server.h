// A loopback stream server for transport tests: accepts connections, records what each sends, and
// sends or closes on the test's word. One internal thread; every member may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

class StreamServer {
public:
    StreamServer() = default;
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    // Listens on 127.0.0.1 at an ephemeral port.
    bool Start();
    void Stop();
    uint16_t Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

    bool WaitConnections(size_t n, uint32_t ms);
    size_t Connections();
    // Bytes received so far on connection i (in accept order).
    std::string Received(size_t i);
    // True once `bytes` came on connection i; false when `ms` pass with nothing more coming, so a
    // large transfer slowed by a sanitizer or a loaded machine is not cut off while it still moves.
    bool WaitReceived(size_t i, size_t bytes, uint32_t ms);
    // True once connection i's peer has closed it.
    bool WaitPeerClosed(size_t i, uint32_t ms);
    bool Send(size_t i, const std::string& bytes);
    void Close(size_t i);

private:
    struct Conn {
        int fd = -1;
        std::string received;
        bool peer_closed = false;
    };
    void Loop();

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::thread m_thread;

    std::mutex m_mutex;  // guards m_conns and m_stop
    std::condition_variable m_changed;
    std::vector<Conn> m_conns;
    bool m_stop = false;
};

}  // namespace qvtest
