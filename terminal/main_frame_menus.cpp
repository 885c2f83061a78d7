// CMainFrame's settings-built menu: the menu bar from "Sys"/"Menu"/"MainMenu", its market
// section and block popups, the cell-view popup and the keyboard-wizard entries; the settings
// keys that items execute; and the dispatch of the dynamic command ranges.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clientdata/session/qv_session.h"
#include "controls/layout/main_tool_bar.h"
#include "feed/dm_api.h"
#include "feed/dm_market_api.h"
#include "feed/dms_api.h"
#include "include/qv_message.h"
#include "include/qv_param.h"
#include "include/qv_section_info.h"
#include "pane/pane_spt_wnd.h"
#include "platform/controls/menu.h"
#include "skin/custom_title.h"
#include "terminal/desktop_open.h"
#include "terminal/internal/menu_plan.h"
#include "terminal/main_frame.h"
#include "util/forms_loader.h"
#include "util/message_records.h"
#include "util/settings_functions.h"
#include "util/view_messages.h"

namespace {

using MenuCmd = CQVTDynCmd<CMainFrame::_tagMICmd, 1>;
using ToolCmd = CQVTDynCmd<CQVAttrTreeNode*, 2>;

// Kept as an array, since Is takes its length from the type. A popup with this caption is filled
// with the views below "Sys"/"ViewInfo"; its own "_MI" children are not read.
const char kCellViewCaption[] = "设置单元格类型";

bool HasPrefix(CQVAttrTreeNode* key, std::string_view prefix) {
    return QVS_GetKeyName(key).starts_with(prefix);
}

int Int(CQVAttrTreeNode* key, const char* name, int def = 0) {
    return QVS_GetIntAttr(key, name, def);
}

std::string Text(CQVAttrTreeNode* key, const char* name, const char* def = "") {
    return QVS_GetStringAttr(key, name, def);
}

// The service is narrowed to a byte, so the setting has to lie within 0 to 255: 27 stays 27, while
// 283 would also come out as 27.
CSymbolInfo SymbolOf(CQVAttrTreeNode* param) {
    return CSymbolInfo(static_cast<uint8_t>(Int(param, "Sev")), Text(param, "SylID"));
}

CBlockInfo BlockOf(CQVAttrTreeNode* param) {
    return CBlockInfo(Text(param, "BlkTy"), Text(param, "BlkName"));
}

using Plan = qvterm::MenuPlan;
using Kind = Plan::Kind;

// Names compared at a length known when compiling, which needs no call: the settings pass
// compares every attribute of every item.
template <size_t N>
[[gnu::always_inline]] inline bool Is(std::string_view text, const char (&literal)[N]) {
    // N counts the literal's closing zero: "Sep" has N 4 and compares 3 bytes. The size test comes
    // first, so memcmp does not read past a shorter text.
    return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}

// A rebuild mostly reads what the last one did: comparing is cheaper than copying. True when the
// text changed.
[[gnu::always_inline]] inline bool Refresh(std::string& held, std::string_view read) {
    if (std::string_view(held) == read)
        return false;
    // The view is copied here, so the record may outlive the settings lock under which it was
    // read.
    held.assign(read);
    return true;
}

// The "_Pm" keys of an item into the plan, read for a short code's entry or a market popup. True
// when a parameter differs from what its record held.
bool ReadParams(const CQVSettingsReader& reader, CQVAttrTreeNode* item, Plan& plan, Plan::Item& out)
    REQUIRES_SHARED(QVS_SettingsLock()) {
    // The records in the plan are reused from one reading to the next. Each field is therefore
    // compared with the old content first and then overwritten, and one difference in any
    // parameter marks the whole item.
    bool changed = false;
    // No other item takes parameters during this loop, so an item's parameters lie side by side
    // and a start and a count describe them. With 5 in use and two "_Pm" keys, firstParam is 5 and
    // paramCount 2: records 5 and 6.
    out.firstParam = static_cast<uint32_t>(plan.usedParams);
    for (CQVAttrTreeNode* child = item->m_firstChild; child; child = child->m_nextSibling) {
        if (!child->m_name.starts_with("_Pm"))
            continue;
        Plan::Param& param = plan.NextParam();
        // These start from zero for each key. An attribute the key lacks thus resets the reused
        // record instead of leaving the value of the last reading in it.
        int type = 0, service = 0, section = 0, itemNo = 0;
        std::string_view layout, group, blockType, blockName;
        reader.ForEachAttr(child, [&](const CQVBaseAttr& attr) {
            const std::string_view name = attr.m_name;
            if (const int32_t* value = CQVSettingsReader::IntOf(attr)) {
                if (Is(name, "Ty"))
                    type = *value;
                else if (Is(name, "Sev"))
                    service = *value;
                else if (Is(name, "Sec"))
                    section = *value;
                else if (Is(name, "ItemNo"))
                    itemNo = *value;
            } else if (const std::string* text = CQVSettingsReader::StringOf(attr)) {
                if (Is(name, "Lyt"))
                    layout = *text;
                else if (Is(name, "SymGrp"))
                    group = *text;
                else if (Is(name, "BlkTy"))
                    blockType = *text;
                else if (Is(name, "BlkName"))
                    blockName = *text;
            }
        });
        changed |= type != param.type || service != param.service || section != param.section ||
                   itemNo != param.itemNo;
        param.type = type;
        param.service = service;
        param.section = section;
        param.itemNo = itemNo;
        // Only what its type reads.
        changed |= Refresh(param.text, type == QVPT_LAYOUT  ? layout
                                       : type == QVPT_GROUP ? group
                                       : type == QVPT_BLOCK ? blockType
                                                            : std::string_view());
        // Refresh stands to the right of |= and so runs even when changed is already true. With ||
        // the copy would be skipped and the record would keep the old name.
        changed |= Refresh(param.name, type == QVPT_BLOCK ? blockName : std::string_view());
    }
    out.paramCount = static_cast<uint32_t>(plan.usedParams - out.firstParam);
    return changed;
}

// The "_MI" keys below the key into the plan, in order, each popup's items before its kEnd.
void ReadItems(const CQVSettingsReader& reader, CQVAttrTreeNode* key, CQVAttrTreeNode* views, Plan& plan)
    REQUIRES_SHARED(QVS_SettingsLock()) {
    // The tree becomes one flat list. Item A, a popup P holding B, then item C read as: kItem A,
    // kPopup P, kItem B, kEnd, kItem C. The top level gets no kEnd; it stops at usedItems.
    // BuildMenuItems and SkipPopup rely on each popup having its kEnd.
    for (CQVAttrTreeNode* child = key->m_firstChild; child; child = child->m_nextSibling) {
        // The walk waits on memory more than it computes: while this item is read, the next
        // one's attributes and children and the one after it are fetched (the next key itself
        // was asked for one item earlier).
        if (const CQVAttrTreeNode* next = child->m_nextSibling) {
            // Fetching a null address ahead does no harm, but reading the member out of next is a
            // real access, which is why next is tested before.
            __builtin_prefetch(next->m_firstAttr);
            __builtin_prefetch(next->m_firstChild);
            __builtin_prefetch(next->m_nextSibling);
        }
        if (!child->m_name.starts_with("_MI"))
            continue;
        // These defaults describe a plain visible item: without "Sep" and "Pop" it is neither
        // separator nor popup, and cmd 0 asks BuildMenuItems for an automatic id.
        int separator = 0, popup = 0, hidden = 0, cmd = 0, beginCmd = 0;
        std::string_view caption, type, code;
        reader.ForEachAttr(child, [&](const CQVBaseAttr& attr) {
            const std::string_view name = attr.m_name;
            if (const int32_t* value = CQVSettingsReader::IntOf(attr)) {
                if (Is(name, "Sep"))
                    separator = *value;
                else if (Is(name, "Pop"))
                    popup = *value;
                else if (Is(name, "Hide"))
                    hidden = *value;
                else if (Is(name, "Cmd"))
                    cmd = *value;
                else if (Is(name, "BCmd"))
                    beginCmd = *value;
            } else if (const std::string* text = CQVSettingsReader::StringOf(attr)) {
                if (Is(name, "Cap"))
                    caption = *text;
                else if (Is(name, "Ty"))
                    type = *text;
                else if (Is(name, "ShortCode"))
                    code = *text;
            }
        });
        // The record still holds what the last reading put at this index. The texts are compared
        // with that, and the other fields have to be set on every path below.
        Plan::Item& item = plan.NextItem();
        item.key = child;
        item.hidden = hidden != 0;
        item.present = true;
        item.cmd = 0;
        // The old range is kept aside before the reset, for the comparison after ReadParams. An
        // item whose parameters are not read is left with an empty range.
        const uint32_t firstParam = item.firstParam, paramCount = item.paramCount;
        item.firstParam = item.paramCount = 0;
        if (separator == 1) {
            item.kind = Kind::kSeparator;
            item.caption.clear();
            item.shortCode.clear();
            item.changed = true;
            continue;
        }
        bool changed = Refresh(item.caption, caption);
        changed |= Refresh(item.shortCode, code);
        const bool service = Is(type, "Service");
        // Parameters are read just where the build needs them: a market popup takes its markets
        // from them, a short code its wizard entry. For other items ExecuteNode reads the settings
        // key itself when the item is chosen.
        if (service || !code.empty())
            changed |= ReadParams(reader, child, plan, item);
        // A moved range counts as a change even if ReadParams found every record equal. If the
        // parameters shift from record 4 to record 5, they were compared with what some other key
        // had left there, which says nothing about this item.
        item.changed = changed || item.firstParam != firstParam || item.paramCount != paramCount;
        if (service) {
            item.kind = Kind::kService;
            // For a market or block popup cmd is the first id of a run, not the id of one item. It
            // also goes into popupFirstIds during the reading, so that list is complete before the
            // first popup is built.
            item.cmd = beginCmd;
            plan.popupFirstIds.push_back(beginCmd);
        } else if (Is(type, "Block")) {
            item.kind = Kind::kBlock;
            item.cmd = beginCmd;
            plan.popupFirstIds.push_back(beginCmd);
        } else if (popup == 1 && Is(caption, kCellViewCaption)) {
            item.kind = Kind::kCellViews;
            // Without the views the item stays in the plan, marked as not present, and still gets
            // its kEnd. The build then steps over it with SkipPopup.
            item.present = views != nullptr;
            for (CQVAttrTreeNode* view = views ? views->m_firstChild : nullptr; view; view = view->m_nextSibling) {
                const std::string_view text = reader.Text(view, "Caption");
                if (text.empty())
                    continue;
                Plan::Item& entry = plan.NextItem();  // item may move
                entry.kind = Kind::kCellView;
                entry.hidden = false;
                entry.cmd = 0;
                // The entry carries the view's own key, whose name OnCellViewType hands to the
                // layout window when the entry is chosen.
                entry.key = view;
                Refresh(entry.caption, text);
                entry.shortCode.clear();
                entry.firstParam = entry.paramCount = 0;
                entry.changed = true;
            }
            // Only the kind is set, and the rest of the reused record keeps old content. The build
            // returns or moves on at a kEnd before it looks at any other field.
            plan.NextItem().kind = Kind::kEnd;
        } else if (popup == 1) {
            // The kind is written before the recursion, because the items read there may make the
            // list grow and move, after which item would no longer be valid.
            item.kind = Kind::kPopup;
            ReadItems(reader, child, views, plan);
            plan.NextItem().kind = Kind::kEnd;
        } else {
            item.kind = Kind::kItem;
            item.cmd = cmd;
        }
    }
}

// A popup being filled, destroyed unless its parent took it. A handle rather than a CMenu: a
// CMenu registers itself with the framework, and each of the build's popups would be registered
// only to be let go of once filled.
class NewPopup {
public:
    // Creating the menu can fail and leave a null handle, so callers test Get() before they fill
    // the popup.
    NewPopup() : m_menu(::CreatePopupMenu()) {}
    ~NewPopup() {
        if (m_menu)
            ::DestroyMenu(m_menu);
    }
    // A copy would hold the same handle, and both destructors would destroy it.
    NewPopup(const NewPopup&) = delete;
    NewPopup& operator=(const NewPopup&) = delete;

