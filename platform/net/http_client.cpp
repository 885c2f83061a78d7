// The HTTP client on libcurl's multi interface, driven on the calling thread: the transfer moves
// only inside SendRequest, Read and ReadString, and a paused write keeps at most one window of
// body in memory however slowly the caller reads.
#include "platform/net/http_client.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstring>
#include <mutex>

namespace qvp {

namespace {

// Body bytes held ahead of the reader before the transfer pauses.
constexpr size_t kReadAhead = 1 << 20;

// Each session constructor calls this, and call_once lets just one call through, even when two
// threads open sessions at the same moment. curl_global_init has to finish before a session makes
// its multi handle.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The length test comes first, so a text shorter than the prefix answers false and strncasecmp
// stays inside the text. Header names and URL schemes may come in either case: "CONTENT-TYPE: x"
// matches "content-type:".
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.data(), prefix, n) == 0;
}

// from must not lie past the end of line, or substr throws; OnHeader passes the length of a prefix
// it has just matched. For "Content-Length: 42\r\n" and from 15, b stops at 16 and e drops from 20
// to 18, which leaves "42". A value made of blanks gives an empty string.
std::string TrimmedValue(const std::string& line, size_t from) {
    size_t b = from;
    size_t e = line.size();
    while (b < e && (line[b] == ' ' || line[b] == '\t')) {
        ++b;
    }
    while (e > b && (line[e - 1] == '\r' || line[e - 1] == '\n' || line[e - 1] == ' ' || line[e - 1] == '\t')) {
        --e;
    }
    return line.substr(b, e - b);
}

}  // namespace

bool IsWebAddress(const std::string& address) {
    // Offset of the first byte after "://", 7 or 8 depending on the scheme.
    size_t host = 0;
    if (strncasecmp(address.c_str(), "http://", 7) == 0)
        host = 7;
    else if (strncasecmp(address.c_str(), "https://", 8) == 0)
        host = 8;
    else
        return false;
    if (address.size() <= host || address[host] == '/')
        return false;
    // The bytes are taken as unsigned, so UTF-8 bytes from 0x80 up do not turn negative and fail
    // the test against 0x20. A zero byte inside the string is refused here too.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string InternetErrorText(int code) {
    switch (code) {
    case INET_ERROR_TIMEOUT:
        return "The operation timed out";
    case INET_ERROR_INTERNAL:
        return "An internal error occurred";
    case INET_ERROR_UNRECOGNIZED_SCHEME:
        return "The URL scheme could not be recognized or is not supported";
    case INET_ERROR_NAME_NOT_RESOLVED:
        return "The server name could not be resolved";
    case INET_ERROR_OPERATION_CANCELLED:
        return "The operation was canceled";
    case INET_ERROR_CANNOT_CONNECT:
        return "A connection with the server could not be established";
    case INET_ERROR_CONNECTION_ABORTED:
        return "The connection with the server was terminated abnormally";
    case INET_ERROR_SEC_CERT_ERRORS:
        return "The certificate of the server is not trusted or does not name it";
    case INET_ERROR_SECURITY_CHANNEL:
        return "An error occurred in the secure channel support";
    default:
        // Codes are matched in their positive form. Read hands failures back negated, so -12002
        // lands here and gives an empty text until the caller flips the sign; 0 for success lands
        // here as well.
        return std::string();
    }
}

struct CInternetSession::Impl {
    HttpSessionOptions options;
    CURLM* multi = nullptr;  // owns the connection cache the requests share
    // Leads Notice to the status callback. The session can be neither copied nor moved, so the
    // pointer holds for its whole life.
    CInternetSession* owner = nullptr;
};

struct CHttpFile::Impl {
    CInternetSession::Impl* session = nullptr;
    CURL* easy = nullptr;
    // Owned here and freed in the destructor; libcurl keeps just the pointer, so the list has to
    // last as long as the transfer.
    curl_slist* headers = nullptr;
    std::string url;
    std::string body;  // the POST body: libcurl reads it while sending
    // The caller's flag, not owned: it has to stay alive while the request is sent and read. May
    // be null.
    std::atomic<bool>* stop = nullptr;

