// CTcpClientService: one TCP connection to one server, optionally through a proxy, re-made after a
// delay whenever it breaks. The blocking connect runs on a short-lived connect thread per attempt;
// everything after it is completions on the engine's workers.
#pragma once

#include <netinet/in.h>

#include <memory>
#include <string>

#include "base/lock.h"
#include "transport/internal/comm_service.h"
#include "transport/internal/send_queue.h"

class CTcpClientService : public CCommService {
public:
    enum State { kStopped = 0, kClosed = 1, kConnecting = 2, kConnected = 3 };

    CTcpClientService(CCommManager* engine, uint32_t svc_id);
    ~CTcpClientService() override;

    bool Start() override;
    void Stop() override;
    void OnWatch() override;
    bool SendByQue(uint32_t conn_id, const qvb::bbdata_t& data) override;
    bool CloseConnection(uint32_t conn_id) override;
    bool GetLocalAddress(uint32_t conn_id, std::string& out) override;
    bool GetRemoteAddress(uint32_t conn_id, std::string& out) override;
    void OnRecvDone(int error, uint32_t conn_id, uint32_t generation, const qvb::bbdata_t& buf,
                    uint32_t bytes) override;
    void OnSendDone(int error, uint32_t conn_id, uint32_t generation, const qvb::bbdata_t& buf, uint32_t offset,
                    uint32_t bytes) override;
    void OnConnectPosted(uint32_t generation) override;

private:
    // One connection attempt. Its socket belongs to the attempt until the worker takes it over, so an
    // abandoned attempt's socket number cannot be reused under a connect thread still working on it.
    struct Attempt;
    friend class _TCP_Client_Connect_Thread;

    static void ConnectThreadProc(std::shared_ptr<CTcpClientService> self, std::shared_ptr<Attempt> attempt,
                                  std::string server);
    bool NewAttemptLocked();
    bool BeginAttemptLocked();
    void CloseLocked();
    void FailLocked(int code, int sys_error);
    bool PostRecvLocked();
    bool PostSendLocked(const qvb::bbdata_t& buf, uint32_t offset);
    bool KickLocked();

    qvb::CriticalSection m_lock;  // guards everything below and the send path; re-entrant for callbacks
    int m_socket = -1;            // the connected socket, attached to m_port
    std::shared_ptr<qvp::CompletionPort> m_port;
    std::shared_ptr<Attempt> m_attempt;  // while connecting
    sockaddr_in m_local{};
    sockaddr_in m_remote{};
    CSendQueue m_queue;
    uint32_t m_activity = 0;
    int m_state = kStopped;
    uint32_t m_generation = 0;  // attempt number; stale completions and commands carry an older one
    std::string m_server = "0.0.0.0:0";
    uint32_t m_idle_break = 0;
    uint32_t m_autoconn = 0;
};
