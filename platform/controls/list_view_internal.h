// The list view's state and the helpers its items, painting and input share; inside the
// platform only. UI thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/controls/list_view.h"

namespace qvp::list_view {

struct Cell {
    std::string text;
    bool callback = false;
};

struct Item {
    std::vector<Cell> cells;  // by sub-item
    UINT state = 0;
    LPARAM param = 0;
    int image = 0;
    POINT pos{0, 0};      // icon and small-icon views: where LVM_SETITEMPOSITION put it
    bool placed = false;  // false: in its slot of the grid
};

struct Column {
    int fmt = LVCFMT_LEFT;
    int width = 60;
    int subitem = 0;
    int image = -1;
    std::string text;
};

constexpr UINT_PTR kEditTimer = 0x4C56;
constexpr int kCheckSize = 13;
constexpr int kCellMargin = 6;

struct ListViewState {
    std::vector<Column> columns;
    std::vector<Item> items;          // plain lists
    int data_count = 0;               // owner-data lists
    std::map<int, UINT> data_states;  // owner-data lists: the items with a state other than 0
    DWORD ex_style = 0;
    HIMAGELIST images[3] = {nullptr, nullptr, nullptr};  // borrowed, whatever LVS_SHAREIMAGELISTS says
    HWND header = nullptr;
    std::vector<int> order;  // column indices from left to right, as the header shows them
    HFONT font = nullptr;
    int row_height = 0;
    int top = 0;
    int scroll_x = 0;
    int focus = -1;
    int mark = -1;
    COLORREF back = CLR_DEFAULT, text = CLR_DEFAULT, text_back = CLR_DEFAULT;
    bool redraw = true;
    HWND edit = nullptr;  // the in-place editor, a child of the list
    int edit_item = -1;
    bool edit_armed = false;        // a click on the focused item starts editing when the timer fires
    HBITMAP scroll_bits = nullptr;  // scratch for moving drawn rows
    SIZE scroll_bits_size{0, 0};
    int scroll_y = 0;  // icon and small-icon views: pixels scrolled down (report: `top` in rows)
    int label_cx = 0;  // small-icon and list views: the widest label, measured when 0
    int list_cx = 0;   // list view: the column width given by LVM_SETCOLUMNWIDTH, 0 from the labels
};

constexpr int kIconCellMin = 75;   // the icon view's narrowest cell
constexpr int kLabelCxMax = 200;   // the small-icon and list views' widest label
constexpr int kOwnerLabelCx = 100; // owner-data lists are not asked for every label to measure

// The parts of an item in client co-ordinates: its cell, image, label and the state image.
struct IconParts {
    RECT cell;
    RECT state;
    RECT image;
    RECT label;
    RECT bounds;  // image and label
};

struct RowColors {
    COLORREF text;
    COLORREF back;
};

// Geometry of the report view
DWORD StyleOf(HWND hwnd);
bool OwnerData(HWND hwnd);
int CountOf(HWND hwnd, const ListViewState& s);
bool ValidItem(HWND hwnd, const ListViewState& s, int i);
COLORREF BackColor(const ListViewState& s);
COLORREF TextColor(const ListViewState& s);
COLORREF TextBackColor(const ListViewState& s);
HFONT FontOf(const ListViewState& s);
int HeaderHeight(HWND hwnd, const ListViewState& s);
int RowHeight(HWND hwnd, ListViewState& s);
RECT RowsArea(HWND hwnd, const ListViewState& s);
int PerPage(HWND hwnd, ListViewState& s);
int TotalWidth(const ListViewState& s);
int ColumnAtPlace(const ListViewState& s, int place);
int ColumnLeft(const ListViewState& s, int column);
void ListViewSyncOrder(ListViewState& s);
RECT RowRect(HWND hwnd, ListViewState& s, int i);
int LabelOffset(const ListViewState& s);

// Item state and texts
UINT RawState(HWND hwnd, const ListViewState& s, int i);
UINT StateAt(HWND hwnd, const ListViewState& s, int i);
void StoreState(HWND hwnd, ListViewState& s, int i, UINT st);
LPARAM ParamAt(HWND hwnd, const ListViewState& s, int i);
void AskDispInfo(HWND hwnd, LVITEM& item);
std::string TextOf(HWND hwnd, const ListViewState& s, int i, int sub);
int ImageOf(HWND hwnd, const ListViewState& s, int i);

// Icon, small-icon and list views
DWORD ViewOf(HWND hwnd);
bool IconsView(HWND hwnd);
SIZE ImageSizeOf(const ListViewState& s, int which, int fallback);
int TextWidthIn(HDC dc, const std::string& text);
int TextWidthOf(HWND hwnd, const ListViewState& s, const std::string& text);
int LabelWidth(HWND hwnd, ListViewState& s);
int StatePartWidth(const ListViewState& s);
SIZE CellSize(HWND hwnd, ListViewState& s);
int CellsPerLine(HWND hwnd, SIZE cell);
int CellsPerLine(HWND hwnd, ListViewState& s);
bool AutoArranged(HWND hwnd);
POINT SlotAt(HWND hwnd, SIZE cell, int per_line, int k);
POINT ItemOriginOn(HWND hwnd, const ListViewState& s, SIZE cell, int per_line, int i);
SIZE ViewExtent(HWND hwnd, ListViewState& s);
IconParts PartsOf(HWND hwnd, ListViewState& s, int i, bool measure_label = true);
std::vector<int> ItemsMeeting(HWND hwnd, ListViewState& s, const RECT& r);
bool IconPtIn(const RECT& r, POINT p);
UINT OutsideFlags(POINT pt, LONG top, LONG bottom, LONG right);
LVHITTESTINFO IconHitTest(HWND hwnd, ListViewState& s, POINT pt);
void ClampIconScroll(HWND hwnd, ListViewState& s);
void InvalidateItem(HWND hwnd, ListViewState& s, int i);
LRESULT NotifyItem(HWND hwnd, UINT code, int i, int sub, UINT new_state, UINT old_state, UINT changed,
                   LPARAM param, POINT pt = POINT{});
void ChangeState(HWND hwnd, ListViewState& s, int i, UINT state, UINT mask);
std::vector<int> SelectedItems(HWND hwnd, const ListViewState& s);
void DeselectAllBut(HWND hwnd, ListViewState& s, int keep);
void SelectAt(HWND hwnd, ListViewState& s, int i, bool ctrl, bool shift);
void ToggleCheck(HWND hwnd, ListViewState& s, int i);

// Layout and scrolling
void UpdateScrollBars(HWND hwnd, ListViewState& s);
void LayoutHeader(HWND hwnd, ListViewState& s);
int MaxTop(HWND hwnd, ListViewState& s);
void MoveDrawnRows(HWND hwnd, ListViewState& s, const RECT& area, int dy);
void SetTop(HWND hwnd, ListViewState& s, int top);
void SetScrollX(HWND hwnd, ListViewState& s, int x);
void SetIconScroll(HWND hwnd, ListViewState& s, int x, int y);
void EnsureVisible(HWND hwnd, ListViewState& s, int i, bool partial_ok);
void ClampToCount(HWND hwnd, ListViewState& s);

// Painting
LRESULT CustomDraw(HWND hwnd, HDC dc, DWORD stage, const RECT& rc, int item, int sub, UINT item_state,
                   LPARAM param, COLORREF* text, COLORREF* text_back, UINT* state_out = nullptr);
void FillColor(HDC dc, const RECT& r, COLORREF color);
void DrawCheck(HDC dc, const RECT& row, int x, bool checked);
void DrawCellText(HDC dc, const std::string& text, RECT r, int fmt, COLORREF color);
void DrawFirstCell(HWND hwnd, HDC dc, ListViewState& s, int i, const RECT& cell, UINT st, bool selected,
                   const RowColors& colors);
void DrawRow(HWND hwnd, HDC dc, ListViewState& s, int i, LRESULT pre, const RECT& clip);
void DrawGrid(HWND hwnd, HDC dc, ListViewState& s, const RECT& area);
void DrawIconItem(HWND hwnd, HDC dc, ListViewState& s, int i, LRESULT pre);
void PaintIcons(HWND hwnd, HDC dc, ListViewState& s, const RECT& clip, LRESULT pre);
void Paint(HWND hwnd, HDC dc, const RECT& clip);

// Hit testing
LVHITTESTINFO HitTest(HWND hwnd, ListViewState& s, POINT pt);

// In-place label editing
void EndEditFrom(HWND hwnd, HWND editor, bool save);
RECT LabelRect(HWND hwnd, ListViewState& s, int i);
HWND BeginEdit(HWND hwnd, ListViewState& s, int i);
void EndEdit(HWND hwnd, ListViewState& s, bool save);

// Messages
void ReadItem(HWND hwnd, ListViewState& s, LVITEM* item);
void WriteCell(Item& item, int sub, const char* text);
bool WriteItem(HWND hwnd, ListViewState& s, const LVITEM& in);
void ShiftIndexes(ListViewState& s, int at, int delta);
int InsertItem(HWND hwnd, ListViewState& s, const LVITEM& in);
bool DeleteItem(HWND hwnd, ListViewState& s, int i);
bool DeleteAll(HWND hwnd, ListViewState& s);
void SyncHeaderItem(ListViewState& s, int c, bool insert);
void ApplyColumn(Column& col, const LVCOLUMN& in);
int AutoWidth(HWND hwnd, ListViewState& s, int c, bool use_header);
bool SetColumnWidth(HWND hwnd, ListViewState& s, int c, int width);
void MoveFocus(HWND hwnd, ListViewState& s, int to);
int IconStep(HWND hwnd, ListViewState& s, int from, WPARAM vk);
int IconKeyTarget(HWND hwnd, ListViewState& s, int focus, WPARAM vk);
LRESULT OnKey(HWND hwnd, ListViewState& s, WPARAM vk);
void NotifyClick(HWND hwnd, UINT code, const LVHITTESTINFO& hit);
LRESULT OnMouse(HWND hwnd, ListViewState& s, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT OnScroll(HWND hwnd, ListViewState& s, UINT message, WPARAM wparam);
LRESULT OnHeaderNotify(HWND hwnd, ListViewState& s, NMHDR* nm);
int NextItem(HWND hwnd, ListViewState& s, int start, UINT flags);
int FindItem(HWND hwnd, ListViewState& s, int start, const LVFINDINFO* find);
bool ItemRectOf(HWND hwnd, ListViewState& s, int i, int sub, int code, RECT* out);
void SortItems(HWND hwnd, ListViewState& s, LPARAM sort_param, PFNLVCOMPARE compare);
LRESULT OnListMessage(HWND hwnd, ListViewState& s, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT OnMessage(HWND hwnd, ListViewState& s, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace qvp::list_view
