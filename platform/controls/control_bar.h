// The framework's control bars: the base with its layout protocol (WM_SIZEPARENT, fixed and
// dynamic layout), the frame's dock bars with their rows, floating bars in mini frames, and the
// tool bar, status bar and dialog bar. Bars belong to the UI thread of their frame.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/frame_wnd.h"
#include "platform/controls/controls.h"
#include "platform/controls/resources.h"
#include "platform/controls/tool_bar.h"
#include "platform/sys/platform_export.h"

// Bar styles: they share the window style's low bits and are kept apart from it.
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000, CBRS_ALIGN_TOP = 0x2000, CBRS_ALIGN_RIGHT = 0x4000,
                CBRS_ALIGN_BOTTOM = 0x8000, CBRS_ALIGN_ANY = 0xF000, CBRS_BORDER_LEFT = 0x0100,
                CBRS_BORDER_TOP = 0x0200, CBRS_BORDER_RIGHT = 0x0400, CBRS_BORDER_BOTTOM = 0x0800,
                CBRS_BORDER_ANY = 0x0F00, CBRS_TOOLTIPS = 0x0010, CBRS_FLYBY = 0x0020, CBRS_FLOAT_MULTI = 0x0040,
                CBRS_BORDER_3D = 0x0080, CBRS_HIDE_INPLACE = 0x0008, CBRS_SIZE_DYNAMIC = 0x0004,
                CBRS_SIZE_FIXED = 0x0002, CBRS_FLOATING = 0x0001, CBRS_GRIPPER = 0x00400000,
                CBRS_ORIENT_HORZ = CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM,
                CBRS_ORIENT_VERT = CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT, CBRS_ORIENT_ANY = CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT,
                CBRS_ALL = 0x0040FFFF, CBRS_NOALIGN = 0, CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT,
                CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM, CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT,
                CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
// Dynamic layout modes.
constexpr DWORD LM_STRETCH = 0x01, LM_HORZ = 0x02, LM_MRUWIDTH = 0x04, LM_HORZDOCK = 0x08, LM_VERTDOCK = 0x10,
                LM_LENGTHY = 0x20, LM_COMMIT = 0x40;
// Status bar panes.
constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200, SBPS_OWNERDRAW = 0x1000,
               SBPS_DISABLED = 0x04000000, SBPS_STRETCH = 0x08000000;
// Tool bar button styles as the framework names them.
constexpr UINT TBBS_BUTTON = 0x0, TBBS_SEPARATOR = 0x1, TBBS_CHECKBOX = 0x2, TBBS_GROUP = 0x4,
               TBBS_CHECKGROUP = 0x6, TBBS_DROPDOWN = 0x8, TBBS_AUTOSIZE = 0x10, TBBS_NOPREFIX = 0x20,
               TBBS_CHECKED = 0x00010000, TBBS_PRESSED = 0x00020000, TBBS_DISABLED = 0x00040000,
               TBBS_HIDDEN = 0x00080000, TBBS_INDETERMINATE = 0x00100000, TBBS_WRAPPED = 0x00200000;

constexpr UINT ID_SEPARATOR = 0;
constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800, AFX_IDW_CONTROLBAR_LAST = 0xE8FF, AFX_IDW_TOOLBAR = 0xE800,
               AFX_IDW_STATUS_BAR = 0xE801, AFX_IDW_DIALOGBAR = 0xE805, AFX_IDW_DOCKBAR_TOP = 0xE81B,
               AFX_IDW_DOCKBAR_LEFT = 0xE81C, AFX_IDW_DOCKBAR_RIGHT = 0xE81D, AFX_IDW_DOCKBAR_BOTTOM = 0xE81E,
               AFX_IDW_DOCKBAR_FLOAT = 0xE81F;
constexpr UINT ID_INDICATOR_EXT = 0xE700, ID_INDICATOR_CAPS = 0xE701, ID_INDICATOR_NUM = 0xE702,
               ID_INDICATOR_SCRL = 0xE703;

class CMiniDockFrameWnd;

