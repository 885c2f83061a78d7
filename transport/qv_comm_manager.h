// QVCommManager: the transport's one exported class. A user derives from it, implements the five
// callbacks (called on the transport's worker, watch and connect threads), adds services and starts it.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "base/bbdata.h"
#include "transport/sock_export.h"

class CCommManager;

enum svcstyle_t { SVC_TCPSERVER = 1, SVC_MULTICAST = 2, SVC_TCPCLIENT = 3 };

enum proxytype_t { PROXY_NONE = 0, PROXY_SOCKS4 = 1, PROXY_SOCKS4A = 2, PROXY_SOCKS5 = 3, PROXY_HTTP = 4 };

// Codes reported through OnCommError.
enum : int {
    QVCOMM_SERVER_IDLE = 101,
    QVCOMM_SERVER_ATTACH = 102,
    QVCOMM_RECV_FAILED = 103,
    QVCOMM_SEND_FAILED = 104,
    QVCOMM_MCAST_RECV_FAILED = 105,
    QVCOMM_MCAST_SEND_FAILED = 106,
    QVCOMM_CONNECT_FAILED = 107,
};

// System error of a code 107 that a proxy handshake caused: this base plus the proxy's result code.
constexpr int kProxyErrorBase = 30000;

class QV_SOCK_API QVCommManager {
public:
    QVCommManager();
    // Stops everything. A subclass must call Stop in its own destructor: callbacks may run until then.
    virtual ~QVCommManager();
    QVCommManager(const QVCommManager&) = delete;
    QVCommManager& operator=(const QVCommManager&) = delete;

    virtual void OnAccept(const uint32_t& conn_id, const uint32_t& svc_id, bool& accept) = 0;
    virtual void OnRecvData(const uint32_t& conn_id, const uint32_t& svc_id, qvb::bbdata_t& data) = 0;
    virtual void OnPeerClose(const uint32_t& conn_id, const uint32_t& svc_id) = 0;
    virtual void OnCommError(const uint32_t& conn_id, const uint32_t& svc_id, int code, int sys_error) = 0;
    virtual void OnConnected(const uint32_t& conn_id, const uint32_t& svc_id) = 0;

    bool AddService(svcstyle_t style, uint32_t& svc_id);
    bool SetServiceProperty(const uint32_t& svc_id, const std::string& name, const std::string& value);
    bool SetProxy(proxytype_t type, const std::string& address, const std::string& user,
                  const std::string& password);
    bool RemoveService(const uint32_t& svc_id);
    bool StartServiceA(const uint32_t& svc_id);
    void StopService(const uint32_t& svc_id);
    bool Start();
    void Stop();
    bool SendByQue(const uint32_t& conn_id, const uint32_t& svc_id, const qvb::bbdata_t& data);
    bool SendByQueThenClose(const uint32_t& conn_id, const uint32_t& svc_id, const qvb::bbdata_t& data);
    bool GetSendQueInfo(const uint32_t& conn_id, const uint32_t& svc_id, int& buffers, uint32_t& bytes,
                        uint32_t& sent);
    bool CloseConnection(const uint32_t& conn_id, const uint32_t& svc_id);
    bool GetLocalAddress(const uint32_t& conn_id, const uint32_t& svc_id, std::string& out);
    bool GetRemoteAddress(const uint32_t& conn_id, const uint32_t& svc_id, std::string& out);

private:
    CCommManager* m_engine;  // owned: created by the constructor, destroyed by the destructor
};

// "host:port", split at the first colon; the host resolved by name unless empty or dotted.
QV_SOCK_API bool ParseIPAddressString(const char* text, sockaddr* address, int* length);
// The same split without resolving.
QV_SOCK_API bool ParseIPAddressString(const char* text, std::string& host, unsigned short& port);
// "a.b.c.d:port" for an IPv4 address; cleared for any other family.
QV_SOCK_API void GetSocketAddressString(const sockaddr* address, std::string& out);
