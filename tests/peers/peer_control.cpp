// Starting the scripted peers and talking to their control ports.
#include "tests/peers/peer_control.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys/path.h"
#include "platform/sys/process.h"
#include "platform/sys/tick.h"
#include "tests/support/checkout_paths.h"

namespace qvtest {

namespace {

constexpr uint32_t kStartWaitMs = 30000;  // upper bound; a loaded machine starts Python slowly
// Upper bound: a command such as a burst of a thousand frames answers only once the peer has sent
// them all, which waits on a loaded client reading them.
constexpr uint32_t kCommandWaitMs = 60000;

}  // namespace

bool StartPeer(qvp::Process& process, const std::string& program, const std::vector<std::string>& args,
               std::span<const int> inherit_fds) {
    const std::string path = qvp::OsPath(program);
    // Refused here as Process::start refuses it, not by a leash that has already started.
    if (::access(path.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::vector<std::string> leashed = {std::to_string(::getpid()), path};
    leashed.insert(leashed.end(), args.begin(), args.end());
    return process.start(TestPluginDir() + "/qv_peer_leash", leashed, inherit_fds);
}

std::string StartPeerScript(qvp::Process& process, std::vector<std::string> args) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return std::string();
    }
    args.push_back("--report-fd");
    args.push_back(std::to_string(report[1]));
    const int inherit[] = {report[1]};
    const bool started = StartPeer(process, "/usr/bin/python3", args, inherit);
    ::close(report[1]);
    std::string line;
    const uint32_t start = GetTickCount();
    while (started && qvp::TickElapsed(start, GetTickCount()) < kStartWaitMs) {
        pollfd p{report[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        char c;
        if (::read(report[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        line += c;
    }
    ::close(report[0]);
    return line;
}

void EndPeer(qvp::Process& process) {
    if (process.pid() > 0 && process.exit_code() == qvp::kStillActive) {
        process.terminate();
        if (!process.wait(3000)) {
            process.terminate(true);
            process.wait(3000);
        }
    }
}

bool PeerControl::Connect(uint16_t port) {
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        return true;
    }
    Close();
    return false;
}

void PeerControl::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    pending_.clear();
}

bool PeerControl::ReadLine(std::string& line, uint32_t ms) {
    const uint32_t start = GetTickCount();
    // Replies listing requests run to megabytes: each piece read is searched once, not the whole
    // line so far again.
    size_t searched = 0;
    for (;;) {
        const size_t nl = pending_.find('\n', searched);
        if (nl != std::string::npos) {
            line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        searched = pending_.size();
        const uint32_t spent = qvp::TickElapsed(start, GetTickCount());
        if (spent >= ms) {
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(ms - spent)) <= 0) {
            continue;
        }
        char buf[65536];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            return false;
        }
        pending_.append(buf, static_cast<size_t>(n));
    }
}

bool PeerControl::Command(const std::string& line, std::vector<std::string>* out, std::string& error) {
    if (fd_ < 0) {
        error = "no peer";
        return false;
    }
    const std::string text = line + "\n";
    if (::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
        error = "control connection lost";
        return false;
    }
    std::string reply;
    while (ReadLine(reply, kCommandWaitMs)) {
        if (reply == "OK") {
            return true;
        }
        if (reply.rfind("ERR", 0) == 0) {
            error = reply;
            return false;
        }
        if (out != nullptr) {
            out->push_back(reply);
        }
    }
    error = "no answer to " + line;
    return false;
}

}  // namespace qvtest
