// The market-data module's side of the transport: the channel manager that receives the
// transport's callbacks, the TCP client channel that reassembles frames, and the client-data
// thread that runs everything else (dispatch, connection handling, outgoing news requests).
//
// Threads: transport threads only reassemble and queue; the client-data thread is the one
// consumer of the queue. The manager owns its channels (shared references in its map) and its
// client-data thread; a channel keeps a plain pointer to its manager, which outlives it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/bbdata.h"
#include "base/framing.h"
#include "base/lock.h"
#include "base/ref_ptr.h"
#include "base/spacket.h"
#include "base/symbol_info.h"
#include "base/threadbase.h"
#include "transport/qv_comm_manager.h"

class CTrafficMonitorLinks;
class CSNetManager;

// One queued item: a whole received message, or a connection coming up or going down.
struct STClientData {
    enum Kind : int32_t { kMessage = 0, kConnected = 1, kError = 2 };
    int32_t kind = kMessage;
    STConnInfo connection;
    STPacketInfo info;
    qvb::bbdata_t payload;
    int32_t error_code = 0;  // kError: the transport's code, 0 for a close by the peer
};

class CClientDataQueue {
public:
    // True when the queue was empty before.
    bool push(STClientData item);
    // All of items, in order, under one lock; true when the queue was empty before.
    bool push_all(std::vector<STClientData>& items);
    bool pop(STClientData& item);
    // Moves up to max items from the front into out (emptied first), under one lock.
    void pop_batch(std::vector<STClientData>& out, size_t max);
    void clear();
    size_t size();

private:
    qvb::CriticalSection lock_;
    std::deque<STClientData> items_;
};

class CSNetChannel {
public:
    explicit CSNetChannel(CSNetManager* manager) : manager_(manager) {}
    virtual ~CSNetChannel() = default;
    CSNetChannel(const CSNetChannel&) = delete;
    CSNetChannel& operator=(const CSNetChannel&) = delete;

    virtual bool Start();
    virtual void Close();
    virtual void OnAccept(uint32_t /*conn_id*/, bool& /*accept*/) {}
    virtual void OnRecvData(uint32_t /*conn_id*/, qvb::bbdata_t& /*data*/) {}
    virtual void OnPeerClose(uint32_t /*conn_id*/) {}
    virtual void OnCommError(uint32_t /*conn_id*/, int /*code*/, int /*sys_error*/) {}
    virtual void OnConnected(uint32_t /*conn_id*/) {}

    uint32_t GetServiceID() const { return service_id_; }

protected:
    uint32_t service_id_ = 0;  // 0 while the channel has no transport service
    CSNetManager* manager_;    // not owned
};

// A TCP client connection to a quote server; its events and whole messages go to the queue.
class CSNetTcpClient : public CSNetChannel {
public:
    using CSNetChannel::CSNetChannel;

    // Adds a TCP client service for address, retrying reconnect_ms after a drop (0: never).
    bool bOpen(const std::string& address, int reconnect_ms);

    void OnRecvData(uint32_t conn_id, qvb::bbdata_t& data) override;
    void OnPeerClose(uint32_t conn_id) override;
    void OnCommError(uint32_t conn_id, int code, int sys_error) override;
    void OnConnected(uint32_t conn_id) override;

private:
    void queue(STClientData item);
    void queue_all(std::vector<STClientData>& items);

    static constexpr uint32_t kConnId = 0;
    // Fed by one transport thread at a time: the transport delivers a connection's bytes in order
    // and reports the connection made before it reads from it.
    QVPacketCache cache_;
};

// The client-data thread: each wake handles at most 100 queued items, then sends at most 100
// outgoing news requests.
class CClientDataProcThread : public qvb::threadbase {
public:
    static constexpr int kItemsPerWake = 100;
    static constexpr int kNewsPerWake = 100;

    struct WakeCounts {
        int items = 0;
        int news = 0;
    };

    explicit CClientDataProcThread(CSNetManager* manager);
    ~CClientDataProcThread() override;

    CClientDataQueue& queue() { return queue_; }
    // One wake's work; public so that the batching can be seen.
    WakeCounts Wake();

protected:
    void execute_signal(bool& stop) override;
    void execute_timeout(bool& stop) override;

private:
    void Handle(STClientData& item, CTrafficMonitorLinks& monitor);
    // Logs a message (function number and symbol) or event that a failure dropped.
    static void LogDropped(const STClientData& item, const char* why);

    CSNetManager* manager_;  // not owned; owns this thread
    CClientDataQueue queue_;
    std::vector<STClientData> batch_;  // the wake's items; used by the thread only
};

// Whether an outgoing news packet is a request the server takes: low byte 0x40 or above, even.
bool NM_bNewsPacketGoesOut(uint16_t function_no);

class CSNetManager : public QVCommManager {
public:
    CSNetManager();
    ~CSNetManager() override;

    bool bAddChannel(const qvb::ref_ptr<CSNetChannel>& channel);
    bool bRemoveChannel(const uint32_t& service_id);
    qvb::ref_ptr<CSNetChannel> FindChannel(const uint32_t& service_id);
    // Closes every channel, stops the transport and the client-data thread. The channels are
    // taken out under the lock and closed after it is released, so no transport callback
    // waiting for the lock can hold up the stop.
    void CloseAll();

    void OnAccept(const uint32_t& conn_id, const uint32_t& svc_id, bool& accept) override;
    void OnRecvData(const uint32_t& conn_id, const uint32_t& svc_id, qvb::bbdata_t& data) override;
    void OnPeerClose(const uint32_t& conn_id, const uint32_t& svc_id) override;
    void OnCommError(const uint32_t& conn_id, const uint32_t& svc_id, int code, int sys_error) override;
    void OnConnected(const uint32_t& conn_id, const uint32_t& svc_id) override;

    // Queued connection events, on the client-data thread; the session overrides them.
    virtual void OnConnected(const STConnInfo& /*connection*/) {}
    virtual void OnCommError(const STConnInfo& /*connection*/, int /*code*/) {}
    // The send road of outgoing news requests; the session overrides it.
    virtual bool bSendRequest(const STPacketInfo& /*info*/, const qvb::bbdata_t& /*payload*/) {
        return false;
    }

    CClientDataProcThread& ClientDataThread() { return *thread_; }
    // Empties the queue and starts the client-data thread.
    bool bStartClientData();

private:
    qvb::CriticalSection lock_;  // guards channels_
    std::map<uint32_t, qvb::ref_ptr<CSNetChannel>> channels_;
    std::shared_ptr<CClientDataProcThread> thread_;
};
