// Channels, the client-data queue and its thread.
#include "feed/session/net_channels.h"

#include <string>
#include <utility>
#include <vector>

#include "base/news_packet.h"
#include "base/qv_except.h"
#include "feed/session/data_links.h"
#include "feed/session/dispatch.h"
#include "feed/stores/dm_log.h"
#include "news/news_api.h"

// Carries received messages and connection events from the transport's callbacks to one
// client-data thread. CSNetManager finds the channel by service id and forwards the callback; the
// TCP client cuts the bytes into messages and queues them. The thread takes them in batches,
// dispatches messages, passes connection events back to the manager, and then sends waiting news
// packets. A push reports whether the queue was empty before it, which tells the caller to signal
// the thread. Items are accepted only once the thread has been started.
bool CClientDataQueue::push(STClientData item) {
    qvb::ScopedLock guard(lock_);
    items_.push_back(std::move(item));
    return items_.size() == 1;
}

// One lock for the whole group keeps the messages of a receive next to each other. The caller's
// vector keeps its size but its items are moved from. An empty group on an empty queue also
// returns true, so queue_all filters that case out.
bool CClientDataQueue::push_all(std::vector<STClientData>& items) {
    qvb::ScopedLock guard(lock_);
    const bool was_empty = items_.empty();
    for (STClientData& item : items) {
        items_.push_back(std::move(item));
    }
    return was_empty;
}

void CClientDataQueue::pop_batch(std::vector<STClientData>& out, size_t max) {
    // Old items are destroyed before the lock is taken, so that freeing them does not hold up the
    // producers.
    out.clear();
    qvb::ScopedLock guard(lock_);
    while (out.size() < max && !items_.empty()) {
        out.push_back(std::move(items_.front()));
        items_.pop_front();
    }
}

bool CClientDataQueue::pop(STClientData& item) {
    qvb::ScopedLock guard(lock_);
    if (items_.empty()) {
        return false;
    }
    item = std::move(items_.front());
    items_.pop_front();
    return true;
}

void CClientDataQueue::clear() {
    // Declared ahead of the guard on purpose: locals go in reverse order, so the lock is released
    // first and the items are freed outside it.
    std::deque<STClientData> gone;
    qvb::ScopedLock guard(lock_);
    gone.swap(items_);
}

size_t CClientDataQueue::size() {
    qvb::ScopedLock guard(lock_);
    return items_.size();
}

bool CSNetChannel::Start() {
    return service_id_ != 0 && manager_->StartServiceA(service_id_);
}

void CSNetChannel::Close() {
    // The service id is kept after stopping, so a later bOpen on the same object still refuses.
    if (service_id_ != 0) {
        manager_->StopService(service_id_);
    }
}

bool CSNetTcpClient::bOpen(const std::string& address, int reconnect_ms) {
    // One object serves one service for its lifetime; the id is stored only after AddService
    // succeeded, and starting the service is left to Start.
    if (service_id_ != 0) {
        return false;
    }
    uint32_t id = 0;
    if (!manager_->AddService(SVC_TCPCLIENT, id)) {
        return false;
    }
    service_id_ = id;
    manager_->SetServiceProperty(id, "serveraddr", address);
    manager_->SetServiceProperty(id, "idlebreak", "0");
    manager_->SetServiceProperty(id, "autoconn", std::to_string(reconnect_ms));
    return true;
}

void CSNetTcpClient::queue(STClientData item) {
    CClientDataProcThread& thread = manager_->ClientDataThread();
    // With the thread not running the item is dropped rather than kept; bStartClientData empties
    // the queue before starting anyway.
    if (!thread.is_started()) {
        return;
    }
    item.connection = STConnInfo{service_id_, kConnId};
    // Only the push into an empty queue wakes the thread: a wake empties the queue or, at its
    // batch limit, wakes itself again.
    if (thread.queue().push(std::move(item))) {
        thread.signal();
    }
}

void CSNetTcpClient::queue_all(std::vector<STClientData>& items) {
    CClientDataProcThread& thread = manager_->ClientDataThread();
    if (items.empty() || !thread.is_started()) {
        return;
    }
    for (STClientData& item : items) {
        item.connection = STConnInfo{service_id_, kConnId};
    }
    if (thread.queue().push_all(items)) {
        thread.signal();
    }
}

