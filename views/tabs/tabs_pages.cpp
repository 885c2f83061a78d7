// CQVTabs: the pages of the settings, their tabs and popup menus, and the parameters that select
// them.
#include <cstring>
#include <vector>

#include "feed/dm_market_api.h"
#include "feed/dms_api.h"
#include "platform/controls/menu.h"
#include "util/settings_functions.h"
#include "views/tabs/internal/tabs_settings.h"
#include "views/tabs/qv_tabs.h"
#include "views/tabs/tabs_model.h"

using qvtabs::ForEachChild;
using qvtabs::Text;

namespace {

using PageCmd = CQVTDynCmd<CQVAttrTreeNode*, CQVTabs::kPageCmd>;
using SectionCmd = CQVTDynCmd<CSectionInfo, CQVTabs::kSectionCmd>;
using BlockCmd = CQVTDynCmd<CBlockInfo, CQVTabs::kBlockCmd>;
using SectionParam = TQVParam<CSectionInfo, QVPT_SECTION>;
using BlockParam = TQVParam<CBlockInfo, QVPT_BLOCK>;
using GroupParam = TQVParam<std::string, QVPT_GROUP>;

// A popup menu starts a new column after this many items of one block type or one market.
constexpr int kMenuColumn = 20;

}  // namespace

// Turns the Pages settings into tabs and keeps child, caption and selected tab in step. LoadPages
// gives each tab a command id and maps it in m_pageCmds to its page key, which PageOf reads back,
// null for an unknown id. A plain tab leads to OnSelectTab, a popup tab to OnPopupTab, and a
// parameter change to ChangeParam, which finds its tab with FindTabFor. The caption doubles as the
// record of what is shown: it sets the menu's check mark and stops a repeated choice from
// reloading the child.
CQVAttrTreeNode* CQVTabs::PageOf(UINT cmdId) const {
    CQVBaseDynCmd* cmd = m_pageCmds.GetCmd(static_cast<int>(cmdId));
    return cmd && cmd->GetType() == kPageCmd ? static_cast<PageCmd*>(cmd)->m_value : nullptr;
}

int CQVTabs::IndexOfCmd(UINT cmdId) const {
    return m_pTabPanel ? m_pTabPanel->FindButtonIndex(static_cast<int>(cmdId)) : -1;
}

// Ids count up from 1 in settings order, which leaves 0 free for FindTabFor to mean "already
// shown". A Block page makes one tab per block type: a SymbolGroup page, a Block page with three
// types and a Service page get ids 1, then 2 to 4 for the same Block key, then 5.
void CQVTabs::LoadPages() {
    m_pageCmds.Clear();
    int next = 1;
    int defaultIndex = -1;
    CQVAttrTreeNode* viewKey = ViewKey();
    auto addTab = [&](CQVAttrTreeNode* page, const std::string& text, bool popup) {
        const int id = next++;
        if (!m_pageCmds.AddCmd(new PageCmd(id, page)))
            return -1;
        return popup ? m_pTabPanel->AddButtonEx(static_cast<UINT>(id), text.c_str(), -1, 1)
                     : m_pTabPanel->AddButton(static_cast<UINT>(id), text.c_str(), -1);
    };
    ForEachChild(viewKey ? QVS_GetKey(viewKey, "Pages") : nullptr, [&](CQVAttrTreeNode* page) {
        const std::string type = Text(page, "Type");
        if (type == "Block") {
            std::vector<std::string> types;
            if (DMS_GetBlockType(types) == DM_OK)
                for (const std::string& t : types)
                    addTab(page, t, true);
        } else if (type == "Service") {
            addTab(page, Text(page, "Caption"), true);
        } else if (type == "SymbolGroup") {
            const int index = addTab(page, Text(page, "Caption"), false);
            // next - 1 is the id addTab has just used. Only SymbolGroup pages can be the default,
            // and the last one marked wins.
            if (QVS_GetIntAttr(page, "Default", 0) == 1 && index >= 0)
                defaultIndex = IndexOfCmd(static_cast<UINT>(next - 1));
        }
    });
    if (defaultIndex < 0)
        return;
    if (m_pTabPanel->IsPopupButton(defaultIndex))
        m_pTabPanel->SetSelectedPopupItem(defaultIndex, tagTPTABINFO{}, TRUE);
    else
        m_pTabPanel->SetSelectedIndex(defaultIndex, TRUE);
}

