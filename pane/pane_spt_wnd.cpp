// The layout window: its cells, edit commands, full screen and the view messages.
#include "pane/pane_spt_wnd.h"

#include <algorithm>

#include "clientdata/session/qv_session.h"
#include "pane/base_view.h"
#include "pane/base_view_man.h"
#include "pane/internal/pane_log.h"
#include "pane/layout_dialogs.h"
#include "pane/pane_messages.h"
#include "platform/controls/dialog.h"
#include "platform/controls/menu.h"
#include "platform/afx/wnd_dc.h"
#include "util/auto_dll_resource.h"
#include "util/install_paths.h"
#include "util/settings_functions.h"

// Keeps a tree of cells that each show a view, and lets the user edit that tree by menu, by
// dragging edges and by calls from the views. An edit takes the active cell, changes its table,
// puts new views from the view manager into the cells, then lays out, redraws and sets m_bChanged.
// Full screen swaps two tables: m_pRoot is the one on show, while m_pSpare holds the real layout
// during full screen and the emptied one-cell table after it. The edit commands therefore return
// at once in full screen, and code that needs the real layout asks LayoutTable.
HINSTANCE PaneModuleHandle();

// ---- full-screen table -------------------------------------------------------------------------

CSFullScreenSpt::CSFullScreenSpt(CSSplitterWnd* owner) : CSSplitter(owner, nullptr) {}

CSFullScreenSpt::~CSFullScreenSpt() {
    // Emptied here, while ClearGrid is still ours: the shown view belongs to the real layout.
    RemoveAll();
}

// Takes the view out of the cell before the base clears it, so emptying this table leaves the view
// alive for the layout that also holds it.
void CSFullScreenSpt::ClearGrid(int row, int column) {
    if (auto* cell = dynamic_cast<CSSplitterGrid*>(GetGrid(row, column)))
        cell->SetView(nullptr);
    CSBaseSplitter::ClearGrid(row, column);
}

CSLayoutSpt::CSLayoutSpt(CSSplitterOwner* owner, CSSplitter* parent) : CSSplitter(owner, parent) {}

CSLayoutSpt::~CSLayoutSpt() = default;

// Edges of this table are tried before the base looks further, so an outer edge wins where it
// meets an inner one.
int CSLayoutSpt::HitTest(CPoint point, CSBaseTable** table, int outermost) {
    if (const int hit = HitEdge(point, table, kEdgeHitBand))
        return hit;
    return CSSplitter::HitTest(point, table, outermost);
}

// Nested tables are of this class too; otherwise their edges would miss the HitEdge test above and
// could not be dragged the same way.
CSBaseTable* CSLayoutSpt::NewChildTable() {
    return new CSLayoutSpt(m_pOwner, this);
}

// ---- construction ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CQVPaneSptWnd, CSSplitterWnd)

BEGIN_MESSAGE_MAP(CQVPaneSptWnd, CSSplitterWnd)
ON_MESSAGE(SWM_VIEWACTIVE, OnViewActiveNotice)
END_MESSAGE_MAP()

CQVPaneSptWnd::CQVPaneSptWnd(CQVBaseViewMan* viewMan) : m_pViewMan(viewMan) {
    // The base made a plain root table, which has no edges to drag.
    delete m_pRoot;
    m_pRoot = new CSLayoutSpt(this, nullptr);
    m_nSpace = 1;
    std::string sys = QV_GetSysPath(0);
    // A path of /opt/app and one of /opt/app/ both give /opt/app/VSptScheme.xml. An empty path
    // gets no slash, which would turn the bare file name into one at the root of the disk.
    if (!sys.empty() && sys.back() != '/')
        sys += '/';
    m_strSchemePath = sys + "VSptScheme.xml";
}

CQVPaneSptWnd::~CQVPaneSptWnd() {
    if (m_hPopup)
        ::DestroyMenu(m_hPopup);
    // A tree built without a window (its views have none either) goes while DestroyView is ours.
    if (m_pRoot)
        m_pRoot->RemoveAll();
    // A window destroyed normally has freed the spare table; one never created has none.
    delete m_pSpare;
    m_pSpare = nullptr;
    m_dom.vClose();
}

BOOL CQVPaneSptWnd::PreTranslateMessage(MSG* msg) {
    return CSSplitterWnd::PreTranslateMessage(msg);
}

