// Menu records and their item calls, menu templates, the system menu and the framework's CMenu.
// The tracked popup is in menu_track.cpp.
#include "platform/controls/menu.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/afx/resource_scope.h"
#include "platform/controls/menu_internal.h"
#include "platform/controls/text_cut.h"

namespace qvp::menu {

// Keeps menus as heap records whose address serves as the HMENU, and checks each handle against a
// set of live records before using it. Entries point to the records of their popups, so destroying
// a menu takes its popups along. This mutex guards the records, the templates, the system-menu
// list and the map of attached CMenu objects. It is not recursive: helpers working on records
// expect it held, while the public calls take it themselves and must be entered without it.
// Destruction therefore collects handles under the lock and drops their CMenu wrappers afterwards.
std::mutex g_menu_mutex;
namespace {
// Menus still alive when the process ends go with it.
struct MenuRegistry {
    std::unordered_set<MenuRecord*> records;
    ~MenuRegistry() {
        // Popups are in the set in their own right, so a flat loop frees them too; following `sub`
        // here would free them twice.
        for (MenuRecord* rec : records)
            delete rec;
    }
};
MenuRegistry g_menu_registry;  // guarded by g_menu_mutex
auto& g_menu_records = g_menu_registry.records;
}  // namespace

// Checks the address against the set without reading through it, so a stale or foreign handle
// gives null instead of touching freed memory. The caller must hold g_menu_mutex and keep it while
// using the record.
MenuRecord* RecordOf(HMENU menu) {
    auto* rec = reinterpret_cast<MenuRecord*>(menu);
    return rec && g_menu_records.count(rec) ? rec : nullptr;
}

// A null record gives a null handle, which lets callers pass an entry's `sub` without testing it.
HMENU HandleOf(MenuRecord* rec) {
    return reinterpret_cast<HMENU>(rec);
}

namespace {

// Takes the mutex itself, so it must not be called with the lock held.
HMENU NewMenuRecord(bool popup) {
    auto* rec = new MenuRecord;
    rec->popup = popup;
    std::lock_guard lock(g_menu_mutex);
    g_menu_records.insert(rec);
    return HandleOf(rec);
}

// Frees the record and its popups; their handles go into `gone`, whose temporary wrappers the
// caller lets go of once the lock is released.
void DestroyMenuRecord(MenuRecord* rec, std::vector<HMENU>& gone) {
    // Erasing first does two jobs: it tests whether the record is still alive, by address alone,
    // and it stops the recursion if the same record is reached again. Null is accepted, so entries
    // without a popup need no test.
    if (!rec || !g_menu_records.erase(rec))
        return;
    for (MenuEntry& e : rec->items)
        DestroyMenuRecord(e.sub, gone);
    // Popups are added before the menu that holds them, since the recursion has already run.
    gone.push_back(HandleOf(rec));
    delete rec;
}

// A destroyed menu's wrapper would stay until its address came back as another menu.
void ForgetTemporaryMenus(const std::vector<HMENU>& gone) {
    for (HMENU menu : gone)
        ForgetTemporaryMenu(menu);
}

// The entry `item` names: a position, or a command id searched through the popups too.
MenuEntry* LocateEntry(MenuRecord* rec, UINT item, UINT flags, MenuRecord** holder = nullptr, int* index = nullptr) {
    if (!rec)
        return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= rec->items.size())
            return nullptr;
        if (holder)
            *holder = rec;
        if (index)
            *index = static_cast<int>(item);
        return &rec->items[item];
    }
    for (size_t i = 0; i < rec->items.size(); ++i) {
        MenuEntry& e = rec->items[i];
        // Entries that open a popup and separators never match by command; they can be reached by
        // position alone.
        if (!e.sub && e.id == item && !(e.type & MFT_SEPARATOR)) {
            if (holder)
                *holder = rec;
            if (index)
                *index = static_cast<int>(i);
            return &e;
        }
        // The popup may have been destroyed through its own handle, so it is checked against the
        // live set before the search goes into it.
        if (e.sub && RecordOf(HandleOf(e.sub))) {
            if (MenuEntry* found = LocateEntry(e.sub, item, flags, holder, index))
                return found;
        }
    }
    return nullptr;
}

