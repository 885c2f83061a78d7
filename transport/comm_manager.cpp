// The engine: service table and ids, the two completion workers, the watch thread and the forwarding
// of every QVCommManager member. Workers and the watch thread never let an exception out.
#include "transport/internal/comm_manager.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdio>

#include "platform/sys/tick.h"
#include "transport/internal/comm_timings.h"
#include "transport/internal/multicast_service.h"
#include "transport/internal/tcp_client_service.h"
#include "transport/internal/tcp_server_service.h"

namespace {

// Runs the transport's services on two worker threads and a watch thread, around a table that maps
// ids to shared services. Finished I/O and posted commands arrive at one completion port, where a
// worker takes them off, looks the service up by id and calls it. The table lock is released
// before a service is called, so a service may be removed at any moment and lives on through the
// caller's reference. Start opens the port before it starts services, and Stop closes it after
// they have stopped.
constexpr int kWorkers = 2;
thread_local bool t_on_connect_thread = false;

// The counters begin at 0, so the first id is 1 and 0 stays free as the starting point of a table
// walk. The caller holds the lock that guards the counter.
int32_t next_id(int32_t& last) {
    last = last + 1 < 0 || last == INT32_MAX ? 1 : last + 1;
    return last;
}

}  // namespace

CommTimings& GetCommTimings() {
    static CommTimings timings;
    return timings;
}

void TransportLog(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::fputs("QVSock: ", stderr);
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
    va_end(args);
}

// Walks the services every interval; an exception ends that walk only.
class CCommManager::_Watch_Thread : public qvb::threadbase {
public:
    _Watch_Thread(CCommManager* engine, uint32_t interval)
        : threadbase("QVSock:CommManager WatchThread", interval, false), m_engine(engine) {}

protected:
    // After a throw, the services with higher ids are not looked at until the next interval.
    void execute_timeout(bool& /*stop*/) override {
        try {
            m_engine->WatchWalk();
        } catch (...) {
            TransportLog("a watch check threw; the walk ends early");
        }
    }

private:
    CCommManager* const m_engine;  // borrowed: Stop ends this thread before the engine goes
};

CCommManager::CCommManager(QVCommManager* owner) : m_owner(owner) {}

CCommManager::~CCommManager() {
    Stop();
    // Stop gives up on connect threads after a bounded wait and does nothing on an engine that is
    // not started. This wait has no limit, because a thread still running would call
    // ConnectThreadEnd on a destroyed engine.
    WaitConnectThreads(true);
    qvp::ScopedLock lock(m_table_lock);
    m_services.clear();
}

// Only enters the service in the table. If the engine is already running, the service still needs
// StartService.
bool CCommManager::AddService(int style, uint32_t& svc_id) {
    uint32_t id;
    {
        qvp::ScopedLock lock(m_identity_lock);
        id = static_cast<uint32_t>(next_id(m_last_svc_id));
    }
    std::shared_ptr<CCommService> svc;
    switch (style) {
        case SVC_TCPSERVER:
            svc = std::make_shared<CTcpServerService>(this, id);
            break;
        case SVC_MULTICAST:
            svc = std::make_shared<CMulticastService>(this, id);
            break;
        case SVC_TCPCLIENT:
            svc = std::make_shared<CTcpClientService>(this, id);
            break;
        default:
            return false;  // the id is used up all the same
    }
    qvp::ScopedLock lock(m_table_lock);
    m_services[id] = svc;
    svc_id = id;
    return true;
}

uint32_t CCommManager::NextConnectionId() {
    qvp::ScopedLock lock(m_identity_lock);
    return static_cast<uint32_t>(next_id(m_last_conn_id));
}

std::shared_ptr<CCommService> CCommManager::Find(uint32_t svc_id) {
    qvp::ScopedLock lock(m_table_lock);
    auto it = m_services.find(svc_id);
    return it == m_services.end() ? nullptr : it->second;
}

bool CCommManager::SetServiceProperty(uint32_t svc_id, const std::string& name, const std::string& value) {
    auto svc = Find(svc_id);
    if (!svc) {
        return false;
    }
    svc->SetProperty(name, value);
    return true;
}

