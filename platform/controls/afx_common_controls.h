// The framework's classes over the header control, list view, tree view, tab control and date
// picker: thin CWnd objects with the calls the system's views and dialogs make on them.
#pragma once

#include <string>

#include "platform/afx/wnd.h"
#include "platform/controls/date_time_picker.h"
#include "platform/controls/list_view.h"
#include "platform/controls/tab_control.h"
#include "platform/controls/tree_view.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/platform_export.h"

// An iteration position over the selected items: the index plus one, null at the end.
struct QvPositionTag;
using POSITION = QvPositionTag*;

// Sends the header control's messages for its callers: arguments are packed into WPARAM and
// LPARAM, sent to m_hWnd, and the reply is cast back. The class adds no fields, so items, widths
// and formats live in the control itself, and the calls need a window from Create or one attached
// through CWnd. SendMessage returns after the message has been handled, so structures passed by
// address can be locals of the caller.
class QV_PLATFORM_API CHeaderCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        // The common control window classes have to be registered before a window of class
        // WC_HEADER can be created, so this comes first.
        InitCommonControls();
        // The qualified name is required: this four-argument Create hides the base one. It is also
        // not an override, so a call through a CWnd pointer reaches the base version and skips the
        // registration above.
        return CWnd::Create(WC_HEADER, "", style, rect, parent, id);
    }
    int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
    // Returns the index the new item received, or -1 on failure. The mask in `item` tells the
    // control which of its fields to read.
    int InsertItem(int index, HDITEM* item) {
        return static_cast<int>(
            SendMessage(HDM_INSERTITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    BOOL DeleteItem(int index) {
        return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(index)));
    }
    // The caller sets item->mask first; it selects the fields the control fills in.
    BOOL GetItem(int index, HDITEM* item) const {
        return static_cast<BOOL>(
            SendMessage(HDM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(int index, HDITEM* item) {
        return static_cast<BOOL>(
            SendMessage(HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    BOOL GetItemRect(int index, RECT* rect) const {
        return static_cast<BOOL>(
            SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
    // The header borrows the list; the caller keeps owning it.
    HIMAGELIST SetImageList(CImageList* images) {
        // The reply is the image list that was set before, or null. A null `images` sends a null
        // handle, which leaves the header without a list.
        return reinterpret_cast<HIMAGELIST>(SendMessage(
            HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images ? images->m_hImageList : nullptr)));
    }
    // Shows the sort arrow on `column` alone (none when column is -1).
    void SetSortArrow(int column, bool ascending) {
        // Visits all the columns, not just the target, because an arrow left by an earlier sort
        // has to be removed. With three columns and column = 1, items 0 and 2 lose their arrow
        // bits and item 1 gets one. With column = -1 no index matches, so the arrows are just
        // cleared.
        for (int i = 0; i < GetItemCount(); ++i) {
            HDITEM item;
            // Limits both the read and the write back to the format, so text, width and the item's
            // other data are untouched.
            item.mask = HDI_FORMAT;
            GetItem(i, &item);
            // Both bits go before one is set; otherwise switching from ascending to descending
            // would leave the two arrows set together. The remaining format bits, such as the
            // alignment, are kept.
            item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
            if (i == column)
                item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
            SetItem(i, &item);
        }
    }
};

// List view calls as members. Rows, texts and selection stay in the control; the one field here is
// the header wrapper. Text, row data, state and check marks are layered: the convenience methods
// fill an LVITEM or a state mask and go through the more general GetItem, SetItem, GetItemState
// and SetItemState, or send their own message.
class QV_PLATFORM_API CListCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        // Registers the WC_LISTVIEW window class, which must exist before the creation below.
        InitCommonControls();
        return CWnd::Create(WC_LISTVIEW, "", style, rect, parent, id);
    }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    // Replaces the whole set of extended styles, since the WPARAM mask is 0. To add one style,
    // combine it with GetExtendedStyle() first. The previous set is returned.
    DWORD SetExtendedStyle(DWORD style) {
        return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
    }
    // Returns the new column's index, or -1 on failure. A negative width or sub_item means "not
    // given": its mask bit stays clear and the control applies its own default.
    int InsertColumn(int index, const char* heading, int format = LVCFMT_LEFT, int width = -1,
                     int sub_item = -1) {
        LVCOLUMN col;
        col.mask = LVCF_TEXT | LVCF_FMT;
        // The structure serves reading and writing alike and so has a non-const pointer; inserting
        // a column just reads the heading.
        col.pszText = const_cast<char*>(heading);
        col.fmt = format;
        // Zero counts as a given width and makes a column of no width; the default of -1 leaves
        // the field out.
        if (width >= 0) {
            col.mask |= LVCF_WIDTH;
            col.cx = width;
        }
        if (sub_item >= 0) {
            col.mask |= LVCF_SUBITEM;
            col.iSubItem = sub_item;
        }
        return static_cast<int>(
            SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col)));
    }
    BOOL DeleteColumn(int index) {
        return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(index)));
    }
    BOOL GetColumn(int index, LVCOLUMN* col) const {
        return static_cast<BOOL>(
            SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(col)));
    }
    BOOL SetColumn(int index, const LVCOLUMN* col) {
        return static_cast<BOOL>(
            SendMessage(LVM_SETCOLUMN, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(col)));
    }
    int GetColumnWidth(int index) const {
        return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(index)));
    }
    BOOL SetColumnWidth(int index, int width) {
        // MAKELPARAM keeps the low 16 bits of the width: 120 is sent as 120, and the special value
        // LVSCW_AUTOSIZE (-1) as 0xFFFF.
        return static_cast<BOOL>(
            SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index), MAKELPARAM(width, 0)));
    }
    // A wrapper kept by this object (not attached: the list owns the header window).
    CHeaderCtrl* GetHeaderCtrl() const {
        // Asks for the handle anew on each call, so the wrapper follows the list's current header
        // window. The field is mutable because this const getter writes it. The returned pointer
        // refers into this object and must not be deleted or kept beyond the list object's life.
        header_.m_hWnd = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
        return &header_;
    }

    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    // Owner-data lists: the number of rows the parent answers for.
    BOOL SetItemCount(int count, DWORD flags = 0) {
        return static_cast<BOOL>(
            SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count), static_cast<LPARAM>(flags)));
    }
    BOOL SetItemCountEx(int count, DWORD flags = 0) { return SetItemCount(count, flags); }
    // The row position comes from item->iItem, not from a parameter. Returns the index actually
    // given, which can differ from the requested one in a sorted list, so use the result for later
    // calls.
    int InsertItem(const LVITEM* item) {
        return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item)));
    }
    int InsertItem(int index, const char* text, int image = -1) {
        LVITEM item;
        // With a negative image the LVIF_IMAGE bit stays clear, so the iImage value stored below
        // is ignored by the control.
        item.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0u);
        item.iItem = index;
        item.pszText = const_cast<char*>(text);
        item.iImage = image;
        return InsertItem(&item);
    }
    BOOL DeleteItem(int index) {
        return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index)));
    }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    BOOL GetItem(LVITEM* item) const {
        return static_cast<BOOL>(SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(const LVITEM* item) {
        return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(item)));
    }
    // The row travels in WPARAM and the column in iSubItem, where 0 is the row's own label.
    // LVM_SETITEMTEXT needs no mask.
    BOOL SetItemText(int index, int sub_item, const char* text) {
        LVITEM item;
        item.iSubItem = sub_item;
        item.pszText = const_cast<char*>(text);
        return static_cast<BOOL>(
            SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    }
    std::string GetItemText(int index, int sub_item) const {
        // Zeroed so that a row or column that yields no text gives an empty string. Text beyond
        // 1023 characters is cut, as one place is needed for the terminator.
        char buffer[1024] = {0};
        LVITEM item;
        item.iSubItem = sub_item;
        item.pszText = buffer;
        // The size in bytes equals the size in characters here because the buffer is of char.
        item.cchTextMax = sizeof buffer;
        SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    // Returns 0 both when the row cannot be read and when 0 was stored, so callers that need to
    // tell these apart must check the index themselves.
    uintptr_t GetItemData(int index) const {
        LVITEM item;
        item.mask = LVIF_PARAM;
        item.iItem = index;
        return GetItem(&item) ? static_cast<uintptr_t>(item.lParam) : 0;
    }
    // Stores a number or a pointer cast to one with the row. The list does not take ownership, so
    // memory behind a pointer has to be released by the caller. SortItems hands these same values
    // to its comparison function.
    BOOL SetItemData(int index, uintptr_t data) {
        LVITEM item;
        item.mask = LVIF_PARAM;
        item.iItem = index;
        item.lParam = static_cast<LPARAM>(data);
        return SetItem(&item);
    }
    UINT GetItemState(int index, UINT mask) const {
        return static_cast<UINT>(
            SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
    }
    // Changes just the state bits set in `mask`; bits outside it keep their value. To deselect a
    // row, pass state 0 with mask LVIS_SELECTED.
    BOOL SetItemState(int index, UINT state, UINT mask) {
        LVITEM item;
        item.state = state;
        item.stateMask = mask;
        return static_cast<BOOL>(
            SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    }
    // Bits 12 to 15 of the state hold a one-based state image index; for check boxes 1 is the
    // empty box and 2 the ticked one. A ticked row gives 0x2000 >> 12 = 2, an unticked one 1, and
    // a row without a state image 0, which also reads as unchecked.
    BOOL GetCheck(int index) const { return (GetItemState(index, LVIS_STATEIMAGEMASK) >> 12) == 2; }
    BOOL SetCheck(int index, BOOL check = TRUE) {
        // Unchecking writes image 1 (0x1000), not 0, because index 0 means no state image and
        // would remove the box itself. The mask keeps selection and focus as they are.
        return SetItemState(index, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
    }
    // The search starts after `start`, which is itself excluded; -1 starts before the first row.
    // Returns -1 when no further row matches the flags.
    int GetNextItem(int start, UINT flags) const {
        return static_cast<int>(
            SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), static_cast<LPARAM>(flags)));
    }
    UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
    // Adding one lets row 0 be told from the end: a first selected row 0 becomes position 1, while
    // the "not found" result -1 becomes 0, the null position.
    POSITION GetFirstSelectedItemPosition() const {
        return reinterpret_cast<POSITION>(static_cast<intptr_t>(GetNextItem(-1, LVNI_SELECTED) + 1));
    }
    // The selected item at `pos`; moves `pos` on to the next one (null after the last).
    int GetNextSelectedItem(POSITION& pos) const {
        // Undoes the plus one. With rows 0 and 3 selected, position 1 returns row 0 and moves to
        // 4; position 4 returns row 3 and moves to null. A null position returns -1 and would
        // start the search over, so loops must test `pos` before calling.
        const int index = static_cast<int>(reinterpret_cast<intptr_t>(pos)) - 1;
        // The next row is looked up now, before the caller acts on the returned one. Positions are
        // plain row numbers, so deleting or inserting rows during the loop shifts what the stored
        // position refers to.
        pos = reinterpret_cast<POSITION>(static_cast<intptr_t>(GetNextItem(index, LVNI_SELECTED) + 1));
        return index;
    }
    int GetSelectionMark() const { return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK)); }
    // Moves the row from which a Shift selection extends and returns the previous one. It does not
    // select anything.
    int SetSelectionMark(int index) { return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, index)); }
    // `compare` receives the item data of two rows, not their indexes, with `data` as its third
    // argument. Rows therefore need meaningful values from SetItemData or LVITEM.lParam before
    // sorting. Row indexes held by the caller are stale afterwards.
    BOOL SortItems(PFNLVCOMPARE compare, uintptr_t data) {
        return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, data, reinterpret_cast<LPARAM>(compare)));
    }
    // With partial_ok TRUE, a row that is already partly visible is not scrolled further.
    BOOL EnsureVisible(int index, BOOL partial_ok) {
        return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partial_ok));
    }
    BOOL Scroll(SIZE size) {
        return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy));
    }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
    int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
    // Both ends are included. The rows are marked for repainting; call UpdateWindow to have them
    // drawn at once.
    BOOL RedrawItems(int first, int last) {
        return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(first), last));
    }
    BOOL Update(int index) { return static_cast<BOOL>(SendMessage(LVM_UPDATE, static_cast<WPARAM>(index))); }
    BOOL GetItemRect(int index, RECT* rect, UINT code) const {
        // The message uses this field in both directions: on entry it says which part of the row
        // is wanted (an LVIR_ code), on return it is the left edge. The rectangle must therefore
        // be a real one, and its earlier content is lost even if the call fails.
        rect->left = static_cast<LONG>(code);
        return static_cast<BOOL>(
            SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
    BOOL GetSubItemRect(int index, int sub_item, int code, RECT& rect) const {
        // As in GetItemRect the rectangle carries the request: the column goes in `top` and the
        // LVIR_ code in `left`, and the reply overwrites both.
        rect.top = sub_item;
        rect.left = code;
        return static_cast<BOOL>(
            SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)));
    }
    int HitTest(LVHITTESTINFO* info) const {
        return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    // Takes a point in client coordinates and returns the row there, or -1. The optional flags
    // tell which part was hit, or on which side of the list the point lies.
    int HitTest(POINT pt, UINT* flags = nullptr) const {
        LVHITTESTINFO info;
        info.pt = pt;
        int i = HitTest(&info);
        if (flags)
            *flags = info.flags;
        return i;
    }
    // Also fills in iSubItem of the structure, so in report view the column under the point is
    // known as well as the row.
    int SubItemHitTest(LVHITTESTINFO* info) {
        return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    int FindItem(const LVFINDINFO* find, int start = -1) const {
        return static_cast<int>(
            SendMessage(LVM_FINDITEM, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(find)));
    }
    // Starts editing the row's label and returns the edit control, or null when editing did not
    // start. That window belongs to the list and goes away when editing ends.
    HWND EditLabel(int index) {
        return reinterpret_cast<HWND>(SendMessage(LVM_EDITLABEL, static_cast<WPARAM>(index)));
    }
    HWND GetEditControl() const { return reinterpret_cast<HWND>(SendMessage(LVM_GETEDITCONTROL)); }
    // The list borrows the image list, with or without LVS_SHAREIMAGELISTS: the caller keeps owning it.
    HIMAGELIST SetImageList(CImageList* images, int which) {
        // `which` chooses the list to replace (an LVSIL_ value: large, small or state images).
        // Returns the one it replaces.
        return reinterpret_cast<HIMAGELIST>(
            SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which),
                        reinterpret_cast<LPARAM>(images ? images->m_hImageList : nullptr)));
    }
    HIMAGELIST GetImageList(int which) const {
        return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(which)));
    }
    COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
    BOOL SetBkColor(COLORREF color) {
        return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(color)));
    }
    COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR)); }
    BOOL SetTextColor(COLORREF color) {
        return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(color)));
    }
    COLORREF GetTextBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTBKCOLOR)); }
    BOOL SetTextBkColor(COLORREF color) {
        return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(color)));
    }