// Builds the parameters from the page's child keys whose names begin with P; rfind from position 0
// tests just the first character. Keys of a type other than section or block add nothing.
CQVParamSet CQVTabs::PageParams(CQVAttrTreeNode* page) const {
    CQVParamSet params;
    ForEachChild(page, [&](CQVAttrTreeNode* key) {
        if (QVS_GetKeyName(key).rfind('P', 0) != 0)
            return;
        const int kind = QVS_GetIntAttr(key, "Type", 0);
        if (kind == QVPT_SECTION) {
            const auto service = static_cast<uint8_t>(QVS_GetIntAttr(key, "Service", 0));
            const auto section = static_cast<uint8_t>(QVS_GetIntAttr(key, "Section", 0));
            std::string name;
            DM_bGetSectionName(service, section, name);
            params.Add(new SectionParam(CSectionInfo(service, section, name)));
        } else if (kind == QVPT_BLOCK) {
            params.Add(new BlockParam(CBlockInfo(Text(key, "BlockType"), Text(key, "BlockName"))));
        }
    });
    return params;
}

// The child is switched before SendToChild, so the page's parameters reach the new view and not
// the old one. A page without a ClassName keeps the present child and still sends to it.
void CQVTabs::OnSelectTab(UINT cmdId) {
    CQVAttrTreeNode* page = PageOf(cmdId);
    if (!page)
        return;
    ShowChildFor(Text(page, "ClassName"));
    const std::string caption = Text(page, "Caption");
    SetCaption(caption);
    RedrawCaption();
    SendToChild(PageParams(page), caption);
}

// Builds the menu, waits for a choice and shows the result. The menu's ids start again at 1001 on
// every opening, so m_popupCmds is cleared first and its entries hold good only until the next
// popup.
void CQVTabs::OnPopupTab(int index, const RECT& button, UINT cmdId, const std::string& tabText) {
    CQVAttrTreeNode* page = PageOf(cmdId);
    if (!page)
        return;
    m_popupCmds.Clear();
    HMENU menu = ::CreatePopupMenu();
    if (!menu)
        return;
    const std::string current = GetCaption();
    int id = kTabsFirstMenuItem;
    auto add = [&](int inGroup, const std::string& text, CQVBaseDynCmd* cmd) {
        UINT flags = MF_STRING;
        if (text == current)
            flags |= MF_CHECKED;
        // inGroup counts from 0 within one block type or market, so a column starts at the 21st
        // and 41st item of each: two markets of 25 give one break inside each and none between
        // them.
        if (inGroup > 0 && inGroup % kMenuColumn == 0)
            flags |= MF_MENUBARBREAK | MF_MENUBREAK;
        // A refused command is not in the table, so it is deleted here, and id stays put for the
        // next item.
        if (!m_popupCmds.AddCmd(cmd)) {
            delete cmd;
            return;
        }
        ::AppendMenu(menu, flags, static_cast<UINT_PTR>(id), text.c_str());
        ++id;
    };
    const std::string type = Text(page, "Type");
    if (type == "Block") {
        std::vector<std::string> names;
        // LoadPages used the block type as the button's text, so tabText is the type to ask for.
        if (DMS_GetBlockName(tabText, names) == DM_OK)
            for (size_t i = 0; i < names.size(); ++i)
                add(static_cast<int>(i), names[i], new BlockCmd(id, CBlockInfo(tabText, names[i])));
    } else if (type == "Service") {
        ForEachChild(page, [&](CQVAttrTreeNode* key) {
            if (!QVS_HasAttr(key, "Service"))
                return;
            const auto service = static_cast<uint8_t>(QVS_GetIntAttr(key, "Service", 0));
            std::vector<unsigned char> ids;
            std::vector<std::string> names;
            if (!DM_bGetSection(ids, names, service))
                return;
            for (size_t i = 0; i < ids.size() && i < names.size(); ++i)
                add(static_cast<int>(i), names[i], new SectionCmd(id, CSectionInfo(service, ids[i], names[i])));
        });
    }
    if (::GetMenuItemCount(menu) == 0) {
        // An empty menu would open as a sliver that says nothing.
        const std::string none = type == "Block" ? "没有" + tabText : std::string("没有可选的板块");
        ::AppendMenu(menu, MF_STRING | MF_GRAYED, 0, none.c_str());
    }
    // button is in the panel's client coordinates. Its top left corner becomes the menu's bottom
    // edge, so the menu opens upwards from the strip at the bottom.
    POINT at{button.left, button.top};
    m_pTabPanel->ClientToScreen(&at);
    const auto chosen = static_cast<int>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_BOTTOMALIGN, at.x, at.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(menu);
    // With TPM_RETURNCMD the call gives the chosen item's id, or 0 when the menu is dismissed;
    // then tab, child and caption stay as they were.
    if (chosen <= 0)
        return;
    const std::string className = Text(page, "ClassName");
    if (CQVBaseDynCmd* cmd = m_popupCmds.GetCmd(chosen); cmd && !className.empty()) {
        CQVParamSet params;
        std::string name;
        if (cmd->GetType() == kBlockCmd) {
            const CBlockInfo& block = static_cast<BlockCmd*>(cmd)->m_value;
            name = block.GetBlockName();
            params.Add(new BlockParam(block));
        } else if (cmd->GetType() == kSectionCmd) {
            const CSectionInfo& section = static_cast<SectionCmd*>(cmd)->m_value;
            name = section.name;
            params.Add(new SectionParam(section));
        }
        if (!params.IsEmpty() && name != GetCaption()) {
            ShowChildFor(className);
            SetCaption(name);
            RedrawCaption();
            SendToChild(params, name);
        }
    }
    m_pTabPanel->SetSelectedPopupItem(index, tagTPTABINFO{}, TRUE);
}

