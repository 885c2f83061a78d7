// Starting and scripting the quote-server peer.
#include "tests/peers/quote_sim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "platform/sys/process.h"
#include "platform/sys/tick.h"
#include "platform/sys/tick.h"

#ifndef QV_QUOTESIM_SCRIPT
#error "QV_QUOTESIM_SCRIPT names the peer's script"
#endif

namespace qvtest {

namespace {

constexpr uint32_t kStartWaitMs = 30000;  // upper bound; a loaded machine starts Python slowly
constexpr uint32_t kCommandWaitMs = 15000;

std::string hex8(const uint8_t* bytes) {
    return QuoteSim::Hex(std::string(reinterpret_cast<const char*>(bytes), 8));
}

int connect_loopback(uint16_t port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        return s;
    }
    if (s >= 0) {
        ::close(s);
    }
    return -1;
}

}  // namespace

QuoteSim::QuoteSim() : process_(std::make_unique<qvp::Process>()) {}

QuoteSim::~QuoteSim() {
    Stop();
}

std::string QuoteSim::Hex(const std::string& bytes) {
    if (bytes.empty()) {
        return "-";
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string QuoteSim::Unhex(const std::string& hex) {
    std::string out;
    if (hex == "-") {
        return out;
    }
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

bool QuoteSim::Start(const QuoteSimKeys& keys, const std::vector<std::string>& extra) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    char mul[8];
    char add[8];
    std::snprintf(mul, sizeof mul, "%u", keys.fold_multiplier);
    std::snprintf(add, sizeof add, "%u", keys.fold_addend);
    const int inherit[] = {report[1]};
    std::vector<std::string> args = {QV_QUOTESIM_SCRIPT, "--req-key", hex8(keys.request_key),
                                     "--req-iv", hex8(keys.request_iv), "--rep-key", hex8(keys.reply_key),
                                     "--rep-seed", hex8(keys.reply_seed), "--fold-mul", mul,
                                     "--fold-add", add, "--report-fd", std::to_string(report[1])};
    args.insert(args.end(), extra.begin(), extra.end());
    const bool started = process_->start("/usr/bin/python3", args, inherit);
    ::close(report[1]);
    std::string line;
    if (started) {
        // The ports line, or end of file when the peer failed to start.
        const uint32_t start = GetTickCount();
        char c;
        while (qvp::TickElapsed(start, GetTickCount()) < kStartWaitMs) {
            pollfd p{report[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            if (::read(report[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            line += c;
        }
    }
    ::close(report[0]);
    unsigned login = 0, data = 0, control = 0;
    if (!started || std::sscanf(line.c_str(), "PORTS %u %u %u", &login, &data, &control) != 3) {
        last_error_ = "peer did not start: '" + line + "'";
        Stop();
        return false;
    }
    login_port_ = static_cast<uint16_t>(login);
    data_port_ = static_cast<uint16_t>(data);
    control_ = connect_loopback(static_cast<uint16_t>(control));
    return control_ >= 0;
}

void QuoteSim::Stop() {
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

bool QuoteSim::ReadLine(std::string& line, uint32_t ms) {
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

bool QuoteSim::Command(const std::string& line, std::vector<std::string>* out) {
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

bool QuoteSim::SetRefusal(const std::string& which, uint32_t code, const std::string& text) {
    return Command("set " + which + " " + std::to_string(code) + " " + Hex(text));
}

bool QuoteSim::Set(const std::string& option, const std::string& value) {
    return Command("set " + option + " " + value);
}

bool QuoteSim::SetText(const std::string& option, const std::string& text) {
    return Command("set " + option + " " + Hex(text));
}

bool QuoteSim::Seed(uint16_t request_fn, uint16_t reply_fn, const std::string& payload, bool compress) {
    return Command("seed " + std::to_string(request_fn) + " " + std::to_string(reply_fn) + " " +
                   Hex(payload) + (compress ? " 1" : " 0"));
}

bool QuoteSim::Send(uint16_t function_no, uint8_t service, const std::string& symbol,
                    const std::string& payload, bool compress, int64_t announce, int count, int chunk) {
    std::ostringstream s;
    s << "send " << function_no << " " << unsigned{service} << " " << Hex(symbol) << " " << Hex(payload)
      << " compress=" << (compress ? 1 : 0) << " count=" << count << " chunk=" << chunk;
    if (announce >= 0) {
        s << " announce=" << announce;
    }
    return Command(s.str());
}

bool QuoteSim::WaitRequests(size_t n, uint32_t ms) {
    return Command("wait " + std::to_string(n) + " " + std::to_string(ms));
}

std::vector<QuoteSimRequest> QuoteSim::Requests() {
    std::vector<std::string> lines;
    std::vector<QuoteSimRequest> out;
    if (!Command("requests", &lines)) {
        return out;
    }
    for (const std::string& l : lines) {
        std::istringstream in(l);
        std::string tag, symbol, payload, logon_text;
        unsigned fn = 0, service = 0;
        QuoteSimRequest r;
        in >> tag >> r.conn >> fn >> r.tx_seq >> r.uncompressed_len >> r.logon_id >> service >> symbol >>
            payload >> logon_text;
        r.function_no = static_cast<uint16_t>(fn);
        r.service_id = static_cast<uint8_t>(service);
        r.symbol = Unhex(symbol);
        r.payload = Unhex(payload);
        r.logon_text = Unhex(logon_text);
        out.push_back(r);
    }
    return out;
}

}  // namespace qvtest
