// The frame: a top-level window whose client area holds the main view, routing commands to the
// active view, itself and the application, and ending the program when it is the main window.
#pragma once

#include "platform/afx/view.h"
#include "platform/sys/platform_export.h"

class CDocument;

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
    // Sends the first update to the views and shows the frame.
    void InitialUpdateFrame(CDocument* doc, BOOL make_visible);
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info = nullptr) override;

protected:
    virtual BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context);
    CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* old) override;
    void OnClose() override;
    void PostNcDestroy() override;

private:
    CView* active_view_ = nullptr;  // a child of this frame, not owned
};