    HMENU Get() const { return m_menu; }
    // Appends the popup to `parent`, which then owns it.
    bool AppendTo(HMENU parent, const char* caption) {
        // Windows destroys a submenu together with the menu it was appended to. After a success
        // the handle is therefore given up here; after a failure it stays, and the destructor
        // destroys it.
        if (!::AppendMenu(parent, MF_POPUP, reinterpret_cast<UINT_PTR>(m_menu), caption))
            return false;
        m_menu = nullptr;
        return true;
    }

private:
    HMENU m_menu;
};

// An item of the frame's menu when it is shown: its enabling and check mark by command update.
class CMenuItemUi : public CCmdUI {
public:
    // The popup that is opening, set by UpdateMenuPopup before the update runs. Items are
    // addressed by their position in it, so m_nIndex has to match this menu.
    HMENU menu = nullptr;
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        ::EnableMenuItem(menu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    }
    void SetCheck(int check) override {
        ::CheckMenuItem(menu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    }
};

}  // namespace

// ---- building ----------------------------------------------------------------------------------

CMenu* CMainFrame::GetFrameMenu() {
    // The test is the one BuildMainMenu uses to decide where the menu goes. With a subclassed
    // title the title holds the menu, and asking the window for it would miss it.
    if (m_pCustomTitle && m_pCustomTitle->IsSubClassed())
        return m_pCustomTitle->GetMenu();
    HMENU menu = m_hWnd ? ::GetMenu(m_hWnd) : nullptr;
    // FromHandle may give a temporary object that does not own the menu, so callers should use the
    // pointer at once and not store it.
    return menu ? CMenu::FromHandle(menu) : nullptr;
}

// Inline: hundreds of records a build.
[[gnu::always_inline]] inline void CMainFrame::AddMenuCmd(UINT id, int kind, CQVAttrTreeNode* key,
                                                          uint32_t list, uint32_t type, uint32_t entry) {
    // An id for which AddCmd gives no record is passed over without a message. The kinds are 1 for
    // a settings item or cell view, 2 for a section and 3 for a block; list, type and entry are
    // indexes that matter to kinds 2 and 3.
    if (_tagMICmd* cmd = m_menuCmds.AddCmd(static_cast<int32_t>(id)))
        *cmd = _tagMICmd{key, kind, list, type, entry};
}

// The settings are read into the plan first, then the menu and its command records are built from
// the plan, then the keyboard wizard is brought up to date, and last the finished menu is handed
// to the title or the window. The old menu stays in place until that last step.
void CMainFrame::BuildMainMenu() {
    Plan& plan = *m_pMenuPlan;
    CQVAttrTreeNode* root = QVS_GetKey("Sys", "Menu", "MainMenu");
    CQVAttrTreeNode* views = root ? QVS_GetKey("Sys", "ViewInfo") : nullptr;
    if (root) {
        // Read in one pass; nothing below may take the settings lock again until it goes.
        CQVSettingsReader reader;
        // Both keys were looked up before the reader existed, so they are checked again through
        // it. A null result is treated like a missing menu below.
        root = reader.Checked(root);
        if (root) {
            plan.ClearReading();
            ReadItems(reader, root, reader.Checked(views), plan);
        }
    }
    CMenu bar;
    if (!root || !bar.CreateMenu()) {
        // A rebuild after a new logon withdraws the entries of the last menu even without a new
        // one; the last menu's commands keep what they point at.
        plan.ClearReading();
        // With no items left, RegisterKeyWizard finds the counts different and withdraws
        // everything. If 12 entries were registered, 0 against 12 differs, 12 are withdrawn and
        // none is added. If none were registered either, nothing is sent.
        plan.wizardItems.clear();
        RegisterKeyWizard();
        return;
    }
    // Each build numbers its automatic items afresh from the start of the range. Without this,
    // repeated rebuilds would use the range up.
    m_nNextMenuId = ID_MENU_AUTO_FIRST;
    plan.ClearBuild();
    // The section and block records hold indexes into the plan's lists, so the records have to be
    // emptied in the same step in which the plan starts a new build.
    m_menuCmds.Clear();
    // One position shared by the whole recursion: a nested call moves it past its own items, and
    // the caller carries on from there.
    size_t at = 0;
    BuildMenuItems(bar.m_hMenu, at);
    // This comes after the build because it works from the wizardItems collected there, and
    // because it can take section names from the lists the market popups have just read.
    RegisterKeyWizard();
    // Once the title has accepted the menu it owns the handle. Without the Detach, the destructor
    // of bar would destroy the menu on return while the title still used it.
    if (m_pCustomTitle && m_pCustomTitle->IsSubClassed()) {
        // The theme destroys the menu it held before.
        if (m_pCustomTitle->SetMenu(&bar))
            bar.Detach();
        else
            bar.DestroyMenu();
        return;
    }
    // Fetched before SetMenu replaces it. Windows does not destroy the menu that a window had
    // before, so that is done here, and only once the new one is in place.
    HMENU old = ::GetMenu(m_hWnd);
    if (::SetMenu(m_hWnd, bar.m_hMenu)) {
        bar.Detach();
        if (old)
            ::DestroyMenu(old);
    } else {
        bar.DestroyMenu();
    }
}

namespace {

// The ids a market or block popup may give: from its "BCmd" on, inside the range the frame
// dispatches for its kind and before the next such popup's first id. An id past them would do
// nothing, or another popup's or a fixed command's work (adding the symbol to a block).
struct PopupIds {
    int first;
    int rangeFirst;
    int last;

