// Starting and scripting the file-download server peer.
#include "tests/peers/file_srv.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/sys/process.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/checkout_paths.h"

namespace qvtest {

FileSrv::FileSrv() : process_(std::make_unique<qvp::Process>()) {}

FileSrv::~FileSrv() {
    Stop();
}

std::string FileSrv::Base() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(http_port_) + "/qvfds/";
}

bool FileSrv::Start(const FileSrvOptions& options) {
    tls_ = !options.tls_cert.empty();
    const std::string script = SourceDir() + "/tests/peers/filesrv/filesrv.py";
    std::vector<std::string> args = {script, "--root", options.root, "--client-key",
                                     options.client_key, "--logon", options.logon};
    if (tls_) {
        args.insert(args.end(), {"--tls-cert", options.tls_cert, "--tls-key", options.tls_key});
    }
    const std::string line = StartPeerScript(*process_, args);
    unsigned http = 0, control = 0, hits = 0;
    if (std::sscanf(line.c_str(), "PORTS %u %u %u", &http, &control, &hits) != 3) {
        last_error_ = "peer did not start: '" + line + "'";
        Stop();
        return false;
    }
    http_port_ = static_cast<uint16_t>(http);
    hits_port_ = static_cast<uint16_t>(hits);
    if (!control_.Connect(static_cast<uint16_t>(control))) {
        last_error_ = "no control connection";
        Stop();
        return false;
    }
    return true;
}

int FileSrv::Pid() const {
    return process_->pid();
}

void FileSrv::Stop() {
    control_.Close();
    EndPeer(*process_);
}

bool FileSrv::Command(const std::string& line, std::vector<std::string>* out) {
    return control_.Command(line, out, last_error_);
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
    return StartPeer(openssl, "/usr/bin/openssl", args) && openssl.wait(60000) && openssl.exit_code() == 0;
}

}  // namespace qvtest
