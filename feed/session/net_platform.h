// The network platform: the market-data module's one session with the quote servers. It logs
// on in two stages (login server, then the data server it names), carries every request of the
// module's stores, keeps the logon id and turns every failure into a disconnect event.
//
// Threads: start and close on the caller's (UI) thread; connection events and the three reply
// handlers on the client-data thread, under the session lock; bSendRequest from any thread.
// State, logon id, retry counter and the data connection are atomics since other threads read them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "base/bbdata.h"
#include "base/lock.h"
#include "base/ref_ptr.h"
#include "base/spacket.h"
#include "feed/nm_api.h"
#include "feed/session/net_channels.h"
#include "platform/sys/thread_annotations.h"

class CNMSClientLogonResponse;
class CLogonResponse;
class CAliveResponse;

// The logon secrets, from QVSOCK.INI [LOGON] (16 hex digits each) with our defaults.
struct NMLogonKeys {
    uint8_t request_key[8];
    uint8_t request_iv[8];
    uint8_t reply_key[8];
    uint8_t reply_seed[8];  // folded with the user id into the reply's initial vector
};
NMLogonKeys NM_ReadLogonKeys();

// Codes the platform raises itself.
inline constexpr int kSessionSendFailed = 104;
inline constexpr int kSessionBadReply = 2000;
inline constexpr int kSessionNoDataServer = 2001;
// Data server sessions that ended, one after another, before any data came.
inline constexpr int kSessionNoData = 2002;

class CSNetPlatform;

// The current platform held for a scope by a thread that is not the one closing it (a store
// sending, the traffic monitor's thread, the dispatch). While one is held the platform is not
// deleted: the close waits for it. One taken after the close began holds none. Hold it only
// for the call it serves, and never across a close on the same thread, which would wait for it.
class CNetPlatformRef {
public:
    CNetPlatformRef() = default;
    ~CNetPlatformRef();
    CNetPlatformRef(const CNetPlatformRef&) = delete;
    CNetPlatformRef& operator=(const CNetPlatformRef&) = delete;

    CSNetPlatform* get() const { return platform_; }
    CSNetPlatform* operator->() const { return platform_; }
    explicit operator bool() const { return platform_ != nullptr; }

private:
    friend class CSNetPlatform;
    explicit CNetPlatformRef(CSNetPlatform* platform) : platform_(platform) {}

    CSNetPlatform* platform_ = nullptr;
};

class CSNetPlatform : public CSNetManager {
public:
    enum State : int32_t {
        kClosed = 0,
        kStarted = 1,
        kConnectingLogin = 2,
        kNMSLogonSent = 3,
        kConnectingData = 4,
        kLogonSent = 5,
        kOnline = 6,
    };

    // Created on first use. The pointer is the UI thread's, which alone releases the instance.
    static CSNetPlatform* GetInstance();
    // The instance if one exists, held for the caller's scope; never creates one (the dispatch
    // must not bring a platform back while it is being closed). Any thread.
    static CNetPlatformRef CurrentInstance();
    // Takes the instance away from new holders, waits for those holding it, then closes and
    // deletes it. Not while the calling thread holds a CNetPlatformRef.
    static bool ReleaseInstance();

    using CSNetManager::OnCommError;
    using CSNetManager::OnConnected;

    bool bStart(const std::string& user_id, const std::string& password, const std::string& product_id,
                const std::string& client_version);
    bool bSendRequest(const STPacketInfo& info, const qvb::bbdata_t& payload) override;
    bool bSendAliveRequest();

    void OnConnected(const STConnInfo& connection) override;
    void OnCommError(const STConnInfo& connection, int code) override;
    void OnNMSLogonResponse(const STConnInfo& connection, const qvb::ref_ptr<CNMSClientLogonResponse>& reply);
    void OnLogonResponse(const STConnInfo& connection, const qvb::ref_ptr<CLogonResponse>& reply);
    void OnAliveResponse(const STConnInfo& connection, const qvb::ref_ptr<CAliveResponse>& reply);

    // A message beyond the session's own reached the module on the data connection (client-data
    // thread): the session is serving data.
    void NoteData() { data_since_logon_.store(true); }
    // Sessions that end before any data are re-established this many times, then reported once.
    static constexpr int kFruitlessLogons = 3;

    int32_t GetState() const { return state_.load(); }
    uint32_t GetLogonID() const { return logon_id_.load(); }
    int32_t GetRetryCount() const { return retry_.load(); }
    const std::string& GetDataServerAddress() const { return data_address_; }

    // How long the transport waits before it connects the data server again (5000 ms; tests
    // shorten it). Takes effect at the next data connection.
    static void SetDataReconnectMs(int ms);

    ~CSNetPlatform() override;

private:
    friend class CNetPlatformRef;

    CSNetPlatform();

    bool bConnectLoginServer();
    bool bConnectDataServer();
    bool bOpenChannel(const std::string& address, int reconnect_ms, uint32_t& service_id);
    void CloseLoginServer();
    void CloseDataServer();
    bool bSendNMSLogonRequest();
    bool bSendLogonRequest();
    bool bSendFramed(const STPacketInfo& info, const qvb::bbdata_t& payload, uint32_t service_id);
    void vOnSessionError(const std::string& text, int code);
    void CloseServices();

    // Held by the start on the caller's thread and by every handler on the client-data thread,
    // so a connection event never sees a half-recorded connection; never held while the
    // client-data thread is stopped.
    qvb::CriticalSection session_lock_;
    std::atomic<int32_t> state_{kClosed};
    std::string user_id_;
    std::string password_;
    std::string product_id_;
    std::string client_version_;
    std::string data_address_;
    std::map<int32_t, std::string> error_texts_;
    std::atomic<uint32_t> logon_id_{0};
    std::atomic<int32_t> retry_{0};
    std::atomic<bool> data_since_logon_{false};
    std::atomic<int32_t> fruitless_{0};  // data sessions in a row that ended before any data
    std::atomic<uint32_t> data_service_{0};  // 0: no data connection
    uint32_t login_service_ = 0;             // 0: no login-server connection

    // The current instance and the holders of each instance. The instance is owned by this
    // slot from GetInstance to ReleaseInstance; holders borrow it.
    static qvp::CheckedMutex instance_lock_;
    static CSNetPlatform* current_ GUARDED_BY(instance_lock_);
    int holders_ GUARDED_BY(instance_lock_) = 0;
};

// True for "a.b.c.d:port" or "host.name:port" with a port from 1 to 65535 and nothing else: the
// IPv4 address four decimal octets and neither unspecified, broadcast nor multicast, the host name
// within the DNS rules.
bool NM_bUsableServerAddress(const std::string& address);
