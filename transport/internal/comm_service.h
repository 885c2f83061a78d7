// CCommService: the base of the transport's services, and the I/O contexts whose completions the
// engine's workers hand back to them. Services are shared: the table and every call in progress hold one.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>

#include "platform/sys/thread_annotations.h"
#include "base/bbdata.h"
#include "platform/net/completion_port.h"

class CCommManager;

class CCommService : public std::enable_shared_from_this<CCommService> {
public:
    CCommService(CCommManager* engine, uint32_t svc_id) : m_engine(engine), m_svc_id(svc_id) {}
    virtual ~CCommService() = default;
    CCommService(const CCommService&) = delete;
    CCommService& operator=(const CCommService&) = delete;

    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void OnWatch() {}
    virtual bool SendByQue(uint32_t /*conn_id*/, const qvb::bbdata_t& /*data*/) { return false; }
    virtual bool GetSendQueInfo(uint32_t, int&, uint32_t&, uint32_t&) { return false; }
    virtual bool CloseConnection(uint32_t /*conn_id*/) { return false; }
    virtual bool SendByQueThenClose(uint32_t, const qvb::bbdata_t&) { return false; }
    virtual bool GetLocalAddress(uint32_t, std::string&) { return false; }
    virtual bool GetRemoteAddress(uint32_t, std::string&) { return false; }
    // Completions; `generation` is the connection attempt (client) or listener (server) or socket
    // (multicast) that started the operation, `conn_id` the server connection it belongs to.
    virtual void OnRecvDone(int /*error*/, uint32_t /*conn_id*/, uint32_t /*generation*/,
                            const qvb::bbdata_t& /*buf*/, uint32_t /*bytes*/) {}
    virtual void OnSendDone(int /*error*/, uint32_t /*conn_id*/, uint32_t /*generation*/,
                            const qvb::bbdata_t& /*buf*/, uint32_t /*offset*/, uint32_t /*bytes*/) {}
    // `accepted` is the new socket or -1; the callee takes it by setting the context's field to -1.
    virtual void OnAcceptDone(int /*error*/, uint32_t /*generation*/, int& /*accepted*/,
                              const sockaddr_storage& /*peer*/) {}
    virtual void OnRecvFromDone(int /*error*/, uint32_t /*generation*/, const qvb::bbdata_t& /*buf*/,
                                uint32_t /*bytes*/, bool /*truncated*/, const sockaddr_storage& /*source*/) {}
    virtual void OnSendToDone(int /*error*/, uint32_t /*generation*/, uint32_t /*bytes*/) {}
    // Command 101: a connect thread finished attempt `generation`.
    virtual void OnConnectPosted(uint32_t /*generation*/) {}

    uint32_t Id() const { return m_svc_id; }
    bool IsStarted() const { return m_started.load(std::memory_order_acquire); }
    // Stored upper-cased; replaces a value of the same name.
    void SetProperty(const std::string& name, const std::string& value);
    // Each false when the property is absent or does not parse; the value is then left as it was.
    bool GetTextProperty(const char* name, std::string& value) const;
    bool GetUnsignedProperty(const char* name, uint32_t& value) const;

protected:
    CCommManager* const m_engine;  // borrowed: the engine outlives its services' calls
    const uint32_t m_svc_id;
    std::atomic<bool> m_started{false};

private:
    mutable qvp::CheckedMutex m_props_lock;
    std::map<std::string, std::string> m_props GUARDED_BY(m_props_lock);
};

// One asynchronous operation in flight; deleted by the worker after its completion call.
struct CIOContext : qvp::Overlapped {
    CIOContext(uint32_t svc, uint32_t gen) : svc_id(svc), generation(gen) {}
    virtual ~CIOContext() = default;
    virtual void Complete(CCommService& svc, int error, uint32_t bytes) = 0;

    uint32_t svc_id;
    uint32_t conn_id = 0;
    uint32_t generation;
};

struct CRecvContext : CIOContext {
    CRecvContext(uint32_t svc, uint32_t gen) : CIOContext(svc, gen), buf(1460) {}
    void Complete(CCommService& svc, int error, uint32_t bytes) override {
        svc.OnRecvDone(error, conn_id, generation, buf, bytes);
    }
    qvb::bbdata_t buf;
};

struct CSendContext : CIOContext {
    CSendContext(uint32_t svc, uint32_t gen, const qvb::bbdata_t& data, uint32_t from)
        : CIOContext(svc, gen), buf(data), offset(from) {}
    void Complete(CCommService& svc, int error, uint32_t bytes) override {
        svc.OnSendDone(error, conn_id, generation, buf, offset, bytes);
    }
    qvb::bbdata_t buf;
    uint32_t offset;
};

// An accept on a listening socket; a connection nobody took is closed with the context.
struct CAcceptContext : CIOContext {
    using CIOContext::CIOContext;
    ~CAcceptContext() override {
        if (accepted >= 0) {
            ::close(accepted);
        }
    }
    void Complete(CCommService& svc, int error, uint32_t /*bytes*/) override {
        svc.OnAcceptDone(error, generation, accepted, peer);
    }
};

// One datagram in; the buffer holds the largest datagram the transport passes on.
constexpr uint32_t kDatagramBuffer = 64512;
struct CRecvFromContext : CIOContext {
    CRecvFromContext(uint32_t svc, uint32_t gen) : CIOContext(svc, gen), buf(kDatagramBuffer) {}
    void Complete(CCommService& svc, int error, uint32_t bytes) override {
        svc.OnRecvFromDone(error, generation, buf, bytes, truncated, peer);
    }
    qvb::bbdata_t buf;
};

// One datagram out; holds the buffer until the send completes.
struct CSendToContext : CIOContext {
    CSendToContext(uint32_t svc, uint32_t gen, const qvb::bbdata_t& data) : CIOContext(svc, gen), buf(data) {}
    void Complete(CCommService& svc, int error, uint32_t bytes) override {
        svc.OnSendToDone(error, generation, bytes);
    }
    qvb::bbdata_t buf;
};

// A command posted to the workers by hand: {code, service id} plus the attempt it belongs to.
struct CPostedCommand {
    uint32_t code;
    uint32_t svc_id;
    uint32_t generation;
};
constexpr uint32_t kCmdConnected = 101;
