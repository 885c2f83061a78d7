// Command targets with message maps: commands (with id ranges), update-UI handlers,
// notifications, plain and registered messages, each bound to a member through a typed thunk.
#pragma once

#include <string>

#include "platform/ui/messages.h"
#include "platform/afx/runtime_class.h"
#include "platform/sys/platform_export.h"

class CCmdTarget;
class CCmdUI;

// Command codes handed to OnCmdMsg.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// The framework's standard edit commands, which menus, accelerators and controls share.
constexpr UINT ID_EDIT_COPY = 0xE122, ID_EDIT_CUT = 0xE123, ID_EDIT_PASTE = 0xE125, ID_EDIT_SELECT_ALL = 0xE12A;
// The application's exit command, which CWinApp answers by closing the main window.
constexpr UINT ID_APP_EXIT = 0xE141;
// Notifications travel with their code and WM_NOTIFY packed together, apart from the codes above.
constexpr int NotifyCode(int nm_code) {
    return static_cast<int>(static_cast<uint32_t>(nm_code & 0xFFFF) |
                            (static_cast<uint32_t>(WM_NOTIFY) << 16));
}

// Given to OnCmdMsg to find the handler of a command without running it.
struct QV_PLATFORM_API AFX_CMDHANDLERINFO {
    class CCmdTarget* pTarget = nullptr;
};

struct QV_PLATFORM_API AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

enum class MsgKind : uint8_t { End, Message, Registered, Command, UpdateUI, Notify };

struct QV_PLATFORM_API AFX_MSGMAP_ENTRY {
    MsgKind kind;
    UINT message;   // Message: the number; Notify: the notification code
    UINT id_first;  // Command/UpdateUI/Notify: control or command ids
    UINT id_last;
    const UINT* registered;  // Registered: the variable the number is registered into
    // wparam/lparam for messages; for commands the id and the CCmdUI*/AFX_NOTIFY* in lparam.
    LRESULT (*thunk)(CCmdTarget* self, WPARAM wparam, LPARAM lparam);
};

struct QV_PLATFORM_API AFX_MSGMAP {
    const AFX_MSGMAP* (*base)();
    const AFX_MSGMAP_ENTRY* entries;
};

class QV_PLATFORM_API CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Routes a command, update-UI request or notification to a map entry of this object;
    // derived classes extend the route (frame: view, frame, application).
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info = nullptr);

    // The map entry for a plain or registered message, or null.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message) const;

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The state of one user-interface item (menu item, tool button) asked from update-UI handlers.
class QV_PLATFORM_API CCmdUI {
public:
    virtual ~CCmdUI() = default;
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    BOOL m_bEnableChanged = 0;
    BOOL m_bContinueRouting = 0;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(const char* text);
    void ContinueRouting() { m_bContinueRouting = TRUE; }
    // Asks the target; with no handler and disable_if_no_handler, the item is disabled.
    BOOL DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler);
};

// Whether the target's update handlers leave command `id` enabled, as a menu item of it would
// show (with disable_if_no_handler, a command nothing handles counts as disabled): for a key that
// runs an item's command without its menu.
QV_PLATFORM_API bool AfxIsCommandEnabled(CCmdTarget* target, UINT id, BOOL disable_if_no_handler);

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(the_class, base_class)         \
    const AFX_MSGMAP* the_class::GetMessageMap() const { \
        return GetThisMessageMap();                      \
    }                                                    \
    const AFX_MSGMAP* the_class::GetThisMessageMap() {   \
        using ThisClass = the_class;                     \
        using TheBaseClass = base_class;                 \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                      \
    { MsgKind::End, 0, 0, 0, nullptr, nullptr }                                \
    }                                                                          \
    ;                                                                          \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                               \
    }

#define ON_MESSAGE(message, fn)                                                                   \
    {MsgKind::Message, message, 0, 0, nullptr, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { \
         return static_cast<ThisClass*>(t)->fn(w, l);                                             \
     }},
#define ON_REGISTERED_MESSAGE(variable, fn)                                                      \
    {MsgKind::Registered, 0, 0, 0, &variable, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { \
         return static_cast<ThisClass*>(t)->fn(w, l);                                            \
     }},
#define ON_COMMAND(id, fn)                                                                \
    {MsgKind::Command, 0, id, id, nullptr, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
         static_cast<ThisClass*>(t)->fn();                                                \
         return 1;                                                                        \
     }},
#define ON_COMMAND_RANGE(first, last, fn)                                                        \
    {MsgKind::Command, 0, first, last, nullptr, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT { \
         static_cast<ThisClass*>(t)->fn(static_cast<UINT>(w));                                   \
         return 1;                                                                               \
     }},
#define ON_UPDATE_COMMAND_UI(id, fn)                                                         \
    {MsgKind::UpdateUI, 0, id, id, nullptr, [](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT { \
         static_cast<ThisClass*>(t)->fn(reinterpret_cast<CCmdUI*>(l));                       \
         return 1;                                                                           \
     }},
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, fn)                                               \
    {MsgKind::UpdateUI, 0, first, last, nullptr, [](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT { \
         static_cast<ThisClass*>(t)->fn(reinterpret_cast<CCmdUI*>(l));                            \
         return 1;                                                                                \
     }},
#define ON_NOTIFY(code, id, fn)                                 \
    {MsgKind::Notify,                                           \
     static_cast<UINT>(code),                                   \
     id,                                                        \
     id,                                                        \
     nullptr,                                                   \
     [](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT {           \
         auto* n = reinterpret_cast<AFX_NOTIFY*>(l);            \
         static_cast<ThisClass*>(t)->fn(n->pNMHDR, n->pResult); \
         return 1;                                              \
     }},
