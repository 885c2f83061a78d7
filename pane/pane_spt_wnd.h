// CQVPaneSptWnd: the main frame's layout window. A tree of splitter tables whose leaf cells each
// hold one view; it edits the tree on command, carries the view messages the frame hands it
// (symbol and parameter broadcast, view changes, insert and remove, full screen) and keeps the
// layouts as named schemes in VSptScheme.xml. Every view is made and destroyed through the view
// manager it is given, so plug-ins and singletons stay the manager's business: a "View" name
// read from the scheme file is only passed to the manager's CreateView, which chooses among the
// views the settings list and never loads a library of that name. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "controls/layout/splitter_wnd.h"
#include "pane/pane_export.h"
#include "util/param_set.h"
#include "util/qvml_dom.h"

class CQVBaseViewMan;
class CQVAttrTreeNode;

// The one-cell table that shows a view full screen; emptying it never destroys that view,
// which still belongs to the real layout.
class QV_PANE_API CSFullScreenSpt : public CSSplitter {
public:
    explicit CSFullScreenSpt(CSSplitterWnd* owner);
    ~CSFullScreenSpt() override;

protected:
    void ClearGrid(int row, int column) override;
};

// A table of the layout window: the edges between its rows and columns can be dragged (the window
// lets the mouse at them in track mode only), and its child tables are of its kind.
class QV_PANE_API CSLayoutSpt : public CSSplitter {
public:
    // Half the width of the band around an edge that answers the hit test.
    static constexpr int kEdgeHitBand = 2;

    CSLayoutSpt(CSSplitterOwner* owner, CSSplitter* parent);
    ~CSLayoutSpt() override;

protected:
    int HitTest(CPoint point, CSBaseTable** table, int outermost) override;
    CSBaseTable* NewChildTable() override;
};

// Command ids of the layout menu.
enum : UINT {
    ID_QV_INSERT_ROW_BEFORE = 8021,
    ID_QV_INSERT_ROW_AFTER = 8022,
    ID_QV_INSERT_COL_BEFORE = 8023,
    ID_QV_INSERT_COL_AFTER = 8024,
    ID_QV_SPLIT_GRID = 8025,
    ID_QV_REMOVE_ROW = 8026,
    ID_QV_REMOVE_COL = 8027,
    ID_QV_REMOVE_GRID = 8028,
    ID_QV_SET_GRID = 8029,
    ID_QV_VIEW_FIRST = 8051,
    ID_QV_VIEW_LAST = 8200,
};

// Bounds on what a scheme file may ask for.
constexpr int kSchemeMaxCells = 100;        // rows or columns of one table
constexpr int kSchemeMaxDepth = 32;         // nested tables
constexpr int kSchemeMaxPixels = 100000;    // sizes and rectangle coordinates

class QV_PANE_API CQVPaneSptWnd : public CSSplitterWnd {
    DECLARE_DYNAMIC(CQVPaneSptWnd)
public:
    // The manager is borrowed and must outlive the window.
    explicit CQVPaneSptWnd(CQVBaseViewMan* viewMan);
    ~CQVPaneSptWnd() override;

    BOOL PreTranslateMessage(MSG* msg) override;
    // A null context is allowed: the layout window's views take none.
    bool Create(CWnd* parent, CRect& rect, CCreateContext* context, DWORD style) override;
    void DestroyView(CView* view) override;

    void SetTrackMode(bool on) { m_bTrackMode = on; }
    bool IsTrackMode() const { return m_bTrackMode; }
    // Also switches track mode on.
    void SetEditModel(bool on);
    bool IsEditModel() const { return m_bEditMode; }
    const std::string& GetCurrentSchemeName() const { return m_strSchemeName; }
    void GetSchemeParamSet(CQVParamSet& out) const { out = m_paramSet; }
    bool IsChanged() const { return m_bChanged; }
    bool IsFullScreen() const;
    const std::string& GetSchemeFilePath() const { return m_strSchemePath; }

    // ---- schemes ----
    bool LoadAllSchemes();
    bool ReCreateXML(const std::string& path);
    void GetSchemeNameList(std::vector<std::string>& names);
    CQVMLNode GetSchemeSettingNode(const std::string& name);
    // The class names of a scheme's views in the order the file lists them; empty for a name
    // that is no scheme.
    void GetSchemeViewNames(const std::string& name, std::vector<std::string>& classes);
    std::string GetNextScheme(const std::string& name);
    bool PreChangeScheme();
    bool LoadScheme(const std::string& name);
    bool SaveScheme();
    // False (changed flag kept, the user told) when the scheme or the file could not be written.
    bool Save();
    bool SaveAs();
    bool CreateScheme();
    bool RemoveScheme(const std::string& name);
    bool RemoveCurrentScheme();
    // Refuses a new name that another scheme already holds.
    bool RenameScheme(const std::string& oldName, const std::string& newName);
    bool RenameCurrentScheme();
    bool OpenSchemeMan();
    void OnCreateScheme() { CreateScheme(); }
    void OnRemoveScheme() { RemoveScheme(m_strSchemeName); }