class QV_PLATFORM_API CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar() = default;
    ~CControlBar() override;

    // The size the bar wants docked: `stretch` fills the dock's length (32767), `horz` lies along it.
    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horz);
    // The size for a length and a layout mode (LM_); the base answers the fixed layout.
    virtual CSize CalcDynamicLayout(int length, DWORD mode);
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler);
    // The client rectangle less the borders and the gripper.
    virtual void CalcInsideRect(CRect& rect, BOOL horz) const;
    virtual void DoPaint(CDC* dc);
    virtual void DrawBorders(CDC* dc, CRect& rect);
    virtual void DrawGripper(CDC* dc, const CRect& rect);
    virtual void OnBarStyleChange(DWORD old_style, DWORD new_style);
    virtual BOOL IsDockBar() const { return FALSE; }
    // Shows or hides the bar at the frame's next layout (which it asks for); IsVisible answers
    // what the bar will be.
    virtual void DelayShow(BOOL show);
    virtual BOOL IsVisible() const;
    // Carries out a DelayShow still waiting; the layout is the one running, or null.
    void RecalcDelayShow(AFX_SIZEPARENTPARAMS* layout);
    // True for a bar that arranges itself along its dock row: the dock bar keeps its place and
    // length there and only sets where the row lies.
    virtual BOOL KeepsPlaceInRow() const { return FALSE; }

    void SetBarStyle(DWORD style);
    DWORD GetBarStyle() const { return m_dwStyle; }
    // The edges the bar may dock to (CBRS_ALIGN_ bits), 0 for none.
    void EnableDocking(DWORD dock_style);
    BOOL IsFloating() const;
    CFrameWnd* GetDockingFrame() const;
    int GetCount() const { return 0; }

    BOOL m_bAutoDelete = FALSE;
    int m_cxLeftBorder = 6, m_cxRightBorder = 0, m_cyTopBorder = 1, m_cyBottomBorder = 1;
    int m_cxDefaultGap = 2;
    DWORD m_dwStyle = 0;        // CBRS_ bits
    DWORD m_dwDockStyle = 0;    // the edges it may dock to
    CFrameWnd* m_pDockSite = nullptr;  // the frame it belongs to
    CDockBar* m_pDockBar = nullptr;    // where it is docked or floats, null when on the frame itself
    int m_nMRUWidth = 32767;           // the last floating width
    UINT m_nLastDockId = 0;            // where a floating bar docks back to on a double click
    int m_nLastDockRow = -1;
    // delayHide or delayShow while a DelayShow waits for the layout.
    enum StateFlags : UINT { delayHide = 1, delayShow = 2 };
    UINT m_nStateFlags = 0;

protected:
    // The window with the bar styles split off the window style; the frame learns of the bar.
    // `control_style` goes to the window unchanged (a tool bar's TBSTYLE_ bits share the low word).
    BOOL CreateBarWindow(const char* class_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                         DWORD control_style = 0);
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    LRESULT OnIdleUpdateCmdUI(WPARAM wparam, LPARAM lparam) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void OnLButtonDblClk(UINT flags, CPoint pt) override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    // WM_SIZEPARENT: takes the bar's band off the layout's edge.
    virtual LRESULT OnSizeParent(WPARAM wparam, LPARAM lparam);
    // True when a press at `pt` (client) may start dragging the bar.
    virtual BOOL HitTestDragArea(CPoint pt);

    friend class CDockBar;
    friend class CFrameWnd;
    friend class CMiniDockFrameWnd;
};

// A bar of bars along one edge of the frame (or inside a mini frame), in rows. `m_arrBars` holds
// the bars row by row, a null entry before the first row and after each row.
class QV_PLATFORM_API CDockBar : public CControlBar {
    DECLARE_DYNAMIC(CDockBar)
public:
    explicit CDockBar(BOOL floating = FALSE) : m_bFloating(floating) {}