bool CQVPaneSptWnd::Create(CWnd* parent, CRect& rect, CCreateContext* context, DWORD style) {
    // Stands in for a null context, so the base gets a valid, zeroed one. It lives on the stack
    // and is gone when this call returns.
    CCreateContext empty{};
    const bool created = CSSplitterWnd::Create(parent, rect, context ? context : &empty, style);
    LoadAllSchemes();
    return created;
}

void CQVPaneSptWnd::SetEditModel(bool on) {
    m_bEditMode = on;
    m_bTrackMode = true;
}

// There is no separate flag: the class of the table on show is the state, so it flips at the swap
// in FullScreen and nowhere sooner.
bool CQVPaneSptWnd::IsFullScreen() const {
    return dynamic_cast<CSFullScreenSpt*>(m_pRoot) != nullptr;
}

// The table that holds the real layout, whichever of the two pointers has it at the moment.
CSSplitter* CQVPaneSptWnd::LayoutTable() {
    return IsFullScreen() ? m_pSpare : m_pRoot;
}

// ---- cells -------------------------------------------------------------------------------------

CQVPaneSptWnd::ActiveCell CQVPaneSptWnd::GetActiveCell() {
    ActiveCell cell;
    // Without a window, a table or a parent frame there is no active pane to ask for; callers get
    // an empty cell and test it before use.
    if (!m_hWnd || !m_pRoot || !GetParentFrame())
        return cell;
    try {
        cell.view = GetActivePane(&cell.table, cell.row, cell.column);
    } catch (...) {
        // A fresh cell is returned because the failed call may already have written the table, row
        // or column of the old one.
        return ActiveCell{};
    }
    return cell;
}

// Null without a view manager; a cell filled from here then stays empty, so callers check the view
// before activating it.
CView* CQVPaneSptWnd::NewDefaultView() {
    return m_pViewMan ? m_pViewMan->CreateDefaultView(this, nullptr) : nullptr;
}

void CQVPaneSptWnd::DestroyView(CView* view) {
    if (!view)
        return;
    // Comes first in both cases, while the view still exists. After that the view manager destroys
    // the view if there is one, and the base does it otherwise.
    PreDestroyView(view);
    if (m_pViewMan)
        m_pViewMan->DestroyView(view);
    else
        CSSplitterWnd::DestroyView(view);
}

// A split can leave its new cells in a child table inside the split cell or in the table itself.
// This gives the table whose cells are to be filled, so it must be asked after the split.
CSSplitter* CQVPaneSptWnd::TableToFill(CSSplitter* table, int row, int column) {
    CSBaseTableGrid* cell = table->GetGrid(row, column);
    if (cell && cell->IsChildTable())
        return static_cast<CSSplitter*>(cell->GetChildTable());
    return table;
}

// The values 0 and 1 insert a row before or after the active cell, 2 and 3 a column before or
// after it.
void CQVPaneSptWnd::Insert(int which) {
    if (IsFullScreen())
        return;
    ActiveCell a = GetActiveCell();
    if (a) {
        int index = -1;
        switch (which) {
            case 0: index = a.table->InsertRowBefore(a.row, -1); break;
            case 1: index = a.table->InsertRowAfter(a.row, -1); break;
            case 2: index = a.table->InsertColumnBefore(a.column); break;
            default: index = a.table->InsertColumnAfter(a.column); break;
        }
        // A negative index means nothing was inserted, so there is nothing to fill or lay out.
        if (index >= 0) {
            const bool newRow = which < 2;
            // The loop runs along the new line: a new row has one cell per column, a new column
            // one per row. With three columns and a new row at index 1, it visits (1,0), (1,1) and
            // (1,2).
            const int count = newRow ? a.table->GetColumns() : a.table->GetRows();
            for (int k = 0; k < count; ++k) {
                auto* cell = dynamic_cast<CSSplitterGrid*>(newRow ? a.table->GetGrid(index, k)
                                                                  : a.table->GetGrid(k, index));
                // A cell that already has a view or a child table is passed over, since a new view
                // would displace what it holds.
                if (cell && !cell->GetView() && !cell->IsChildTable())
                    cell->SetView(NewDefaultView());
            }
            a.table->RecalcLayout();
            DrawSplitter(nullptr, a.table);
        }
    }
    m_bChanged = true;
}

