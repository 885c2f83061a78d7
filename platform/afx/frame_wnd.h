// The frame: a top-level window whose client area holds the main view, routing commands to the
// active view, itself and the application, and ending the program when it is the main window.
#pragma once

#include <vector>

#include "platform/afx/view.h"
#include "platform/sys/platform_export.h"

class CDocument;
class CControlBar;
class CDockBar;

// The layout a frame hands its bars with WM_SIZEPARENT: each bar takes its band from `rect`.
struct QV_PLATFORM_API AFX_SIZEPARENTPARAMS {
    void* hDWP = nullptr;  // windows move at once here
    RECT rect;
    SIZE sizeTotal{0, 0};
    BOOL bStretch = TRUE;
    BOOL bQuery = FALSE;  // reposQuery: the bars only measure, nothing moves
};

// Moves a bar to its place in a WM_SIZEPARENT layout.
QV_PLATFORM_API void AfxRepositionWindow(AFX_SIZEPARENTPARAMS* layout, HWND hwnd, const RECT* rect);

// RepositionBars flags: place the bars (reposDefault), only measure them (reposQuery), or place
// them inside the rectangle given (reposExtra).
constexpr UINT reposDefault = 0, reposQuery = 1, reposExtra = 2;

// What a frame creates its view from.
struct QV_PLATFORM_API CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
};

class QV_PLATFORM_API CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    static const CRect rectDefault;

    BOOL Create(const char* class_name, const char* window_name, DWORD style = WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CWnd* parent = nullptr, const char* menu_name = nullptr,
                DWORD ex_style = 0, CCreateContext* context = nullptr);
    CView* GetActiveView() const { return active_view_; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    // Places the main view over the client area.
    virtual void RecalcLayout(BOOL notify = TRUE);
    // Asks for a RecalcLayout at the next idle update, so that several changes lay out once.
    void DelayRecalcLayout(BOOL notify = TRUE);
    // Sends the first update to the views and shows the frame.
    void InitialUpdateFrame(CDocument* doc, BOOL make_visible);
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info = nullptr) override;

    // Lays the children with ids first..last out with WM_SIZEPARENT, in z-order, then gives what
    // is left to the child `left_over`. With reposQuery `param` receives the rectangle left over.
    void RepositionBars(UINT first, UINT last, UINT left_over, UINT flags = reposDefault, RECT* param = nullptr,
                        const RECT* client = nullptr, BOOL stretch = TRUE);

    // Control bars and docking (with the bars in the controls layer).
    void EnableDocking(DWORD dock_style);
    void DockControlBar(CControlBar* bar, UINT dock_bar_id = 0, const RECT* rect = nullptr);
    void DockControlBar(CControlBar* bar, CDockBar* dock_bar, const RECT* rect = nullptr);
    void FloatControlBar(CControlBar* bar, CPoint point, DWORD style = 0x2000);
    void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
    CControlBar* GetControlBar(UINT id) const;
    void AddControlBar(CControlBar* bar);
    void RemoveControlBar(CControlBar* bar);
    // The bars' places, sizes and visibility in the program's profile, under `profile_name`.
    void SaveBarState(const char* profile_name) const;
    void LoadBarState(const char* profile_name);

    std::vector<CControlBar*> m_listControlBars;  // not owned: bars delete themselves or are members
    BOOL m_bInRecalcLayout = FALSE;
    BOOL m_bLayoutDelayed = FALSE;  // a DelayRecalcLayout waits for the idle update

protected:
    virtual BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context);
    CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnIdleUpdateCmdUI(WPARAM wparam, LPARAM lparam) override;
    void OnSetFocus(CWnd* old) override;
    // Coming back to the front, the frame activates its active view again, which takes back the
    // keys (its own window or the control it gives them to).
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    void OnClose() override;
    void PostNcDestroy() override;

private:
    CView* active_view_ = nullptr;  // a child of this frame, not owned
};
