// What the scripted test peers (the quote server, the download server) share: starting a peer
// script that reports its ports on a pipe, and its line-based control connection. Test thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qvp {
class Process;
}

namespace qvtest {

// Starts program as qvp::Process::start does (the same pid, arguments and fds), but tied to this
// test program: it is killed when the calling thread ends, so a test that aborts or is killed
// leaves it running no longer than itself. Call from the test's own thread, which lasts as long
// as the program. Every process a test starts and may leave running goes through here.
bool StartPeer(qvp::Process& process, const std::string& program, const std::vector<std::string>& args,
               std::span<const int> inherit_fds = {});

// Runs /usr/bin/python3 with args (through StartPeer), adding "--report-fd N", and answers the
// first line the peer writes there (empty when it wrote none in time).
std::string StartPeerScript(qvp::Process& process, std::vector<std::string> args);

// Ends a started peer: SIGTERM through its pidfd, then SIGKILL.
void EndPeer(qvp::Process& process);

// The control connection: one command line, answered by data lines and "OK" or "ERR text".
class PeerControl {
public:
    PeerControl() = default;
    ~PeerControl() { Close(); }
    PeerControl(const PeerControl&) = delete;
    PeerControl& operator=(const PeerControl&) = delete;

    bool Connect(uint16_t port);
    void Close();
    bool Connected() const { return fd_ >= 0; }
    // Data lines before "OK" go to out. False on "ERR" or a lost peer; error then says why.
    bool Command(const std::string& line, std::vector<std::string>* out, std::string& error);

private:
    bool ReadLine(std::string& line, uint32_t ms);

    int fd_ = -1;
    std::string pending_;
};

}  // namespace qvtest