void CQVPaneSptWnd::OnInsertRowBefore() { Insert(0); }
void CQVPaneSptWnd::OnInsertRowAfter() { Insert(1); }
void CQVPaneSptWnd::OnInsertColBefore() { Insert(2); }
void CQVPaneSptWnd::OnInsertColAfter() { Insert(3); }

void CQVPaneSptWnd::OnSplit() {
    if (IsFullScreen())
        return;
    ActiveCell a = GetActiveCell();
    if (!a)
        return;
    CQVSplitGridDlg dlg(this);
    {
        // The guard covers the dialog alone. The block ends it before the split, so the new views
        // are not created under it.
        CQVAutoDllResource resource(AfxGetResourceHandle(), PaneModuleHandle());
        if (dlg.DoModal() != IDOK)
            return;
    }
    // The split closes the view that was in the cell, so a.view must not be used from here on.
    if (a.table->Split(a.row, a.column, static_cast<int>(dlg.m_nRows), static_cast<int>(dlg.m_nCols))) {
        CSSplitter* fill = TableToFill(a.table, a.row, a.column);
        CView* first = nullptr;
        for (int i = 0; i < fill->GetRows(); ++i)
            for (int j = 0; j < fill->GetColumns(); ++j)
                if (auto* cell = dynamic_cast<CSSplitterGrid*>(fill->GetGrid(i, j))) {
                    cell->SetView(NewDefaultView());
                    // The active view went with the split, so the first new view that could be
                    // created takes its place as the active one.
                    if (!first)
                        first = cell->GetView();
                }
        if (first)
            SetActivePane(first);
        fill->RecalcLayout();
        DrawSplitter(nullptr, fill);
    }
    m_bChanged = true;
}

// Used where a table has one cell left: instead of removing it, its view is replaced by a default
// one. Callers have checked that the table is 1 by 1, which is why the cell is taken at (0,0).
void CQVPaneSptWnd::RefillSingleCell(const ActiveCell& a) {
    DestroyView(a.view);
    if (auto* cell = dynamic_cast<CSSplitterGrid*>(a.table->GetGrid(0, 0))) {
        cell->SetView(NewDefaultView());
        if (cell->GetView())
            SetActivePane(cell->GetView());
    }
    a.table->RecalcLayout();
}

// Works from the root, as a removal can affect more than the table it began in. Optimize goes
// first so that the sizes are worked out for the tree it leaves.
void CQVPaneSptWnd::FinishRemoval() {
    m_pRoot->Optimize();
    m_pRoot->RecalcLayout();
    DrawSplitter(nullptr, m_pRoot);
    m_bChanged = true;
}

void CQVPaneSptWnd::RemoveRowOrColumn(bool row) {
    if (IsFullScreen())
        return;
    ActiveCell a = GetActiveCell();
    if (a) {
        // The last cell of a table is refilled, so a removal does not leave the table without
        // cells.
        if (a.table->GetRows() == 1 && a.table->GetColumns() == 1) {
            RefillSingleCell(a);
        } else if (row) {
            a.table->RemoveRow(a.row);
        } else {
            a.table->RemoveColumn(a.column);
        }
        FinishRemoval();
        return;
    }
    m_bChanged = true;
}

void CQVPaneSptWnd::OnRemoveRow() { RemoveRowOrColumn(true); }
void CQVPaneSptWnd::OnRemoveCol() { RemoveRowOrColumn(false); }

// Builds the set of choices offered for removing a cell. Bits 16 and 32, the whole row and the
// whole column, are always in it. A row below adds 8, a row above 4, a column to the right 2 and a
// column to the left 1. In a 2 by 2 table, row 1 and column 0 give 48 + 4 + 2 = 54.
uint16_t CQVPaneSptWnd::RemoveOptions(int rows, int cols, int row, int column) {
    uint16_t options = 48;
    if (rows > 1) {
        if (rows - row > 1)
            options |= 8;
        if (row > 0)
            options |= 4;
    }
    if (cols >= 2) {
        if (cols - column > 1)
            options |= 2;
        if (column > 0)
            options |= 1;
    }
    return options;
}