    // The entries [first, second) of a list of `count` whose ids, from `id` on, the popup may give.
    std::pair<size_t, size_t> Held(int id, size_t count) const {
        // With rangeFirst 100, last 109, id 95 and count 20, begin is 5 and end is min(20, 15) =
        // 15: entries 5 to 14 take the ids 100 to 109, and the other ten are left out. The sums
        // are made in 64 bits, so an extreme id from the settings cannot overflow them.
        const int64_t begin = std::max<int64_t>(0, int64_t{rangeFirst} - id);
        const int64_t end = std::min<int64_t>(static_cast<int64_t>(count), int64_t{last} - id + 1);
        if (begin >= end)
            return {0, 0};
        return {static_cast<size_t>(begin), static_cast<size_t>(end)};
    }
    // The first id named is the larger of the popup's own first and the start of the range, since
    // an id below the range is not given out either.
    void LogLeftOut(size_t count, const char* what, const char* whose, const std::string& caption) const {
        DM_GetMainLog().Warn("%zu %s [%s] left out of the menu [%s]: no command id from %d to %d is left\n",
                             count, what, whose, caption.c_str(), std::max(first, rangeFirst), last);
    }
};

// The index past the kEnd that closes the popup whose items start at `at`.
size_t SkipPopup(const Plan& plan, size_t at) {
    // The depth starts at 1 because the caller has already passed the item that opened the popup.
    // For B, kPopup, C, kEnd, kEnd it goes 1, 2, 2, 1, 0 and the index after the last kEnd is
    // returned. If the closing kEnd is lacking, the end of the plan is returned.
    for (int depth = 1; at < plan.usedItems; ++at) {
        const Kind kind = plan.items[at].kind;
        if (kind == Kind::kPopup || kind == Kind::kCellViews)
            ++depth;
        else if (kind == Kind::kEnd && --depth == 0)
            return at + 1;
    }
    return at;
}

}  // namespace

// The plan's items from `at` into the menu, up to the kEnd of its popup (passed) or the end.
void CMainFrame::BuildMenuItems(HMENU menu, size_t& at) {
    Plan& plan = *m_pMenuPlan;
    // Keeps two separators from standing together. It is reset only when something was really
    // appended, so a separator, a hidden item and another separator show as one separator.
    bool separatorLast = false;
    while (at < plan.usedItems) {
        const size_t index = at++;
        // The build adds no items to the plan, so this reference stays valid across the recursion
        // and the popup builders.
        const Plan::Item& item = plan.items[index];
        switch (item.kind) {
            case Kind::kEnd:
                return;
            case Kind::kSeparator:
                if (!separatorLast && ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr))
                    separatorLast = true;
                // This goes on to the next item without reaching the short-code test after the
                // switch, which a separator has no use for.
                continue;
            case Kind::kService: {
                NewPopup popup;
                // The popup is filled before it is appended. If a market cannot be read or the
                // append fails, NewPopup destroys the handle and the menu shows no trace of the
                // item.
                if (popup.Get() && BuildServicePopup(popup.Get(), index) &&
                    popup.AppendTo(menu, item.caption.c_str()))
                    separatorLast = false;
                break;
            }
            case Kind::kBlock:
                // One popup for each block type is appended straight to this menu, titled by the
                // type. The item's own caption is not shown and serves the log alone.
                if (AppendBlockPopups(menu, index))
                    separatorLast = false;
                break;
            case Kind::kPopup:
            case Kind::kCellViews: {
                NewPopup popup;
                // The items of a popup that cannot be built have to be passed over as a whole.
                // Otherwise they would land in the parent menu, and their kEnd would end the
                // parent early.
                if ((item.kind == Kind::kCellViews && !item.present) || !popup.Get()) {
                    at = SkipPopup(plan, at);
                    break;
                }
                if (item.kind == Kind::kPopup) {
                    BuildMenuItems(popup.Get(), at);
                } else {
                    UINT id = ID_CELL_VIEW_FIRST;
                    for (; at < plan.usedItems && plan.items[at].kind == Kind::kCellView; ++at) {
                        const Plan::Item& view = plan.items[at];
                        // The loop goes on after the ids have run out, so that every view left out
                        // is logged and the position still reaches the popup's kEnd.
                        if (id > ID_CELL_VIEW_LAST) {
                            DM_GetMainLog().Warn("view [%s] left out of the cell-type menu: no command id is left\n",
                                                 view.caption.c_str());
                            continue;
                        }
                        ::AppendMenu(popup.Get(), MF_STRING, id, view.caption.c_str());
                        AddMenuCmd(id++, 1, view.key, 0, 0, 0);
                    }
                    ++at;  // its kEnd
                }
                // A hidden popup goes with its handle; its items stay registered.
                if (!item.hidden && popup.AppendTo(menu, item.caption.c_str()))
                    separatorLast = false;
                break;
            }
            case Kind::kItem: {
                UINT id = static_cast<UINT>(item.cmd);
                // The settings gave no command, so the item gets the next automatic id. Those ids
                // lie in the range OnMenuCmdMsg sends to OnMenuCommand.
                if (id == 0) {
                    // Past the menu range lie the layout-editing commands.
                    if (m_nNextMenuId > ID_MENU_AUTO_LAST) {
                        DM_GetMainLog().Warn("menu item [%s] left out: no automatic command id is left after %u\n",
                                             item.caption.c_str(), unsigned(ID_MENU_AUTO_LAST));
                        // Leaving by continue also skips the short-code test, so an item without
                        // an id is not offered in the keyboard wizard either.
                        continue;
                    }
                    id = m_nNextMenuId++;
                }
                if (!item.hidden && ::AppendMenu(menu, MF_STRING, id, item.caption.c_str()))
                    separatorLast = false;
                // Recorded for a hidden item too: its id stays bound to its key although no menu
                // entry shows it.
                AddMenuCmd(id, 1, item.key, 0, 0, 0);
                break;
            }
            case Kind::kCellView:
                continue;  // read with its popup
        }
        // Separators, cell views and items without an id have left by continue. Everything else
        // gets here, so a market or block item keeps its short code even when its popup could not
        // be built or is hidden.
        if (!item.shortCode.empty())
            plan.wizardItems.push_back(static_cast<uint32_t>(index));
    }
}

