// CInetDown on the platform's HTTP client.
#include "download/fetch/inet_down.h"

#include <cstdio>
#include <cstring>

#include "download/fetch/internal/fetch_settings.h"
#include "platform/net/http_client.h"
#include "platform/ui/window.h"

// Runs one HTTP request at a time over a session owned by the object, and reduces whatever happens
// to a single result code. OpenSession must succeed first; Request then clears the state of the
// last request, lets Perform send and hand the response to the receiver, and reports the outcome.
// The receiver answers back through m_bStopped and m_nReceiveFailure, which Perform weighs after
// it returns. Progress goes to the notify window along the way.
void CInetReceiver::Receive(CInetDown&, qvp::CHttpFile&) {}

CInetDown::CInetDown() = default;

// Defined here, where the HTTP client's header is included: destroying m_pSession needs the
// complete session type, which the class header only declares.
CInetDown::~CInetDown() = default;

// An open session is kept and the settings are not read again, so changed settings take effect
// only in a new object.
int CInetDown::OpenSession() {
    if (m_pSession) {
        return 0;
    }
    return OpenSession(qvfetch::ReadFetchSettings().session);
}

int CInetDown::OpenSession(const qvp::HttpSessionOptions& options) {
    if (m_pSession) {
        return 0;
    }
    auto session = std::make_unique<qvp::CInternetSession>(options);
    if (!session->IsOpen()) {
        return INET_ERROR_INTERNAL;  // no session: never answered as success
    }
    // One session per object: every notice the session gives is this object's own.
    session->status_callback = [this](int status, const std::string& info) {
        static const struct {
            int status;
            int code;
        } kForwarded[] = {{INET_STATUS_CONNECTING, 3}, {INET_STATUS_CONNECTED, 4},
                          {INET_STATUS_SENDING_REQUEST, 5}, {INET_STATUS_REQUEST_SENT, 6},
                          {INET_STATUS_RECEIVING_RESPONSE, 7}, {INET_STATUS_RESPONSE_RECEIVED, 8}};
        for (const auto& f : kForwarded) {
            if (f.status == status) {
                // Only codes 3 and 4 carry the text. The pointer is valid just during the call, so
                // a window must copy what it wants to keep.
                const bool with_info = f.code <= 4;
                Notify(f.code, with_info ? reinterpret_cast<intptr_t>(info.c_str()) : 0);
            }
        }
    };
    // Stored only once open and wired, so after a failed attempt m_pSession is still null and
    // OpenSession can be tried again.
    m_pSession = std::move(session);
    return 0;
}

// SendMessage returns only after the window has handled the notice. That keeps pointers passed in
// value valid, but a window slow to answer holds up the transfer.
void CInetDown::Notify(int code, intptr_t value) const {
    if (m_hNotifyWnd == nullptr) {
        return;
    }
    static const UINT message = RegisterWindowMessage("WINDOW_MESSAGE_INET_STATUS");
    ::SendMessage(m_hNotifyWnd, message, static_cast<WPARAM>(code), static_cast<LPARAM>(value));
}

std::string CInetDown::GetErrorText(int code) {
    if (code == INETDOWN_OK) {
        return "OK";
    }
    if (code == INETDOWN_NO_SESSION) {
        return "Session not Created.";
    }
    if (code == INETDOWN_BAD_URL) {
        return "Invalid URL Address";
    }
    char text[64];
    // The ranges are tested from the highest down: 2000002 is file error 2 and 1000404 is HTTP
    // status 404. The other way round, a file error would be shown as an HTTP status.
    if (code >= INETDOWN_FILE_ERROR) {
        const std::string message = std::strerror(code - INETDOWN_FILE_ERROR);
        return message.empty() ? "unknown file error." : message.substr(0, 255);
    }
    if (code >= INETDOWN_HTTP_STATUS) {
        std::snprintf(text, sizeof text, "HTTP Error %d", code - INETDOWN_HTTP_STATUS);
        return text;
    }
    const std::string message = qvp::InternetErrorText(code);
    return message.empty() ? "unknown internet error." : message.substr(0, 255);
}

int CInetDown::Request(const std::string& address, const CPostData* post, CInetReceiver* receiver) {
    // Cleared for each request, or an earlier stop or write failure would decide this result.
    m_bStopped = false;
    m_nReceiveFailure = 0;
    int result = Perform(address, post, receiver);
    if (m_bStopped && result != INETDOWN_BAD_URL && result != INETDOWN_NO_SESSION) {
        result = INET_ERROR_OPERATION_CANCELLED;
    }
    // Sent last and for every outcome, even when there was no session, so a window can rely on it
    // as the end of the request.
    Notify(12, result);
    return result;
}

int CInetDown::Perform(const std::string& address, const CPostData* post, CInetReceiver* receiver) {
    if (!m_pSession) {
        return INETDOWN_NO_SESSION;
    }
    std::unique_ptr<qvp::CHttpFile> file = m_pSession->OpenRequest(address, &m_bStopRequest);
    if (!file) {
        return INETDOWN_BAD_URL;
    }
    Notify(9, reinterpret_cast<intptr_t>(m_pSession.get()));
    file->AddRequestHeader("Accept: text/*, */*");
    file->AddRequestHeader("Connection: Keep-Alive");
    if (post != nullptr) {
        file->AddRequestHeader("Content-Type: " + post->m_strContentType);
    }
    const int sent = file->SendRequest(post != nullptr, post != nullptr ? post->m_strBody : std::string());
    if (sent != 0) {
        m_bStopped = m_bStopped || sent == INET_ERROR_OPERATION_CANCELLED;
        return sent;
    }
    // Receivers see the body of a 200 only; any other status becomes a code, such as 1000404 for
    // 404.
    if (file->StatusCode() != 200) {
        return INETDOWN_HTTP_STATUS + file->StatusCode();
    }
    if (file->ContentLength() >= 0) {
        Notify(10, static_cast<intptr_t>(file->ContentLength()));
    }
    if (receiver != nullptr) {
        receiver->Receive(*this, *file);
    } else if (file->ContentLength() > 0) {
        std::string line;
        while (file->ReadString(line, 1023)) {
        }
    }
    if (file->ReportedError() == INET_ERROR_OPERATION_CANCELLED) {
        m_bStopped = true;
    }
    // Order matters: a stop outranks a failed write, and a failed write outranks the transfer's
    // own error. A receiver that merely set its own code changes nothing here, so callers must
    // look at that code as well.
    if (m_bStopped) {
        return INET_ERROR_OPERATION_CANCELLED;
    }
    if (m_nReceiveFailure != 0) {
        return m_nReceiveFailure;
    }
    // A receiver that stopped early on purpose fails on what it read, not on what came after.
    return file->ReportedError();
}