void CQVPaneSptWnd::OnRemoveGrid() {
    if (IsFullScreen())
        return;
    ActiveCell a = GetActiveCell();
    if (!a) {
        m_bChanged = true;
        return;
    }
    if (a.table->GetRows() == 1 && a.table->GetColumns() == 1) {
        RefillSingleCell(a);
        FinishRemoval();
        return;
    }
    CQVRemoveGridDlg dlg(this);
    // The field carries the set of allowed choices into the dialog and is read below as the single
    // choice made.
    dlg.m_nOption = RemoveOptions(a.table->GetRows(), a.table->GetColumns(), a.row, a.column);
    {
        CQVAutoDllResource resource(AfxGetResourceHandle(), PaneModuleHandle());
        if (dlg.DoModal() != IDOK)
            return;
    }
    // Stays 0 for choice 1, which has no case of its own. Choices 1, 2, 4 and 8 thus become
    // directions 0, 1, 2 and 3, the position of the bit.
    MERGE_CELL_DIR dir = static_cast<MERGE_CELL_DIR>(0);
    switch (dlg.m_nOption) {
        // These two look up the active cell again and finish the removal themselves, hence the
        // return without a second FinishRemoval.
        case 16: OnRemoveRow(); return;
        case 32: OnRemoveCol(); return;
        case 2: dir = static_cast<MERGE_CELL_DIR>(1); break;
        case 4: dir = static_cast<MERGE_CELL_DIR>(2); break;
        case 8: dir = static_cast<MERGE_CELL_DIR>(3); break;
        default: break;
    }
    a.table->RemoveGrid(a.row, a.column, dir);
    FinishRemoval();
}

void CQVPaneSptWnd::RemoveGrid(CView* sender) {
    if (IsFullScreen())
        return;
    ActiveCell a = GetActiveCell();
    // A view may remove its own cell but not another's, so the request is dropped unless the
    // sender is in the active cell.
    if (!a || a.view != sender)
        return;
    if (a.table->GetRows() == 1 && a.table->GetColumns() == 1)
        RefillSingleCell(a);
    else
        a.table->RemoveGrid(a.row, a.column, static_cast<MERGE_CELL_DIR>(2));
    FinishRemoval();
}

void CQVPaneSptWnd::OnSetGrid() {
    if (IsFullScreen())
        return;
    ActiveCell a = GetActiveCell();
    if (!a)
        return;
    auto* cell = dynamic_cast<CSSplitterGrid*>(a.table->GetGrid(a.row, a.column));
    if (!cell)
        return;
    CQVSetGridDlg dlg(this);
    if (auto* base = dynamic_cast<CQVBaseView*>(a.view))
        dlg.m_nViewId = base->GetViewInfo().nViewId;
    dlg.m_nMinWidth = cell->GetMinSize().cx;
    dlg.m_nMinHeight = cell->GetMinSize().cy;
    // A fixed size of 0 in a direction means the cell is free to stretch that way.
    dlg.m_bFixedWidth = cell->GetFixedSize().cx > 0;
    dlg.m_bFixedHeight = cell->GetFixedSize().cy > 0;
    if (dlg.DoModal() != IDOK)
        return;
    cell->SetMinSize(CSize(dlg.m_nMinWidth, dlg.m_nMinHeight));
    CRect rc;
    a.table->GetRect(a.row, a.column, rc);
    // Ticking a box freezes the cell at the size it has now, so the rectangle is read before the
    // new layout. A cell of 240 by 120 with the width alone ticked gets (240, 0).
    cell->SetFixedSize(CSize(dlg.m_bFixedWidth ? rc.Width() : 0, dlg.m_bFixedHeight ? rc.Height() : 0));
    // From the root, because the new limits can shift cells outside this table.
    m_pRoot->RecalcLayout();
    m_bChanged = true;
}

void CQVPaneSptWnd::InsertRowAfter(CView* sender, const std::string& className, int) {
    if (IsFullScreen())
        return;
    ActiveCell a = GetActiveCell();
    if (!a || a.view != sender)
        return;
    // One view of a class is enough in this table: if GetViews finds one with the wanted class
    // name, nothing is inserted.
    std::vector<CView*> views;
    a.table->GetViews(views);
    for (CView* v : views)
        if (auto* base = dynamic_cast<CQVBaseView*>(v); base && base->GetClassName() == className)
            return;
    // Out of its cell first, so that the split does not close it.
    if (auto* cell = dynamic_cast<CSSplitterGrid*>(a.table->GetGrid(a.row, a.column)))
        cell->SetView(nullptr);
    // Two rows, one column: the sender goes back into the upper cell and the new view goes below
    // it.
    if (a.table->Split(a.row, a.column, 2, 1)) {
        CSSplitter* fill = TableToFill(a.table, a.row, a.column);
        if (auto* top = dynamic_cast<CSSplitterGrid*>(fill->GetGrid(0, 0))) {
            top->SetView(sender);
            sender->ShowWindow(SW_SHOW);
        }
        if (auto* below = dynamic_cast<CSSplitterGrid*>(fill->GetGrid(1, 0)))
            below->SetView(m_pViewMan ? m_pViewMan->CreateView(className, this, nullptr) : nullptr);
        SetActivePane(sender);
        fill->RecalcLayout();
        DrawSplitter(nullptr, fill);
    } else if (auto* cell = dynamic_cast<CSSplitterGrid*>(a.table->GetGrid(a.row, a.column))) {
        cell->SetView(sender);  // the split refused: the sender stays where it was
    }
    m_bChanged = true;
}

