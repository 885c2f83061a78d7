// CQVDynCmdMan: the table from run-time command ids to their commands, for menus, tool bars
// and tabs. Used on the UI thread only; it owns every command stored.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "qv_dyncmd.h"
#include "platform/sys/thread.h"
#include "util/util_export.h"

class QV_UTIL_API CQVDynCmdMan {
public:
    CQVDynCmdMan() = default;
    virtual ~CQVDynCmdMan();
    CQVDynCmdMan(const CQVDynCmdMan&) = delete;
    CQVDynCmdMan& operator=(const CQVDynCmdMan&) = delete;

    // Takes ownership and answers true; false (the caller keeps cmd) when the id is present.
    bool AddCmd(CQVBaseDynCmd* cmd);
    bool HasCmd(int id) const;
    CQVBaseDynCmd* GetCmd(int id) const;
    // Replaces ids with every stored id, ascending.
    void GetCmdIdVec(std::vector<int>& ids) const;
    void Clear();

private:
    std::map<int32_t, std::unique_ptr<CQVBaseDynCmd>> m_cmds;
    const uint32_t m_owner_thread = GetCurrentThreadId();  // checked in debug builds
};
