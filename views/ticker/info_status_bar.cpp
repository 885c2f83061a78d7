// The information bar: its settings, its grid, its memory surface and the routing to its objects.
#include "views/ticker/info_status_bar.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string_view>

#include "base/log.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/tool_bar.h"
#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"
#include "views/ticker/base_ib_obj.h"
#include "views/ticker/ib_objects.h"
#include "views/ticker/index_ib_obj.h"
#include "views/ticker/internal/ticker_module.h"
#include "views/ticker/roll_ib_obj.h"
#include "views/ticker/ticker_splitter.h"

namespace {

// Builds a bar from the "InfoBar" settings, lays its cells out in nested grids and passes
// painting, mouse and timer messages to the objects in them. OnCreate loads the settings:
// LoadSpltter and LoadGrid call each other for grids inside cells, and cells with other content
// get an object from the factory table. OnSize renews the memory surface, then the layout, then
// the objects, and OnPaint draws into that surface and copies it out. Objects borrow their cells
// and are found by their position in m_objects, so the list order and the teardown order matter.
constexpr UINT kStatusBarId = 0xE800;

using ObjectFactory = std::function<CQVBaseIBObj*(CQVInfoStatusBar*, CQVAttrTreeNode*, CQVTickerSptGrid*)>;

// Gives the object classes one common maker. The result is a raw pointer that the caller owns;
// LoadGrid wraps it at once.
template <class T>
ObjectFactory Make() {
    return [](CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell) -> CQVBaseIBObj* {
        return new T(bar, node, cell);
    };
}

struct ObjectKind {
    std::string_view key;
    ObjectFactory make;
};

// The settings key of a cell's content -> the object made for it; any other key gets a plain one.
const ObjectKind kObjectKinds[] = {
    {"Logo", Make<CQVLogoIBObj>()},
    {"Index", Make<CQVIndexIBObj>()},
    {"RollInfo", Make<CQVRollIBObj>()},
    {"Time", Make<CQVTimeIBObj>()},
    {"ConnectFlag", Make<CSConnectFlagIBObj>()},
    {"AlertFlag", Make<CQVAlertFlagIBObj>()},
    {"Layout", Make<CQVLayoutIBObj>()},
};

// The match is exact, including case. An unknown key still yields a plain object, so its cell
// shows a frame and background.
ObjectFactory FactoryOf(const std::string& key) {
    for (const ObjectKind& kind : kObjectKinds) {
        if (kind.key == key)
            return kind.make;
    }
    return Make<CQVBaseIBObj>();
}

// "G%d%d" as the settings file names it: row 1, column 10 and row 11, column 0 share a key.
std::string GridKey(int row, int column) {
    char key[32];
    std::snprintf(key, sizeof key, "G%d%d", row, column);
    return key;
}

}  // namespace

CQVInfoStatusBar::CQVInfoStatusBar() {
    m_cxLeftBorder = m_cxRightBorder = m_cyTopBorder = m_cyBottomBorder = 0;
}

CQVInfoStatusBar::~CQVInfoStatusBar() {
    ReleaseMemDC();
}

BOOL CQVInfoStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    m_cxLeftBorder = m_cxRightBorder = m_cyTopBorder = m_cyBottomBorder = 0;
    // The CBRS bits are handled apart from the window style, so the hide flag can be added for the
    // one id; both are joined again in the call below.
    DWORD barStyle = style & CBRS_ALL;
    if (id == kStatusBarId)
        barStyle |= CBRS_HIDE_INPLACE;
    qvp::RegisterToolBarClass();
    // These styles keep the toolbar class from placing or sizing itself along the parent's edge
    // and from drawing a divider; size comes from CalcFixedLayout instead.
    const DWORD common = CCS_NOMOVEY | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER;
    return CreateBarWindow(TOOLBARCLASSNAME, (style & ~CBRS_ALL) | barStyle, CRect(0, 0, 0, 0), parent, id, common);
}

// Empty on purpose of the override: the bar has no command buttons to enable or disable.
void CQVInfoStatusBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

// Both flags are ignored: the width follows the parent's client area and the height comes from
// Load.
CSize CQVInfoStatusBar::CalcFixedLayout(BOOL, BOOL) {
    return CSize(ParentWidth(), m_nHeight);
}

// Docked or not, the bar is as wide as its frame.
CSize CQVInfoStatusBar::CalcDynamicLayout(int, DWORD mode) {
    return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}

int CQVInfoStatusBar::ParentWidth() const {
    CWnd* parent = GetParent();
    if (!parent || !parent->GetSafeHwnd())
        return 0;
    CRect client;
    parent->GetClientRect(&client);
    return client.Width();
}

// The root splitter must exist before Load, which fills it. A failed Load does not stop the
// creation: the bar comes up with what was loaded until then.
int CQVInfoStatusBar::OnCreate(CREATESTRUCT* cs) {
    if (CControlBar::OnCreate(cs) == -1)
        return -1;
    if (!m_pSplitter)
        m_pSplitter = std::make_unique<CQVTickerSplitter>(nullptr);
    Load();
    CRect client;
    GetClientRect(&client);
    m_pSplitter->SetRect(client);
    m_pSplitter->RecalcLayout();
    return 0;
}