void CQVPaneSptWnd::SetGridView(const std::string& className) {
    if (IsFullScreen())
        return;
    ActiveCell a = GetActiveCell();
    if (!a || !m_pViewMan)
        return;
    auto* cell = dynamic_cast<CSSplitterGrid*>(a.table->GetGrid(a.row, a.column));
    if (!cell)
        return;
    // Created before the old view is destroyed, so a failure leaves the cell with the view it had.
    CView* view = m_pViewMan->CreateView(className, this, nullptr);
    // If the manager hands back the view already in the cell, destroying the old one would destroy
    // the one to be shown.
    if (view && view != cell->GetView()) {
        m_pViewMan->DestroyView(cell->GetView());
        cell->SetView(view);
        a.table->SetActivePane(cell);
        // The new view shows the symbol the layout's views show, as one the layout loaded does.
        // The layout is the sender: a change without one counts as the user's own pick, which
        // the quote board answers by leaving for the intraday layout.
        CSymbolInfo symbol;
        CQVSession::GetCurrentSymbol(symbol);
        if (auto* base = dynamic_cast<CQVBaseView*>(view); base && (symbol.service_id || !symbol.symbol_id.empty()))
            base->ChangeSymbol(reinterpret_cast<const CView*>(static_cast<const CWnd*>(this)), symbol);
    }
    a.table->RecalcLayout();
    DrawSplitter(nullptr, a.table);
    m_bChanged = true;
}

// The menu id leads to the settings node stored by CreateViewMenu, and the node's key name serves
// as the class name of the view. An id that is not in the map does nothing.
void CQVPaneSptWnd::OnSetView(UINT id) {
    auto it = m_viewMenu.find(id);
    if (it != m_viewMenu.end())
        SetGridView(QVS_GetKeyName(it->second));
}

// Replaces the first view of the old class in the layout, also while full screen covers it. The
// result is 1 if both names are equal and 0 on the other paths, a completed change included.
int CQVPaneSptWnd::ChangeView(const std::string& oldClass, const std::string& newClass) {
    if (oldClass == newClass)
        return 1;
    // During full screen the real layout is the spare table; the shown view is in both.
    CSSplitter* layout = LayoutTable();
    std::vector<CView*> views;
    layout->GetViews(views);
    CView* found = nullptr;
    for (CView* v : views)
        if (auto* base = dynamic_cast<CQVBaseView*>(v); base && base->GetClassName() == oldClass) {
            found = v;
            break;
        }
    if (!found || !m_pViewMan)
        return 0;
    CSSplitter* table = nullptr;
    CSSplitterGrid* cell = nullptr;
    if (!layout->FindView(found, &table, &cell) || !cell)
        return 0;
    // Stays null if the view is not the one shown full screen. The later steps use this to tell a
    // visible replacement from a hidden one.
    CSSplitterGrid* shownCell = nullptr;
    if (IsFullScreen()) {
        CSSplitter* fullTable = nullptr;
        if (!m_pRoot->FindView(found, &fullTable, &shownCell))
            shownCell = nullptr;
    }
    CView* view = m_pViewMan->CreateView(newClass, this, nullptr);
    if (view && view != found) {
        // Read now, because the old view is destroyed a few lines below.
        const bool wasFullScreen = shownCell && dynamic_cast<CQVBaseView*>(found) &&
                                   static_cast<CQVBaseView*>(found)->IsFullScreen();
        // The shown cell must let go of the old view before it is destroyed, or it would keep a
        // dangling pointer.
        if (shownCell)
            shownCell->SetView(nullptr);
        m_pViewMan->DestroyView(found);
        if (auto* base = dynamic_cast<CQVBaseView*>(view)) {
            CSymbolInfo symbol;
            CQVSession::GetCurrentSymbol(symbol);
            base->ChangeSymbol(nullptr, symbol);
        }
        cell->SetView(view);
        if (shownCell) {
            shownCell->SetView(view);
            // Its zoom button ends the full screen the old view began.
            if (auto* base = dynamic_cast<CQVBaseView*>(view); base && wasFullScreen)
                base->SetFullScreenState(TRUE);
        }
        if (auto* base = dynamic_cast<CQVBaseView*>(view))
            base->ShowView(true);
        // Outside full screen the cell's own table takes the new active pane. In full screen that
        // table is hidden, so the window activates the view instead, and does so only if it is the
        // one on show.
        if (!IsFullScreen()) {
            table->SetActivePane(cell);
        } else if (shownCell) {
            view->ShowWindow(SW_SHOW);
            SetActivePane(view);
        } else {
            view->ShowWindow(SW_HIDE);  // a cell of the layout hidden behind the full screen
        }
    }
    // Only the table on show is laid out. The hidden layout gets its turn when FullScreen switches
    // back and recalculates.
    if (IsFullScreen()) {
        m_pRoot->RecalcLayout();
        DrawSplitter(nullptr, m_pRoot);
    } else {
        table->RecalcLayout();
        DrawSplitter(nullptr, table);
    }
    return 0;
}