// An entry from the flags of AppendMenu, InsertMenu and ModifyMenu.
bool EntryFromFlags(UINT flags, UINT_PTR item, const char* text, MenuEntry& e) {
    e.type = flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_MENUBREAK | MF_MENUBARBREAK | MF_RIGHTJUSTIFY);
    e.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE);
    e.sub = nullptr;
    e.id = 0;
    if (flags & MF_POPUP) {
        // With MF_POPUP the `item` argument is a menu handle and not a command id; the id then
        // stays 0.
        e.sub = RecordOf(reinterpret_cast<HMENU>(item));
        if (!e.sub)
            return false;
        // A menu made by CreateMenu becomes a popup once it is hung under another one.
        e.sub->popup = true;
    } else {
        e.id = static_cast<UINT>(item);
    }
    e.text.clear();
    e.data = 0;
    e.bitmap = nullptr;
    // The text argument has three meanings: the owner's data value, a bitmap handle, or a string.
    // It is copied as a string only in the last case, since reading the other two as characters
    // would follow something that is no text.
    if (flags & MF_OWNERDRAW) {
        e.data = reinterpret_cast<uintptr_t>(text);
    } else if (flags & MF_BITMAP) {
        e.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(text));
    } else if (!(flags & MF_SEPARATOR) && text) {
        e.text = text;
    }
    return true;
}

}  // namespace

UINT StateFlags(const MenuEntry& e) {
    UINT flags = e.type | e.state;
    // A popup entry carries its item count in bits 8 to 15: three items add 0x0300. The count is
    // capped at 255 so that it cannot spill into the bits above.
    if (e.sub)
        flags |= MF_POPUP | (static_cast<UINT>(std::min<size_t>(e.sub->items.size(), 0xFF)) << 8);
    return flags;
}

}  // namespace qvp::menu

using qvp::menu::g_menu_mutex;
using qvp::menu::MenuEntry;
using qvp::menu::MenuRecord;
using qvp::menu::RecordOf;

HMENU CreateMenu() {
    qvp::menu::LendMenuBarToWindows();
    return qvp::menu::NewMenuRecord(false);
}

HMENU CreatePopupMenu() {
    return qvp::menu::NewMenuRecord(true);
}

// Frees the menu and the popups below it; any of their handles is invalid afterwards. Returns
// FALSE when the handle is not a live menu.
BOOL DestroyMenu(HMENU menu) {
    std::vector<HMENU> gone;
    {
        std::lock_guard lock(g_menu_mutex);
        MenuRecord* rec = RecordOf(menu);
        if (!rec)
            return FALSE;
        qvp::menu::DestroyMenuRecord(rec, gone);
    }
    // Runs after the lock is released because letting go of a wrapper calls Detach, which takes
    // the same mutex. It reaches the wrappers of the calling thread alone, as the map is
    // thread-local.
    qvp::menu::ForgetTemporaryMenus(gone);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard lock(g_menu_mutex);
    return RecordOf(menu) != nullptr;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR item, const char* text) {
    std::lock_guard lock(g_menu_mutex);
    MenuRecord* rec = RecordOf(menu);
    MenuEntry e;
    // The lock covers both the check of the popup handle and the insertion, so the popup cannot be
    // destroyed in between.
    if (!rec || !qvp::menu::EntryFromFlags(flags, item, text, e))
        return FALSE;
    rec->items.push_back(std::move(e));
    return TRUE;
}

