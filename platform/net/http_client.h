// The HTTP client the file-download library runs its requests through, on libcurl: a session
// (direct or through a proxy), one request at a time with headers and a body, and the response's
// status, length, type and body pulled in chunks or lines as they arrive. Everything runs on the
// calling thread; only the stop flag handed to a request may be set from another thread.
#pragma once

#include "platform/sys/platform_export.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Result codes of the platform's HTTP layer (the values callers show and compare).
enum : int {
    INET_ERROR_TIMEOUT = 12002,
    INET_ERROR_INTERNAL = 12004,
    INET_ERROR_UNRECOGNIZED_SCHEME = 12006,
    INET_ERROR_NAME_NOT_RESOLVED = 12007,
    INET_ERROR_OPERATION_CANCELLED = 12017,
    INET_ERROR_CANNOT_CONNECT = 12029,
    INET_ERROR_CONNECTION_ABORTED = 12030,
    INET_ERROR_SEC_CERT_ERRORS = 12055,
    INET_ERROR_SECURITY_CHANNEL = 12157,
};

// Status notices a request reports while it runs (the values of the original status callback).
enum : int {
    INET_STATUS_CONNECTING = 20,
    INET_STATUS_CONNECTED = 21,
    INET_STATUS_SENDING_REQUEST = 30,
    INET_STATUS_REQUEST_SENT = 31,
    INET_STATUS_RECEIVING_RESPONSE = 50,
    INET_STATUS_RESPONSE_RECEIVED = 51,
};

namespace qvp {

// The platform's fixed text of an HTTP-layer result code; empty for a code it does not know.
QV_PLATFORM_API std::string InternetErrorText(int code);

// An http or https address (scheme without regard to case) with a host and no blank or control
// character: what may be handed to the desktop's web handler.
QV_PLATFORM_API bool IsWebAddress(const std::string& address);

struct HttpProxy {
    enum Kind { kNone = 0, kSocks4a = 1, kSocks5 = 2, kHttp = 3 };
    Kind kind = kNone;
    std::string host;  // the whole host name, however long
    int port = 0;
    std::string user;
    std::string password;  // never logged
};

struct HttpSessionOptions {
    HttpProxy proxy;
    std::string ca_file;            // an extra CA bundle for https; peer and host checks stay on
    uint32_t connect_timeout_ms = 5000;
    uint32_t idle_timeout_s = 60;   // no byte for this long ends a request with INET_ERROR_TIMEOUT
};

class CHttpFile;

// One session: keeps the server connections of its requests alive between them. One thread at a
// time; the session outlives the requests it opened.
class QV_PLATFORM_API CInternetSession {
public:
    explicit CInternetSession(HttpSessionOptions options);
    ~CInternetSession();
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;

    // False when the session could not be made (no request can run).
    bool IsOpen() const;

    // Called with each status notice and its information text (a host or an address, or empty).
    std::function<void(int status, const std::string& info)> status_callback;

    // A request for url (http or https only; anything else answers null). No redirect is
    // followed, nothing is cached, no cookie is kept. stop may be null; when it becomes true the
    // running request ends with INET_ERROR_OPERATION_CANCELLED (the flag is cleared).
    std::unique_ptr<CHttpFile> OpenRequest(const std::string& url, std::atomic<bool>* stop);

    // The result code that libcurl's code stands for (for tests of the mapping).
    static int MapCurlCode(int curl_code);

private:
    friend class CHttpFile;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One request and its response. The body is pulled by the caller; the transfer advances only
// while the caller reads.
class QV_PLATFORM_API CHttpFile {
public:
    ~CHttpFile();
    CHttpFile(const CHttpFile&) = delete;
    CHttpFile& operator=(const CHttpFile&) = delete;

    // Adds one "Name: value" header line.
    void AddRequestHeader(const std::string& line);
    // Sends the request (POST with body when post is true, else GET) and waits for the status
    // line and headers: 0, or a result code.
    int SendRequest(bool post, const std::string& body = std::string());
    int StatusCode() const;
    // The announced Content-Length, or -1 when the response has none.
    int64_t ContentLength() const;
    // The Content-Type as sent (empty when missing).
    const std::string& ContentType() const;

    // Up to size bytes of the body: the count, 0 at its end, or minus a result code.
    int64_t Read(void* buffer, size_t size);
    // One line of the body without its line feed, at most max bytes (a longer line is cut there and
    // the rest comes next); false at the end of the body or on a failure (then Error() is set).
    bool ReadString(std::string& line, size_t max);
    // The result code that ended the transfer, 0 while none has.
    int Error() const { return error_; }
    // The failure Read or ReadString answered, 0 when the reader met none (it may have stopped
    // reading before a failure that came after).
    int ReportedError() const { return reported_; }

private:
    friend class CInternetSession;
    struct Impl;
    explicit CHttpFile(std::unique_ptr<Impl> impl);
    bool Pump(bool want_headers);

    std::unique_ptr<Impl> impl_;
    int error_ = 0;
    int reported_ = 0;
};

}  // namespace qvp