private:
    mutable CHeaderCtrl header_;
};

// Tree view calls as members. Items are named by HTREEITEM handles instead of indexes; a handle
// stays usable when siblings are added or sorted, but not after its item or an ancestor is
// deleted. The navigation methods are all GetNextItem with a fixed code, and null ends a walk.
class QV_PLATFORM_API CTreeCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        // Registers the WC_TREEVIEW window class before it is used.
        InitCommonControls();
        return CWnd::Create(WC_TREEVIEW, "", style, rect, parent, id);
    }
    HTREEITEM InsertItem(const TVINSERTSTRUCT* ins) {
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(ins)));
    }
    // By default the item goes to the end of the top level. Returns the new handle, needed as
    // `parent` for adding children, or null on failure.
    HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
        TVINSERTSTRUCT ins;
        ins.hParent = parent;
        ins.hInsertAfter = after;
        ins.item.mask = TVIF_TEXT;
        ins.item.pszText = const_cast<char*>(text);
        return InsertItem(&ins);
    }
    HTREEITEM InsertItem(const char* text, int image, int selected_image, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST) {
        TVINSERTSTRUCT ins;
        ins.hParent = parent;
        ins.hInsertAfter = after;
        // Both image bits are set without testing the values, so the caller gives an image for the
        // normal and the selected state; pass the same index twice if the picture should not
        // change.
        ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        ins.item.pszText = const_cast<char*>(text);
        ins.item.iImage = image;
        ins.item.iSelectedImage = selected_image;
        return InsertItem(&ins);
    }
    BOOL DeleteItem(HTREEITEM item) {
        return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
    }
    // Deleting TVI_ROOT, the invisible parent of the top-level items, removes the whole tree.
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    BOOL Expand(HTREEITEM item, UINT code) {
        return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
    }
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    // The first top-level item. The other top-level ones follow through GetNextSiblingItem.
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    // Looks for an actual child. An item that merely announces children through its cChildren
    // field, to be filled in on expansion, answers FALSE until one is inserted.
    BOOL ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }
    // Makes the item the current selection; null leaves nothing selected.
    BOOL SelectItem(HTREEITEM item) {
        return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
    }
    std::string GetItemText(HTREEITEM item) const {
        // An unreadable item gives an empty string because the buffer starts zeroed; longer texts
        // are cut to 511 characters.
        char buffer[512] = {0};
        TVITEM tv;
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = buffer;
        tv.cchTextMax = sizeof buffer;
        SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
        return buffer;
    }
    BOOL SetItemText(HTREEITEM item, const char* text) {
        TVITEM tv;
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = const_cast<char*>(text);
        return static_cast<BOOL>(SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&tv)));
    }
    uintptr_t GetItemData(HTREEITEM item) const {
        TVITEM tv;
        tv.mask = TVIF_PARAM;
        tv.hItem = item;
        // The reply decides whether lParam was filled in. A result of 0 can thus mean a failed
        // read or a stored zero.
        return SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv)) ? static_cast<uintptr_t>(tv.lParam)
                                                                          : 0;
    }
    BOOL SetItemData(HTREEITEM item, uintptr_t data) {
        TVITEM tv;
        tv.mask = TVIF_PARAM;
        tv.hItem = item;
        tv.lParam = static_cast<LPARAM>(data);
        return static_cast<BOOL>(SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&tv)));
    }
    UINT GetItemState(HTREEITEM item, UINT mask) const {
        return static_cast<UINT>(
            SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
    }
    // Same encoding as in the list view: state image 2 is the ticked box, so 0x2000 >> 12 = 2. The
    // shift drops the low bits such as selected and expanded.
    BOOL GetCheck(HTREEITEM item) const { return (GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) == 2; }
    BOOL SetCheck(HTREEITEM item, BOOL check = TRUE) {
        TVITEM tv;
        tv.mask = TVIF_STATE;
        tv.hItem = item;
        // Image 1 is the empty box and 0 would mean no box, hence 1 for unchecked.
        tv.state = INDEXTOSTATEIMAGEMASK(check ? 2 : 1);
        // Restricts the write to the check image, leaving selection, expansion and bold unchanged.
        tv.stateMask = TVIS_STATEIMAGEMASK;
        return static_cast<BOOL>(SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&tv)));
    }
    UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
    BOOL EnsureVisible(HTREEITEM item) {
        return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SortChildren(HTREEITEM item) {
        return static_cast<BOOL>(SendMessage(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(item)));
    }
    HWND EditLabel(HTREEITEM item) {
        return reinterpret_cast<HWND>(SendMessage(TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(item)));
    }
    HTREEITEM HitTest(POINT pt, UINT* flags = nullptr) const {
        TVHITTESTINFO hit;
        hit.pt = pt;
        HTREEITEM item =
            reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        // The flags are worth reading even with an item found: they separate a click on the label
        // from one on the expand button or the indent.
        if (flags)
            *flags = hit.flags;
        return item;
    }
    // The tree borrows the list; the caller keeps owning it.
    HIMAGELIST SetImageList(CImageList* images, int which) {
        return reinterpret_cast<HIMAGELIST>(
            SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(which),
                        reinterpret_cast<LPARAM>(images ? images->m_hImageList : nullptr)));
    }
};

