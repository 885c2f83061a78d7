// CQVDynCmdMan: commands are destroyed through their virtual destructors.
#include "util/dyn_cmd_man.h"

CQVDynCmdMan::~CQVDynCmdMan() {
    Clear();
}

bool CQVDynCmdMan::AddCmd(CQVBaseDynCmd* cmd) {
    if (!cmd || m_cmds.count(cmd->m_id) != 0) {
        return false;
    }
    m_cmds.emplace(cmd->m_id, std::unique_ptr<CQVBaseDynCmd>(cmd));
    return true;
}

bool CQVDynCmdMan::HasCmd(int id) const {
    return m_cmds.count(id) != 0;
}

CQVBaseDynCmd* CQVDynCmdMan::GetCmd(int id) const {
    auto it = m_cmds.find(id);
    return it == m_cmds.end() ? nullptr : it->second.get();
}

void CQVDynCmdMan::GetCmdIdVec(std::vector<int>& ids) const {
    ids.clear();
    for (const auto& entry : m_cmds) {
        ids.push_back(entry.first);
    }
}

void CQVDynCmdMan::Clear() {
    m_cmds.clear();
}