    // ---- edit commands ----
    // All of them, InsertRowAfter, RemoveGrid and SetGridView included, are refused while a view
    // is shown full screen: the one-cell table on show is not the layout they would edit.
    void OnInsertRowBefore();
    void OnInsertRowAfter();
    void OnInsertColBefore();
    void OnInsertColAfter();
    void OnSplit();
    void OnRemoveRow();
    void OnRemoveCol();
    void OnRemoveGrid();
    void OnSetGrid();
    void OnSetView(UINT id);

    void InsertRowAfter(CView* sender, const std::string& className, int unused);
    void RemoveGrid(CView* sender);
    void SetGridView(const std::string& className);
    // During full screen the view is looked for in the real layout; replacing the shown view
    // replaces it in the full-screen table too.
    int ChangeView(const std::string& oldClass, const std::string& newClass);
    // Entering while on, or leaving while off, does nothing.
    void FullScreen(CView* view, int on);
    // The view shown alone, or null outside full screen.
    CView* GetFullScreenView();
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol);
    void ChangeParam(const CView* sender, const CQVParamSet& params);
    void GetCurrentSchemeViews(std::vector<CView*>& views);
    void PopupMenu(CPoint screenPoint);

    // The allowed options of the remove dialog for cell (row, column) of a rows x cols table.
    static uint16_t RemoveOptions(int rows, int cols, int row, int column);

    // Handlers.
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT OnViewActiveNotice(WPARAM wparam, LPARAM lparam);

    CSSplitter* GetRootTable() { return m_pRoot; }
    CSSplitter* GetSpareTable() { return m_pSpare; }
    HMENU GetPopupMenu() const { return m_hPopup; }

protected:
    void OnInvertTracker(const CRect& rect) override;

private:
    struct ActiveCell {
        CView* view = nullptr;
        CSSplitter* table = nullptr;
        int row = -1;
        int column = -1;
        explicit operator bool() const { return view && table && row >= 0 && column >= 0; }
    };
    ActiveCell GetActiveCell();
    CView* NewDefaultView();
    CSSplitter* TableToFill(CSSplitter* table, int row, int column);
    void Insert(int which);
    void RemoveRowOrColumn(bool row);
    // Refills a 1 x 1 table's only cell with a default view.
    void RefillSingleCell(const ActiveCell& cell);
    void FinishRemoval();
    // The real layout: the spare table during full screen.
    CSSplitter* LayoutTable();
    // Opens another scheme the way the frame opens any layout (its symbol, edit modes and name
    // on the information bar), through the parent's layout message; loaded here when the parent
    // loads no layouts.
    void OpenAsTheFrameDoes(const std::string& name);
    void BuildPopupMenu();
    HMENU CreateViewMenu();

    bool LoadSplitter(CSSplitter* parentTable, CSSplitterGrid* parentCell, const CQVMLNode& element,
                      int& viewCounter, int depth);
    void LoadSplitterRowsHeight(CSSplitter* table, const CQVMLNode& element);
    void LoadSplitterColsWidth(CSSplitter* table, const CQVMLNode& element);
    bool SaveSplitter(CSSplitter* table, const CQVMLNode& parent);
    CQVMLNode RootElement();
    // Writes the document, keeping an unreadable earlier file as ".bak" first.
    bool WriteDocument();

    CQVBaseViewMan* m_pViewMan;       // borrowed
    CQVMLDom m_dom;
    std::string m_strSchemeName = "TAView";
    std::string m_strSchemePath;
    bool m_bChanged = false;
    bool m_bTrackMode = false;
    bool m_bEditMode = false;
    // The file on disk could not be read as a scheme file: kept as .bak before the first write.
    bool m_bKeepUnreadable = false;
    HMENU m_hPopup = nullptr;
    CSSplitter* m_pSpare = nullptr;    // owned
    std::map<UINT, CQVAttrTreeNode*> m_viewMenu;
    CQVParamSet m_paramSet;

    DECLARE_MESSAGE_MAP()
};