    int status = 0;
    int64_t content_length = -1;
    std::string content_type;
    bool headers_done = false;
    // True while the easy handle sits in the session's multi handle. Together with done it gives
    // the end state: done with added still true means that Pump has yet to set the error and take
    // the handle out.
    bool added = false;
    bool done = false;
    bool stopped = false;
    bool paused = false;
    CURLcode result = CURLE_OK;
    std::string pending;  // received body not yet read
    // Offset of the next unread byte, at most pending.size(); the bytes before it have been handed
    // to the caller.
    size_t pending_at = 0;

    // Runs the callback in the middle of the call that drives the transfer. It is looked up anew
    // for each notice, so a callback set after OpenRequest still takes effect.
    void Notice(int status_code, const std::string& info = std::string()) const {
        if (session->owner->status_callback) {
            session->owner->status_callback(status_code, info);
        }
    }

    // The order matters: the easy handle leaves the multi handle before it is cleaned up, and the
    // header list goes last because the easy handle still refers to it. The first step uses the
    // session's multi handle, which therefore must still exist.
    ~Impl() {
        if (added) {
            curl_multi_remove_handle(session->multi, easy);
        }
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headers);
    }

    // libcurl calls this once per header line, with the line end still attached and no terminating
    // zero, hence the copy with an explicit length. A return value other than size * count would
    // make libcurl abort the transfer.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self_ptr) {
        auto* self = static_cast<Impl*>(self_ptr);
        const std::string line(data, size * count);
        if (StartsWithNoCase(line, "HTTP/")) {
            // A new status line (after a 100 Continue, too) starts the headers again.
            const size_t sp = line.find(' ');
            // In "HTTP/1.1 200 OK" the first space is at 8, so atoi reads from offset 9 and stops
            // at the next blank: 200. A line without a space gives 0.
            self->status = sp == std::string::npos ? 0 : std::atoi(line.c_str() + sp + 1);
            self->content_length = -1;
            self->content_type.clear();
            self->Notice(INET_STATUS_RECEIVING_RESPONSE);
        } else if (line == "\r\n" || line == "\n") {
            // The blank line closes one block of headers. After an interim 1xx block headers_done
            // stays false, so Pump goes on to wait for the next status line.
            if (self->status >= 200) {
                self->headers_done = true;
                self->Notice(INET_STATUS_RESPONSE_RECEIVED);
            }
        } else if (StartsWithNoCase(line, "content-length:")) {
            const std::string value = TrimmedValue(line, 15);
            char* end = nullptr;
            const long long n = std::strtoll(value.c_str(), &end, 10);
            // The whole value has to be one number that is not negative: "42" gives 42, while
            // "42x", "-5" and an empty value give -1, the mark for an unknown length.
            self->content_length = !value.empty() && end != nullptr && *end == '\0' && n >= 0 ? n : -1;
        } else if (StartsWithNoCase(line, "content-type:")) {
            self->content_type = TrimmedValue(line, 13);
        }
        return size * count;
    }

    static size_t OnWrite(char* data, size_t size, size_t count, void* self_ptr) {
        auto* self = static_cast<Impl*>(self_ptr);
        // Counts unread bytes, not the buffer's size. With exactly 1048576 unread a delivery is
        // still taken, so the peak is the window plus one delivery; the next one pauses. Pump
        // resumes the transfer once the reader has used up what is held.
        if (self->pending.size() - self->pending_at > kReadAhead) {
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE;  // libcurl hands the same bytes again after the pause
        }
        // The buffer starts over just when the reader has caught up, so unread bytes never move
        // and pending_at stays right.
        if (self->pending_at > 0 && self->pending_at == self->pending.size()) {
            self->pending.clear();
            self->pending_at = 0;
        }
        self->pending.append(data, size * count);
        return size * count;
    }

    // Reads the stop request inside the transfer, so a stalled body ends too.
    static int OnProgress(void* self_ptr, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<Impl*>(self_ptr);
        // exchange takes the request and clears the flag in one step, so stopped has to remember
        // it for Pump. The nonzero return makes libcurl end the transfer.
        if (self->stop != nullptr && self->stop->exchange(false)) {
            self->stopped = true;
            return 1;
        }
        return 0;
    }

    static int OnDebug(CURL*, curl_infotype type, char*, size_t, void* self_ptr) {
        auto* self = static_cast<Impl*>(self_ptr);
        // libcurl reports the outgoing headers once they are sent, and the three notices go out
        // together at that point. CONNECTED therefore also comes when a kept connection is used
        // again.
        if (type == CURLINFO_HEADER_OUT) {
            self->Notice(INET_STATUS_CONNECTED);
            self->Notice(INET_STATUS_SENDING_REQUEST);
            self->Notice(INET_STATUS_REQUEST_SENT);
        }
        return 0;
    }
};

