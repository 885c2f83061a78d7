// CQVBaseView: the base of every view of the terminal. It gives each view its caption strip with
// three bitmap buttons, its description (tagViewInfo), a memory surface to draw into, the
// senders of the registered view messages to the main frame, the forwarding of keys and wheel
// turns to the frame, the activation notice to its parent and the virtual operations that the
// layout window, the frame and the view manager call. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/symbol_info.h"
#include "controls/layout/bitmap_button.h"
#include "pane/draw_line_types.h"
#include "pane/pane_export.h"
#include "platform/afx/view.h"
#include "platform/gfx/gfx_forward.h"
#include "util/param_set.h"

class CFrameWnd;
class CQVBaseViewMan;
struct tagQVMessageStr;
class CQVBaseView;

// Told once when a view is destroyed, by whatever path (its window closed, or destroyed with a
// parent): a manager that keeps views in a table of its own drops the view there.
class QV_PANE_API CQVViewDeathWatch {
public:
    virtual void OnViewDestroyed(CQVBaseView* view) = 0;

protected:
    ~CQVViewDeathWatch() = default;
};

// A view's description, handed to InitialViewInfo; the view keeps its own copy.
struct QV_PANE_API tagViewInfo {
    int nViewId = -1;
    std::string strLayoutName;  // the layout (scheme) holding the view
    std::string strCaption;
    uint8_t byReserved = 255;   // copied with the record, read by nobody
};

// Command ids of the caption buttons. The base handles only the zoom; derived views that show
// the other two map their commands themselves.
constexpr UINT ID_QV_CAPTION_SCREEN_OPS = 10001;
constexpr UINT ID_QV_CAPTION_REFRESH = 10002;
constexpr UINT ID_QV_CAPTION_ZOOM = 10003;

class QV_PANE_API CQVBaseView : public CView {
    DECLARE_DYNCREATE(CQVBaseView)
public:
    CQVBaseView();
    ~CQVBaseView() override;

    // The chart view that owns line drawing, or null; the frame's line commands go to it. A view
    // that is destroyed while it owns line drawing clears it.
    static CQVBaseView* m_pDrawLineView;