CView* CQVPaneSptWnd::GetFullScreenView() {
    return IsFullScreen() ? m_pRoot->GetFirstView() : nullptr;
}

// ---- full screen and broadcast -----------------------------------------------------------------

namespace {

void ShowViews(CSSplitter* table, CView* except, bool show) {
    std::vector<CView*> views;
    table->GetViews(views);
    for (CView* v : views)
        if (v != except)
            v->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

}  // namespace

void CQVPaneSptWnd::FullScreen(CView* view, int on) {
    // Asking for the state already in force does nothing, so a second view cannot take over a
    // running full screen without leaving it first.
    if ((on != 0) == IsFullScreen())
        return;
    if (on) {
        if (!view)
            return;
        ShowViews(m_pRoot, view, false);
        view->ShowWindow(SW_SHOW);
        // Outside full screen the spare, if there is one, is the one-cell table of an earlier
        // round. It is emptied and used again.
        if (m_pSpare)
            m_pSpare->RemoveAll();
        else
            m_pSpare = new CSFullScreenSpt(this);
        m_pSpare->Split(1, 1);
        if (auto* cell = dynamic_cast<CSSplitterGrid*>(m_pSpare->GetGrid(0, 0)))
            cell->SetView(view);
    } else {
        // The pointers are still swapped here: m_pSpare is the real layout, whose views come back,
        // and m_pRoot is the full-screen table, which drops its view without destroying it.
        ShowViews(m_pSpare, nullptr, true);
        m_pRoot->RemoveAll();
    }
    // From here on IsFullScreen gives the new answer, so the layout that follows works on the
    // table now on show.
    std::swap(m_pRoot, m_pSpare);
    RecalcLayout();
}

void CQVPaneSptWnd::GetCurrentSchemeViews(std::vector<CView*>& views) {
    views.clear();
    if (m_pRoot)
        m_pRoot->GetViews(views);
    if (m_pSpare) {
        std::vector<CView*> more;
        m_pSpare->GetViews(more);
        // The full-screen view sits in both tables and must be listed once, or a broadcast would
        // reach it twice. With views A, B and C and B in full screen, the list is B, A, C.
        for (CView* v : more)
            if (std::find(views.begin(), views.end(), v) == views.end())
                views.push_back(v);
    }
}

// Reaches the views hidden behind full screen too, so they are up to date when the layout returns.
// The sender is not skipped; it is passed along to each view.
void CQVPaneSptWnd::ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) {
    std::vector<CView*> views;
    GetCurrentSchemeViews(views);
    for (CView* v : views)
        if (auto* base = dynamic_cast<CQVBaseView*>(v))
            base->ChangeSymbol(sender, symbol);
}