bool CMainFrame::BuildServicePopup(HMENU popup, size_t index) {
    Plan& plan = *m_pMenuPlan;
    const Plan::Item& item = plan.items[index];
    // Every market's sections are read before any is shown: a market that fails leaves the popup out.
    const size_t firstList = plan.usedSectionLists;
    // Only the QVPT_SERVICE parameters name markets. An item that has none gives an empty popup,
    // which still counts as a success.
    for (uint32_t p = item.firstParam; p < item.firstParam + item.paramCount; ++p) {
        if (plan.params[p].type != QVPT_SERVICE)
            continue;
        Plan::SectionList& list = plan.NextSectionList();
        list.service = static_cast<uint8_t>(plan.params[p].service);
        if (!DM_bGetSection(list.ids, list.names, list.service)) {
            // Gives back the lists this popup had already taken, so that neither the build nor a
            // later search finds sections of a popup that is not shown.
            plan.usedSectionLists = firstList;
            return false;
        }
    }
    const PopupIds ids{item.cmd, ID_SECTION_ITEM_FIRST, plan.LastPopupId(index, ID_SECTION_ITEM_LAST)};
    // The ids run on through the markets: from 500, a market with 3 sections takes 500 to 502 and
    // the next one with 4 takes 503 to 506.
    int id = item.cmd;
    for (size_t l = firstList; l < plan.usedSectionLists; ++l) {
        const Plan::SectionList& list = plan.sectionLists[l];
        // Ids and names come back in two lists. Only the part both have is used, so neither is
        // read past its end.
        const size_t count = std::min(list.ids.size(), list.names.size());
        const auto [begin, end] = ids.Held(id, count);
        const std::string* names = list.names.data();
        for (size_t i = begin; i < end; ++i)
            ::AppendMenu(popup, MF_STRING, static_cast<UINT>(id + i), names[i].c_str());
        // The index i counts from 0 within the run, hence begin + i as the entry. With begin 5 the
        // first record has the id id + 5 and names section 5, the same pairing as in the visible
        // items above.
        m_menuCmds.AddRun(static_cast<int32_t>(id + begin), end - begin, [&](size_t i, _tagMICmd& cmd) {
            cmd = _tagMICmd{item.key, 2, static_cast<uint32_t>(l), 0, static_cast<uint32_t>(begin + i)};
        });
        // Moves on by the whole count, including the entries left out, so an entry's id depends on
        // its place in the lists and not on how many could be shown.
        id += static_cast<int>(count);
        if (const size_t left = count - (end - begin); left > 0) {
            char market[4];
            // Two hex digits and the closing zero fit the buffer for any byte: market 27 is logged
            // as "1B".
            std::snprintf(market, sizeof market, "%02X", list.service);
            ids.LogLeftOut(left, "sections of market", market, item.caption);
        }
    }
    return true;
}

