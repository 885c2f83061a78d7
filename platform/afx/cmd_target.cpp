// Message-map lookup and command routing for command targets; update-UI state records.
#include "platform/afx/cmd_target.h"

// Finds the handler for a command, update-UI request, notification or message by walking the
// target's own map, then each base map until one has no base. The first matching entry normally
// settles it, so a derived class's entry hides its base's. Update requests carry a CCmdUI through
// the same route, and DoUpdate follows an unanswered one with a command lookup that decides
// whether the item is enabled.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {
// Ends the chain: the null it returns as the root's base stops both lookup loops.
const AFX_MSGMAP* NoMap() {
    return nullptr;
}
const AFX_MSGMAP_ENTRY kNoEntries[] = {{MsgKind::End, 0, 0, 0, nullptr, nullptr}};
}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP map = {&NoMap, kNoEntries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->base()) {
        for (const AFX_MSGMAP_ENTRY* e = map->entries; e->kind != MsgKind::End; ++e) {
            if (id < e->id_first || id > e->id_last)
                continue;
            if (code == CN_COMMAND && e->kind == MsgKind::Command) {
                // With handler_info the caller only learns who would handle the command; the thunk
                // is not run.
                if (handler_info) {
                    handler_info->pTarget = this;
                    return TRUE;
                }
                e->thunk(this, id, 0);
                return TRUE;
            }
            if (code == CN_UPDATE_COMMAND_UI && e->kind == MsgKind::UpdateUI) {
                auto* ui = static_cast<CCmdUI*>(extra);
                ui->m_bContinueRouting = FALSE;
                e->thunk(this, id, reinterpret_cast<LPARAM>(ui));
                // A handler that called ContinueRouting lets the search go on to later entries and
                // base maps; if none settles it, the result is FALSE although a handler ran.
                if (!ui->m_bContinueRouting)
                    return TRUE;
            }
            if (e->kind == MsgKind::Notify && code == NotifyCode(static_cast<int>(e->message))) {
                e->thunk(this, id, reinterpret_cast<LPARAM>(extra));
                return TRUE;
            }
        }
    }
    return FALSE;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->base()) {
        for (const AFX_MSGMAP_ENTRY* e = map->entries; e->kind != MsgKind::End; ++e) {
            if (e->kind == MsgKind::Message && e->message == message)
                return e;
            // A variable still 0 is not registered yet, so message 0 must not match it.
            if (e->kind == MsgKind::Registered && *e->registered == message && message != 0)
                return e;
        }
    }
    return nullptr;
}

// Overrides must call this, or DoUpdate may overwrite the state a handler chose.
void CCmdUI::Enable(BOOL) {
    m_bEnableChanged = TRUE;
}
void CCmdUI::SetCheck(int) {}
void CCmdUI::SetRadio(BOOL on) {
    SetCheck(on ? 1 : 0);
}
void CCmdUI::SetText(const char*) {}

namespace {

// Keeps the state an update handler gives, with no item to show it on.
class CEnableProbe : public CCmdUI {
public:
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        enabled = on != FALSE;
    }
    // Stays true when no handler calls Enable, and also for id 0 or a null target, where DoUpdate
    // returns early.
    bool enabled = true;
};

}  // namespace

bool AfxIsCommandEnabled(CCmdTarget* target, UINT id, BOOL disable_if_no_handler) {
    CEnableProbe probe;
    probe.m_nID = id;
    probe.DoUpdate(target, disable_if_no_handler);
    return probe.enabled;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler) {
    if (m_nID == 0 || !target)
        return TRUE;
    m_bEnableChanged = FALSE;
    BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
    // A handler may call Enable and then continue routing: handled is FALSE, but its choice
    // stands.
    if (!handled && disable_if_no_handler && !m_bEnableChanged) {
        // Only a handler of the command keeps an item enabled.
        AFX_CMDHANDLERINFO info;
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, nullptr, &info) ? TRUE : FALSE);
    }
    return handled;
}