void CSNetTcpClient::OnRecvData(uint32_t, qvb::bbdata_t& data) {
    try {
        // A message may arrive in pieces, so one receive can yield none, one or several; the
        // unfinished rest waits in cache_ for the next call.
        cache_.AppendData(data.get_ptr(), data.get_len());
        // The messages of one receive go into the queue together.
        std::vector<STClientData> items;
        STClientData item;
        while (cache_.GetPackage(item.payload, item.info)) {
            items.push_back(std::move(item));
            // A moved-from item has unspecified contents; a fresh one keeps anything of the last
            // message out of the next.
            item = STClientData();
        }
        queue_all(items);
    } catch (const qvb::qv_except&) {
        // Out of memory on a transport thread: the bytes are lost, the connection goes on.
    }
}

void CSNetTcpClient::OnPeerClose(uint32_t) {
    STClientData item;
    // A close by the peer is reported as an error too, told apart only by error_code staying at
    // its default.
    item.kind = STClientData::kError;
    queue(std::move(item));
}

void CSNetTcpClient::OnCommError(uint32_t, int code, int) {
    STClientData item;
    item.kind = STClientData::kError;
    item.error_code = code;
    queue(std::move(item));
}

void CSNetTcpClient::OnConnected(uint32_t) {
    // The transport reconnects on the same service: a frame the last connection left unfinished
    // would swallow the first message of this one, the logon reply.
    cache_.Reset();
    // The event queues behind whatever the previous connection delivered, so those messages are
    // handled before the manager hears of the new connection.
    STClientData item;
    item.kind = STClientData::kConnected;
    queue(std::move(item));
}

bool NM_bNewsPacketGoesOut(uint16_t function_no) {
    // Only the low byte counts: 0x42 passes, 0x43 fails as odd and 0x0C as below 0x40.
    const unsigned low = function_no & 0xFF;
    return low >= 0x40 && low % 2 == 0;
}

CClientDataProcThread::CClientDataProcThread(CSNetManager* manager)
    : qvb::threadbase("SDM:Client Data Proc Thread", 10, false), manager_(manager) {}

CClientDataProcThread::~CClientDataProcThread() = default;

void CClientDataProcThread::Handle(STClientData& item, CTrafficMonitorLinks& monitor) {
    switch (item.kind) {
        case STClientData::kMessage:
            // Session messages are kept from the monitor here, for instance 0x0141, whose high
            // byte is 0x01. The push comes before the dispatch, so a message whose handler throws
            // has still been recorded.
            if ((item.info.function_no >> 8) != 0x01 && monitor.bMonitoring()) {
                monitor.vPushMonitor(item.info, item.payload);
            }
            bDispatchPacket(item.connection, item.info, item.payload);
            break;
        case STClientData::kConnected:
            manager_->OnConnected(item.connection);
            break;
        default:
            manager_->OnCommError(item.connection, item.error_code);
            break;
    }
}

void CClientDataProcThread::LogDropped(const STClientData& item, const char* why) {
    if (item.kind == STClientData::kMessage) {
        DMMainLog().Error("client data: message 0x%04X of %02X %s dropped: %s", unsigned(item.info.function_no),
                          unsigned(item.info.service_id), item.info.symbol_id.c_str(), why);
    } else {
        DMMainLog().Error("client data: connection event %d dropped: %s", int(item.kind), why);
    }
}

CClientDataProcThread::WakeCounts CClientDataProcThread::Wake() {
    WakeCounts counts;
    CTrafficMonitorLinks& monitor = NM_TrafficMonitor();
    queue_.pop_batch(batch_, kItemsPerWake);
    for (STClientData& item : batch_) {
        // Counted before handling, so failed items count as well; execute_signal compares this
        // number with the batch limit.
        ++counts.items;
        try {
            Handle(item, monitor);
        } catch (const qvb::qv_except& e) {
            LogDropped(item, ("error " + std::to_string(e.code())).c_str());
        } catch (const std::exception& e) {
            // A handler's failure loses its own message, never the others or the thread; the
            // log says which, so that a fault never vanishes silently.
            LogDropped(item, e.what());
        } catch (...) {
            LogDropped(item, "unknown failure");
        }
    }
    // Releases the payloads now instead of holding them until the next wake.
    batch_.clear();
    CNewsPacket packet;
    // The limit is tested first, since a packet fetched after reaching it would be taken from the
    // news side and never sent. Packets that do not go out are consumed and count towards the
    // limit too.
    while (counts.news < kNewsPerWake && NEWSAPI_bGetOneSendPacket(packet)) {
        ++counts.news;
        if (NM_bNewsPacketGoesOut(packet.header.function_no)) {
            manager_->bSendRequest(packet.header, packet.payload);
        }
    }
    return counts;
}