bool CMainFrame::AppendBlockPopups(HMENU menu, size_t index) {
    Plan& plan = *m_pMenuPlan;
    const Plan::Item& item = plan.items[index];
    int id = item.cmd;
    bool appended = false;
    Plan::BlockList& blocks = plan.NextBlockList();
    // The command records refer to the list by this index and not by its address, which may change
    // when further lists are added.
    const auto list = static_cast<uint32_t>(plan.usedBlockLists - 1);
    if (DMS_GetBlockTypesAndNames(blocks.types, blocks.names) != DM_OK) {
        // Returns the list just taken, so that no half-filled one stays among the used lists that
        // RefreshBlockPopups searches.
        --plan.usedBlockLists;
        return false;
    }
    // Kept in the list because FillBlockPopup takes its limits, its key and its caption for the
    // log from here, both now and when an opened popup is filled again.
    blocks.key = item.key;
    blocks.caption = item.caption;
    blocks.firstId = item.cmd;
    blocks.lastId = plan.LastPopupId(index, ID_BLOCK_ITEM_LAST);
    // One place for each type, null until its popup is in the menu. RefreshBlockPopups skips the
    // null ones.
    blocks.popups.assign(blocks.types.size(), nullptr);
    for (size_t t = 0; t < blocks.types.size(); ++t) {
        NewPopup popup;
        if (!popup.Get())
            continue;
        id = FillBlockPopup(popup.Get(), list, t, id, false);
        // The handle has to be read before AppendTo, which empties the NewPopup once the menu has
        // taken it.
        const HMENU made = popup.Get();
        if (popup.AppendTo(menu, blocks.types[t].c_str())) {
            blocks.popups[t] = made;
            appended = true;
        }
    }
    // One past the last id the list used. A refresh that ends lower knows from this which ids are
    // left over.
    blocks.endId = id;
    return appended;
}

// Fills the popup of one type from the given id on and returns the id at which the next type
// starts. The popup must be empty, since entries are only appended. At the build the records are
// laid down as one run; a refill looks at each id singly because records already exist.
int CMainFrame::FillBlockPopup(HMENU popup, uint32_t list, size_t type, int id, bool refill) {
    const Plan::BlockList& blocks = m_pMenuPlan->blockLists[list];
    const PopupIds ids{blocks.firstId, ID_BLOCK_ITEM_FIRST, blocks.lastId};
    const std::string* names = blocks.names[type].data();
    const size_t count = blocks.names[type].size();
    const auto [begin, end] = ids.Held(id, count);
    for (size_t n = begin; n < end; ++n)
        ::AppendMenu(popup, MF_STRING, static_cast<UINT>(id + n), names[n].c_str());
    // Here n counts from the first entry shown, so the entry's index in the list of names is begin
    // + n.
    const auto record = [&](size_t n) {
        return _tagMICmd{blocks.key, 3, list, static_cast<uint32_t>(type), static_cast<uint32_t>(begin + n)};
    };
    if (!refill) {
        m_menuCmds.AddRun(static_cast<int32_t>(id + begin), end - begin,
                          [&](size_t n, _tagMICmd& cmd) { cmd = record(n); });
    } else {
        for (size_t n = 0; n < end - begin; ++n) {
            const auto at = static_cast<int32_t>(id + begin + n);
            // An id another item took first keeps its record, as at the build.
            if (auto* held = static_cast<MenuCmd*>(m_menuCmds.GetCmd(at))) {
                if (held->m_value.kind == 3 && held->m_value.list == list)
                    held->m_value = record(n);
            } else if (_tagMICmd* added = m_menuCmds.AddCmd(at)) {
                *added = record(n);
            }
        }
    }
    if (const size_t left = count - (end - begin); left > 0)
        ids.LogLeftOut(left, "blocks of type", blocks.types[type].c_str(), blocks.caption);
    // Entries left out still count, so the next type starts at the same id whether or not all of
    // this one could be shown.
    return id + static_cast<int>(count);
}

// Called for any popup of the frame that opens, so for most it has to find quickly that no block
// list shows it and return.
void CMainFrame::RefreshBlockPopups(HMENU opened) {
    Plan& plan = *m_pMenuPlan;
    const auto shows = [opened](const Plan::BlockList& blocks) {
        return std::find(blocks.popups.begin(), blocks.popups.end(), opened) != blocks.popups.end();
    };
    uint32_t list = 0;
    while (list < plan.usedBlockLists && !shows(plan.blockLists[list]))
        ++list;
    // A null handle has to be refused by itself: a type whose popup could not be made has a null
    // in popups, and the search above would match it.
    if (!opened || list >= plan.usedBlockLists)
        return;
    Plan::BlockList& blocks = plan.blockLists[list];
    // The blocks are read again; the types stay the build's (a new one shows after the next
    // build, a gone one shows empty), and so the popups do. Ids follow from the first again.
    std::vector<std::string> types;
    std::vector<std::vector<std::string>> names;
    // The blocks are read into local lists first. If that fails, the names, the menu and its
    // records all stay as they were.
    if (DMS_GetBlockTypesAndNames(types, names) != DM_OK)
        return;
    for (size_t t = 0; t < blocks.types.size(); ++t) {
        // Types are matched by their text and not by position, since the new reading may give them
        // in another order or number.
        const auto found = std::find(types.begin(), types.end(), blocks.types[t]);
        if (found == types.end())
            blocks.names[t].clear();
        else
            blocks.names[t] = std::move(names[static_cast<size_t>(found - types.begin())]);
    }
    // All popups of the list are filled again although one is opening, because their ids run on
    // from each other. From 700, types with 3 and 2 blocks use 700 to 702 and 703 to 704; one more
    // block in the first moves the second to 704 and 705.
    int id = blocks.firstId;
    for (size_t t = 0; t < blocks.types.size(); ++t) {
        const HMENU popup = blocks.popups[t];
        if (!popup || !::IsMenu(popup))
            continue;
        // Emptied from the end, since deleting an item moves the later ones up. The popup itself
        // is kept: Windows is about to show this handle, and the parent menu holds it.
        for (int n = ::GetMenuItemCount(popup); n > 0; --n)
            ::DeleteMenu(popup, static_cast<UINT>(n - 1), MF_BYPOSITION);
        id = FillBlockPopup(popup, list, t, id, true);
    }
    // The ids past the list's blocks now do nothing.
    for (int stale = id; stale < blocks.endId; ++stale) {
        auto* held = static_cast<MenuCmd*>(m_menuCmds.GetCmd(stale));
        if (held && held->m_value.kind == 3 && held->m_value.list == list)
            held->m_value.kind = 0;
    }
    blocks.endId = id;
}