// Tab control calls as members. The control draws the tabs and keeps the current index; the pages
// shown below them are separate windows that its user places, with AdjustRect, and shows or hides.
class QV_PLATFORM_API CTabCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        // Registers the WC_TABCONTROL window class before it is used.
        InitCommonControls();
        return CWnd::Create(WC_TABCONTROL, "", style, rect, parent, id);
    }
    LONG InsertItem(int index, const char* text, int image = -1) {
        TCITEM item;
        // A negative image leaves TCIF_IMAGE out, so the tab has no picture and iImage is not
        // read.
        item.mask = TCIF_TEXT | (image >= 0 ? TCIF_IMAGE : 0u);
        item.pszText = const_cast<char*>(text);
        item.iImage = image;
        return static_cast<LONG>(
            SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    }
    BOOL DeleteItem(int index) {
        return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index)));
    }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    BOOL GetItem(int index, TCITEM* item) const {
        return static_cast<BOOL>(
            SendMessage(TCM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(int index, TCITEM* item) {
        return static_cast<BOOL>(
            SendMessage(TCM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    // Returns the previously selected index, or -1. Selecting this way does not send the parent
    // TCN_SELCHANGE, so the caller has to switch the page itself.
    int SetCurSel(int index) {
        return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index)));
    }
    BOOL GetItemRect(int index, RECT* rect) const {
        return static_cast<BOOL>(
            SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
    // Converts in place: FALSE turns the control's rectangle into the area left for the page, TRUE
    // turns a wanted page area into the control rectangle that encloses it.
    void AdjustRect(BOOL larger, RECT* rect) {
        SendMessage(TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(rect));
    }
    int HitTest(TCHITTESTINFO* info) const {
        return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    // The tab control borrows the list; the caller keeps owning it.
    HIMAGELIST SetImageList(CImageList* images) {
        return reinterpret_cast<HIMAGELIST>(SendMessage(
            TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images ? images->m_hImageList : nullptr)));
    }
};

// Date picker calls as members. Values pass as SYSTEMTIME, and a separate GDT_ code says whether
// there is a date at all, since the control may have a check box that clears it.
class QV_PLATFORM_API CDateTimeCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        // Registers the WC_DATETIMEPICK window class before it is used.
        InitCommonControls();
        return CWnd::Create(WC_DATETIMEPICK, "", style, rect, parent, id);
    }
    // GDT_VALID with the value in `time`, or GDT_NONE when the check box is cleared.
    DWORD GetTime(SYSTEMTIME* time) const {
        return static_cast<DWORD>(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time)));
    }
    // A null time clears the check box (DTS_SHOWNONE); FALSE for a date that does not exist.
    BOOL SetTime(const SYSTEMTIME* time) {
        return static_cast<BOOL>(
            SendMessage(DTM_SETSYSTEMTIME, time ? GDT_VALID : GDT_NONE, reinterpret_cast<LPARAM>(time)));
    }
    // Sets the earliest and latest date that can be picked; either may be null to leave that side
    // out.
    BOOL SetRange(const SYSTEMTIME* low, const SYSTEMTIME* high) {
        // The message expects the two limits at fixed places, minimum at 0 and maximum at 1, even
        // if just one is given. The flags say which are filled: with only `high` given, GDTR_MAX
        // is sent and range[0] is not read.
        SYSTEMTIME range[2];
        UINT flags = 0;
        if (low) {
            range[0] = *low;
            flags |= GDTR_MIN;
        }
        if (high) {
            range[1] = *high;
            flags |= GDTR_MAX;
        }
        return static_cast<BOOL>(SendMessage(DTM_SETRANGE, flags, reinterpret_cast<LPARAM>(range)));
    }
    // A null format returns the control to the display format of its style.
    BOOL SetFormat(const char* format) {
        return static_cast<BOOL>(SendMessage(DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(format)));
    }
};