// Inserts before the entry named by position or command, or at the end when there is none.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR item, const char* text) {
    std::lock_guard lock(g_menu_mutex);
    MenuRecord* rec = RecordOf(menu);
    MenuEntry e;
    if (!rec || !qvp::menu::EntryFromFlags(flags, item, text, e))
        return FALSE;
    MenuRecord* holder = rec;
    int index = static_cast<int>(rec->items.size());
    // A position at or past the end keeps the preset index: in a menu of three items, position
    // 0xFFFFFFFF with MF_BYPOSITION inserts at index 3.
    if ((flags & MF_BYPOSITION) == 0 || position < rec->items.size()) {
        // By command the item goes before the one holding that id; a missing id appends.
        if (!qvp::menu::LocateEntry(rec, position, flags & MF_BYPOSITION, &holder, &index)) {
            holder = rec;
            index = static_cast<int>(rec->items.size());
        }
    }
    // By command the match may lie in a popup, so the new entry goes into that popup and not into
    // the menu passed in.
    holder->items.insert(holder->items.begin() + index, std::move(e));
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR item, const char* text) {
    std::vector<HMENU> gone;
    {
        std::lock_guard lock(g_menu_mutex);
        MenuEntry* e = qvp::menu::LocateEntry(RecordOf(menu), position, flags & MF_BYPOSITION);
        MenuEntry changed;
        // The replacement is built in full before anything is freed, so a bad popup handle leaves
        // the old entry and its popup in place.
        if (!e || !qvp::menu::EntryFromFlags(flags, item, text, changed))
            return FALSE;
        // A popup replaced by something else goes with it, as DeleteMenu would.
        if (e->sub && e->sub != changed.sub)
            qvp::menu::DestroyMenuRecord(e->sub, gone);
        // EntryFromFlags does not take MF_DEFAULT from the flags, so the default mark is carried
        // over by hand; otherwise changing an entry's text would lose it.
        changed.state |= e->state & MF_DEFAULT;
        *e = std::move(changed);
    }
    qvp::menu::ForgetTemporaryMenus(gone);
    return TRUE;
}

namespace {

// Shared body of RemoveMenu and DeleteMenu. With `destroy` the entry's popup is freed; without it
// the popup's record stays alive and its handle remains usable by the caller.
BOOL TakeMenuItem(HMENU menu, UINT position, UINT flags, bool destroy) {
    std::vector<HMENU> gone;
    {
        std::lock_guard lock(g_menu_mutex);
        MenuRecord* holder = nullptr;
        int index = -1;
        MenuEntry* e = qvp::menu::LocateEntry(RecordOf(menu), position, flags & MF_BYPOSITION, &holder, &index);
        if (!e)
            return FALSE;
        // Must come before the erase, which destroys the entry that `e` points to.
        if (destroy)
            qvp::menu::DestroyMenuRecord(e->sub, gone);
        holder->items.erase(holder->items.begin() + index);
    }
    qvp::menu::ForgetTemporaryMenus(gone);
    return TRUE;
}

}  // namespace

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return TakeMenuItem(menu, position, flags, false);
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return TakeMenuItem(menu, position, flags, true);
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard lock(g_menu_mutex);
    MenuRecord* rec = RecordOf(menu);
    return rec ? static_cast<int>(rec->items.size()) : -1;
}

// Returns -1 as an unsigned value both for a bad position and for an entry that opens a popup,
// since the latter has no command id to give.
UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard lock(g_menu_mutex);
    MenuRecord* rec = RecordOf(menu);
    if (!rec || position < 0 || static_cast<size_t>(position) >= rec->items.size())
        return static_cast<UINT>(-1);
    const MenuEntry& e = rec->items[static_cast<size_t>(position)];
    return e.sub ? static_cast<UINT>(-1) : e.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard lock(g_menu_mutex);
    MenuRecord* rec = RecordOf(menu);
    if (!rec || position < 0 || static_cast<size_t>(position) >= rec->items.size())
        return nullptr;
    return qvp::menu::HandleOf(rec->items[static_cast<size_t>(position)].sub);
}

