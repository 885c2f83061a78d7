// CQVDynCmdMan: commands are destroyed through their virtual destructors.
#include "util/dyn_cmd_man.h"

#include "platform/sys/thread_check.h"

// Holds commands in a map ordered by their own m_id, each owned through a unique_ptr, so dropping
// an entry destroys its command. Pointers from GetCmd are borrowed and end with Clear or the
// manager.
CQVDynCmdMan::~CQVDynCmdMan() {
    m_cmds.clear();  // the last owner may be another thread
}

bool CQVDynCmdMan::AddCmd(CQVBaseDynCmd* cmd) {
    QV_DCHECK_ON_THREAD(m_owner_thread);
    // Refusal comes before the unique_ptr takes cmd; otherwise a duplicate would be destroyed
    // while its caller still owns it.
    if (!cmd || m_cmds.count(cmd->m_id) != 0) {
        return false;
    }
    m_cmds.emplace(cmd->m_id, std::unique_ptr<CQVBaseDynCmd>(cmd));
    return true;
}

bool CQVDynCmdMan::HasCmd(int id) const {
    QV_DCHECK_ON_THREAD(m_owner_thread);
    return m_cmds.count(id) != 0;
}

CQVBaseDynCmd* CQVDynCmdMan::GetCmd(int id) const {
    QV_DCHECK_ON_THREAD(m_owner_thread);
    auto it = m_cmds.find(id);
    return it == m_cmds.end() ? nullptr : it->second.get();
}

void CQVDynCmdMan::GetCmdIdVec(std::vector<int>& ids) const {
    QV_DCHECK_ON_THREAD(m_owner_thread);
    ids.clear();
    for (const auto& entry : m_cmds) {
        ids.push_back(entry.first);
    }
}

void CQVDynCmdMan::Clear() {
    QV_DCHECK_ON_THREAD(m_owner_thread);
    m_cmds.clear();
}
