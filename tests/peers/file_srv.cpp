// Starting and scripting the file-download server peer.
#include "tests/peers/file_srv.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/sys/process.h"
#include "platform/sys/tick.h"
#include "tests/peers/quote_sim.h"

#ifndef QV_FILESRV_SCRIPT
#error "QV_FILESRV_SCRIPT names the peer's script"
#endif

namespace qvtest {

namespace {

constexpr uint32_t kStartWaitMs = 30000;  // upper bound; a loaded machine starts Python slowly
constexpr uint32_t kCommandWaitMs = 15000;

}  // namespace

FileSrv::FileSrv() : process_(std::make_unique<qvp::Process>()) {}

FileSrv::~FileSrv() {
    Stop();
}

std::string FileSrv::Base() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(http_port_) + "/qvfds/";
}

bool FileSrv::Start(const FileSrvOptions& options) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    tls_ = !options.tls_cert.empty();
    std::vector<std::string> args = {QV_FILESRV_SCRIPT, "--root", options.root, "--client-key",
                                     options.client_key, "--logon", options.logon,
                                     "--report-fd", std::to_string(report[1])};
    if (tls_) {
        args.insert(args.end(), {"--tls-cert", options.tls_cert, "--tls-key", options.tls_key});
    }
    const int inherit[] = {report[1]};
    const bool started = process_->start("/usr/bin/python3", args, inherit);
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
    unsigned http = 0, control = 0, hits = 0;
    if (!started || std::sscanf(line.c_str(), "PORTS %u %u %u", &http, &control, &hits) != 3) {
        last_error_ = "peer did not start: '" + line + "'";
        Stop();
        return false;
    }
    http_port_ = static_cast<uint16_t>(http);
    hits_port_ = static_cast<uint16_t>(hits);
    control_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(control));
    if (control_ < 0 || ::connect(control_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        last_error_ = "no control connection";
        Stop();
        return false;
    }
    return true;
}

void FileSrv::Stop() {
    if (control_ >= 0) {
        ::close(control_);
        control_ = -1;
    }
    if (process_->pid() > 0 && process_->exit_code() == qvp::kStillActive) {
        process_->terminate();
        if (!process_->wait(3000)) {
            process_->terminate(true);
            process_->wait(3000);
        }
    }
}

bool FileSrv::ReadLine(std::string& line, uint32_t ms) {
    const uint32_t start = GetTickCount();
    for (;;) {
        const size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        const uint32_t spent = qvp::TickElapsed(start, GetTickCount());
        if (spent >= ms) {
            return false;
        }
        pollfd p{control_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(ms - spent)) <= 0) {
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(control_, buf, sizeof buf);
        if (n <= 0) {
            return false;
        }
        pending_.append(buf, static_cast<size_t>(n));
    }
}

bool FileSrv::Command(const std::string& line, std::vector<std::string>* out) {
    if (control_ < 0) {
        last_error_ = "no peer";
        return false;
    }
    const std::string text = line + "\n";
    if (::send(control_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
        last_error_ = "control connection lost";
        return false;
    }
    std::string reply;
    while (ReadLine(reply, kCommandWaitMs)) {
        if (reply == "OK") {
            return true;
        }
        if (reply.rfind("ERR", 0) == 0) {
            last_error_ = reply;
            return false;
        }
        if (out != nullptr) {
            out->push_back(reply);
        }
    }
    last_error_ = "no answer to " + line;
    return false;
}

std::vector<FileSrvRequest> FileSrv::Requests() {
    std::vector<std::string> lines;
    std::vector<FileSrvRequest> out;
    if (!Command("requests", &lines)) {
        return out;
    }
    for (const std::string& l : lines) {
        std::istringstream in(l);
        int proxied = 0;
        std::string body;
        FileSrvRequest r;
        in >> proxied >> r.page >> body;
        r.proxied = proxied != 0;
        r.body = body == "-" ? std::string() : QuoteSim::Unhex(body);
        out.push_back(r);
    }
    return out;
}

int FileSrv::Hits() {
    std::vector<std::string> lines;
    return Command("hits", &lines) && !lines.empty() ? std::atoi(lines[0].c_str()) : -1;
}

bool MakeSelfSignedCertificate(const std::string& folder, std::string& cert, std::string& key) {
    cert = folder + "/peer.crt";
    key = folder + "/peer.key";
    qvp::Process openssl;
    const std::vector<std::string> args = {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                                           "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                           "-keyout", key, "-out", cert};
    return openssl.start("/usr/bin/openssl", args) && openssl.wait(60000) && openssl.exit_code() == 0;
}

}  // namespace qvtest