// Returns the length when there is no buffer, so a caller can ask for the size first. A missing
// entry returns 0 and leaves an empty string in a usable buffer.
int GetMenuString(HMENU menu, UINT item, char* buffer, int max_count, UINT flags) {
    std::string text;
    {
        std::lock_guard lock(g_menu_mutex);
        MenuEntry* e = qvp::menu::LocateEntry(RecordOf(menu), item, flags & MF_BYPOSITION);
        if (!e) {
            if (buffer && max_count > 0)
                buffer[0] = 0;
            return 0;
        }
        // Copied so that the caller's buffer is written after the lock is released.
        text = e->text;
    }
    if (!buffer || max_count <= 0)
        return static_cast<int>(text.size());
    return qvp::CopyGbkText(text, buffer, max_count);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(g_menu_mutex);
    MenuEntry* e = qvp::menu::LocateEntry(RecordOf(menu), item, flags & MF_BYPOSITION);
    return e ? qvp::menu::StateFlags(*e) : static_cast<UINT>(-1);
}

// Returns the previous MF_CHECKED bit, or -1 when the entry is missing, so 0 means it existed and
// was not checked. Flags without MF_CHECKED clear the mark.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(g_menu_mutex);
    MenuEntry* e = qvp::menu::LocateEntry(RecordOf(menu), item, flags & MF_BYPOSITION);
    if (!e)
        return static_cast<DWORD>(-1);
    DWORD previous = e->state & MF_CHECKED;
    e->state = (e->state & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(g_menu_mutex);
    MenuEntry* e = qvp::menu::LocateEntry(RecordOf(menu), item, flags & MF_BYPOSITION);
    if (!e)
        return -1;
    // Greyed and disabled are read and replaced together, so passing neither flag makes the entry
    // usable whichever of the two was set.
    BOOL previous = static_cast<BOOL>(e->state & (MF_GRAYED | MF_DISABLED));
    e->state = (e->state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

// Checks one entry of an inclusive range and unchecks the others. With commands 100 to 103 and
// `check` 102, entries 100, 101 and 103 lose their mark while 102 gains it and becomes a radio
// item.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    std::lock_guard lock(g_menu_mutex);
    MenuRecord* rec = RecordOf(menu);
    if (!rec)
        return FALSE;
    bool found = false;
    if (flags & MF_BYPOSITION) {
        // The range is checked as a whole before the loop, so bad arguments change nothing.
        if (first > last || last >= rec->items.size() || check < first || check > last)
            return FALSE;
        for (UINT i = first; i <= last; ++i) {
            MenuEntry& e = rec->items[i];
            bool on = i == check;
            e.state = (e.state & ~MF_CHECKED) | (on ? MF_CHECKED : 0);
            if (on)
                e.type |= MFT_RADIOCHECK;
        }
        return TRUE;
    }
    // By command: the items of the menu (or the popup) holding `check` whose ids are in range.
    MenuRecord* holder = nullptr;
    if (!qvp::menu::LocateEntry(rec, check, MF_BYCOMMAND, &holder))
        return FALSE;
    for (MenuEntry& e : holder->items) {
        // Popups and separators inside the range are left as they are. The ids need not be
        // adjacent in the menu, as each entry is compared by value.
        if (e.sub || (e.type & MFT_SEPARATOR) || e.id < first || e.id > last)
            continue;
        bool on = e.id == check;
        found |= on;
        e.state = (e.state & ~MF_CHECKED) | (on ? MF_CHECKED : 0);
        if (on)
            e.type |= MFT_RADIOCHECK;
    }
    return found ? TRUE : FALSE;
}

// Moves the default mark within this one menu; unlike LocateEntry, the search by command does not
// go into popups. An item of -1 leaves the menu without a default.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position) {
    std::lock_guard lock(g_menu_mutex);
    MenuRecord* rec = RecordOf(menu);
    if (!rec)
        return FALSE;
    MenuEntry* target = nullptr;
    if (item != static_cast<UINT>(-1)) {
        if (by_position) {
            if (item >= rec->items.size())
                return FALSE;
            target = &rec->items[item];
        } else {
            auto it = std::find_if(rec->items.begin(), rec->items.end(),
                                   [&](const MenuEntry& e) { return !e.sub && e.id == item; });
            if (it == rec->items.end())
                return FALSE;
            target = &*it;
        }
    }
    // The target was found first, so a missing item returns above with the old default still in
    // place. Clearing every entry keeps at most one default per menu.
    for (MenuEntry& e : rec->items)
        e.state &= ~MF_DEFAULT;
    if (target)
        target->state |= MF_DEFAULT;
    return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT by_position, UINT flags) {
    std::lock_guard lock(g_menu_mutex);
    MenuRecord* rec = RecordOf(menu);
    while (rec) {
        auto it = std::find_if(rec->items.begin(), rec->items.end(),
                               [](const MenuEntry& e) { return (e.state & MF_DEFAULT) != 0; });
        if (it == rec->items.end())
            return static_cast<UINT>(-1);
        // An unusable default counts as none unless the caller asks for disabled items as well.
        if ((it->state & (MF_GRAYED | MF_DISABLED)) && !(flags & GMDI_USEDISABLED))
            return static_cast<UINT>(-1);
        // Follows the default into its popup and repeats the search there, so a position returned
        // later counts within that inner menu.
        if (it->sub && (flags & GMDI_GOINTOPOPUPS) && RecordOf(qvp::menu::HandleOf(it->sub))) {
            rec = it->sub;
            continue;
        }
        return by_position ? static_cast<UINT>(it - rec->items.begin()) : it->id;
    }
    return static_cast<UINT>(-1);
}

BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT flags) {
    {
        std::lock_guard lock(g_menu_mutex);
        MenuEntry* e = qvp::menu::LocateEntry(RecordOf(menu), item, flags & MF_BYPOSITION);
        if (!e)
            return FALSE;
        e->state = (e->state & ~MF_HILITE) | (flags & MF_HILITE);
    }
    // The window is redrawn after the lock is released, because menu calls made during the redraw
    // would need the same mutex. Other windows' menus and loose popups get no redraw here.
    if (hwnd && GetMenu(hwnd) == menu)
        DrawMenuBar(hwnd);
    return TRUE;
}

// Fills the fields that fMask asks for and leaves the others alone. MIIM_TYPE asks for both type
// and text, while MIIM_FTYPE and MIIM_STRING ask for one each.
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, MENUITEMINFO* info) {
    if (!info)
        return FALSE;
    std::lock_guard lock(g_menu_mutex);
    MenuEntry* e = qvp::menu::LocateEntry(RecordOf(menu), item, by_position ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!e)
        return FALSE;
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE))
        info->fType = e->type;
    if (info->fMask & MIIM_STATE)
        info->fState = e->state & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
    if (info->fMask & MIIM_ID)
        info->wID = e->id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = qvp::menu::HandleOf(e->sub);
    if (info->fMask & MIIM_DATA)
        info->dwItemData = e->data;
    if (info->fMask & MIIM_BITMAP)
        info->hbmpItem = e->bitmap;
    if (info->fMask & (MIIM_TYPE | MIIM_STRING)) {
        // `cch` goes in as the buffer size and comes out as the result of the copy; without a
        // buffer it returns the full text length, so a caller can size one.
        if (info->dwTypeData && info->cch > 0)
            info->cch = static_cast<UINT>(qvp::CopyGbkText(e->text, info->dwTypeData, static_cast<int>(info->cch)));
        else
            info->cch = static_cast<UINT>(e->text.size());
    }
    return TRUE;
}

namespace {

// Changes the fields named by fMask and keeps the rest. The caller holds the mutex, which RecordOf
// needs for the popup handle.
void ApplyItemInfo(MenuEntry& e, const MENUITEMINFO& info) {
    if (info.fMask & (MIIM_TYPE | MIIM_FTYPE))
        e.type = info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP | MFT_MENUBREAK | MFT_MENUBARBREAK |
                               MFT_RADIOCHECK | MFT_RIGHTJUSTIFY);
    // The highlight is kept from the old state because it is not among the states taken from the
    // caller.
    if (info.fMask & MIIM_STATE)
        e.state = (e.state & MF_HILITE) | (info.fState & (MFS_GRAYED | MFS_CHECKED | MFS_DEFAULT));
    if (info.fMask & MIIM_ID)
        e.id = info.wID;
    if (info.fMask & MIIM_SUBMENU) {
        e.sub = RecordOf(info.hSubMenu);
        if (e.sub)
            e.sub->popup = true;
    }
    if (info.fMask & MIIM_DATA)
        e.data = info.dwItemData;
    if (info.fMask & MIIM_BITMAP)
        e.bitmap = info.hbmpItem;
    // Tests the type after the update above, so an entry turned into a separator, bitmap or
    // owner-drawn item in the same call ignores the text pointer.
    if ((info.fMask & (MIIM_TYPE | MIIM_STRING)) && !(e.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)))
        e.text = info.dwTypeData ? info.dwTypeData : "";
}

}  // namespace

BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFO* info) {
    if (!info)
        return FALSE;
    std::lock_guard lock(g_menu_mutex);
    MenuEntry* e = qvp::menu::LocateEntry(RecordOf(menu), item, by_position ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!e)
        return FALSE;
    ApplyItemInfo(*e, *info);
    return TRUE;
}

BOOL InsertMenuItem(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFO* info) {
    if (!info)
        return FALSE;
    std::lock_guard lock(g_menu_mutex);
    MenuRecord* rec = RecordOf(menu);
    if (!rec)
        return FALSE;
    // Starts from a default entry, so fields missing from fMask keep their initial values.
    MenuEntry e;
    ApplyItemInfo(e, *info);
    MenuRecord* holder = rec;
    int index = static_cast<int>(rec->items.size());
    // A position or command that is not found appends to the menu passed in; a command found in a
    // popup inserts into that popup.
    if (!qvp::menu::LocateEntry(rec, item, by_position ? MF_BYPOSITION : MF_BYCOMMAND, &holder, &index)) {
        holder = rec;
        index = static_cast<int>(rec->items.size());
    }
    holder->items.insert(holder->items.begin() + index, std::move(e));
    return TRUE;
}

// The system menu: a copy per window, kept as a property and dropped with the window's record.
namespace {

constexpr const char* kSystemMenuProp = "QvSystemMenu";

// Pairs a copy with its window. The window's property says which copy is current; this list
// remembers the copies so that they can be freed after the window has gone.
struct SystemMenuCopy {
    HWND hwnd;
    HMENU menu;
};
std::vector<SystemMenuCopy> g_system_menus;  // guarded by g_menu_mutex

// Each step takes the mutex by itself, so the caller must not hold it. The default is set last
// because SetMenuDefaultItem fails for a command that has not been added yet.
HMENU MakeSystemMenu() {
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, SC_RESTORE, "还原(&R)");
    AppendMenu(m, MF_STRING, SC_MOVE, "移动(&M)");
    AppendMenu(m, MF_STRING, SC_SIZE, "大小(&S)");
    AppendMenu(m, MF_STRING, SC_MINIMIZE, "最小化(&N)");
    AppendMenu(m, MF_STRING, SC_MAXIMIZE, "最大化(&X)");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, SC_CLOSE, "关闭(&C)\tAlt+F4");
    SetMenuDefaultItem(m, SC_CLOSE, FALSE);
    return m;
}

// Copies whose window is gone.
void DropStaleSystemMenus() {
    std::vector<HMENU> stale;
    {
        std::lock_guard lock(g_menu_mutex);
        auto keep = std::remove_if(g_system_menus.begin(), g_system_menus.end(), [&](const SystemMenuCopy& c) {
            // A copy is also stale when the window no longer points to it, which covers a reverted
            // menu and a window handle that now belongs to another window.
            bool gone = !IsWindow(c.hwnd) || GetProp(c.hwnd, kSystemMenuProp) != c.menu;
            if (gone)
                stale.push_back(c.menu);
            return gone;
        });
        g_system_menus.erase(keep, g_system_menus.end());
    }
    // DestroyMenu takes the mutex, so the handles are collected under the lock and destroyed after
    // it.
    for (HMENU m : stale)
        DestroyMenu(m);
}

}  // namespace