namespace {

// The name the entry's section parameter carries: a market popup of this build mostly read it.
const std::string& SectionName(const Plan& plan, const Plan::Param& param, std::string& out) {
    // The result refers either to the name in the plan's list or to `out`. The caller therefore
    // keeps `out` alive and uses the result before the next call with the same string.
    const auto service = static_cast<uint8_t>(param.service);
    const auto section = static_cast<uint8_t>(param.section);
    if (const std::string* read = plan.FindSection(service, section))
        return *read;
    out.clear();
    DM_bGetSectionName(service, section, out);
    return out;
}

// True when the plan's entries are those the wizard holds from the last build, section names
// included.
bool SameKeyWizardEntries(const Plan& plan) {
    if (plan.wizardItems.size() != plan.registered.size())
        return false;
    // Entries registered or found the same at the last reading, whose items' records read the
    // same this time, hold what the items hold: only their section names, read from the
    // markets, are compared.
    const bool lastReading = plan.registeredIn + 1 == plan.reading;
    // An item's changed mark compares with the reading directly before it and no earlier one.
    // Entries registered at reading 4 may use the mark at reading 5; at reading 6 it would miss
    // what changed at 5, so everything is compared in full.
    std::string name;
    for (size_t i = 0; i < plan.wizardItems.size(); ++i) {
        const uint32_t index = plan.wizardItems[i];
        const Plan::Item& item = plan.items[index];
        const Plan::Entry& held = plan.registered[i];
        // The index must match as well, because the mark belongs to the record at that index. An
        // entry that moved was compared with the text of another item.
        const bool same = lastReading && held.index == index && !item.changed;
        if (!same && (item.shortCode != held.code || item.caption != held.caption ||
                      item.paramCount != held.params.size()))
            return false;
        // Counts the section parameters alone, as sectionNames has one name for each of those. For
        // the parameters block, section, layout, section, the two sections use names 0 and 1.
        size_t section = 0;
        for (uint32_t p = 0; p < item.paramCount; ++p) {
            const Plan::Param& param = plan.params[item.firstParam + p];
            // Reading held.params[p] is within bounds here: when the entry is not known to be the
            // same, the check above has already required equal counts.
            if (!same && param != held.params[p])
                return false;
            if (param.type == QVPT_SECTION &&
                (section >= held.sectionNames.size() || SectionName(plan, param, name) != held.sectionNames[section++]))
                return false;
        }
    }
    return true;
}

}  // namespace

void CMainFrame::RegisterKeyWizard() {
    Plan& plan = *m_pMenuPlan;
    // A rebuild after each logon mostly registers what the last one did: those entries stay
    // instead of being taken off and indexed again (the wizard keeps every entry it is given).
    if (SameKeyWizardEntries(plan) && m_keyWizardCodes.size() == plan.registered.size()) {
        // The texts are equal, but the items may stand at other indexes after this reading. The
        // new indexes and the reading number let the next comparison take the short way again.
        for (size_t i = 0; i < plan.registered.size(); ++i)
            plan.registered[i].index = plan.wizardItems[i];
        plan.registeredIn = plan.reading;
        return;
    }
    // One difference withdraws all entries and registers all again; entries are not exchanged
    // singly.
    WithdrawKeyWizard();
    plan.registeredIn = plan.reading;
    for (uint32_t index : plan.wizardItems) {
        const Plan::Item& item = plan.items[index];
        Plan::Entry& held = plan.registered.emplace_back();
        held.index = index;
        held.code = item.shortCode;
        held.caption = item.caption;
        // A copy, because the next reading overwrites the plan's parameter records and the
        // comparison then needs the old values.
        held.params.assign(plan.params.begin() + item.firstParam,
                           plan.params.begin() + item.firstParam + item.paramCount);
        auto entry = std::make_unique<tagQVKeyWizzardStr>();
        entry->code = item.shortCode;
        entry->name = item.caption;
        entry->kind = "ShortCode";
        tagQVMessageMapStr change;
        change.msg = QVRWM_CHANGE_PARAM;
        CQVParamSet& params = change.message.params;
        for (const Plan::Param& param : held.params) {
            switch (param.type) {
                case QVPT_SERVICE:
                    params.Add(new TQVParam<unsigned char, QVPT_SERVICE>(static_cast<unsigned char>(param.service)));
                    break;
                case QVPT_SECTION: {
                    std::string read;
                    const std::string& name = SectionName(plan, param, read);
                    // Kept beside the parameters because the name comes from the market and not
                    // from the settings: it can change while the settings read the same.
                    held.sectionNames.push_back(name);
                    params.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(
                        static_cast<uint8_t>(param.service), static_cast<uint8_t>(param.section), name)));
                    break;
                }
                case QVPT_BLOCK:
                    params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(CBlockInfo(param.text, param.name)));
                    break;
                case QVPT_ITEMNO:
                    params.Add(new TQVParam<unsigned short, QVPT_ITEMNO>(static_cast<unsigned short>(param.itemNo)));
                    break;
                case QVPT_LAYOUT: {
                    // A layout is a message of its own and not a parameter of the change.
                    tagQVMessageMapStr layout;
                    layout.msg = QVRWM_CHANGE_LAYOUT;
                    layout.message.params.Add(new TQVParam<std::string, QVPT_LAYOUT>(param.text));
                    entry->messages.push_back(std::move(layout));
                    break;
                }
                case QVPT_GROUP:
                    params.Add(new TQVParam<std::string, QVPT_GROUP>(param.text));
                    break;
                default:
                    break;
            }
        }
        // Added after the loop, so it follows every layout message. An entry with a layout, a
        // block and a second layout carries layout, layout, and then the change with the block.
        entry->messages.push_back(std::move(change));
        // These pairs are what WithdrawKeyWizard later names the entries by; the plan's own list
        // is emptied before it sends anything.
        m_keyWizardCodes.emplace_back(item.shortCode, item.caption);
        // The frame's handler takes the record, also when it cannot use it.
        ::SendMessage(m_hWnd, QVRWM_CHANGE_KEYWIZZARD, 0, reinterpret_cast<LPARAM>(entry.release()));
    }
}

void CMainFrame::WithdrawKeyWizard() {
    m_pMenuPlan->registered.clear();
    std::vector<std::pair<std::string, std::string>> codes;
    // The member is emptied before the first message goes out, so a call that came in while the
    // messages are handled would find nothing left to withdraw.
    codes.swap(m_keyWizardCodes);
    for (auto& [code, caption] : codes) {
        auto entry = std::make_unique<tagQVKeyWizzardStr>();
        entry->code = std::move(code);
        // Code, name and kind are the same as at registration and name the entry to take off. The
        // message carries 1 as wparam where registering sends 0.
        entry->name = std::move(caption);
        entry->kind = "ShortCode";
        ::SendMessage(m_hWnd, QVRWM_CHANGE_KEYWIZZARD, 1, reinterpret_cast<LPARAM>(entry.release()));
    }
}

