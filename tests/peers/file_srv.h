// The file-download server peer (tests/peers/filesrv/filesrv.py) as a test sees it: started on
// loopback over a folder of files, its hostile modes set over its control port, ended through its
// pidfd. One peer per fixture; members are called from the test's thread only.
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

// One request the peer received: whether it came through a proxy, the page and the body
// (deciphered for the enciphered pages).
struct FileSrvRequest {
    bool proxied = false;
    std::string page;
    std::string body;
};

struct FileSrvOptions {
    std::string root;                          // the folder the pages serve
    std::string client_key = "3A7F19C4E25B0D86";  // 16 hex digits
    std::string logon = "LP:Admin:847";        // the logon text it accepts
    std::string tls_cert;                      // with tls_key: serve https
    std::string tls_key;
};

class FileSrv {
public:
    FileSrv();
    ~FileSrv();
    FileSrv(const FileSrv&) = delete;
    FileSrv& operator=(const FileSrv&) = delete;

    bool Start(const FileSrvOptions& options);
    void Stop();

    uint16_t Port() const { return http_port_; }
    // The base address of the pages: "http[s]://127.0.0.1:port/qvfds/".
    std::string Base() const;
    uint16_t HitsPort() const { return hits_port_; }
    // The peer's process id (-1 before Start), for tests of the harness itself.
    int Pid() const;

    // One control command; data lines before "OK" go to out.
    bool Command(const std::string& line, std::vector<std::string>* out = nullptr);
    const std::string& LastError() const { return last_error_; }
    std::vector<FileSrvRequest> Requests();
    int Hits();

private:
    std::unique_ptr<qvp::Process> process_;
    bool tls_ = false;
    PeerControl control_;
    std::string last_error_;
    uint16_t http_port_ = 0;
    uint16_t hits_port_ = 0;
};

// A self-signed certificate for 127.0.0.1 made with openssl in folder: false when it failed.
bool MakeSelfSignedCertificate(const std::string& folder, std::string& cert, std::string& key);

}  // namespace qvtest