// Finds the tab that can show param: a positive result is its command id, 0 means that its name is
// already the caption, and -1 that no tab fits. name is set whenever a tab fits, even for 0.
int CQVTabs::FindTabFor(const CQVParam& param, std::string& name) const {
    std::vector<int> ids;
    m_pageCmds.GetCmdIdVec(ids);
    const std::string caption = GetCaption();
    // The tabs of one Block page share a key, so only the button's text tells which block type
    // each stands for.
    auto tabText = [&](int id) {
        UINT cmd = 0;
        std::string text;
        m_pTabPanel->GetButtonInfo(IndexOfCmd(static_cast<UINT>(id)), cmd, text);
        return text;
    };
    switch (param.GetType()) {
        case QVPT_SECTION: {
            const CSectionInfo& section = static_cast<const SectionParam&>(param).m_value;
            for (int id : ids) {
                CQVAttrTreeNode* page = PageOf(static_cast<UINT>(id));
                if (Text(page, "Type") != "Service")
                    continue;
                bool serves = false;
                ForEachChild(page, [&](CQVAttrTreeNode* key) {
                    serves = serves || (QVS_HasAttr(key, "Service") &&
                                        QVS_GetIntAttr(key, "Service", -1) == section.service_id);
                });
                if (serves) {
                    name = section.name;
                    return section.name == caption ? 0 : id;
                }
            }
            return -1;
        }
        case QVPT_BLOCK: {
            const CBlockInfo& block = static_cast<const BlockParam&>(param).m_value;
            for (int id : ids) {
                if (Text(PageOf(static_cast<UINT>(id)), "Type") != "Block" || tabText(id) != block.GetBlockType())
                    continue;
                name = block.GetBlockName();
                // The user's own blocks are shown again even under the same name: their members change.
                return !qvtabs::IsSelfBlockType(block.GetBlockType()) && name == caption ? 0 : id;
            }
            return -1;
        }
        case QVPT_GROUP: {
            const std::string& group = static_cast<const GroupParam&>(param).m_value;
            for (int id : ids) {
                if (Text(PageOf(static_cast<UINT>(id)), "Type") != "SymbolGroup" || tabText(id) != group)
                    continue;
                name = group;
                return group == caption ? 0 : id;
            }
            return -1;
        }
        default:
            return -1;
    }
}

// The search stops at the first parameter that has a tab, including one already shown (0). In that
// case, or when none fits, nothing changes and the child is not told.
void CQVTabs::ChangeParam(const CView* sender, const CQVParamSet& params) {
    int found = -1;
    std::string name;
    const CQVParam* matched = nullptr;
    for (int i = 0; i < params.GetCount() && found < 0; ++i) {
        if (const CQVParam* p = params.GetParam(i)) {
            found = FindTabFor(*p, name);
            matched = p;
        }
    }
    if (found <= 0)
        return;
    CQVAttrTreeNode* page = PageOf(static_cast<UINT>(found));
    const std::string className = Text(page, "ClassName");
    const int index = IndexOfCmd(static_cast<UINT>(found));
    if (className.empty() || index < 0)
        return;
    if (m_pTabPanel->IsPopupButton(index))
        m_pTabPanel->SetSelectedPopupItem(index, tagTPTABINFO{}, TRUE);
    else
        m_pTabPanel->SetSelectedIndex(index, TRUE);
    // The section's id is stored before ShowChildFor, so m_viewInfo already has it while the child
    // is being made.
    if (matched->GetType() == QVPT_SECTION)
        m_viewInfo.byReserved = static_cast<const SectionParam*>(matched)->m_value.section_id;
    ShowChildFor(className);
    SetCaption(name);
    RedrawCaption();
    // The child gets the caller's whole set with the original sender, where OnSelectTab sends the
    // page's own parameters in the container's name.
    if (CQVBaseView* child = ChildBase())
        child->ChangeParam(sender, params);
}
