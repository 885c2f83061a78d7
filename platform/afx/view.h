// The view base: a child window of a frame that draws its document, routes commands to it and
// tells the frame when it becomes the active view.
#pragma once

#include "platform/afx/wnd.h"
#include "platform/sys/platform_export.h"

class CDocument;
class CFrameWnd;
class CPrintInfo;

// Identifies the frame's main view among its children.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

class QV_PLATFORM_API CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    ~CView() override;
    CDocument* GetDocument() const { return m_pDocument; }
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hint_object);
    virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated);
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    CFrameWnd* GetParentFrame() const;

    // Printing: the dialog and the page loop (the command is mapped by views that print).
    void OnFilePrint();

protected:
    virtual void OnDraw(CDC* dc) = 0;
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnPrint(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
    // Shows the print dialog (none for direct printing) and makes the printer DC.
    BOOL DoPreparePrinting(CPrintInfo* info);
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    int OnMouseActivate(CWnd* top, UINT hit, UINT message) override;
    void PostNcDestroy() override;
    LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);

    CDocument* m_pDocument = nullptr;
    friend class CDocument;
    DECLARE_MESSAGE_MAP()
};