bool CCommManager::SetProxy(int type, const std::string& address, const std::string& user,
                            const std::string& password) {
    if (type < PROXY_NONE || type > PROXY_HTTP) {
        return false;
    }
    if (type != PROXY_NONE) {
        sockaddr_in sa{};
        int len = sizeof sa;
        if (!ParseIPAddressString(address.c_str(), reinterpret_cast<sockaddr*>(&sa), &len) ||
            sa.sin_addr.s_addr == 0 || sa.sin_port == 0) {
            return false;
        }
    }
    qvp::ScopedLock lock(m_proxy_lock);
    m_proxy = ProxySettings{type, address, user, password};
    return true;
}

ProxySettings CCommManager::GetProxy() {
    qvp::ScopedLock lock(m_proxy_lock);
    return m_proxy;
}

bool CCommManager::RemoveService(uint32_t svc_id) {
    std::shared_ptr<CCommService> svc;
    {
        qvp::ScopedLock lock(m_table_lock);
        auto it = m_services.find(svc_id);
        if (it == m_services.end()) {
            return false;
        }
        svc = it->second;
        m_services.erase(it);
    }
    // Stopped only after the table lock is released, since stopping may take time or call back
    // into the engine. The id is already gone, so completions that arrive from here on find no
    // service and are just freed.
    if (svc->IsStarted()) {
        svc->Stop();
    }
    return true;
}

bool CCommManager::StartService(uint32_t svc_id) {
    auto svc = Find(svc_id);
    if (!svc || !m_started) {
        return false;
    }
    return svc->Start();
}

void CCommManager::StopService(uint32_t svc_id) {
    auto svc = Find(svc_id);
    if (svc && svc->IsStarted()) {
        svc->Stop();
    }
}

bool CCommManager::Start() {
    if (m_started) {
        return false;
    }
    if (!StartPool()) {
        return false;
    }
    // Made at each start so that the cadence in force then applies.
    m_watch = qvb::make_thread<_Watch_Thread>(this, GetCommTimings().watch_interval_ms.load());
    if (!m_watch->start()) {
        TransportLog("the watch thread could not be started; running without it");
    }
    // Set before the services start, because Stop returns at once while this is false and could
    // not undo a start that fails halfway.
    m_started = true;
    uint32_t id = 0;
    std::shared_ptr<CCommService> svc;
    // The id is passed by value as the place to continue from and by reference as the result, so
    // each call moves one service on.
    while (NextService(id, id, svc)) {
        if (!svc->IsStarted() && !svc->Start()) {
            Stop();
            return false;
        }
    }
    return true;
}

void CCommManager::Stop() {
    if (!m_started) {
        return;
    }
    // The watch goes first so that no check runs on services being stopped. The pool goes last so
    // that workers can still deliver what the stopping services and connect threads leave in the
    // queue.
    if (m_watch) {
        m_watch->stop();
        m_watch.reset();
    }
    uint32_t id = 0;
    std::shared_ptr<CCommService> svc;
    while (NextService(id, id, svc)) {
        if (svc->IsStarted()) {
            svc->Stop();
        }
    }
    WaitConnectThreads(false);
    StopPool();
    m_started = false;
}

bool CCommManager::StartPool() {
    auto port = std::make_shared<qvp::CompletionPort>();
    if (!port->Open()) {
        TransportLog("completion port could not be opened (errno %d)", errno);
        return false;
    }
    {
        qvp::ScopedLock lock(m_port_lock);
        m_port = port;
    }
    for (int i = 0; i < kWorkers; ++i) {
        // Each worker holds its own reference to the port, which stays valid after StopPool has
        // emptied m_port.
        m_workers.emplace_back([this, port] { WorkerLoop(port); });
    }
    return true;
}

void CCommManager::StopPool() {
    std::shared_ptr<qvp::CompletionPort> port;
    {
        qvp::ScopedLock lock(m_port_lock);
        // Emptied before the close, so that Port returns null and PostCommand fails from now on.
        port.swap(m_port);
    }
    if (port) {
        port->Close();  // the workers drain what is queued, then end
    }
    // Joins every worker, so this cannot run on one of them.
    for (auto& w : m_workers) {
        w.join();
    }
    m_workers.clear();
}

