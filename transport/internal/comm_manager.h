// CCommManager: the engine behind QVCommManager. Owns the service table, the id counters, the proxy
// settings, the watch thread and the worker pool with its completion port.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/thread_annotations.h"
#include "base/threadbase.h"
#include "platform/net/completion_port.h"
#include "transport/internal/comm_service.h"
#include "transport/qv_comm_manager.h"

struct ProxySettings {
    int type = PROXY_NONE;
    std::string address;
    std::string user;
    std::string password;
};

class CCommManager {
public:
    explicit CCommManager(QVCommManager* owner);
    ~CCommManager();
    CCommManager(const CCommManager&) = delete;
    CCommManager& operator=(const CCommManager&) = delete;

    bool AddService(int style, uint32_t& svc_id);
    bool SetServiceProperty(uint32_t svc_id, const std::string& name, const std::string& value);
    bool SetProxy(int type, const std::string& address, const std::string& user, const std::string& password);
    bool RemoveService(uint32_t svc_id);
    bool StartService(uint32_t svc_id);
    void StopService(uint32_t svc_id);
    bool Start();
    void Stop();
    std::shared_ptr<CCommService> Find(uint32_t svc_id);

    // Used by the services.
    QVCommManager* Owner() const { return m_owner; }
    // The port while the pool runs, else null; callers keep the reference for one operation.
    std::shared_ptr<qvp::CompletionPort> Port();
    bool PostCommand(const CPostedCommand& cmd);
    // The next id of a server connection, shared by every service of this manager.
    uint32_t NextConnectionId();
    ProxySettings GetProxy();
    // Connect threads announce themselves so that Stop and the destructor can wait for them.
    void ConnectThreadBegin();
    void ConnectThreadEnd();

private:
    bool StartPool();
    void StopPool();
    void WorkerLoop(std::shared_ptr<qvp::CompletionPort> port);
    void Dispatch(const qvp::Completion& c);
    class _Watch_Thread;
    void WatchWalk();
    // The lowest service id above `after`, with a reference to it; false at the end.
    bool NextService(uint32_t after, uint32_t& id, std::shared_ptr<CCommService>& svc);
    void WaitConnectThreads(bool forever);

    QVCommManager* const m_owner;        // borrowed: the manager that owns this engine
    std::atomic<bool> m_started{false};  // changed only by the controlling thread (Start, Stop)

    qvp::CheckedMutex m_identity_lock;
    int32_t m_last_conn_id GUARDED_BY(m_identity_lock) = 0;
    int32_t m_last_svc_id GUARDED_BY(m_identity_lock) = 0;

    qvp::CheckedMutex m_table_lock;  // held for a lookup or one walk step only
    std::map<uint32_t, std::shared_ptr<CCommService>> m_services GUARDED_BY(m_table_lock);

    qvp::CheckedMutex m_proxy_lock;
    ProxySettings m_proxy GUARDED_BY(m_proxy_lock);

    qvp::CheckedMutex m_port_lock;
    std::shared_ptr<qvp::CompletionPort> m_port GUARDED_BY(m_port_lock);
    std::vector<std::thread> m_workers;  // controlling thread only

    std::shared_ptr<_Watch_Thread> m_watch;  // while started; controlling thread only

    qvp::CheckedMutex m_connect_lock;
    std::condition_variable m_connect_done;
    int m_connect_threads GUARDED_BY(m_connect_lock) = 0;
};

// Logs a failure that the owner hears of by no callback.
void TransportLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Marks the calling thread as a TCP client's connect thread, so that a Stop called from a callback
// there does not wait for its own thread.
void MarkConnectThread();