BOOL CQVInfoStatusBar::Load() {
    CQVAttrTreeNode* root = QVS_GetRootKey("InfoBar");
    if (!root)
        return FALSE;
    m_crBk = QVS_GetColorAttr(root, "BkColor", 0);
    m_nBorder = QVS_GetIntAttr(root, "Border", 1);
    m_crBorder = QVS_GetColorAttr(root, "BorderColor", RGB(150, 150, 150));
    CQVAttrTreeNode* spt = QVS_GetKey(root, "Spt");
    if (!spt)
        return FALSE;
    // With T = 0 and B = 23 the bar is 24 high: 23 for the grid and one for the top line, which
    // OnSize leaves free above it.
    m_nHeight = QVS_GetIntAttr(spt, "B", 0) - QVS_GetIntAttr(spt, "T", 0) + 1;
    return LoadSpltter(spt, m_pSplitter.get());
}

// A FALSE from a nested grid passes up through LoadGrid and ends the whole load, but objects
// already made stay in the bar.
BOOL CQVInfoStatusBar::LoadSpltter(CQVAttrTreeNode* node, CQVTickerSplitter* splitter, int depth) {
    const int rows = QVS_GetIntAttr(node, "Rows", 0);
    const int cols = QVS_GetIntAttr(node, "Cols", 0);
    // Checked before Split, so bad settings cannot ask for a huge grid, and the depth limit ends
    // the recursion.
    if (rows < 1 || cols < 1 || rows > kMaxGridSize || cols > kMaxGridSize || depth > kMaxGridDepth) {
        QVTickerLog().Warn("information bar: a grid of %d x %d at depth %d stops the load", rows, cols, depth);
        return FALSE;
    }
    splitter->SetRect(CRect(QVS_GetIntAttr(node, "L", 0), QVS_GetIntAttr(node, "T", 0), QVS_GetIntAttr(node, "R", 0),
                            QVS_GetIntAttr(node, "B", 0)));
    splitter->Split(rows, cols);
    char key[32];
    for (int i = 0; i < cols; ++i) {
        // The number in the key only enumerates the entries; the entry's "Col" value says which
        // column gets the width. The row heights below work the same way with "Row".
        std::snprintf(key, sizeof key, "W%d", i);
        if (CQVAttrTreeNode* w = QVS_GetKey(node, key))
            splitter->SetColumnWidth(QVS_GetIntAttr(w, "Col", 0), QVS_GetIntAttr(w, "W", 0));
    }
    for (int i = 0; i < rows; ++i) {
        std::snprintf(key, sizeof key, "H%d", i);
        if (CQVAttrTreeNode* h = QVS_GetKey(node, key))
            splitter->SetRowHeight(QVS_GetIntAttr(h, "Row", 0), QVS_GetIntAttr(h, "H", 0));
    }
    // Two places can share a key ("G110"): its entry fills its one cell once.
    std::set<CQVAttrTreeNode*> loaded;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            CQVAttrTreeNode* grid = QVS_GetKey(node, GridKey(i, j));
            if (!grid || !loaded.insert(grid).second)
                continue;
            if (!LoadGrid(grid, splitter, depth))
                return FALSE;
        }
    }
    // Comes last, when the widths, heights and the cells' minimum and fixed sizes are all known.
    splitter->AdjustLayout();
    return TRUE;
}

// Takes the cell from the entry's "Row" and "Col" values, not from its key. Only the first child
// key decides the content: "Spt" is a nested grid, another name an object.
BOOL CQVInfoStatusBar::LoadGrid(CQVAttrTreeNode* node, CQVTickerSplitter* splitter, int depth) {
    const int row = QVS_GetIntAttr(node, "Row", 0), col = QVS_GetIntAttr(node, "Col", 0);
    CQVTickerSptGrid* cell = splitter->GetCell(row, col);
    if (!cell) {
        QVTickerLog().Warn("information bar: no cell (%d, %d) for %s stops the load", row, col,
                           QVS_GetKeyName(node).c_str());
        return FALSE;
    }
    cell->SetMinSize(CSize(QVS_GetIntAttr(node, "MW", 0), QVS_GetIntAttr(node, "MH", 0)));
    cell->SetFixedSize(CSize(QVS_GetIntAttr(node, "FW", 0), QVS_GetIntAttr(node, "FH", 0)));
    CQVAttrTreeNode* child = QVS_GetKeyFirstChild(node);
    // An entry without content is valid: the cell keeps its sizes and gets no object.
    if (!child)
        return TRUE;
    const std::string name = QVS_GetKeyName(child);
    if (name == "Spt") {
        if (cell->IsChildTable()) {
            // Two entries naming one cell: the grid there may already hold objects.
            QVTickerLog().Warn("information bar: cell (%d, %d) already holds a grid; the load stops", row, col);
            return FALSE;
        }
        // The table joins its cell before it loads: when it fails part-way the objects it made
        // stay with the bar, and so must the cells they draw in.
        auto* table = new CQVTickerSplitter(splitter);
        cell->SetChildTable(table);  // the splitter frees its cells' tables
        return LoadSpltter(child, table, depth + 1);
    }
    // The object may ask for a timer by its index while it is made.
    std::unique_ptr<CQVBaseIBObj> object(FactoryOf(name)(this, child, cell));
    object->SetCell(cell);
    // Appended only after it is made, so the object count seen in its constructor equals its index
    // here. Inserting or removing in the middle would send timers to the wrong object.
    m_objects.push_back(std::move(object));
    return TRUE;
}