void CClientDataProcThread::execute_signal(bool&) {
    try {
        // A backlog is worked off wake after wake: waiting out the 10 ms between batches of
        // 100 would cap the thread at 10,000 messages a second.
        if (Wake().items == kItemsPerWake && queue_.size() != 0) {
            // The thread must signal itself here, because pushes into a queue that is not empty do
            // not. If a full batch emptied the queue exactly, the next push does the waking.
            signal();
        }
    } catch (const std::exception& e) {
        // A handler's failure loses its message, never the thread.
        DMMainLog().Error("client data thread: %s", e.what());
    } catch (...) {
        DMMainLog().Error("client data thread: unknown failure");
    }
}

// A timeout does the same work, so news packets are picked up even while no client data arrives.
void CClientDataProcThread::execute_timeout(bool& stop) {
    execute_signal(stop);
}

CSNetManager::CSNetManager() : thread_(qvb::make_thread<CClientDataProcThread>(this)) {}

CSNetManager::~CSNetManager() {
    CloseAll();
}

bool CSNetManager::bStartClientData() {
    // Leftovers of an earlier run are discarded before the start; clearing afterwards could lose
    // new items.
    thread_->queue().clear();
    return thread_->start();
}

bool CSNetManager::bAddChannel(const qvb::ref_ptr<CSNetChannel>& channel) {
    // The channel must have been opened, since its service id is the key by which callbacks find
    // it.
    if (!channel || channel->GetServiceID() == 0) {
        return false;
    }
    qvb::ScopedLock guard(lock_);
    channels_[channel->GetServiceID()] = channel;
    return true;
}

bool CSNetManager::bRemoveChannel(const uint32_t& service_id) {
    qvb::ref_ptr<CSNetChannel> channel;
    {
        qvb::ScopedLock guard(lock_);
        auto it = channels_.find(service_id);
        if (it == channels_.end()) {
            return false;
        }
        // This reference keeps the channel alive once it has left the map. Close then runs outside
        // the lock, which FindChannel needs for every transport callback, so a stop that waits for
        // a callback cannot block on it.
        channel = it->second;
        channels_.erase(it);
    }
    channel->Close();
    RemoveService(service_id);
    return true;
}

qvb::ref_ptr<CSNetChannel> CSNetManager::FindChannel(const uint32_t& service_id) {
    qvb::ScopedLock guard(lock_);
    auto it = channels_.find(service_id);
    // Returning a counted reference lets a callback finish on its channel even if another thread
    // removes it meanwhile.
    return it == channels_.end() ? qvb::ref_ptr<CSNetChannel>() : it->second;
}

void CSNetManager::CloseAll() {
    std::map<uint32_t, qvb::ref_ptr<CSNetChannel>> gone;
    {
        qvb::ScopedLock guard(lock_);
        // From here callbacks find no channel and do nothing, and a second call, such as the
        // destructor's after an explicit CloseAll, has none left to close. The channels are
        // released at the very end, after the transport and the thread were told to stop.
        gone.swap(channels_);
    }
    for (auto& [id, channel] : gone) {
        channel->Close();
    }
    Stop();
    thread_->stop();
    gone.clear();
}

void CSNetManager::OnAccept(const uint32_t& conn_id, const uint32_t& svc_id, bool& accept) {
    // For an unknown service the accept flag stays as the transport passed it in.
    if (qvb::ref_ptr<CSNetChannel> channel = FindChannel(svc_id)) {
        channel->OnAccept(conn_id, accept);
    }
}

void CSNetManager::OnRecvData(const uint32_t& conn_id, const uint32_t& svc_id, qvb::bbdata_t& data) {
    if (qvb::ref_ptr<CSNetChannel> channel = FindChannel(svc_id)) {
        channel->OnRecvData(conn_id, data);
    }
}

void CSNetManager::OnPeerClose(const uint32_t& conn_id, const uint32_t& svc_id) {
    if (qvb::ref_ptr<CSNetChannel> channel = FindChannel(svc_id)) {
        channel->OnPeerClose(conn_id);
    }
}

void CSNetManager::OnCommError(const uint32_t& conn_id, const uint32_t& svc_id, int code, int sys_error) {
    if (qvb::ref_ptr<CSNetChannel> channel = FindChannel(svc_id)) {
        channel->OnCommError(conn_id, code, sys_error);
    }
}

// This overload is the transport's callback; the one taking a connection is called from Handle,
// once the queued event has its turn on the client-data thread.
void CSNetManager::OnConnected(const uint32_t& conn_id, const uint32_t& svc_id) {
    if (qvb::ref_ptr<CSNetChannel> channel = FindChannel(svc_id)) {
        channel->OnConnected(conn_id);
    }
}
