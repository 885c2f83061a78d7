// A view manager for benchmarks: makes a view straight from a plug-in's factory under the
// manager's layout name, binds it to the frame and shows it, as the frame's manager ends up doing.
#pragma once

#include <string>

#include "pane/base_view.h"
#include "pane/base_view_man.h"
#include "platform/afx/frame_wnd.h"

namespace qvbench {

class DirectViewMan : public CQVBaseViewMan {
public:
    using Factory = CQVBaseView* (*)(const std::string&);

    DirectViewMan(Factory factory, CFrameWnd* frame) : factory_(factory), frame_(frame) {}
    CView* CreateView(const std::string& name, CWnd* parent, CCreateContext* context) override {
        CQVBaseView* view = factory_(name);
        view->SetClassName(name);
        view->SetLayoutName(m_strLayoutName);
        InitView(view);
        if (!CreateViewWindow(view, parent, context))
            return nullptr;
        tagViewInfo record;
        record.strLayoutName = m_strLayoutName;
        view->InitialViewInfo(record);
        view->ShowView(true);
        return view;
    }
    int InitView(CView* view) override {
        auto* base = static_cast<CQVBaseView*>(view);
        base->SetFrameWnd(frame_);
        base->SetViewMan(this);
        return 1;
    }

private:
    Factory factory_;
    CFrameWnd* frame_;
};

}  // namespace qvbench