void CQVPaneSptWnd::ChangeParam(const CView* sender, const CQVParamSet& params) {
    // Kept in the window as well as sent out, so the last set remains after the broadcast.
    m_paramSet = params;
    std::vector<CView*> views;
    GetCurrentSchemeViews(views);
    for (CView* v : views)
        if (auto* base = dynamic_cast<CQVBaseView*>(v))
            base->ChangeParam(sender, params);
}

// ---- menus -------------------------------------------------------------------------------------

HMENU CQVPaneSptWnd::CreateViewMenu() {
    // Ids are handed out anew each time, so entries from an earlier menu would point to the wrong
    // nodes.
    m_viewMenu.clear();
    CQVAttrTreeNode* info = QVS_GetKey("Sys", "ViewInfo");
    if (!info)
        return nullptr;
    HMENU menu = ::CreatePopupMenu();
    UINT id = ID_QV_VIEW_FIRST;
    for (CQVAttrTreeNode* node = QVS_GetKeyFirstChild(info); node; node = QVS_GetKeySibling(node)) {
        const std::string caption = QVS_GetStringAttr(node, "Caption", "");
        // A node without a caption takes no id, which keeps the ids consecutive: captions A, none
        // and B give the first id to A and the next one to B. The map borrows the nodes, so they
        // must outlive the menu.
        if (caption.empty())
            continue;
        ::AppendMenu(menu, MF_STRING, id, caption.c_str());
        m_viewMenu[id++] = node;
    }
    return menu;
}

void CQVPaneSptWnd::BuildPopupMenu() {
    // DestroyMenu also frees attached submenus, so the old view menu goes with it.
    if (m_hPopup)
        ::DestroyMenu(m_hPopup);
    m_hPopup = ::CreatePopupMenu();
    struct Entry {
        UINT id;
        const char* text;
    };
    static const Entry kEntries[] = {
        {ID_QV_INSERT_ROW_BEFORE, "插入行（上）"}, {ID_QV_INSERT_ROW_AFTER, "插入行（下）"},
        {ID_QV_INSERT_COL_BEFORE, "插入列（左）"}, {ID_QV_INSERT_COL_AFTER, "插入列（右）"},
        {ID_QV_SPLIT_GRID, "拆分单元格"},          {0, nullptr},
        {ID_QV_REMOVE_ROW, "删除整行"},            {ID_QV_REMOVE_COL, "删除整列"},
        {ID_QV_REMOVE_GRID, "删除单元格"},         {0, nullptr},
    };
    // A null text marks a separator.
    for (const Entry& e : kEntries)
        ::AppendMenu(m_hPopup, e.text ? MF_STRING : MF_SEPARATOR, e.id, e.text);
    // Once attached, the submenu belongs to the popup and is freed with it. Without view settings
    // a plain entry with id 0 keeps its place.
    if (HMENU views = CreateViewMenu())
        ::AppendMenu(m_hPopup, MF_POPUP, reinterpret_cast<UINT_PTR>(views), "设置单元格类型");
    else
        ::AppendMenu(m_hPopup, MF_STRING, 0, "设置单元格类型");
    ::AppendMenu(m_hPopup, MF_STRING, ID_QV_SET_GRID, "单元格属性");
}

void CQVPaneSptWnd::PopupMenu(CPoint screenPoint) {
    if (!m_hPopup)
        return;
    // Every entry edits the layout, which the full-screen table on show is not.
    const UINT state = IsFullScreen() ? MF_GRAYED : MF_ENABLED;
    // Set by position, since separators share id 0 and the submenu has no command id. The state
    // stays in the menu between showings, so it is written in both directions each time.
    for (int i = 0, n = ::GetMenuItemCount(m_hPopup); i < n; ++i)
        ::EnableMenuItem(m_hPopup, static_cast<UINT>(i), MF_BYPOSITION | state);
    ::TrackPopupMenu(m_hPopup, TPM_RIGHTBUTTON, screenPoint.x, screenPoint.y, 0, m_hWnd, nullptr);
}

// ---- messages ----------------------------------------------------------------------------------

int CQVPaneSptWnd::OnCreate(CREATESTRUCT* cs) {
    const int result = CSSplitterWnd::OnCreate(cs);
    // A result of -1 means that the window is not going to be created, so no menu is built for it.
    if (result != -1)
        BuildPopupMenu();
    return result;
}