// Makes the window's copy on first request and returns the same handle later, so changes to it
// last. With `revert` the copy is dropped and null is returned; the next plain call builds a fresh
// one.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!IsWindow(hwnd))
        return nullptr;
    DropStaleSystemMenus();
    auto current = static_cast<HMENU>(GetProp(hwnd, kSystemMenuProp));
    if (revert) {
        if (current) {
            RemoveProp(hwnd, kSystemMenuProp);
            // With the property gone the copy counts as stale, so this sweep destroys it at once.
            DropStaleSystemMenus();
        }
        return nullptr;
    }
    // The caller may have destroyed the copy through its handle; the property would then still
    // hold a dead handle, and a new copy is made.
    if (current && IsMenu(current))
        return current;
    HMENU copy = MakeSystemMenu();
    SetProp(hwnd, kSystemMenuProp, copy);
    std::lock_guard lock(g_menu_mutex);
    g_system_menus.push_back({hwnd, copy});
    return copy;
}

namespace qvp::menu {

// Walks up the parents, so a child window also recognises the system menu of a window above it. A
// null menu gives false.
bool IsSystemMenuOf(HWND hwnd, HMENU menu) {
    for (HWND w = hwnd; w; w = GetParent(w))
        if (menu && GetProp(w, kSystemMenuProp) == menu)
            return true;
    return false;
}

}  // namespace qvp::menu