CInternetSession::CInternetSession(HttpSessionOptions options) : impl_(std::make_unique<Impl>()) {
    GlobalInit();
    impl_->options = std::move(options);
    // A null result is kept, not thrown: IsOpen then answers false and OpenRequest answers null.
    impl_->multi = curl_multi_init();
    impl_->owner = this;
}

CInternetSession::~CInternetSession() {
    if (impl_->multi != nullptr) {
        curl_multi_cleanup(impl_->multi);
    }
}

bool CInternetSession::IsOpen() const {
    return impl_->multi != nullptr;
}

// Pump passes the transfer's result through here to get the code that Error() shows. Related
// causes fold into one code: a body cut short, a failed send and an empty reply all give 12030.
// Codes without a case of their own become INET_ERROR_INTERNAL.
int CInternetSession::MapCurlCode(int curl_code) {
    switch (curl_code) {
    case CURLE_OK:
        return 0;
    case CURLE_OPERATION_TIMEDOUT:
        return INET_ERROR_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return INET_ERROR_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
        return INET_ERROR_CANNOT_CONNECT;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return INET_ERROR_CONNECTION_ABORTED;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return INET_ERROR_SEC_CERT_ERRORS;
    case CURLE_SSL_CONNECT_ERROR:
        return INET_ERROR_SECURITY_CHANNEL;
    case CURLE_ABORTED_BY_CALLBACK:
        return INET_ERROR_OPERATION_CANCELLED;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return INET_ERROR_UNRECOGNIZED_SCHEME;
    default:
        return INET_ERROR_INTERNAL;
    }
}

std::unique_ptr<CHttpFile> CInternetSession::OpenRequest(const std::string& url, std::atomic<bool>* stop) {
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) {
        return nullptr;
    }
    auto f = std::make_unique<CHttpFile::Impl>();
    f->session = impl_.get();
    f->url = url;
    f->stop = stop;
    f->easy = curl_easy_init();
    // On this early return the destructor of f frees the easy handle if there is one. It does not
    // touch the multi handle, since added is still false.
    if (f->easy == nullptr || impl_->multi == nullptr) {
        return nullptr;
    }
    CURL* e = f->easy;
    // Pump reads this pointer back to find which request a finished handle belongs to. The Impl
    // stays at the same address when its unique_ptr moves into the CHttpFile, so this pointer and
    // the callback pointers below stay valid.
    curl_easy_setopt(e, CURLOPT_PRIVATE, f.get());
    const HttpSessionOptions& o = impl_->options;
    curl_easy_setopt(e, CURLOPT_URL, f->url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!o.ca_file.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, o.ca_file.c_str());
    }
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout_ms));
    // Fewer than 1 byte per second over idle_timeout_s seconds ends the transfer with
    // CURLE_OPERATION_TIMEDOUT, which MapCurlCode turns into 12002.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(o.idle_timeout_s));
    if (o.proxy.kind != HttpProxy::kNone) {
        const char* scheme = o.proxy.kind == HttpProxy::kSocks4a ? "socks4a://"
                             : o.proxy.kind == HttpProxy::kSocks5 ? "socks5h://"
                                                                  : "http://";
        const std::string proxy = scheme + o.proxy.host + ":" + std::to_string(o.proxy.port);
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());  // libcurl copies option strings
        if (!o.proxy.user.empty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, o.proxy.user.c_str());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, o.proxy.password.c_str());
        }
    } else {
        curl_easy_setopt(e, CURLOPT_PROXY, "");  // no proxy from the environment either
    }
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CHttpFile::Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, f.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CHttpFile::Impl::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, f.get());
    // libcurl calls the progress function just when this is 0; without it OnProgress would not see
    // a stop during a transfer.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CHttpFile::Impl::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, f.get());
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &CHttpFile::Impl::OnDebug);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, f.get());
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);  // only for the debug function's notices
    // The constructor is private and open to this class as a friend, which make_unique is not,
    // hence the plain new.
    return std::unique_ptr<CHttpFile>(new CHttpFile(std::move(f)));
}