    virtual void SetCaption(const std::string& caption);
    virtual std::string GetCaption() const;
    virtual void SetClassName(const std::string& name);
    virtual std::string GetClassName() const;
    virtual void SetLayoutName(const std::string& name);
    virtual std::string GetLayoutName() const;
    // A new view from the manager (null without one); a null parent means this view.
    virtual CView* CreateView(const std::string& className, CWnd* parent);
    virtual void DestroyView(CView* view);
    virtual void InitialViewInfo(const tagViewInfo& info);
    virtual void ShowView(bool show);
    // sender: the view that asked for the change, or null.
    virtual void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol);
    virtual void ChangeParam(const CView* sender, const CQVParamSet& params);
    // The process-wide line tool's status and type, shared by all views.
    virtual DrawLineStatus GetDrawLineStatus();
    virtual DrawLineType GetDrawLineType();
    virtual void vChangeDrawLineStatus(const DrawLineStatus& status);
    virtual void ChangeDrawLineType(const DrawLineType& type);
    virtual void DeleteSelectLine();
    virtual void RemoveAllDrawLine();
    virtual BOOL IsSelectLine();
    virtual BOOL IsEnableLineParallel();
    virtual ChartType GetViewType();
    // Caption strip and client rectangle from the window's client area, then the caption's
    // buttons and RecalcClient.
    virtual void RecalcLayout();
    virtual int CreateCaption();
    virtual void RecalcCaption();
    // A null dc only invalidates the caption strip, without erasing.
    virtual void DrawCaption(CDC* dc);
    virtual void RedrawCaption();
    virtual void RecalcClient();
    // A memory DC holding a bitmap of rect's size; the DC stays, the bitmap follows the size.
    virtual void InitMemDC(const CRect& rect);
    virtual void ClearMemDC();
    // 0 / FALSE without effect when there is no frame or it has no window.
    virtual LRESULT SendMessageToMainFrame(UINT message, WPARAM wparam, LPARAM lparam);
    virtual BOOL PostMessageToMainFrame(UINT message, WPARAM wparam, LPARAM lparam);
    // The items of a menu this view shows that it does not run itself go to the main frame
    // (its block commands, say): they show the state the frame's update handlers give them, as
    // in the frame's own menus, so that such an item and the frame's key for it do the same.
    void ShowFrameCommandStates(HMENU menu);

    void SetViewId(int id) { m_viewInfo.nViewId = id; }
    int GetViewId() const { return m_viewInfo.nViewId; }
    const tagViewInfo& GetViewInfo() const { return m_viewInfo; }
    // The frame, the parent view and the manager are borrowed.
    void SetFrameWnd(CFrameWnd* frame) { m_pFrameWnd = frame; }
    CFrameWnd* GetFrameWnd() const { return m_pFrameWnd; }
    void SetViewMan(CQVBaseViewMan* man) { m_pViewMan = man; }
    // Borrowed; whoever sets a watch clears it before the watch goes.
    void SetDeathWatch(CQVViewDeathWatch* watch) { m_pDeathWatch = watch; }
    CQVViewDeathWatch* GetDeathWatch() const { return m_pDeathWatch; }
    CQVBaseViewMan* GetViewMan() const { return m_pViewMan; }
    void SetParentView(CView* view) { m_pParentView = view; }
    CView* GetParentView() const { return m_pParentView; }
    void ShowCaption(BOOL show) { m_bShowCaption = show; }
    BOOL IsCaptionShown() const { return m_bShowCaption; }
    BOOL IsFullScreen() const { return m_bFullScreen; }
    // The zoom button's state without a message to the frame: for a view that takes the place
    // of the one shown full screen.
    void SetFullScreenState(BOOL on);
    const CRect& GetClientRectangle() const { return m_rcClient; }
    const CRect& GetCaptionRect() const { return m_rcCaption; }
    // The memory surface (null until InitMemDC); owned by the view.
    CDC* GetMemDC() const { return m_pMemDC.get(); }

    // The view messages to the main frame. Each posts a new record that the frame owns from
    // then on; a record whose post does not happen is freed here and FALSE answered.
    int SendChangeLayout(const std::string& layout);
    BOOL SendChangeSymbol(const CSymbolInfo& symbol);
    BOOL SendChangeParam(const CQVParamSet& params);
    BOOL SendChangeView(const std::string& oldClass, const std::string& newClass);
    BOOL SendInsertView(const std::string& className, int value);
    BOOL SendRemoveSelf();

    // Handlers, also for derived views in other libraries that chain to them.
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnSysKeyDown(UINT ch, UINT repeat, UINT flags) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
    void OnFullScreen();

protected:
    void OnDraw(CDC* dc) override;

    tagViewInfo m_viewInfo;
    std::string m_strClassName = "CQVBaseView";
    CFrameWnd* m_pFrameWnd = nullptr;
    CView* m_pParentView = nullptr;
    CQVBaseViewMan* m_pViewMan = nullptr;
    CQVViewDeathWatch* m_pDeathWatch = nullptr;
    CRect m_rcClient;
    std::unique_ptr<CBitmap> m_pMemBitmap;
    // What the memory DC held before m_pMemBitmap, as a handle: the wrapper SelectObject hands
    // back is freed at idle time, long before the bitmap is selected back.
    HGDIOBJ m_hOldBitmap = nullptr;
    std::unique_ptr<CDC> m_pMemDC;
    BOOL m_bShowCaption = TRUE;
    int m_nCaptionHeight = 21;
    CRect m_rcCaption;
    CSBitmapButton m_btnScreenOps;
    CSBitmapButton m_btnRefresh;
    CSBitmapButton m_btnZoom;
    BOOL m_bFullScreen = FALSE;

private:
    uint32_t m_ownerThread;  // the UI thread that made the view
    // The frame's window, or null when there is no frame or it has no window.
    HWND FrameWindow() const;
    BOOL PostRecord(UINT message, WPARAM wparam, std::unique_ptr<tagQVMessageStr> record);
    void ForwardKey(UINT message, UINT ch, UINT repeat, UINT flags);
    void LoadZoomBitmaps();
    void ReleaseMemBitmap();

    DECLARE_MESSAGE_MAP()
};
