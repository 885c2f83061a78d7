/*
 * Makes views by class name for a layout window and drives that window with view messages.
 * CreateWithLayout joins a manager, a frame and the layout window; after that, messages reach the
 * frame's WindowProc, and ApplyViewMessage turns the view messages into calls on the layout
 * window. Recording views note the calls they receive in their own list and in the manager's
 * shared log, and DumpTable shows the resulting tree as text. The manager must outlive its
 * recording views, because they write into its log.
 */
#include "pane/tests/support/layout_harness.h"

#include <algorithm>

#include "clientdata/session/qv_session.h"
#include "include/qv_message.h"
#include "include/qv_param.h"
#include "pane/pane_messages.h"
#include "util/message_records.h"
#include "util/view_messages.h"

namespace layouttest {

// ---- recording view ----------------------------------------------------------------------------

void CRecordingView::ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) {
    // The call is logged before the base class handles it, so in the shared log it stands ahead of
    // whatever the base class sets off in other views.
    ViewCall call{"ChangeSymbol", sender, symbol.symbol_id};
    calls.push_back(call);
    if (shared)
        shared->emplace_back(this, call);
    CQVBaseView::ChangeSymbol(sender, symbol);
}

void CRecordingView::ChangeParam(const CView* sender, const CQVParamSet& params) {
    ViewCall call{"ChangeParam", sender, {}, params.GetCount()};
    calls.push_back(call);
    if (shared)
        shared->emplace_back(this, call);
    CQVBaseView::ChangeParam(sender, params);
}

void CRecordingView::ShowView(bool show) {
    ViewCall call{"ShowView", nullptr, {}, 0, show};
    calls.push_back(call);
    if (shared)
        shared->emplace_back(this, call);
    CQVBaseView::ShowView(show);
}

// ---- table manager -----------------------------------------------------------------------------

CTableViewMan::CTableViewMan(CFrameWnd* frame) : frame_(frame) {
    Add("CQVBaseView", [] { return new CQVBaseView; });
    Add("CRecordingView", [] { return new CRecordingView; });
}

// Adding a name again replaces its entry, so a test can swap the factory of a built-in name.
void CTableViewMan::Add(const std::string& className, Factory factory, bool singleton) {
    table_[className] = Entry{std::move(factory), singleton};
}

CView* CTableViewMan::CreateView(const std::string& className, CWnd* parent, CCreateContext* context) {
    auto it = table_.find(className);
    if (it == table_.end()) {
        ++unknownNames;
        CView* view = CreateDefaultView(parent, context);
        if (view)
            live_.push_back(view);
        return view;
    }
    if (it->second.singleton) {
        // The live instance is returned as it is, and parent and context are ignored. With no live
        // instance the code goes on to make one.
        for (CView* v : live_)
            if (auto* base = dynamic_cast<CQVBaseView*>(v); base && base->GetClassName() == className)
                return v;
    }
    CQVBaseView* view = it->second.factory();
    view->SetClassName(className);
    if (auto* recording = dynamic_cast<CRecordingView*>(view))
        recording->shared = &sharedLog;
    // Frame, manager, class name and shared log are all set before the window exists, so messages
    // sent during window creation find them in place.
    InitView(view);
    live_.push_back(view);
    if (!CreateViewWindow(view, parent, context)) {
        // pop_back relies on this view still being the last entry in live_.
        live_.pop_back();  // the view deleted itself with its window
        return nullptr;
    }
    return view;
}

void CTableViewMan::DestroyView(CView* view) {
    if (!view)
        return;
    // The pointer leaves the list before the view is destroyed, so Live() doesn't hand out a dead
    // view.
    live_.erase(std::remove(live_.begin(), live_.end(), view), live_.end());
    CQVBaseViewMan::DestroyView(view);
}

int CTableViewMan::InitView(CView* view) {
    if (auto* base = dynamic_cast<CQVBaseView*>(view)) {
        base->SetFrameWnd(frame_);
        base->SetViewMan(this);
    }
    return 1;
}

CView* CFinishingViewMan::CreateView(const std::string& className, CWnd* parent, CCreateContext* context) {
    CView* view = CTableViewMan::CreateView(className, parent, context);
    // A null view from a failed creation fails this cast and is skipped. A singleton returned
    // again is described and shown again.
    if (auto* base = dynamic_cast<CQVBaseView*>(view)) {
        tagViewInfo record;
        record.strLayoutName = GetLayoutName();
        base->InitialViewInfo(record);
        base->ShowView(true);
    }
    return view;
}

// ---- frame -------------------------------------------------------------------------------------

CLayoutTestFrame::CLayoutTestFrame() = default;

CLayoutTestFrame::~CLayoutTestFrame() = default;

bool CLayoutTestFrame::CreateWithLayout(CTableViewMan& man, int w, int h) {
    if (!Create(nullptr, "layout", WS_POPUP | WS_VISIBLE, CRect(0, 0, w, h)))
        return false;
    man.SetFrame(this);
    layout_ = std::make_unique<CQVPaneSptWnd>(&man);
    CRect client;
    GetClientRect(&client);
    return layout_->Create(this, client, nullptr, WS_CHILD | WS_VISIBLE);
}