CHttpFile::CHttpFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because unique_ptr needs the complete Impl to delete it; the header only declares
// that type.
CHttpFile::~CHttpFile() = default;

// Has to come before SendRequest, which hands the list to libcurl and sends the headers before it
// returns. curl_slist_append copies the text.
void CHttpFile::AddRequestHeader(const std::string& line) {
    impl_->headers = curl_slist_append(impl_->headers, line.c_str());
}

int CHttpFile::SendRequest(bool post, const std::string& body) {
    Impl& f = *impl_;
    if (f.added) {
        return INET_ERROR_INTERNAL;
    }
    // Without this a POST over 1 KiB waits a second for a 100 Continue.
    f.headers = curl_slist_append(f.headers, "Expect:");
    curl_easy_setopt(f.easy, CURLOPT_HTTPHEADER, f.headers);
    if (post) {
        // CURLOPT_POSTFIELDS stores just the pointer, so the body is copied into the Impl first.
        // The explicit size lets it hold zero bytes and be empty.
        f.body = body;
        curl_easy_setopt(f.easy, CURLOPT_POST, 1L);
        curl_easy_setopt(f.easy, CURLOPT_POSTFIELDS, f.body.data());
        curl_easy_setopt(f.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(f.body.size()));
    } else {
        curl_easy_setopt(f.easy, CURLOPT_HTTPGET, 1L);
    }
    f.Notice(INET_STATUS_CONNECTING, f.url);
    if (curl_multi_add_handle(f.session->multi, f.easy) != CURLM_OK) {
        return error_ = INET_ERROR_INTERNAL;
    }
    f.added = true;
    Pump(true);
    // Headers that came in count as success even if the transfer has failed since; error_ is then
    // already set, and Read reports it after the body bytes that did arrive.
    if (f.headers_done) {
        return 0;
    }
    if (error_ == 0) {
        error_ = INET_ERROR_CONNECTION_ABORTED;  // the connection ended before the headers did
    }
    return error_;
}

int CHttpFile::StatusCode() const {
    return impl_->status;
}

int64_t CHttpFile::ContentLength() const {
    return impl_->content_length;
}

const std::string& CHttpFile::ContentType() const {
    return impl_->content_type;
}