// ---- executing a settings key ------------------------------------------------------------------

void CMainFrame::ExecuteNode(CQVAttrTreeNode* key) {
    // A null key does nothing. Otherwise the "_Pm" children are gathered into at most two posted
    // messages, and the "_MI" children are offered as a popup whose choice is executed in the same
    // way.
    if (!key)
        return;
    std::unique_ptr<tagQVMessageStr> layout;
    std::unique_ptr<tagQVMessageStr> change;
    std::vector<CQVAttrTreeNode*> choices;
    CMenu popup;
    for (CQVAttrTreeNode* child = QVS_GetKeyFirstChild(key); child; child = QVS_GetKeySibling(child)) {
        if (HasPrefix(child, "_Pm")) {
            // Made at the first "_Pm" key, so a key that has none posts no change at all.
            if (!change)
                change = std::make_unique<tagQVMessageStr>();
            CQVParamSet& params = change->params;
            switch (Int(child, "Ty")) {
                case QVPT_SYMBOL:
                    params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(SymbolOf(child)));
                    break;
                case QVPT_SECTION: {
                    // Named as the keyboard wizard's entries name it: a list titles itself by it.
                    const auto service = static_cast<uint8_t>(Int(child, "Sev"));
                    const auto section = static_cast<uint8_t>(Int(child, "Sec"));
                    std::string name;
                    DM_bGetSectionName(service, section, name);
                    params.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(service, section, name)));
                    break;
                }
                case QVPT_BLOCK:
                    params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(BlockOf(child)));
                    break;
                case QVPT_LAYOUT:
                    // Here a layout counts only if its "PMsg" is 1, whereas the keyboard wizard's
                    // entries take every layout parameter.
                    if (Int(child, "PMsg") == 1) {
                        if (!layout)
                            layout = std::make_unique<tagQVMessageStr>();
                        layout->params.Add(new TQVParam<std::string, QVPT_LAYOUT>(Text(child, "Lyt")));
                    }
                    break;
                case QVPT_URL:
                    params.Add(new TQVParam<std::string, QVPT_URL>(Text(child, "URL")));
                    break;
                case QVPT_GROUP:
                    params.Add(new TQVParam<std::string, QVPT_GROUP>(Text(child, "SymGrp")));
                    break;
                case QVPT_CYCLE:
                    params.Add(new TQVParam<unsigned char, QVPT_CYCLE>(static_cast<unsigned char>(Int(child, "TACle"))));
                    break;
                case QVPT_CMDSYMBOL:
                    params.Add(new TQVParam<CSymbolInfo, QVPT_CMDSYMBOL>(SymbolOf(child)));
                    break;
                case QVPT_MODE:
                    params.Add(new TQVParam<unsigned char, QVPT_MODE>(static_cast<unsigned char>(Int(child, "Byte"))));
                    break;
                case QVPT_TEXT:
                    params.Add(new TQVParam<std::string, QVPT_TEXT>(Text(child, "String")));
                    break;
                default:
                    break;
            }
        } else if (HasPrefix(child, "_MI")) {
            if (!popup.m_hMenu && !popup.CreatePopupMenu())
                continue;
            // The child is stored before its entry is appended, so the size serves as the entry's
            // id and the ids start at 1. That leaves 0 free for a popup closed without a choice.
            choices.push_back(child);
            popup.AppendMenu(MF_STRING, choices.size(), Text(child, "Caption", "未知").c_str());
        }
    }
    // Posted before the change, and posted messages are handled in order, so the new layout is
    // loaded by the time the parameters arrive for its views.
    if (layout)
        PostOwned(m_hWnd, QVRWM_CHANGE_LAYOUT, 0, std::move(layout));
    if (change)
        PostOwned(m_hWnd, QVRWM_CHANGE_PARAM, 0, std::move(change));
    if (!popup.m_hMenu)
        return;
    UINT chosen = 0;
    // The popup runs a message loop of its own, so the messages posted above can be handled while
    // it is still open.
    if (!choices.empty() && m_pMainToolBar && m_pMainToolBar->m_hWnd) {
        RECT first{}, bar{};
        m_pMainToolBar->GetItemRect(0, &first);
        m_pMainToolBar->GetWindowRect(&bar);
        // The width of the first button stands for all of them: with buttons 60 wide and index 3,
        // x is 180. OnToolCommand stores the index before it runs the key.
        const int x = (first.right - first.left) * m_nLastToolButton;
        // TPM_RETURNCMD gives the chosen id back instead of sending it as a command. The small ids
        // from 1 on would otherwise go through the frame's command dispatch.
        chosen = static_cast<UINT>(
            popup.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, x, bar.bottom - 2, this));
    }
    popup.DestroyMenu();
    // The entry with id 1 is choices[0]. The chosen key may have parameters and further choices,
    // which the recursion handles.
    if (chosen >= 1 && chosen <= choices.size())
        ExecuteNode(choices[chosen - 1]);
}

// ---- dispatch ----------------------------------------------------------------------------------

bool CMainFrame::OnMenuCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
    enum class Range { kNone, kMenu, kSectionOrBlock, kCellView, kTool } range = Range::kNone;
    if (id >= ID_MENU_AUTO_FIRST && id <= ID_MENU_AUTO_LAST)
        range = Range::kMenu;
    else if (id >= ID_SECTION_ITEM_FIRST && id <= ID_BLOCK_ITEM_LAST)
        range = Range::kSectionOrBlock;
    else if (id >= ID_CELL_VIEW_FIRST && id <= ID_CELL_VIEW_LAST)
        range = Range::kCellView;
    else if (id >= ID_TOOL_AUTO_FIRST && id <= ID_TOOL_AUTO_LAST)
        range = Range::kTool;
    // False hands the command on: OnCmdMsg then asks OnFixedCmdMsg, the drawing commands and at
    // last the framework.
    if (range == Range::kNone)
        return false;
    if (code == CN_UPDATE_COMMAND_UI) {
        // The cell-view items follow the layout window's edit mode (the fixed commands' rule).
        if (range != Range::kCellView)
            return false;
        OnUpdateFixedCommand(id, static_cast<CCmdUI*>(extra));
        return true;
    }
    if (code != CN_COMMAND)
        return false;
    // With handler_info the framework only asks who would handle the command. The frame names
    // itself, and nothing may be run.
    if (handler_info) {
        handler_info->pTarget = this;
        return true;
    }
    switch (range) {
        case Range::kMenu: OnMenuCommand(id); break;
        case Range::kSectionOrBlock: OnSectionOrBlockItem(id); break;
        case Range::kCellView: OnCellViewType(id); break;
        case Range::kTool: OnToolCommand(id); break;
        case Range::kNone: break;
    }
    return true;
}

