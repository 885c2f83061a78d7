// Loopback stream server: one poll loop over the listener, the connections and a wake pipe.
#include "tests/peers/stream_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/peers/loopback.h"

namespace qvtest {

StreamServer::~StreamServer() {
    Stop();
}

bool StreamServer::Start() {
    m_listen = ListenLoopback(m_port);
    if (m_listen < 0 || pipe2(m_wake, O_CLOEXEC) != 0) {
        return false;
    }
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void StreamServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop) {
            return;
        }
        m_stop = true;
    }
    if (m_thread.joinable()) {
        if (write(m_wake[1], "x", 1) < 0) {
            // The loop also ends on its next poll time-out.
        }
        m_thread.join();
    }
    for (auto& c : m_conns) {
        if (c.fd >= 0) {
            ::close(c.fd);
        }
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void StreamServer::Loop() {
    for (;;) {
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        std::vector<size_t> which;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) {
                return;
            }
            for (size_t i = 0; i < m_conns.size(); ++i) {
                if (m_conns[i].fd >= 0 && !m_conns[i].peer_closed) {
                    fds.push_back({m_conns[i].fd, POLLIN, 0});
                    which.push_back(i);
                }
            }
        }
        if (poll(fds.data(), fds.size(), 100) <= 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            int s = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (s >= 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_conns.push_back(Conn{s, {}, false});
                m_changed.notify_all();
            }
        }
        for (size_t k = 0; k < which.size(); ++k) {
            if (fds[k + 2].revents == 0) {
                continue;
            }
            char buf[65536];
            ssize_t n = ::recv(fds[k + 2].fd, buf, sizeof buf, MSG_DONTWAIT);
            std::lock_guard<std::mutex> lock(m_mutex);
            Conn& c = m_conns[which[k]];
            if (n > 0) {
                c.received.append(buf, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                c.peer_closed = true;
            }
            m_changed.notify_all();
        }
    }
}

bool StreamServer::WaitConnections(size_t n, uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_conns.size() >= n; });
}

size_t StreamServer::Connections() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_conns.size();
}

std::string StreamServer::Received(size_t i) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return i < m_conns.size() ? m_conns[i].received : std::string();
}

bool StreamServer::WaitReceived(size_t i, size_t bytes, uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto so_far = [&] { return i < m_conns.size() ? m_conns[i].received.size() : size_t{0}; };
    for (;;) {
        const size_t before = so_far();
        if (i < m_conns.size() && before >= bytes) {
            return true;
        }
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return so_far() != before; })) {
            return false;
        }
    }
}

bool StreamServer::WaitPeerClosed(size_t i, uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                              [&] { return i < m_conns.size() && m_conns[i].peer_closed; });
}

bool StreamServer::Send(size_t i, const std::string& bytes) {
    int fd;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (i >= m_conns.size() || m_conns[i].fd < 0) {
            return false;
        }
        fd = m_conns[i].fd;
    }
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        at += static_cast<size_t>(n);
    }
    return true;
}

void StreamServer::Close(size_t i) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Shut down only: the loop may be reading this socket; Stop closes the number.
    if (i < m_conns.size() && m_conns[i].fd >= 0) {
        ::shutdown(m_conns[i].fd, SHUT_RDWR);
    }
}

}  // namespace qvtest