LRESULT CLayoutTestFrame::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == QVRWM_CHANGE_LAYOUT || message == QVRWM_CHANGE_SYMBOL || message == QVRWM_CHANGE_PARAM ||
        message == QVRWM_CHANGE_VIEW || message == QVRWM_INSERT_DELETE_VIEW || message == QVRWM_FULLSCREEN) {
        ApplyViewMessage(message, wparam, lparam);
        return 0;
    }
    if (message == REG_MSG_ACTIVE_SPLITTER_GRID) {
        activeNotices.push_back(reinterpret_cast<const CView*>(lparam));
        return 0;
    }
    if (message == WM_KEYDOWN) {
        ++forwardedKeys;
        lastKey = {wparam, lparam};
    }
    // Create can send WM_SIZE before layout_ exists, and layout_ exists before its window does,
    // hence both tests. The base class handles the size first, then the layout window is fitted to
    // the new client area.
    if (message == WM_SIZE && layout_ && layout_->m_hWnd) {
        const LRESULT r = CFrameWnd::WindowProc(message, wparam, lparam);
        CRect client;
        GetClientRect(&client);
        layout_->MoveWindow(client);
        return r;
    }
    return CFrameWnd::WindowProc(message, wparam, lparam);
}

namespace {

template <class T, uint8_t N>
const T* ParamOf(const CQVParamSet& params, int nth = 0) {
    // nth is counted down only on parameters of the wanted type. With nth = 1 the first match
    // compares 1 with 0 and leaves 0, and the second match is returned. The pointer reaches into
    // params and is valid only as long as they are; too few matches give null.
    for (int i = 0; i < params.GetCount(); ++i)
        if (auto* p = dynamic_cast<const TQVParam<T, N>*>(params.GetParam(i)); p && nth-- == 0)
            return &p->m_value;
    return nullptr;
}

}  // namespace

void CLayoutTestFrame::ApplyViewMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    CQVPaneSptWnd* layout = layout_.get();
    // Handled before TakeOwned because lparam is a view here, not a record to be freed.
    if (message == QVRWM_FULLSCREEN) {
        if (layout)
            layout->FullScreen(reinterpret_cast<CView*>(lparam), static_cast<int>(wparam));
        return;
    }
    // From here the record is freed on every return, even when there is no layout window.
    std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
    if (!record || !layout)
        return;
    const CQVParamSet& params = record->params;
    if (message == QVRWM_CHANGE_LAYOUT) {
        const std::string* name = ParamOf<std::string, QVPT_LAYOUT>(params);
        if (!name)
            return;
        layout->FullScreen(nullptr, 0);
        layout->LoadScheme(*name);
        // Views made by loading the scheme haven't been told the symbol yet, so it is sent again;
        // an empty id means none has been set.
        if (!current_.symbol_id.empty())
            layout->ChangeSymbol(nullptr, current_);
        // rfind with position 0 can match only at the start, so this is a prefix test: names that
        // begin with these characters get neither editing nor tracking.
        const bool system = name->rfind("系统", 0) == 0;
        layout->SetEditModel(!system);
        layout->SetTrackMode(!system);
    } else if (message == QVRWM_CHANGE_SYMBOL) {
        if (const CSymbolInfo* symbol = ParamOf<CSymbolInfo, QVPT_SYMBOL>(params)) {
            // The frame and the session take the new symbol first, so a view that reads either
            // while handling the change sees the new one.
            current_ = *symbol;
            CQVSession::SetCurrentSymbol(*symbol);
            layout->ChangeSymbol(record->sender, *symbol);
        }
    } else if (message == QVRWM_CHANGE_PARAM) {
        layout->ChangeParam(record->sender, params);
        // A symbol among the parameters is passed on as a symbol change too, but current_ stays as
        // it was.
        if (const CSymbolInfo* symbol = ParamOf<CSymbolInfo, QVPT_SYMBOL>(params))
            layout->ChangeSymbol(record->sender, *symbol);
    } else if (message == QVRWM_CHANGE_VIEW) {
        const std::string* from = ParamOf<std::string, QVPT_VIEWCLASS>(params, 0);
        const std::string* to = ParamOf<std::string, QVPT_VIEWCLASS>(params, 1);
        if (from && to && *from != *to)
            layout->ChangeView(*from, *to);
    } else if (message == QVRWM_INSERT_DELETE_VIEW) {
        if (wparam == 0) {
            const std::string* name = ParamOf<std::string, QVPT_VIEWCLASS>(params);
            const int* value = ParamOf<int, QVPT_INT>(params);
            if (name)
                layout->InsertRowAfter(record->sender, *name, value ? *value : 0);
            // Gives the inserted view the current symbol; the layout is saved afterwards for
            // insertion and removal alike.
            if (!current_.symbol_id.empty())
                layout->ChangeSymbol(record->sender, current_);
        } else {
            layout->RemoveGrid(record->sender);
        }
        layout->Save();
    }
}

// ---- dump --------------------------------------------------------------------------------------

std::string DumpTable(CSSplitter* table) {
    if (!table)
        return "null";
    std::string out = "[" + std::to_string(table->GetRows()) + "x" + std::to_string(table->GetColumns());
    for (int i = 0; i < table->GetRows(); ++i)
        for (int j = 0; j < table->GetColumns(); ++j) {
            auto* cell = dynamic_cast<CSSplitterGrid*>(table->GetGrid(i, j));
            if (!cell)
                continue;
            out += " (" + std::to_string(i) + "," + std::to_string(j) + ")";
            if (cell->IsChildTable()) {
                out += DumpTable(static_cast<CSSplitter*>(cell->GetChildTable()));
            } else if (auto* view = dynamic_cast<CQVBaseView*>(cell->GetView())) {
                out += view->GetClassName() + "#" + std::to_string(view->GetViewInfo().nViewId);
            } else {
                // "?" marks a view that isn't a CQVBaseView, "-" a cell without a view.
                out += cell->GetView() ? "?" : "-";
            }
        }
    return out + "]";
}

}  // namespace layouttest