// Both the menu and the tool bar end here. The key's "Ty" chooses between a dialog from a library,
// a web address and, for any other text, the parameters and choices of the key.
void CMainFrame::RunSettingsItem(CQVAttrTreeNode* key, bool fromToolBar) {
    const std::string type = Text(key, "Ty");
    if (type == "LoadDialog") {
        if (CQVAttrTreeNode* dialog = QVS_GetKey(key, "_DLG")) {
            CQVFormsLoader loader(Text(dialog, "DllName"), Text(dialog, "FunName"));
            loader.LoadDialog(m_hWnd);
        }
        return;
    }
    if (type == "IE") {
        // Only the first child is looked at: if it is not a "_Pm" key or has no "URL", nothing
        // opens.
        CQVAttrTreeNode* first = QVS_GetKeyFirstChild(key);
        if (!first || !HasPrefix(first, "_Pm"))
            return;
        const std::string url = Text(first, "URL");
        if (url.empty())
            return;
        if (fromToolBar)
            QV_ShowWebDialog(this, url, 0, std::string(), 600, 544);
        else
            qvterm::OpenWebAddress(m_hWnd, url);
        return;
    }
    ExecuteNode(key);
}

void CMainFrame::OnMenuCommand(UINT id) {
    auto* cmd = m_menuCmds.GetCmd(static_cast<int>(id));
    // The type is the number in the CQVTDynCmd template, 1 for menu records and 2 for tool bar
    // ones. It has to be checked before the static_cast, which checks nothing itself.
    if (!cmd || cmd->GetType() != 1)
        return;
    RunSettingsItem(static_cast<MenuCmd*>(cmd)->m_value.key, false);
}

void CMainFrame::OnSectionOrBlockItem(UINT id) {
    auto* cmd = m_menuCmds.GetCmd(static_cast<int>(id));
    if (!cmd || cmd->GetType() != 1)
        return;
    // A copy and not a reference, since a rebuild during ExecuteNode empties m_menuCmds and
    // item.key is used up to that call.
    const _tagMICmd item = static_cast<MenuCmd*>(cmd)->m_value;
    const bool section = id <= ID_SECTION_ITEM_LAST;
    // Only the records of the range's own popups carry a section or block.
    if (item.kind != (section ? 2 : 3))
        return;
    // The parameter is made before executing: a choice asked under the tool bar runs messages,
    // and a rebuild among them would reuse the reading the record points into.
    const Plan& plan = *m_pMenuPlan;
    auto record = std::make_unique<tagQVMessageStr>();
    record->sender = reinterpret_cast<CView*>(static_cast<CWnd*>(this));
    if (section) {
        // The indexes are checked against the used count and not the size of the container, which
        // may still hold lists of an earlier build.
        if (item.list >= plan.usedSectionLists)
            return;
        const Plan::SectionList& list = plan.sectionLists[item.list];
        if (item.entry >= list.ids.size() || item.entry >= list.names.size())
            return;
        record->params.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(
            CSectionInfo(list.service, list.ids[item.entry], list.names[item.entry])));
    } else {
        if (item.list >= plan.usedBlockLists)
            return;
        const Plan::BlockList& list = plan.blockLists[item.list];
        if (item.type >= list.types.size() || item.type >= list.names.size() ||
            item.entry >= list.names[item.type].size())
            return;
        record->params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(
            CBlockInfo(list.types[item.type], list.names[item.type][item.entry])));
    }
    // Executed first, so the layout and parameters of the item's own key are posted ahead of the
    // section or block, which then applies to the layout just loaded.
    ExecuteNode(item.key);
    PostOwned(m_hWnd, QVRWM_CHANGE_PARAM, 0, std::move(record));
}

void CMainFrame::OnCellViewType(UINT id) {
    if (!m_pSptWnd)
        return;
    auto* cmd = m_menuCmds.GetCmd(static_cast<int>(id));
    if (!cmd || cmd->GetType() != 1)
        return;
    m_pSptWnd->SetGridView(QVS_GetKeyName(static_cast<MenuCmd*>(cmd)->m_value.key));
}

void CMainFrame::OnToolCommand(UINT id) {
    if (!m_pMainToolBar || !m_pMainToolBar->m_hWnd)
        return;
    const bool extra = m_pMainToolBar->IsExtraButton(id) != FALSE;
    auto* cmd = m_toolCmds.GetCmd(static_cast<int>(id));
    if (!cmd || cmd->GetType() != 2)
        return;
    // A checked button acts when the click checked it; a drop-down, a push button, on every click.
    if (!extra && !m_pMainToolBar->IsButtonChecked(id) &&
        !IsDropDownButton(static_cast<ToolCmd*>(cmd)->m_value))
        return;
    // Stored before the key is run, because ExecuteNode places its popup by it. A button that is
    // not found gives a negative index and counts as the first.
    if (!extra) {
        const int index = m_pMainToolBar->CommandToIndex(id);
        m_nLastToolButton = index > 0 ? index : 0;
    }
    RunSettingsItem(static_cast<ToolCmd*>(cmd)->m_value, true);
    // Running the key may have handled messages, so the bar is tested again before it is touched.
    if (extra && m_pMainToolBar && m_pMainToolBar->m_hWnd)
        m_pMainToolBar->SetButtonChecked(id, TRUE);
}

// ---- window messages: menu states, tips, the caption's quick bar -------------------------------

void CMainFrame::UpdateMenuPopup(HMENU popup) {
    const int count = ::GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        const UINT id = ::GetMenuItemID(popup, i);
        // Windows gives 0 for a separator and -1 for an item that opens a submenu; neither has a
        // command to ask about.
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        CMenuItemUi ui;
        ui.menu = popup;
        ui.m_nID = id;
        ui.m_nIndex = static_cast<UINT>(i);
        // The update goes through the frame's OnCmdMsg like any command. FALSE leaves an item
        // without an update handler as it is instead of greying it.
        ui.DoUpdate(this, FALSE);
    }
}

bool CMainFrame::OnMenuWindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    // The number of a registered message is known only at run time, so it is asked for once and
    // compared here instead of standing as a case.
    static const UINT quickBar = RegisterWindowMessage("UMESS_WM_QUICKBARNOTIFY");
    if (message == quickBar) {
        result = OnQuickBarNotify(wparam);
        return true;
    }
    if (message == WM_INITMENUPOPUP) {
        // The refresh comes first because it deletes and appends the entries anew; states set
        // before it would be lost with the old ones.
        RefreshBlockPopups(reinterpret_cast<HMENU>(wparam));
        UpdateMenuPopup(reinterpret_cast<HMENU>(wparam));
        return false;  // the framework's handling follows
    }
    if (message == WM_NOTIFY && lparam)
        return OnToolTip(reinterpret_cast<NMHDR*>(lparam), result);
    return false;
}