BOOL DrawMenuBar(HWND hwnd) {
    if (!IsWindow(hwnd))
        return FALSE;
    // SWP_FRAMECHANGED makes the window work out its frame again. The other flags keep place,
    // size, order and activation, so the zeros passed here have no effect.
    return SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Templates.
namespace qvp {

namespace {
std::map<std::pair<HINSTANCE, UINT>, std::vector<MenuTemplateItem>> g_menu_templates;  // guarded by g_menu_mutex
}

// A second registration under the same library and id replaces the first; menus already built from
// it are separate records and do not change.
void RegisterMenuTemplate(HINSTANCE library, UINT id, std::vector<MenuTemplateItem> items) {
    std::lock_guard lock(menu::g_menu_mutex);
    g_menu_templates[{library, id}] = std::move(items);
}

// Builds the menu depth first: a popup is complete before it is appended to its parent. Only the
// outermost level follows `popup`; nested levels are popups in any case. It takes the mutex
// through the calls it makes, so it must run unlocked.
HMENU BuildMenu(const std::vector<MenuTemplateItem>& items, bool popup) {
    HMENU m = popup ? CreatePopupMenu() : CreateMenu();
    for (const MenuTemplateItem& item : items) {
        if (!item.children.empty()) {
            HMENU sub = BuildMenu(item.children, true);
            // Children win over the separator flag, which is masked out because EntryFromFlags
            // drops the text of a separator.
            AppendMenu(m, (item.flags & ~MF_SEPARATOR) | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item.text.c_str());
        } else if (item.flags & MF_SEPARATOR) {
            AppendMenu(m, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenu(m, item.flags, item.id, item.text.c_str());
        }
    }
    return m;
}

}  // namespace qvp

// Finds templates by integer id; a string name gives null. Each call builds a new menu, which the
// caller then owns.
HMENU LoadMenu(HINSTANCE library, LPCSTR name) {
    if (!IS_INTRESOURCE(name))
        return nullptr;
    auto id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    std::vector<qvp::MenuTemplateItem> items;
    {
        std::lock_guard lock(g_menu_mutex);
        auto it = qvp::g_menu_templates.find(std::make_pair(library, id));
        if (it == qvp::g_menu_templates.end())
            return nullptr;
        // The template is copied out so that the lock can be released before BuildMenu, whose
        // calls take the same mutex.
        items = it->second;
    }
    return qvp::BuildMenu(items, false);
}

// CMenu: permanent objects by handle (any thread), temporary wrappers per thread.
namespace qvp::menu {

namespace {
std::map<HMENU, CMenu*> g_permanent_menus;  // guarded by g_menu_mutex
// A wrapper never owns its menu: it lets go of the handle before it goes.
struct TemporaryMenuDeleter {
    void operator()(CMenu* wrapper) const {
        // The CMenu destructor destroys the menu it holds, so clearing the handle first keeps the
        // real menu alive.
        wrapper->m_hMenu = nullptr;
        delete wrapper;
    }
};
// Owns the wrappers handed out by FromHandle. A wrapper lasts until its menu is forgotten on this
// thread or the thread ends.
thread_local std::map<HMENU, std::unique_ptr<CMenu, TemporaryMenuDeleter>> t_temporary_menus;
}  // namespace

size_t TemporaryMenuCount() {
    return t_temporary_menus.size();
}

// Must be called without the mutex, since Detach takes it. Pointers that FromHandle returned for
// this menu on this thread are dangling afterwards.
void ForgetTemporaryMenu(HMENU menu) {
    auto it = t_temporary_menus.find(menu);
    if (it == t_temporary_menus.end())
        return;
    it->second->Detach();
    t_temporary_menus.erase(it);
}

}  // namespace qvp::menu

// An attached object owns its menu and destroys it here; call Detach first to keep the menu.
CMenu::~CMenu() {
    DestroyMenu();
}

CMenu* CMenu::FromHandlePermanent(HMENU menu) {
    std::lock_guard lock(g_menu_mutex);
    auto it = qvp::menu::g_permanent_menus.find(menu);
    return it == qvp::menu::g_permanent_menus.end() ? nullptr : it->second;
}

// Returns the attached object if there is one, otherwise this thread's wrapper, made on first use.
// Repeated calls on one thread give the same pointer until the menu is forgotten.
CMenu* CMenu::FromHandle(HMENU menu) {
    if (!menu)
        return nullptr;
    if (CMenu* permanent = FromHandlePermanent(menu))
        return permanent;
    auto& slot = qvp::menu::t_temporary_menus[menu];
    if (!slot) {
        slot.reset(new CMenu);
        slot->m_hMenu = menu;  // not Attach: a wrapper is no permanent object
    }
    return slot.get();
}

// Fails when the object already holds a menu or the handle is not live. IsMenu takes the mutex
// itself, so the lock here comes after that test.
BOOL CMenu::Attach(HMENU menu) {
    if (m_hMenu || !IsMenu(menu))
        return FALSE;
    m_hMenu = menu;
    std::lock_guard lock(g_menu_mutex);
    qvp::menu::g_permanent_menus[menu] = this;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    std::lock_guard lock(g_menu_mutex);
    auto it = qvp::menu::g_permanent_menus.find(menu);
    // Another object may have attached the same handle since and replaced the map entry; the
    // comparison keeps this call from removing it.
    if (it != qvp::menu::g_permanent_menus.end() && it->second == this)
        qvp::menu::g_permanent_menus.erase(it);
    return menu;
}

BOOL CMenu::CreateMenu() {
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu() {
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(UINT id) {
    HMENU menu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
    // The current resource module is tried first, then the application's own. If neither has the
    // id, Attach fails on the null handle.
    if (!menu)
        menu = ::LoadMenu(AfxGetInstanceHandle(), MAKEINTRESOURCE(id));
    return Attach(menu);
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu)
        return FALSE;
    // Detach runs before the menu is destroyed, so the map entry is gone before the address can be
    // reused by a new menu.
    return ::DestroyMenu(Detach());
}

std::string CMenu::GetMenuString(UINT id, UINT flags) const {
    // The first call measures and the second copies: a five-byte text gives n = 5 and a six-byte
    // buffer with room for the terminator. The string is then cut to what was copied, so the
    // terminator stays out of it. A missing entry gives an empty string.
    int n = ::GetMenuString(m_hMenu, id, nullptr, 0, flags);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    int got = ::GetMenuString(m_hMenu, id, s.data(), n + 1, flags);
    s.resize(static_cast<size_t>(std::max(got, 0)));
    return s;
}

// An entry without a popup and a bad position both give null; otherwise the result is owned by an
// attached object's holder or by this thread's wrapper map, not by the caller.
CMenu* CMenu::GetSubMenu(int position) const {
    return FromHandle(::GetSubMenu(m_hMenu, position));
}

void CMenu::MeasureItem(MEASUREITEMSTRUCT*) {}
void CMenu::DrawItem(DRAWITEMSTRUCT*) {}