// The bitmap is made compatible with the window's DC, since a fresh memory DC holds a monochrome
// bitmap and would give a monochrome one. If either step fails both are dropped, and OnPaint then
// draws nothing.
void CQVInfoStatusBar::InitMemDC() {
    ReleaseMemDC();
    CRect client;
    GetClientRect(&client);
    CClientDC dc(this);
    m_pMemDC = std::make_unique<CDC>();
    m_pMemBitmap = std::make_unique<CBitmap>();
    if (!m_pMemDC->CreateCompatibleDC(&dc) || !m_pMemBitmap->CreateCompatibleBitmap(&dc, client.Width(), client.Height()))
        ReleaseMemDC();
}

void CQVInfoStatusBar::ReleaseMemDC() {
    m_pMemDC.reset();
    m_pMemBitmap.reset();
}

void CQVInfoStatusBar::OnSize(UINT type, int cx, int cy) {
    CControlBar::OnSize(type, cx, cy);
    // A minimised or empty bar keeps its old surface and layout until a real size arrives.
    if (type == SIZE_MINIMIZED || cx < 1 || cy < 1)
        return;
    InitMemDC();
    if (!m_pSplitter)
        return;
    CRect client;
    GetClientRect(&client);
    client.top += 1;  // below the top line
    m_pSplitter->SetRect(client);
    // The cells must have their new rectangles before the objects' OnSize reads them to invalidate
    // and move windows.
    m_pSplitter->RecalcLayout();
    for (const auto& object : m_objects)
        object->OnSize();
}

void CQVInfoStatusBar::OnPaint() {
    // Made even when there is no surface to copy, because it validates the update region;
    // otherwise WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (!m_pMemDC || !m_pMemBitmap)
        return;
    CRect client;
    GetClientRect(&client);
    // Stays selected to the end of the function, as BitBlt reads from the bitmap too.
    ScopedSelectObject bitmap(*m_pMemDC, *m_pMemBitmap);
    Draw(m_pMemDC.get());
    dc.BitBlt(0, 0, client.Width(), client.Height(), m_pMemDC.get(), 0, 0, SRCCOPY);
}

// Reports the background as erased: OnPaint copies the whole client area, and erasing first would
// only flicker.
BOOL CQVInfoStatusBar::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CQVInfoStatusBar::Draw(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    {
        // The line colour is read from the settings at each paint, unlike the colours kept by
        // Load. The inner block drops the pen before the objects draw.
        CPen pen(PS_SOLID, 1, QVS_GetColorAttr(QVS_GetRootKey("InfoBar"), "TBColor", 0));
        ScopedSelectObject selected(*dc, pen);
        dc->MoveTo(client.left, client.top);
        dc->LineTo(client.right, client.top);
    }
    for (const auto& object : m_objects)
        object->Draw(dc);
}

// PtInRect leaves out the right and bottom edges, so a point on the border between two adjoining
// cells belongs to one of them. An object without a cell has an empty rectangle and is not hit.
CQVBaseIBObj* CQVInfoStatusBar::ObjectAt(CPoint point) const {
    for (const auto& object : m_objects) {
        if (object->GetCellRect().PtInRect(point))
            return object.get();
    }
    return nullptr;
}

void CQVInfoStatusBar::OnLButtonDblClk(UINT flags, CPoint point) {
    if (CQVBaseIBObj* object = ObjectAt(point))
        object->OnLButtonDblClk(point);
    CControlBar::OnLButtonDblClk(flags, point);
}

void CQVInfoStatusBar::OnRButtonDown(UINT flags, CPoint point) {
    if (CQVBaseIBObj* object = ObjectAt(point))
        object->OnRButtonDown(point);
    CControlBar::OnRButtonDown(flags, point);
}

void CQVInfoStatusBar::OnTimer(UINT_PTR id) {
    // The first test keeps the unsigned subtraction from wrapping. An id of kObjectTimerBase + 2
    // goes to the third object; ids outside the list go to the base class.
    if (id >= kObjectTimerBase && id - kObjectTimerBase < m_objects.size()) {
        m_objects[id - kObjectTimerBase]->OnTimer(id);
        return;
    }
    CControlBar::OnTimer(id);
}

// The objects go while the window handle is still valid, so they can kill their timers and destroy
// their child windows. They go before the splitter because they hold pointers to its cells.
void CQVInfoStatusBar::OnDestroy() {
    CControlBar::OnDestroy();
    m_objects.clear();
    if (m_pSplitter) {
        m_pSplitter->RemoveAll();
        m_pSplitter.reset();
    }
}
