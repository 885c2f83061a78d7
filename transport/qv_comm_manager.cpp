// QVCommManager forwards every member to its engine; bad ids answer false, never throw.
#include "transport/qv_comm_manager.h"

#include "transport/internal/comm_manager.h"

// Gives users one class to derive from while the work is done by the engine behind a pointer. The
// engine is handed this object, which is how the callbacks reach the subclass. Calls that
// configure, start or stop go straight to the engine; calls about a connection first look up the
// service by id and then ask it.
QVCommManager::QVCommManager() : m_engine(new CCommManager(this)) {}

// The subclass part is already destroyed when this runs, so its callback overrides can no longer
// be reached from here.
QVCommManager::~QVCommManager() {
    delete m_engine;
}

bool QVCommManager::AddService(svcstyle_t style, uint32_t& svc_id) {
    return m_engine->AddService(style, svc_id);
}

bool QVCommManager::SetServiceProperty(const uint32_t& svc_id, const std::string& name,
                                       const std::string& value) {
    return m_engine->SetServiceProperty(svc_id, name, value);
}

bool QVCommManager::SetProxy(proxytype_t type, const std::string& address, const std::string& user,
                             const std::string& password) {
    return m_engine->SetProxy(type, address, user, password);
}

bool QVCommManager::RemoveService(const uint32_t& svc_id) {
    return m_engine->RemoveService(svc_id);
}

bool QVCommManager::StartServiceA(const uint32_t& svc_id) {
    return m_engine->StartService(svc_id);
}

void QVCommManager::StopService(const uint32_t& svc_id) {
    m_engine->StopService(svc_id);
}

bool QVCommManager::Start() {
    return m_engine->Start();
}

void QVCommManager::Stop() {
    m_engine->Stop();
}

// Find gives a null for an unknown id, and a service that is not started is refused before it sees
// the data.
bool QVCommManager::SendByQue(const uint32_t& conn_id, const uint32_t& svc_id, const qvb::bbdata_t& data) {
    auto svc = m_engine->Find(svc_id);
    return svc && svc->IsStarted() && svc->SendByQue(conn_id, data);
}

bool QVCommManager::SendByQueThenClose(const uint32_t& conn_id, const uint32_t& svc_id,
                                       const qvb::bbdata_t& data) {
    auto svc = m_engine->Find(svc_id);
    return svc && svc->SendByQueThenClose(conn_id, data);
}

// With an unknown id the three outputs are left untouched, so read them only after true.
bool QVCommManager::GetSendQueInfo(const uint32_t& conn_id, const uint32_t& svc_id, int& buffers,
                                   uint32_t& bytes, uint32_t& sent) {
    auto svc = m_engine->Find(svc_id);
    return svc && svc->GetSendQueInfo(conn_id, buffers, bytes, sent);
}

bool QVCommManager::CloseConnection(const uint32_t& conn_id, const uint32_t& svc_id) {
    auto svc = m_engine->Find(svc_id);
    return svc && svc->CloseConnection(conn_id);
}

// A multicast service ignores conn_id and gives the group's address, both here and in
// GetRemoteAddress.
bool QVCommManager::GetLocalAddress(const uint32_t& conn_id, const uint32_t& svc_id, std::string& out) {
    auto svc = m_engine->Find(svc_id);
    return svc && svc->GetLocalAddress(conn_id, out);
}

bool QVCommManager::GetRemoteAddress(const uint32_t& conn_id, const uint32_t& svc_id, std::string& out) {
    auto svc = m_engine->Find(svc_id);
    return svc && svc->GetRemoteAddress(conn_id, out);
}