std::shared_ptr<qvp::CompletionPort> CCommManager::Port() {
    qvp::ScopedLock lock(m_port_lock);
    return m_port;
}

bool CCommManager::PostCommand(const CPostedCommand& cmd) {
    auto port = Port();
    if (!port) {
        return false;
    }
    auto* block = new CPostedCommand(cmd);
    // A null overlapped pointer marks a command, and the key carries the block. Once posted, the
    // block belongs to the queue until Dispatch frees it; after a failed post it is still ours to
    // delete.
    if (!port->Post(0, reinterpret_cast<uintptr_t>(block), nullptr)) {
        delete block;
        return false;
    }
    return true;
}

void CCommManager::WorkerLoop(std::shared_ptr<qvp::CompletionPort> port) {
    pthread_setname_np(pthread_self(), "QVSock:Worker");
    qvp::Completion c;
    while (port->GetQueued(c, qvp::kInfinite) == qvp::WaitResult::kCompletion) {
        // The try sits inside the loop so that a throwing handler costs one completion and not the
        // worker.
        try {
            Dispatch(c);
        } catch (...) {
            TransportLog("a completion handler threw; the completion is dropped");
        }
    }
}

void CCommManager::Dispatch(const qvp::Completion& c) {
    if (c.overlapped == nullptr) {
        std::unique_ptr<CPostedCommand> cmd(reinterpret_cast<CPostedCommand*>(c.key));
        if (cmd && cmd->code == kCmdConnected) {
            if (auto svc = Find(cmd->svc_id)) {
                svc->OnConnectPosted(cmd->generation);
            }
        }
        return;
    }
    // Every non-null overlapped pointer on this port must be a CIOContext made with new. Owning it
    // here frees it even if the service is gone or throws, and for an untaken accept that also
    // closes the socket.
    std::unique_ptr<CIOContext> ctx(static_cast<CIOContext*>(c.overlapped));
    if (auto svc = Find(ctx->svc_id)) {
        ctx->Complete(*svc, c.error, c.bytes);
    }
}

void CCommManager::WatchWalk() {
    uint32_t id = 0;
    std::shared_ptr<CCommService> svc;
    while (NextService(id, id, svc)) {
        if (svc->IsStarted()) {
            svc->OnWatch();
        }
    }
}

// Searching by id instead of keeping an iterator lets the table change between steps. With ids 1,
// 3 and 4, a walk standing at 3 goes on to 4 even if 3 has just been removed.
bool CCommManager::NextService(uint32_t after, uint32_t& id, std::shared_ptr<CCommService>& svc) {
    qvp::ScopedLock lock(m_table_lock);
    auto it = m_services.upper_bound(after);
    if (it == m_services.end()) {
        svc.reset();
        return false;
    }
    id = it->first;
    svc = it->second;
    return true;
}

void CCommManager::ConnectThreadBegin() {
    qvp::ScopedLock lock(m_connect_lock);
    ++m_connect_threads;
}

void CCommManager::ConnectThreadEnd() {
    qvp::ScopedLock lock(m_connect_lock);
    --m_connect_threads;
    // Notified under the lock, so the destructor's wait cannot return and destroy the condition
    // variable during this call.
    m_connect_done.notify_all();
}

void CCommManager::WaitConnectThreads(bool forever) {
    qvp::UniqueLock lock(m_connect_lock);
    // A connect thread is itself in the count and ends only after this returns. With three running
    // and one of them calling, the wait is over when the count falls to 1.
    int self = t_on_connect_thread ? 1 : 0;
    if (forever) {
        while (m_connect_threads > self)
            m_connect_done.wait(lock.native());
        return;
    }
    // Fixed once, so that wake-ups for other threads ending do not extend the wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(GetCommTimings().stop_wait_ms.load());
    while (m_connect_threads > self) {
        if (m_connect_done.wait_until(lock.native(), deadline) == std::cv_status::timeout) {
            // The last thread may have ended just as the time ran out, in which case there is
            // nothing to log.
            if (m_connect_threads > self)
                TransportLog("%d connect thread(s) still running after stop; they end on their own",
                             m_connect_threads - self);
            return;
        }
    }
}

void MarkConnectThread() {
    t_on_connect_thread = true;
}