    BOOL Create(CWnd* parent, DWORD style, UINT id);
    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    BOOL IsDockBar() const override { return TRUE; }
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}

    // Docks `bar` here: in the row under `rect` (screen), a new row past the others when null.
    void DockControlBar(CControlBar* bar, const RECT* rect = nullptr);
    // Takes the bar out; empty rows go.
    BOOL RemoveControlBar(CControlBar* bar);
    int GetDockedCount() const;
    int FindBar(CControlBar* bar) const;
    // The row of a bar (from 0), -1 when not here.
    int RowOf(CControlBar* bar) const;
    void ReDockControlBar(CControlBar* bar, int row);

    std::vector<CControlBar*> m_arrBars{nullptr};
    BOOL m_bFloating;
    CRect m_rectLayout;  // where the frame's layout placed this dock bar

protected:
    LRESULT OnSizeParent(WPARAM wparam, LPARAM lparam) override;
    void DoPaint(CDC* dc) override;
    void OnLButtonDown(UINT, CPoint) override {}
    void OnLButtonDblClk(UINT, CPoint) override {}
    void PlaceBars(const CRect& inside, BOOL horz);
};

// The small tool frame a floating bar lives in; its caption drags the bar back to a dock.
class QV_PLATFORM_API CMiniDockFrameWnd : public CWnd {
    DECLARE_DYNAMIC(CMiniDockFrameWnd)
public:
    BOOL Create(CFrameWnd* parent, DWORD style);
    void RecalcLayout();
    CDockBar m_wndDockBar{TRUE};
    CFrameWnd* m_pDockSite = nullptr;

protected:
    void OnNcLButtonDown(UINT hit, CPoint pt) override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    void PostNcDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
};

class QV_PLATFORM_API CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* parent, DWORD ctrl_style = TBSTYLE_FLAT,
                  DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect borders = CRect(0, 0, 0, 0),
                  UINT id = AFX_IDW_TOOLBAR);
    // Buttons for the ids (ID_SEPARATOR: a separator); images are taken in order.
    BOOL SetButtons(const UINT* ids, int count);
    // A strip of images of the image size (16x15 unless SetSizes said otherwise).
    BOOL SetBitmap(HBITMAP bitmap);
    void SetSizes(SIZE button, SIZE image);
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, RECT* rect) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    void SetButtonInfo(int index, UINT id, UINT style, int image);
    BOOL SetButtonText(int index, const char* text);
    std::string GetButtonText(int index) const;
    // The control under the bar, through a wrapper of the same window.
    CToolBarCtrl& GetToolBarCtrl() const {
        ctrl_.m_hWnd = m_hWnd;
        return ctrl_;
    }

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    CSize CalcDynamicLayout(int length, DWORD mode) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL HitTestDragArea(CPoint pt) override;
    // Lays the buttons in one row (horizontal) or one column, and answers the size.
    CSize CalcLayout(DWORD mode, int length = -1);

private:
    mutable CToolBarCtrl ctrl_;  // not attached: it never owns the window
};

class QV_PLATFORM_API CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    // Panes for the ids; a pane's text starts as the id's string, ID_SEPARATOR panes stretch.
    BOOL SetIndicators(const UINT* ids, int count);
    BOOL SetPaneText(int index, const char* text, BOOL update = TRUE);
    std::string GetPaneText(int index) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, RECT* rect) const;
    int GetCount() const { return static_cast<int>(panes_.size()); }

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;
    void DoPaint(CDC* dc) override;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    BOOL HitTestDragArea(CPoint) override { return FALSE; }

private:
    struct Pane {
        UINT id = 0;
        UINT style = 0;
        int width = 0;
        std::string text;
    };
    std::vector<Pane> panes_;
    std::vector<CRect> PaneRects() const;
};

class QV_PLATFORM_API CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)
public:
    // The bar's controls from the template `template_id` of the current resource search.
    BOOL Create(CWnd* parent, UINT template_id, UINT style, UINT id);
    BOOL Create(CWnd* parent, const qvp::DialogTemplate* dialog, UINT style, UINT id);
    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;

    CSize m_sizeDefault;

protected:
    BOOL HitTestDragArea(CPoint pt) override;
};
