// The logon session: settings, the two-stage logon, keep-alive, session errors and sending.
#include "feed/session/net_platform.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/base64.h"
#include "base/des.h"
#include "base/event_queue.h"
#include "base/folders.h"
#include "base/framing.h"
#include "base/lock.h"
#include "base/log.h"
#include "feed/session/data_links.h"
#include "feed/session/dm_export_guard.h"
#include "feed/session/dm_unload.h"
#include "feed/session/messages/data_events.h"
#include "feed/session/messages/login_messages.h"
#include "feed/session/messages/session_messages.h"
#include "feed/stores/dm_log.h"
#include "platform/sys/profile.h"
#include "platform/sys/proxy_secret.h"

namespace {

// Every framed send, so that the frames of one request stay together.
qvb::CriticalSection& platform_lock() {
    // Built on first use and shared by every caller in this file; C++ makes that first
    // construction thread-safe.
    static qvb::CriticalSection lock;
    return lock;
}

// Signalled when the last holder of an instance lets it go; waited on under the instance lock.
// Never destroyed, so a release at exit finds it.
std::condition_variable& holders_gone() {
    static std::condition_variable* gone = new std::condition_variable();
    return *gone;
}

std::atomic<int> g_data_reconnect_ms{5000};

// The module's one main log, which outlives every thread that may write to it.
CLog& main_log() {
    return DMMainLog();
}

std::string sock_ini() {
    return qvCombinePath(qvGetSysPath(0), "QVSOCK.INI");
}

// A missing key reads as an empty string, which the callers take as not set. The size counts the
// ending NUL, so 32 leaves room for 31 characters.
std::string read_string(const char* section, const char* key, uint32_t size) {
    std::vector<char> buf(size, 0);
    GetPrivateProfileString(section, key, "", buf.data(), size, sock_ini().c_str());
    return std::string(buf.data());
}

// Our defaults; a site that changes them changes its servers' to match.
constexpr uint8_t kDefaultRequestKey[8] = {0x3A, 0x71, 0xC4, 0x19, 0x5E, 0xB2, 0x08, 0xD6};
constexpr uint8_t kDefaultRequestIV[8] = {0x92, 0x4F, 0x1D, 0xE8, 0x37, 0x6A, 0xC5, 0x0B};
constexpr uint8_t kDefaultReplyKey[8] = {0x6C, 0xD3, 0x28, 0x8F, 0x41, 0xFA, 0x15, 0x7E};
constexpr uint8_t kDefaultReplySeed[8] = {0xB7, 0x04, 0x5B, 0xE1, 0x9C, 0x23, 0x76, 0xAD};

// All or nothing: the default is copied first and replaced only when all sixteen hex digits are
// good. "00112233445566FF" gives the bytes 0x00, 0x11 and so on up to 0xFF, while a text of any
// other length leaves the default in place.
void read_key(const char* key, const uint8_t (&def)[8], uint8_t (&out)[8]) {
    std::memcpy(out, def, 8);
    const std::string text = read_string("LOGON", key, 64);
    if (text.size() != 16) {
        return;
    }
    // Collected apart from out, so a bad digit in a late pair cannot leave a key that is half
    // setting and half default.
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        unsigned v = 0;
        // The digit tests are needed beside sscanf, because %2x also accepts a sign or leading
        // blanks: "+5" would otherwise be read as 5.
        if (std::sscanf(text.c_str() + 2 * i, "%2x", &v) != 1 ||
            !std::isxdigit(static_cast<unsigned char>(text[2 * i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[2 * i + 1]))) {
            return;
        }
        bytes[i] = static_cast<uint8_t>(v);
    }
    std::memcpy(out, bytes, 8);
}

bool has_line_break(const std::string& s) {
    // The length of 3 puts the NUL itself into the search set; built from the literal alone, the
    // string would end before it.
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Takes over a newly made event by wrapping it in a counted reference. Callers fill in its fields
// first and do not touch it after posting.
void post(CEventBase* event) {
    QvSendEvent(qvb::ref_ptr<CEventBase>(event));
}

}  // namespace

// Reads the settings afresh on each call, once for the request and again for its reply. Each key
// falls back to its own default independently of the others.
NMLogonKeys NM_ReadLogonKeys() {
    NMLogonKeys keys;
    read_key("REQUEST_KEY", kDefaultRequestKey, keys.request_key);
    read_key("REQUEST_IV", kDefaultRequestIV, keys.request_iv);
    read_key("REPLY_KEY", kDefaultReplyKey, keys.reply_key);
    read_key("REPLY_IV_SEED", kDefaultReplySeed, keys.reply_seed);
    return keys;
}

namespace {

// Host names as DNS has them: labels of 1 to 63 letters, digits and inner hyphens, 253 in all.
bool is_dns_name(const std::string& host) {
    if (host.empty() || host.size() > 253) {
        return false;
    }
    size_t start = 0;
    // The test is <= so that a trailing dot is caught: in "a.b." the last pass starts at 4, the
    // size, finds a label of length 0 and refuses the name. After a good last label, start is size
    // + 1 and the loop ends.
    while (start <= host.size()) {
        size_t end = host.find('.', start);
        if (end == std::string::npos) {
            end = host.size();
        }
        const size_t length = end - start;
        // The length is tested first, so an empty label never gets as far as indexing host[end -
        // 1], which could lie before the string.
        if (length < 1 || length > 63 || host[start] == '-' || host[end - 1] == '-') {
            return false;
        }
        for (size_t i = start; i < end; ++i) {
            if (!std::isalnum(static_cast<unsigned char>(host[i])) && host[i] != '-') {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

// An IPv4 address a client may connect to: four decimal octets, and not the unspecified
// (0.0.0.0/8), broadcast or multicast addresses, which the system would route elsewhere or refuse.
bool is_usable_ipv4(const std::string& host) {
    in_addr ip{};
    if (inet_pton(AF_INET, host.c_str(), &ip) != 1) {
        return false;
    }
    const uint32_t a = ntohl(ip.s_addr);
    const uint32_t first = a >> 24;
    return first != 0 && a != 0xFFFFFFFFu && !(first >= 224 && first <= 239);
}

}  // namespace

bool NM_bUsableServerAddress(const std::string& address) {
    const size_t colon = address.rfind(':');
    // Needs one to five characters after the last colon. "h:65535" has its colon at 1 and size 7,
    // so 1 + 6 < 7 is false and it goes on; one more digit makes the size 8 and it is refused. The
    // limit also keeps the port sum below from overflowing.
    if (colon == std::string::npos || colon + 1 == address.size() || colon + 6 < address.size()) {
        return false;
    }
    const std::string host = address.substr(0, colon);
    // An address with further colons, such as an IPv6 literal, ends here, since a colon is not
    // allowed in a label.
    if (!is_dns_name(host)) {
        return false;
    }
    // Anything the resolver would read as a number (dotted or not, octal or hex) must be a plain
    // dotted quad; a name of digits and dots alone is a malformed address, never a name to look up.
    in_addr numeric{};
    const bool digits_only = host.find_first_not_of("0123456789.") == std::string::npos;
    if ((digits_only || inet_aton(host.c_str(), &numeric) != 0) && !is_usable_ipv4(host)) {
        return false;
    }
    unsigned long port = 0;
    for (size_t i = colon + 1; i < address.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(address[i]))) {
            return false;
        }
        port = port * 10 + static_cast<unsigned>(address[i] - '0');
    }
    return port >= 1 && port <= 65535;
}

// The texts vOnSessionError shows for a code when the server sent no text of its own.
CSNetPlatform::CSNetPlatform()
    : error_texts_{{101, "链接通讯超时"},    {102, "绑定完成端口失败"},  {103, "接收数据包出错"},
                   {104, "发送数据包出错"},  {105, "接收UDP数据包失败"}, {106, "发送UDP数据包失败"},
                   {107, "无法连接到服务端"}, {kSessionBadReply, "服务端的登陆应答无法识别"},
                   {kSessionNoDataServer, "行情主站没有给出可用的数据服务器"},
                   {kSessionNoData, "服务端每次登录后即断开连接，未收到行情数据"}} {}

CSNetPlatform::~CSNetPlatform() {
    // Returns at once when the state is already kClosed, as it is after ReleaseInstance has closed
    // the services.
    CloseServices();
}

qvp::CheckedMutex CSNetPlatform::instance_lock_;
CSNetPlatform* CSNetPlatform::current_ = nullptr;

CNetPlatformRef::~CNetPlatformRef() {
    if (platform_ == nullptr) {
        return;
    }
    qvp::ScopedLock hold(CSNetPlatform::instance_lock_);
    // Counted down under the lock that ReleaseInstance waits with, so the platform cannot be
    // deleted between the test for zero and the wake-up. Nothing here may touch platform_ after
    // the lock is released.
    if (--platform_->holders_ == 0) {
        holders_gone().notify_all();
    }
}

// Creates the platform on demand, and again after a ReleaseInstance. The event queue and the
// unload hook are set up under the same lock, before any caller gets the new instance.
CSNetPlatform* CSNetPlatform::GetInstance() {
    qvp::ScopedLock hold(instance_lock_);
    if (current_ == nullptr) {
        current_ = new CSNetPlatform();
        QvInitEventQueue();
        DMArmUnload();
    }
    return current_;
}

// Unlike GetInstance, never creates a platform: with none, the reference is empty and must be
// tested before use. The count taken here is given back by the reference's destructor.
CNetPlatformRef CSNetPlatform::CurrentInstance() {
    qvp::ScopedLock hold(instance_lock_);
    if (current_ == nullptr) {
        return CNetPlatformRef();
    }
    ++current_->holders_;
    return CNetPlatformRef(current_);
}

bool CSNetPlatform::ReleaseInstance() {
    CSNetPlatform* gone = nullptr;
    {
        qvp::UniqueLock hold(instance_lock_);
        gone = current_;
        // Cleared before the wait, so CurrentInstance hands out no new references and the holder
        // count can only fall.
        current_ = nullptr;
        // A holder only sends or handles one message, and takes no lock the closing thread holds.
        while (gone != nullptr && gone->holders_ > 0) {
            // The wait gives up the instance lock while it sleeps; the holders need that lock to
            // count themselves out.
            holders_gone().wait(hold.native());
        }
    }
    // Closed outside the lock: the client-data thread being stopped may be waiting for it.
    if (gone != nullptr) {
        gone->CloseServices();
        delete gone;
    }
    return true;
}

void CSNetPlatform::SetDataReconnectMs(int ms) {
    // Read when bConnectDataServer opens a channel, so a change leaves an already open data
    // connection with its old interval.
    g_data_reconnect_ms.store(ms);
}

// Starts the client-data thread and the transport if the platform is closed, then begins the logon
// with the login server. True means only that this connection is under way; the outcome arrives
// later as an event. bConnectLoginServer works from kStarted alone, so a call during a logon or an
// online session fails, and the failure closes the services.
bool CSNetPlatform::bStart(const std::string& user_id, const std::string& password,
                           const std::string& product_id, const std::string& client_version) {
    // A line break or NUL would let a value forge further lines of the logon text.
    if (has_line_break(user_id) || has_line_break(password) || has_line_break(product_id) ||
        has_line_break(client_version)) {
        main_log().Error("logon refused: a logon value holds a line break or NUL");
        return false;
    }
    bool ok = true;
    {
        qvb::ScopedLock session(session_lock_);
        // Proxy settings are read only on this path, so a change to them takes effect after the
        // services have been closed and started again.
        if (state_.load() == kClosed) {
            const std::string ini = sock_ini();
            int type = static_cast<int>(GetPrivateProfileInt("PROXY", "PROXY_TYPE", 0, ini.c_str()));
            proxytype_t proxy = type == 1   ? PROXY_SOCKS4A
                                : type == 2 ? PROXY_SOCKS5
                                : type == 3 ? PROXY_HTTP
                                            : PROXY_NONE;
            const std::string name = read_string("PROXY", "PROXY_NAME", 50);
            const std::string port = read_string("PROXY", "PROXY_PORT", 50);
            // A proxy needs both a host and a port; with either missing, the connection is made
            // directly.
            if (name.empty() || port.empty()) {
                proxy = PROXY_NONE;
            }
            // The password the logon information gives: it may have moved to the secret store.
            const std::string password = proxy == PROXY_NONE ? std::string() : qvp::ProxyPassword(ini);
            SetProxy(proxy, name + ":" + port, read_string("PROXY", "PROXY_UNAME", 50), password);
            ok = bStartClientData();
            if (ok && !Start()) {
                // Stopped here because the state is still kClosed, and the CloseServices call
                // below returns early in that state.
                ClientDataThread().stop();
                ok = false;
            }
            if (ok) {
                state_.store(kStarted);
            }
        }
        if (ok) {
            // A logon asked for by the caller starts the count of sessions without data anew.
            fruitless_ = 0;
            user_id_ = user_id;
            password_ = password;
            product_id_ = product_id;
            client_version_ = client_version;
            ok = bConnectLoginServer();
        }
    }
    if (!ok) {
        CloseServices();
    }
    return ok;
}

// Opens, registers and starts a channel in that order, so it can be found by its service id before
// its events arrive. On failure it undoes the steps already taken and leaves service_id unchanged.
bool CSNetPlatform::bOpenChannel(const std::string& address, int reconnect_ms, uint32_t& service_id) {
    CSNetTcpClient* client = new CSNetTcpClient(this);
    // Owns the client from here on, so each early return releases it; the plain pointer is good
    // only while this reference lives.
    qvb::ref_ptr<CSNetChannel> channel(client);
    if (!client->bOpen(address, reconnect_ms)) {
        return false;
    }
    if (!bAddChannel(channel)) {
        // The channel never reached the map, so its service is removed directly; once it is
        // registered, bRemoveChannel does the work.
        RemoveService(client->GetServiceID());
        return false;
    }
    if (!channel->Start()) {
        bRemoveChannel(client->GetServiceID());
        return false;
    }
    service_id = client->GetServiceID();
    return true;
}

// Called with the session lock held. Servers are numbered from 1: CURRENT_SERVER=2 uses
// SERVER_IP_2 and SERVER_PORT_2, and a missing or smaller number means that no server is chosen.
bool CSNetPlatform::bConnectLoginServer() {
    if (state_.load() != kStarted) {
        return false;
    }
    const std::string ini = sock_ini();
    const int current = static_cast<int>(GetPrivateProfileInt("CONNECT", "CURRENT_SERVER", 0, ini.c_str()));
    if (current < 1) {
        return false;
    }
    char key[32];
    std::snprintf(key, sizeof key, "SERVER_IP_%d", current);
    const std::string ip = read_string("CONNECT", key, 32);
    std::snprintf(key, sizeof key, "SERVER_PORT_%d", current);
    const std::string port = read_string("CONNECT", key, 32);
    if (ip.empty() || port.empty()) {
        return false;
    }
    uint32_t id = 0;
    // The interval of 0 turns reconnecting off: a lost login connection ends the logon instead of
    // being retried.
    if (!bOpenChannel(ip + ":" + port, 0, id)) {
        return false;
    }
    // The connection may come up before this line runs. OnConnected then waits for the session
    // lock the caller holds, and so sees the new id and state together.
    login_service_ = id;
    state_.store(kConnectingLogin);
    // Forgets the address from an earlier logon, so only this login server's reply can supply one.
    data_address_.clear();
    return true;
}

bool CSNetPlatform::bConnectDataServer() {
    // The state must be back at kStarted, which CloseLoginServer sees to just before this is
    // called.
    if (state_.load() != kStarted || data_address_.empty()) {
        return false;
    }
    // The address comes from a server: only a plain host or IPv4 address with a port is taken.
    if (!NM_bUsableServerAddress(data_address_)) {
        main_log().Error("data server address refused: %s", data_address_.c_str());
        return false;
    }
    main_log().Event("data server %s", data_address_.c_str());
    uint32_t id = 0;
    if (!bOpenChannel(data_address_, g_data_reconnect_ms.load(), id)) {
        return false;
    }
    data_service_.store(id);
    // Marks a first connection: a failure to connect now ends the session, and the logon that
    // follows is announced as new rather than as a reconnect.
    retry_ = 0;
    state_.store(kConnectingData);
    return true;
}

void CSNetPlatform::CloseLoginServer() {
    // With no login service open, the state is left alone, so vOnSessionError can call both close
    // methods whichever stage failed.
    if (login_service_ != 0) {
        state_.store(kStarted);
        const uint32_t id = login_service_;
        // Cleared before the channel is removed, so an event still queued for it no longer matches
        // the current service.
        login_service_ = 0;
        bRemoveChannel(id);
    }
}

void CSNetPlatform::CloseDataServer() {
    // Taken in one atomic step because bSendRequest reads the id without the session lock; from
    // here on new requests are refused.
    const uint32_t id = data_service_.exchange(0);
    if (id != 0) {
        state_.store(kStarted);
        bRemoveChannel(id);
    }
}

// Sends the logon of the stage that has just connected. After a dropped data session OnCommError
// sets kConnectingData again, so a reconnect comes through here and logs on afresh.
void CSNetPlatform::OnConnected(const STConnInfo& connection) {
    qvb::ScopedLock session(session_lock_);
    // An id of 0 also stands for "no service" in login_service_ and data_service_, so it would
    // match a closed one.
    if (connection.service_id == 0) {
        return;
    }
    if (connection.service_id == login_service_ && state_.load() == kConnectingLogin) {
        if (bSendNMSLogonRequest()) {
            state_.store(kNMSLogonSent);
        } else {
            vOnSessionError("", kSessionSendFailed);
        }
    } else if (connection.service_id == data_service_.load() && state_.load() == kConnectingData) {
        if (bSendLogonRequest()) {
            state_.store(kLogonSent);
        } else {
            vOnSessionError("", kSessionSendFailed);
        }
    }
}

bool CSNetPlatform::bSendNMSLogonRequest() {
    CNMSClientLogonRequest request(QV_GetNewTXSeq(), CSymbolInfo());
    request.user_id = user_id_;
    request.product_id = product_id_;
    request.client_version = client_version_;
    qvb::bbdata_t payload;
    request.vCombine(payload);
    // Framed directly, because bSendRequest sends to the data service only and none is open at
    // this stage.
    return bSendFramed(request.GetPacketInfo(), payload, login_service_);
}

void CSNetPlatform::OnNMSLogonResponse(const STConnInfo& connection,
                                       const qvb::ref_ptr<CNMSClientLogonResponse>& reply) {
    qvb::ScopedLock session(session_lock_);
    // Drops a reply from a service that has been closed or replaced, and a second reply to the
    // same request.
    if (connection.service_id == 0 || connection.service_id != login_service_ ||
        state_.load() != kNMSLogonSent) {
        return;
    }
    // Recorded before the result is looked at, so a refused logon reports the highest version too.
    NM_SetHighestVersion(reply->highest_version);
    if (reply->result != 0) {
        vOnSessionError(reply->error_text, static_cast<int>(reply->result));
        return;
    }
    data_address_ = reply->server_address;
    // The login connection has done its work; closing it also returns the state to kStarted,
    // without which bConnectDataServer refuses to run.
    CloseLoginServer();
    if (!bConnectDataServer()) {
        vOnSessionError("", kSessionNoDataServer);
    }
}

bool CSNetPlatform::bSendLogonRequest() {
    std::string local;
    GetLocalAddress(0, data_service_.load(), local);
    // One NAME=value per line, which is why bStart refuses values holding a line break.
    const std::string text = "UID=" + user_id_ + "\nPWD=" + password_ + "\nPID=" + product_id_ +
                             "\nCV=" + client_version_ + "\nIP=" + local + "\n";
    const NMLogonKeys keys = NM_ReadLogonKeys();
    std::string sealed;
    // The enciphered bytes are binary, so they are turned into base64 text before they go into the
    // request's text field.
    qvb::base64::encode(qvb::sen_encrypt(text, keys.request_key, keys.request_iv), sealed);
    CLogonRequest request(QV_GetNewTXSeq(), CSymbolInfo());
    if (!request.bSetLogonText(sealed)) {
        main_log().Error("logon text too long for its field");
        return false;
    }
    qvb::bbdata_t payload;
    request.vCombine(payload);
    // bSendFramed stamps this id on every frame; the reset keeps the id of an earlier session out
    // of the new logon.
    logon_id_.store(0);
    return bSendRequest(request.GetPacketInfo(), payload);
}

void CSNetPlatform::OnLogonResponse(const STConnInfo& connection, const qvb::ref_ptr<CLogonResponse>& reply) {
    qvb::ScopedLock session(session_lock_);
    if (connection.service_id == 0 || connection.service_id != data_service_.load() ||
        state_.load() != kLogonSent) {
        return;
    }
    if (reply->result != 0) {
        vOnSessionError(reply->error_text, static_cast<int>(reply->result));
        return;
    }
    logon_id_.store(reply->logon_id);
    const NMLogonKeys keys = NM_ReadLogonKeys();
    uint8_t iv[8];
    // Works on a copy: the vector starts from the configured seed and is then passed through
    // sen_strtokey with the user id.
    std::memcpy(iv, keys.reply_seed, 8);
    qvb::sen_strtokey(user_id_.c_str(), iv, 8);
    qvb::bbdata_t sealed;
    std::string body;
    // The deciphered body serves only as a check of the reply and is not used further. An empty
    // decoded body is refused before it reaches sen_decrypt.
    if (!qvb::base64::decode(reply->enciphered_body, sealed) || sealed.get_len() == 0 ||
        !qvb::sen_decrypt(body, sealed, keys.reply_key, iv)) {
        vOnSessionError("", kSessionBadReply);
        return;
    }
    // Cleared before the state becomes kOnline, so OnCommError judges this session by its own data
    // and not by that of the last one.
    data_since_logon_.store(false);
    state_.store(kOnline);
    NM_SetConnected(true);
    CDataModuleEntry()->vOnConnectChanged();
    // Below 1 only on the first logon since bConnectDataServer. After a drop, the market status is
    // requested again and a reconnect is announced instead.
    if (retry_ < 1) {
        CLogonRecoveryEvent* event = new CLogonRecoveryEvent();
        event->text = reply->message_text;
        post(event);
    } else {
        CDataModuleEntry()->vRequestAllMarketStatus();
        post(new CReconnectEvent());
    }
}

void CSNetPlatform::OnCommError(const STConnInfo& connection, int code) {
    qvb::ScopedLock session(session_lock_);
    if (connection.service_id == 0) {
        return;
    }
    if (connection.service_id == login_service_) {
        vOnSessionError("", code);
        return;
    }
    if (connection.service_id != data_service_.load()) {
        return;
    }
    switch (state_.load()) {
        case kConnectingData:
            // A drop while online sets retry_ to 1. Three failed reconnects then take it to 2, 3
            // and 4, and the fourth failure ends the session. On a first connection it is 0, so
            // one failure is enough.
            if (retry_ >= 1 && retry_ <= 3) {
                ++retry_;
            } else {
                vOnSessionError("", code);
            }
            break;
        case kLogonSent:
            vOnSessionError("", code);
            break;
        case kOnline:
            // A server that ends every session before serving anything would be logged on to
            // for ever, every few seconds: after a few such sessions the user is told instead.
            fruitless_ = data_since_logon_.load() ? 0 : fruitless_ + 1;
            // Any data since the last logon puts the count back to 0, so only sessions without
            // data in unbroken succession reach the limit.
            if (fruitless_ >= kFruitlessLogons) {
                main_log().Warn("%d data sessions in a row ended before any data", fruitless_.load());
                vOnSessionError("", kSessionNoData);
                break;
            }
            // The transport reconnects by itself; the module keeps reporting a connection.
            retry_ = 1;
            // The service id is kept, because the transport reconnects the same service; this
            // state makes OnConnected log on again.
            state_.store(kConnectingData);
            break;
        default:
            break;
    }
}

bool CSNetPlatform::bSendAliveRequest() {
    CAliveRequest request(QV_GetNewTXSeq(), CSymbolInfo());
    qvb::bbdata_t payload;
    request.vCombine(payload);
    return bSendRequest(request.GetPacketInfo(), payload);
}

void CSNetPlatform::OnAliveResponse(const STConnInfo& connection, const qvb::ref_ptr<CAliveResponse>& reply) {
    qvb::ScopedLock session(session_lock_);
    // The state is not looked at: a refusal from the current data service ends the session at
    // whatever stage it arrives.
    if (connection.service_id == 0 || connection.service_id != data_service_.load()) {
        return;
    }
    if (reply->result != 0) {
        vOnSessionError(reply->error_text, static_cast<int>(reply->result));
    }
}

// Ends the session and tells the user why; callers hold the session lock. The services are closed
// first, so later events from them match nothing and do not report the same failure again.
void CSNetPlatform::vOnSessionError(const std::string& text, int code) {
    CloseLoginServer();
    CloseDataServer();
    // Whenever the module reported a connection, the first online session included.
    if (retry_ > 0 || NM_bIsConnected()) {
        // Set before the notification, so that whoever it reaches already reads the new state.
        NM_SetConnected(false);
        CDataModuleEntry()->vOnConnectChanged();
    }
    CDisconnectEvent* event = new CDisconnectEvent();
    event->code = code;
    // The server's own text wins over the table. A code without either leaves the event's text as
    // it was constructed.
    if (!text.empty()) {
        event->text = text;
    } else if (auto it = error_texts_.find(code); it != error_texts_.end()) {
        event->text = it->second;
    }
    main_log().Warn("session ended, code %d", code);
    post(event);
}

bool CSNetPlatform::bSendRequest(const STPacketInfo& info, const qvb::bbdata_t& payload) {
    CTrafficMonitorLinks& monitor = NM_TrafficMonitor();
    // Function numbers with high byte 0x01 are kept from the monitor: 0x0140 is skipped, 0x0240 is
    // pushed. This comes before the connection check, so a request that is then refused has been
    // shown to the monitor as well.
    if ((info.function_no >> 8) != 0x01 && monitor.bMonitoring()) {
        monitor.vPushMonitor(info, payload);
    }
    // Read once, so the test and the send use the same id even if the service is closed in
    // between.
    const uint32_t data = data_service_.load();
    if (state_.load() == kClosed || data == 0) {
        return false;
    }
    return bSendFramed(info, payload, data);
}

bool CSNetPlatform::bSendFramed(const STPacketInfo& info, const qvb::bbdata_t& payload, uint32_t service_id) {
    // Held from composing to the last frame, so frames of two requests sent from different threads
    // cannot mix.
    qvb::ScopedLock guard(platform_lock());
    STPacketInfo framed = info;
    framed.logon_id = logon_id_.load();
    std::vector<qvb::bbdata_t> frames;
    if (!QVPacketCache::ComposePackage(framed, payload.get_ptr(), payload.get_len(), frames)) {
        return false;
    }
    // Starts as false, so a package that yields no frames counts as not sent. The loop stops at
    // the first refused frame; those before it have already been handed over.
    bool ok = false;
    for (const qvb::bbdata_t& frame : frames) {
        ok = SendByQue(0, service_id, frame);
        if (!ok) {
            break;
        }
    }
    return ok;
}

void CSNetPlatform::CloseServices() {
    {
        qvb::ScopedLock session(session_lock_);
        if (state_.load() == kClosed) {
            return;
        }
        // Both ids are 0 after these two calls, so an event handler waiting for the session lock
        // finds nothing to act on once it gets it.
        CloseLoginServer();
        CloseDataServer();
    }
    // Outside the session lock: the client-data thread being stopped may be waiting for it.
    CloseAll();
    // Set only after CloseAll, because bStart takes kClosed as leave to start the thread and the
    // transport again.
    state_.store(kClosed);
    // No connection outlives the platform, whatever state it was closed in.
    NM_SetConnected(false);
}

bool NM_InitNetPlatform(const std::string& user_id, const std::string& password,
                        const std::string& product_id, const std::string& client_version) {
    return DMExportGuard("NM_InitNetPlatform", false, [&] {
        return CSNetPlatform::GetInstance()->bStart(user_id, password, product_id, client_version);
    });
}

bool NM_bIsOnline() {
    // The reference lasts to the end of the function, so ReleaseInstance cannot delete the
    // platform while its state is read. With no platform the answer is false, and none is created.
    const CNetPlatformRef session = CSNetPlatform::CurrentInstance();
    return session && session->GetState() == CSNetPlatform::kOnline;
}

void NM_CloseNetPlatform() {
    DMExportGuard("NM_CloseNetPlatform", false, [] { return CSNetPlatform::ReleaseInstance(); });
}

bool NM_SendRequest(const STPacketInfo& info, const qvb::bbdata_t& payload) {
    // Creates the platform if there is none; without a data service the request is refused with
    // false.
    return DMExportGuard("NM_SendRequest", false,
                         [&] { return CSNetPlatform::GetInstance()->bSendRequest(info, payload); });
}

bool NM_SendAliveRequest() {
    return DMExportGuard("NM_SendAliveRequest", false,
                         [] { return CSNetPlatform::GetInstance()->bSendAliveRequest(); });
}
