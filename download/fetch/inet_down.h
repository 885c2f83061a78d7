// CInetDown: one HTTP session of the file-download client and one request at a time through it,
// each failure turned into one result code with a fixed text. Used on the caller's thread; only
// the stop request may be set from another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "download/fetch/fetch_export.h"
#include "platform/gfx/types.h"

namespace qvp {
class CInternetSession;
class CHttpFile;
struct HttpSessionOptions;
}  // namespace qvp

// Result codes of a request beside the platform's own (below 1000000).
enum : int {
    INETDOWN_OK = 0,
    INETDOWN_NO_SESSION = 1,
    INETDOWN_BAD_URL = 2,
    INETDOWN_HTTP_STATUS = 1000000,  // + the status
    INETDOWN_FILE_ERROR = 2000000,   // + the cause
};

// The body of a POST: always sent as text/plain.
class QV_FETCH_API CPostData {
public:
    explicit CPostData(std::string body) : m_strContentType("text/plain"), m_strBody(std::move(body)) {}
    virtual ~CPostData() = default;
    std::string m_strContentType;
    std::string m_strBody;
};

class CInetDown;

// Reads one response; called once after the status and headers were accepted. Receivers are
// plain objects on their caller's stack, never deleted through this base. This one reads nothing.
class QV_FETCH_API CInetReceiver {
public:
    virtual void Receive(CInetDown& down, qvp::CHttpFile& file);
};

class QV_FETCH_API CInetDown {
public:
    CInetDown();
    virtual ~CInetDown();
    CInetDown(const CInetDown&) = delete;
    CInetDown& operator=(const CInetDown&) = delete;

    // Opens the session from the settings (proxy, CA file, idle time-out); 0 when open.
    int OpenSession();
    // As OpenSession with the options given (tests, tools).
    int OpenSession(const qvp::HttpSessionOptions& options);
    // GET (post null) or POST; a null receiver reads and drops the body. Never throws.
    int Request(const std::string& address, const CPostData* post, CInetReceiver* receiver);
    static std::string GetErrorText(int code);

    // Sends "WINDOW_MESSAGE_INET_STATUS" to the notify window, when there is one.
    void Notify(int code, intptr_t value) const;

    // Set by the owner from any thread; read and cleared inside the transfer.
    std::atomic<bool> m_bStopRequest{false};
    // Set by a receiver that ended a transfer on a stop request.
    bool m_bStopped = false;
    // Set by a receiver whose output failed: INETDOWN_FILE_ERROR + errno.
    int m_nReceiveFailure = 0;
    // Receives the notices; the thread that owns it must keep pumping while a request runs.
    HWND m_hNotifyWnd = nullptr;

private:
    int Perform(const std::string& address, const CPostData* post, CInetReceiver* receiver);

    std::unique_ptr<qvp::CInternetSession> m_pSession;
};
