// The quote-server peer (tests/peers/quotesim/quotesim.py) as a test sees it: started as a child
// process on loopback, scripted over its control connection, ended through its pidfd. One peer
// per test fixture; members are called from the test's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/peers/peer_control.h"

namespace qvp {
class Process;
}

namespace qvtest {

// The logon secrets the peer shares with the client (8 bytes each) and the fold constants.
struct QuoteSimKeys {
    uint8_t request_key[8];
    uint8_t request_iv[8];
    uint8_t reply_key[8];
    uint8_t reply_seed[8];
    uint8_t fold_multiplier;
    uint8_t fold_addend;
};

// Keys of a test's own choosing, given to both sides: bytes counting up from `first` through the
// request key, its IV, the reply key and its IV seed, with the program's own fold constants.
QuoteSimKeys CountingKeys(uint8_t first);
// The [LOGON] section of QVSock.ini that gives the terminal `keys`.
std::string LogonIniSection(const QuoteSimKeys& keys);

// One message the peer received, as it read it.
struct QuoteSimRequest {
    std::string conn;  // "login" or "data"
    uint16_t function_no = 0;
    uint32_t tx_seq = 0;
    uint32_t uncompressed_len = 0;
    uint32_t logon_id = 0;
    uint8_t service_id = 0;
    std::string symbol;
    std::string payload;
    std::string logon_text;  // 0x140 only: the text the peer deciphered
};

class QuoteSim {
public:
    QuoteSim();
    ~QuoteSim();
    QuoteSim(const QuoteSim&) = delete;
    QuoteSim& operator=(const QuoteSim&) = delete;

    // extra: further arguments of the peer (say "--market" for the simulated market).
    bool Start(const QuoteSimKeys& keys, const std::vector<std::string>& extra = {});
    void Stop();

    uint16_t LoginPort() const { return login_port_; }
    uint16_t DataPort() const { return data_port_; }
    std::string DataAddress() const { return "127.0.0.1:" + std::to_string(data_port_); }
    // The peer's process id (-1 before Start), for tests of the harness itself.
    int Pid() const;

    // One control command; data lines before "OK" go to out. False on "ERR" or a lost peer.
    bool Command(const std::string& line, std::vector<std::string>* out = nullptr);
    // The last error line, for test messages.
    const std::string& LastError() const { return last_error_; }

    bool SetRefusal(const std::string& which, uint32_t code, const std::string& text);
    bool Set(const std::string& option, const std::string& value);
    bool SetText(const std::string& option, const std::string& text);
    // Answers request function `request_fn` with a `reply_fn` message holding payload.
    bool Seed(uint16_t request_fn, uint16_t reply_fn, const std::string& payload, bool compress = false);
    // Sends on the newest data connection; announce < 0 keeps the true uncompressed length.
    bool Send(uint16_t function_no, uint8_t service, const std::string& symbol, const std::string& payload,
              bool compress = false, int64_t announce = -1, int count = 1, int chunk = 0);
    bool DropData() { return Command("drop"); }
    bool ListenData(bool on) { return Command(on ? "data_listen 1" : "data_listen 0"); }
    // True once the peer has received n messages in all.
    bool WaitRequests(size_t n, uint32_t ms);
    std::vector<QuoteSimRequest> Requests();

    static std::string Hex(const std::string& bytes);
    static std::string Unhex(const std::string& hex);

private:
    std::unique_ptr<qvp::Process> process_;
    PeerControl control_;
    std::string last_error_;
    uint16_t login_port_ = 0;
    uint16_t data_port_ = 0;
};

}  // namespace qvtest