BOOL CQVPaneSptWnd::OnCommand(WPARAM wparam, LPARAM lparam) {
    // The low word of wparam holds the command id; the high word tells where the command came from
    // and is not needed here.
    const UINT id = LOWORD(wparam);
    switch (id) {
        case ID_QV_INSERT_ROW_BEFORE: OnInsertRowBefore(); return TRUE;
        case ID_QV_INSERT_ROW_AFTER: OnInsertRowAfter(); return TRUE;
        case ID_QV_INSERT_COL_BEFORE: OnInsertColBefore(); return TRUE;
        case ID_QV_INSERT_COL_AFTER: OnInsertColAfter(); return TRUE;
        case ID_QV_SPLIT_GRID: OnSplit(); return TRUE;
        case ID_QV_REMOVE_ROW: OnRemoveRow(); return TRUE;
        case ID_QV_REMOVE_COL: OnRemoveCol(); return TRUE;
        case ID_QV_REMOVE_GRID: OnRemoveGrid(); return TRUE;
        case ID_QV_SET_GRID: OnSetGrid(); return TRUE;
        default: break;
    }
    // The view entries get their ids at run time, so they are recognised by range and looked up in
    // the map.
    if (id >= ID_QV_VIEW_FIRST && id <= ID_QV_VIEW_LAST) {
        OnSetView(id);
        return TRUE;
    }
    return CSSplitterWnd::OnCommand(wparam, lparam);
}

LRESULT CQVPaneSptWnd::OnViewActiveNotice(WPARAM wparam, LPARAM lparam) {
    // The window updates its own active pane before the parent hears of it, so a parent that asks
    // back during SendMessage finds the new state.
    OnViewActive(wparam, lparam);
    if (CWnd* parent = GetParent())
        parent->SendMessage(REG_MSG_ACTIVE_SPLITTER_GRID, 0, lparam);
    return 0;
}

void CQVPaneSptWnd::OnPaint() {
    CSSplitterWnd::OnPaint();
}

void CQVPaneSptWnd::OnMouseMove(UINT flags, CPoint point) {
    // Outside track mode the splitter's mouse handling is bypassed here and in the button and
    // cursor handlers below, so edges neither react nor change the cursor. The handlers have to
    // agree, or a drag could begin without being ended.
    if (m_bTrackMode)
        CSSplitterWnd::OnMouseMove(flags, point);
    else
        CWnd::OnMouseMove(flags, point);
}

void CQVPaneSptWnd::OnLButtonDown(UINT flags, CPoint point) {
    if (m_bTrackMode)
        CSSplitterWnd::OnLButtonDown(flags, point);
    else
        CWnd::OnLButtonDown(flags, point);
}

void CQVPaneSptWnd::OnLButtonUp(UINT flags, CPoint point) {
    if (m_bTrackMode) {
        // A release in track mode counts as a change whether or not an edge has moved.
        m_bChanged = true;
        CSSplitterWnd::OnLButtonUp(flags, point);
    } else {
        CWnd::OnLButtonUp(flags, point);
    }
}

BOOL CQVPaneSptWnd::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    if (m_bTrackMode)
        return CSSplitterWnd::OnSetCursor(wnd, hit, message);
    return CWnd::OnSetCursor(wnd, hit, message);
}

void CQVPaneSptWnd::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    // Posted, so the parent handles the key after this handler is done. The arguments are packed
    // again as WM_KEYDOWN carries them: repeat 1 and flags 0x1E give 0x001E0001.
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_KEYDOWN, ch, MAKELPARAM(repeat, flags));
    CSSplitterWnd::OnKeyDown(ch, repeat, flags);
}

void CQVPaneSptWnd::OnInvertTracker(const CRect& rect) {
    CSSplitterWnd::OnInvertTracker(rect);
}

void CQVPaneSptWnd::OnDestroy() {
    // Takes the keyboard focus away from any child view before the views are torn down.
    SetFocus();
    // Must come before the tables are emptied, while there is still a layout to save.
    if (m_bEditMode)
        Save();
    if (m_pSpare) {
        // Out of full screen first, so the real layout is the root that the base frees.
        if (IsFullScreen())
            std::swap(m_pRoot, m_pSpare);
        // After the swap this is the one-cell table, and emptying it merely releases the shown
        // view. The layout in m_pRoot still holds that view, and the base frees it from there.
        m_pSpare->RemoveAll();
        delete m_pSpare;
        // The destructor deletes this pointer as well; null makes that a no-op.
        m_pSpare = nullptr;
    }
    CSSplitterWnd::OnDestroy();
}
