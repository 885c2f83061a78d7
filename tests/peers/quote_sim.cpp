// Starting and scripting the quote-server peer.
#include "tests/peers/quote_sim.h"

#include <cstdio>
#include <sstream>

#include "base/des.h"
#include "platform/sys/process.h"
#include "tests/support/checkout_paths.h"

namespace qvtest {

namespace {

std::string hex8(const uint8_t* bytes) {
    return QuoteSim::Hex(std::string(reinterpret_cast<const char*>(bytes), 8));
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
    char mul[8];
    char add[8];
    std::snprintf(mul, sizeof mul, "%u", keys.fold_multiplier);
    std::snprintf(add, sizeof add, "%u", keys.fold_addend);
    const std::string script = SourceDir() + "/tests/peers/quotesim/quotesim.py";
    std::vector<std::string> args = {script, "--req-key", hex8(keys.request_key),
                                     "--req-iv", hex8(keys.request_iv), "--rep-key", hex8(keys.reply_key),
                                     "--rep-seed", hex8(keys.reply_seed), "--fold-mul", mul,
                                     "--fold-add", add};
    args.insert(args.end(), extra.begin(), extra.end());
    // The ports line, or nothing when the peer failed to start.
    const std::string line = StartPeerScript(*process_, args);
    unsigned login = 0, data = 0, control = 0;
    if (std::sscanf(line.c_str(), "PORTS %u %u %u", &login, &data, &control) != 3) {
        last_error_ = "peer did not start: '" + line + "'";
        Stop();
        return false;
    }
    login_port_ = static_cast<uint16_t>(login);
    data_port_ = static_cast<uint16_t>(data);
    return control_.Connect(static_cast<uint16_t>(control));
}

int QuoteSim::Pid() const {
    return process_->pid();
}

void QuoteSim::Stop() {
    control_.Close();
    EndPeer(*process_);
}

bool QuoteSim::Command(const std::string& line, std::vector<std::string>* out) {
    return control_.Command(line, out, last_error_);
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

QuoteSimKeys CountingKeys(uint8_t first) {
    QuoteSimKeys k{};
    for (int i = 0; i < 8; ++i) {
        k.request_key[i] = static_cast<uint8_t>(first + i);
        k.request_iv[i] = static_cast<uint8_t>(first + 8 + i);
        k.reply_key[i] = static_cast<uint8_t>(first + 16 + i);
        k.reply_seed[i] = static_cast<uint8_t>(first + 24 + i);
    }
    k.fold_multiplier = qvb::kStrToKeyMultiplier;
    k.fold_addend = qvb::kStrToKeyAddend;
    return k;
}

std::string LogonIniSection(const QuoteSimKeys& keys) {
    return "[LOGON]\nREQUEST_KEY=" + hex8(keys.request_key) + "\nREQUEST_IV=" + hex8(keys.request_iv) +
           "\nREPLY_KEY=" + hex8(keys.reply_key) + "\nREPLY_IV_SEED=" + hex8(keys.reply_seed) + "\n";
}

}  // namespace qvtest
