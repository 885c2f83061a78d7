// CMulticastService: one member of one UDP multicast group; one queued buffer is one datagram.
// Callbacks run with no lock of the service held; the connection id is always 0.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sys/thread_annotations.h"
#include "transport/internal/comm_service.h"
#include "transport/internal/send_queue.h"

class CMulticastService : public CCommService {
public:
    CMulticastService(CCommManager* engine, uint32_t svc_id);
    ~CMulticastService() override;

    bool Start() override;
    void Stop() override;
    void OnWatch() override;
    bool SendByQue(uint32_t conn_id, const qvb::bbdata_t& data) override;
    bool GetLocalAddress(uint32_t conn_id, std::string& out) override;
    bool GetRemoteAddress(uint32_t conn_id, std::string& out) override;
    void OnRecvFromDone(int error, uint32_t generation, const qvb::bbdata_t& buf, uint32_t bytes, bool truncated,
                        const sockaddr_storage& source) override;
    void OnSendToDone(int error, uint32_t generation, uint32_t bytes) override;

    // Datagrams longer than the receive buffer, dropped since the service was made.
    uint64_t OversizedCount() const { return m_oversized.load(std::memory_order_relaxed); }
    // The port this member sends from (host order), 0 when not joined.
    uint16_t SendPort();

private:
    enum class Post { kPosted, kClosed, kFailed };
    Post PostRecvFrom(uint32_t generation);
    Post Kick();
    void CloseLocked() REQUIRES(m_lock);

    qvp::CheckedMutex m_lock;  // guards the socket and the port; never held during a callback
    int m_socket GUARDED_BY(m_lock) = -1;  // bound to the group's port: receives
    // Sends from a port of its own, so that the member can tell its own datagrams from those of other
    // members on the same machine, which share the group's port.
    int m_send_socket GUARDED_BY(m_lock) = -1;
    uint16_t m_send_port GUARDED_BY(m_lock) = 0;  // network order
    in_addr m_send_addr GUARDED_BY(m_lock){};     // the address they leave from
    bool m_send_addr_known GUARDED_BY(m_lock) = false;  // else the port alone tells our own
    uint32_t m_generation GUARDED_BY(m_lock) = 0;  // completions of an older socket are dropped
    std::shared_ptr<qvp::CompletionPort> m_port GUARDED_BY(m_lock);
    sockaddr_in m_group GUARDED_BY(m_lock){};
    ip_mreqn m_membership GUARDED_BY(m_lock){};
    CSendQueue m_queue;

    // Properties, read at each start (Start only).
    std::string m_group_addr = "0.0.0.0:0";
    std::string m_bind_ip;
    uint32_t m_ttl = 1;
    std::atomic<bool> m_loopback{true};

    std::atomic<uint64_t> m_oversized{0};
    std::atomic<bool> m_oversize_logged{false};  // one log line per burst of oversized datagrams
};
