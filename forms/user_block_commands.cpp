// The shared block commands.
#include "forms/internal/user_block_commands.h"

#include <algorithm>

#include "feed/dms_api.h"
#include "forms/forms_functions.h"
#include "forms/internal/key_wizzard.h"
#include "platform/controls/dialog.h"

namespace {

// Creates, renames and deletes user blocks in the block store and carries each accepted change
// over to the keyboard wizard's entries. Create and rename first check the typed name against the
// caller's list; after that all three load the wizard, change the store, and touch the wizard's
// entries only once the store has answered DM_OK. A refused change therefore leaves the entries
// alone.
constexpr const char* kProtectedNames[] = {"自选股", "条件股", "自选板块一", "自选板块二", "自选板块三"};

bool Listed(const std::vector<std::string>& listed, const std::string& name) {
    return std::find(listed.begin(), listed.end(), name) != listed.end();
}

HWND HandleOf(CWnd* parent) {
    return parent ? parent->m_hWnd : nullptr;
}

void Tell(CWnd* parent, const char* text) {
    ::MessageBox(HandleOf(parent), text, nullptr, MB_OK);
}

}  // namespace

bool IsProtectedBlockName(const std::string& name) {
    return std::any_of(std::begin(kProtectedNames), std::end(kProtectedNames),
                       [&](const char* p) { return name == p; });
}

bool CreateUserBlock(CWnd* parent, const std::vector<std::string>& listed, std::string& name) {
    std::string typed;
    // Any result but 1, or an empty name, counts as a cancel and ends without a message.
    if (ShowInputStringDlg(HandleOf(parent), "新建板块", "板块名称", "", typed) != 1 || typed.empty())
        return false;
    if (Listed(listed, typed)) {
        Tell(parent, "该板块已经存在，请重新输入！");
        return false;
    }
    const CBlockInfo block(kBlockTypeSelfBlock, typed);
    LoadKeyWizzard();  // before the store changes: a first fill would list the block already
    if (DMS_AddBlock(block) != DM_OK) {
        Tell(parent, "新建板块失败！");
        return false;
    }
    AddBlockKeyWizzard(block);
    name = typed;
    return true;
}

bool RenameUserBlock(CWnd* parent, const CBlockInfo& block, const std::vector<std::string>& listed,
                     std::string& newName) {
    std::string typed;
    // An unchanged name ends here quietly; further down it would be found in the list and reported
    // as taken.
    if (ShowInputStringDlg(HandleOf(parent), "板块改名", "板块名称", block.GetBlockName(), typed) != 1 ||
        typed.empty() || typed == block.GetBlockName())
        return false;
    if (Listed(listed, typed)) {
        Tell(parent, "该板块已经存在，请重新输入！");
        return false;
    }
    LoadKeyWizzard();
    if (DMS_RenameBlock(block, typed) != DM_OK) {
        Tell(parent, "修改板块名称失败！");
        return false;
    }
    // The block still carries its old name, so the old entry is removed by it and the new one
    // keeps the type.
    DeleteBlockKeyWizzard(block);
    AddBlockKeyWizzard(CBlockInfo(block.GetBlockType(), typed));
    newName = typed;
    return true;
}

// Neither asks the user nor checks for protected names; the caller does both beforehand.
bool DeleteUserBlock(const CBlockInfo& block) {
    LoadKeyWizzard();
    if (DMS_DeleteBlock(block) != DM_OK)
        return false;
    DeleteBlockKeyWizzard(block);
    return true;
}
