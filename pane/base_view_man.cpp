// The base view manager: default views, view windows with running control ids, destruction.
#include "pane/base_view_man.h"

#include <new>
#include <optional>

#include "pane/base_view.h"
#include "platform/afx/frame_wnd.h"

namespace {

// Sees whether a view went with a window that failed while it was being made, telling any watch
// the view already had as well.
class CreationWatch final : public CQVViewDeathWatch {
public:
    explicit CreationWatch(CQVBaseView* view) : view_(view), earlier_(view->GetDeathWatch()) {
        view->SetDeathWatch(this);
    }
    void OnViewDestroyed(CQVBaseView* view) override {
        gone_ = true;
        if (earlier_)
            earlier_->OnViewDestroyed(view);
    }
    // True when the view is gone; otherwise its earlier watch is put back.
    bool End() {
        if (!gone_)
            view_->SetDeathWatch(earlier_);
        return gone_;
    }

private:
    CQVBaseView* view_;
    CQVViewDeathWatch* earlier_;
    bool gone_ = false;
};

}  // namespace

CQVBaseViewMan::~CQVBaseViewMan() = default;

CView* CQVBaseViewMan::CreateDefaultView(CWnd* parent, CCreateContext* context) {
    auto* view = static_cast<CQVBaseView*>(RUNTIME_CLASS(CQVBaseView)->CreateObject());
    if (!view)
        throw std::bad_alloc();
    view->SetClassName("CQVBaseView");
    InitView(view);
    if (!CreateViewWindow(view, parent, context))
        return nullptr;  // gone with its window
    return view;
}

CView* CQVBaseViewMan::CreateView(const std::string&, CWnd* parent, CCreateContext* context) {
    return CreateDefaultView(parent, context);
}

void CQVBaseViewMan::DestroyView(CView* view) {
    if (!view)
        return;
    if (view->GetSafeHwnd() && ::IsWindow(view->GetSafeHwnd())) {
        view->SendMessage(WM_CLOSE, 0, 0);
        return;
    }
    // No window to close: nothing else would ever free the object.
    delete view;
}

void CQVBaseViewMan::SetLayoutName(const std::string& name) {
    m_strLayoutName = name;
}

int CQVBaseViewMan::CreateViewWindow(CView* view, CWnd* parent, CCreateContext* context) {
    const UINT id = m_nNextChildId;
    // After 0xFFFF the ids start again at the first one, never at 0, 1 or 2: those are the ids
    // of a dialog's own buttons where views are hosted in dialogs.
    m_nNextChildId = m_nNextChildId == 0xFFFF ? kFirstChildId : static_cast<uint16_t>(m_nNextChildId + 1);
    auto* base = dynamic_cast<CQVBaseView*>(view);
    std::optional<CreationWatch> watch;
    if (base)
        watch.emplace(base);
    const BOOL made = view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), parent, id, context);
    const bool gone = watch && watch->End();
    if (!made) {
        // A window refused before it existed leaves the object behind; one that failed while
        // being made took it along. Either way the caller gets no view to hold.
        if (base && !gone)
            delete base;
        return 0;
    }
    view->OnInitialUpdate();
    view->ShowWindow(SW_SHOW);
    return 1;
}

int CQVBaseViewMan::InitView(CView*) {
    return 1;
}