// Drives the transfer until the headers are complete (want_headers) or an unread body byte is
// there, and answers true; false means that the transfer is over and nothing more will come.
// Wanted data is tested before the end, so bytes that arrived together with a failure are read
// first: after 200 bytes and a reset, Read gives 200, then -12030.
bool CHttpFile::Pump(bool want_headers) {
    Impl& f = *impl_;
    for (;;) {
        if (want_headers ? f.headers_done : f.pending_at < f.pending.size()) {
            return true;
        }
        if (f.done && !f.added) {
            return false;
        }
        if (f.paused && f.pending_at == f.pending.size()) {
            // Cleared before the call, because curl_easy_pause may run OnWrite itself, and that
            // can set paused again.
            f.paused = false;
            curl_easy_pause(f.easy, CURLPAUSE_CONT);
        }
        // Catches a stop set between two rounds; the perform below is then skipped and the request
        // ends in this round.
        if (f.stop != nullptr && f.stop->exchange(false)) {
            f.stopped = true;
        }
        int running = 0;
        if (!f.stopped) {
            curl_multi_perform(f.session->multi, &running);
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(f.session->multi, &left)) {
            // The session's transfers share one multi handle: an end read here may be another
            // file's (a request made from a callback while this one runs), and is its only notice.
            Impl* ended = nullptr;
            if (msg->msg == CURLMSG_DONE &&
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&ended)) == CURLE_OK &&
                ended != nullptr) {
                // If this is another request, its own Pump later finds done set with added still
                // true and finishes it there.
                ended->done = true;
                ended->result = msg->data.result;
            }
        }
        // A stop seen in this loop leaves no message from libcurl, so the end is recorded by hand.
        // It wins over a result that came in the same round.
        if (f.stopped) {
            f.done = true;
            f.result = CURLE_ABORTED_BY_CALLBACK;
        }
        if (f.done) {
            error_ = f.stopped ? INET_ERROR_OPERATION_CANCELLED : CInternetSession::MapCurlCode(f.result);
            // Comes after the messages are read, since removing a handle also drops its unread
            // message. The connection can stay in the multi handle's cache for the next request.
            curl_multi_remove_handle(f.session->multi, f.easy);
            f.added = false;
            continue;  // what arrived before the end is still read
        }
        if (want_headers ? f.headers_done : f.pending_at < f.pending.size()) {
            continue;  // the perform (or a resumed pause) delivered what is wanted
        }
        // Short waits, so a stop set from another thread is seen within a tenth of a second.
        curl_multi_poll(f.session->multi, nullptr, 0, 100, nullptr);
    }
}

int64_t CHttpFile::Read(void* buffer, size_t size) {
    Impl& f = *impl_;
    // Answered before Pump, so a zero size neither waits nor moves the transfer; this 0 does not
    // mean the end of the body.
    if (size == 0) {
        return 0;
    }
    if (!Pump(false)) {
        reported_ = error_;
        return error_ != 0 ? -error_ : 0;
    }
    // Hands out what is there without waiting to fill the buffer: 300 unread bytes and a size of
    // 4096 give 300.
    const size_t n = std::min(size, f.pending.size() - f.pending_at);
    std::memcpy(buffer, f.pending.data() + f.pending_at, n);
    f.pending_at += n;
    return static_cast<int64_t>(n);
}

// Gathers a line over as many deliveries as it takes. A carriage return before the line feed stays
// in the line. max has to be at least 1, or a call may take nothing from the body.
bool CHttpFile::ReadString(std::string& line, size_t max) {
    Impl& f = *impl_;
    line.clear();
    for (;;) {
        if (!Pump(false)) {
            reported_ = error_;
            // A last line without a line feed is still handed out after a clean end, and the next
            // call answers false. After a failure the answer is false even if line holds a part.
            return !line.empty() && error_ == 0;
        }
        const char* from = f.pending.data() + f.pending_at;
        const size_t avail = f.pending.size() - f.pending_at;
        const size_t room = max - line.size();
        // Looks one byte past the room, so a line of exactly max bytes takes its line feed along
        // if that has arrived: with max 5 and "hello\nab", six bytes are searched and consumed,
        // and the next line starts at "ab".
        const void* nl = std::memchr(from, '\n', std::min(avail, room + 1));
        if (nl != nullptr) {
            const size_t n = static_cast<const char*>(nl) - from;
            line.append(from, n);
            f.pending_at += n + 1;
            return true;
        }
        const size_t n = std::min(avail, room);
        line.append(from, n);
        f.pending_at += n;
        if (line.size() >= max) {
            return true;
        }
    }
}

}  // namespace qvp
