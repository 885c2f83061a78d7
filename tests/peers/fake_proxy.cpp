// Scriptable fake proxy: one thread accepts, one thread per connection runs the script with poll waits.
#include "tests/peers/fake_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "tests/peers/loopback.h"

namespace qvtest {

// Plays a scripted proxy peer on a loopback port. Start opens the listener and launches
// AcceptLoop, which gives each accepted socket a script and a RunScript thread; a script with a
// relay step ends in RelayTo. The threads share the counters, the recorded bytes and the stop flag
// under m_mutex, and m_changed wakes waiters when these counters or the flag change. Stop must run
// before the members go away, because the threads use them, so the destructor calls it.
FakeProxy::~FakeProxy() {
    Stop();
}

bool FakeProxy::Start() {
    m_listen = ListenLoopback(m_port);
    if (m_listen < 0) {
        return false;
    }
    // The thread starts after m_listen is set because AcceptLoop reads it without the lock.
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void FakeProxy::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop) {
            return;
        }
        m_stop = true;
        m_changed.notify_all();
        // Shutdown wakes sessions blocked on a socket but keeps the descriptor numbers reserved;
        // they are closed only after the joins, so no session can touch a reused number.
        for (int fd : m_fds) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    // With the acceptor joined, nothing adds to m_sessions or m_fds, so they are walked without
    // the lock. Holding it here would deadlock with sessions that need it to finish.
    for (auto& t : m_sessions) {
        t.join();
    }
    for (int fd : m_fds) {
        ::close(fd);
    }
    if (m_listen >= 0) {
        ::close(m_listen);
    }
}

void FakeProxy::AcceptLoop() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) {
                return;
            }
        }
        pollfd p{m_listen, POLLIN, 0};
        // The 20 ms timeout bounds how long a stop request goes unnoticed while no client
        // connects.
        if (poll(&p, 1, 20) <= 0) {
            continue;
        }
        int s = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0) {
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fds.push_back(s);
        // Needs at least one script. With two, connections 0, 1, 2 run scripts 0, 1, 1. The
        // reference stays valid in the thread because m_scripts is const and outlives it.
        const auto& script = m_scripts[std::min(m_accepted, m_scripts.size() - 1)];
        ++m_accepted;
        m_sessions.emplace_back([this, s, &script] { RunScript(s, script); });
        m_changed.notify_all();
    }
}

void FakeProxy::RunScript(int fd, const std::vector<ProxyStep>& script) {
    auto stopping = [this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stop;
    };
    // One byte at a time, so that nothing past a step is taken from the client.
    auto read_byte = [&](char& c) {
        while (!stopping()) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                // A closed connection also makes poll return, and recv then gives 0, which counts
                // as failure.
                return ::recv(fd, &c, 1, 0) == 1;
            }
        }
        return false;
    };
    bool ok = true;
    uint16_t relay_port = 0;
    for (const ProxyStep& step : script) {
        if (!ok) {
            break;
        }
        std::string got;
        char c;
        switch (step.kind) {
            case ProxyStep::kRead:
                while (got.size() < step.count && (ok = read_byte(c))) {
                    got.push_back(c);
                }
                break;
            case ProxyStep::kReadUntil:
                while ((ok = read_byte(c))) {
                    got.push_back(c);
                    // Compares the tail after each byte, so the terminator is consumed and
                    // recorded too: for "ab", input "xab" matches at offset 1.
                    if (got.size() >= step.bytes.size() &&
                        got.compare(got.size() - step.bytes.size(), step.bytes.size(), step.bytes) == 0) {
                        break;
                    }
                }
                break;
            case ProxyStep::kWrite:
                ok = ::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) ==
                     static_cast<ssize_t>(step.bytes.size());
                break;
            case ProxyStep::kPause:
                // Waits in 10 ms slices to notice a stop; a count of 25 takes three slices, about
                // 30 ms.
                for (size_t waited = 0; waited < step.count && !stopping(); waited += 10) {
                    poll(nullptr, 0, 10);
                }
                break;
            // This connection's own script is not yet counted in m_finished, so the count must be
            // reached by others. The braces release the lock before m_mutex is taken again below.
            case ProxyStep::kAwaitScripts: {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || m_finished >= step.count; });
                ok = !m_stop;
                break;
            }
            case ProxyStep::kRelay:
                // Only notes the port, carried in count; relaying begins after the loop, if no
                // step failed.
                relay_port = static_cast<uint16_t>(step.count);
                break;
            case ProxyStep::kClose:
                ::shutdown(fd, SHUT_RDWR);
                ok = false;
                break;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Bytes of a failed step are kept too. Concurrent connections interleave by whole steps.
        m_received += got;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted before relaying or holding, so waiters need not wait for the connection to end.
        ++m_finished;
        m_changed.notify_all();
    }
    if (ok && relay_port != 0) {
        RelayTo(fd, relay_port);
        return;
    }
    // Hold the connection (as a tunnel that carries nothing) until the client closes it or Stop.
    char c;
    while (read_byte(c)) {
    }
}

void FakeProxy::RelayTo(int fd, uint16_t port) {
    int target = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (target < 0 || ::connect(target, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (target >= 0) {
            ::close(target);
        }
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    auto stopping = [this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stop;
    };
    char buf[16384];
    bool open = true;
    while (open && !stopping()) {
        pollfd p[2] = {{fd, POLLIN, 0}, {target, POLLIN, 0}};
        if (poll(p, 2, 20) <= 0) {
            continue;
        }
        for (int i = 0; i < 2 && open; ++i) {
            if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const int from = i == 0 ? fd : target;
            const int to = i == 0 ? target : fd;
            const ssize_t n = ::recv(from, buf, sizeof buf, 0);
            // End of stream, an error or a short send in either direction ends the whole relay.
            open = n > 0 && ::send(to, buf, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
        }
    }
    // Either side's end ends the other's.
    ::shutdown(fd, SHUT_RDWR);
    ::shutdown(target, SHUT_RDWR);
    ::close(target);
}

std::string FakeProxy::Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

bool FakeProxy::WaitScripts(size_t n, uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_finished >= n; });
}

bool FakeProxy::WaitIdle(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // True at once when nothing has been accepted yet, since 0 >= 0.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_finished >= m_accepted; });
}

size_t FakeProxy::Accepted() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

}  // namespace qvtest
