// CMainFrame's view messages and its layout loading. Every record a message carries is taken
// on entry, so it is freed on every road out of the handler, also when it is of no use.
#include <strings.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "clientdata/session/qv_session.h"
#include "forms/forms_functions.h"
#include "include/qv_block_info.h"
#include "include/qv_message.h"
#include "include/qv_param.h"
#include "pane/base_view.h"
#include "pane/base_view_man.h"
#include "pane/pane_spt_wnd.h"
#include "terminal/main_frame.h"
#include "util/message_records.h"
#include "util/view_messages.h"

namespace {

// The first parameter of type N (the nth with nth > 0), or null.
template <class T, uint8_t N>
const T* ParamOf(const CQVParamSet& params, int nth = 0) {
    for (int i = 0; i < params.GetCount(); ++i) {
        const CQVParam* p = params.GetParam(i);
        if (!p || p->GetType() != N)
            continue;
        if (auto* typed = dynamic_cast<const TQVParam<T, N>*>(p); typed && nth-- == 0)
            return &typed->m_value;
    }
    return nullptr;
}

bool IsSet(const CSymbolInfo& symbol) {
    return symbol.service_id != 0 || !symbol.symbol_id.empty();
}

// "系统" takes four bytes in GBK; compared without regard to case as the names are.
bool IsSystemLayout(const std::string& name) {
    return name.size() >= 4 && strncasecmp(name.c_str(), "系统", 4) == 0;
}

// The class names of the views on show, with the first of `from` replaced by `to` when given:
// what a view change leaves on show.
std::vector<std::string> ShownClasses(CQVPaneSptWnd& layout, const std::string& from = {},
                                      const std::string& to = {}) {
    std::vector<CView*> views;
    layout.GetCurrentSchemeViews(views);
    std::vector<std::string> shown;
    bool replaced = from.empty();
    for (CView* view : views)
        if (auto* base = dynamic_cast<CQVBaseView*>(view)) {
            const bool swapped = !replaced && base->GetClassName() == from;
            replaced = replaced || swapped;
            shown.push_back(swapped ? to : base->GetClassName());
        }
    return shown;
}

// The layout the views on show make up: the loaded one, or, once a view change (F5 swapping the
// chart kinds) made them the views of another layout, that one (系统分时图 swapped shows
// 系统K线图). Views count by their class names, wherever they stand.
std::string ShownLayoutName(CQVPaneSptWnd& layout, std::vector<std::string> shown) {
    const std::string loaded = layout.GetCurrentSchemeName();
    std::sort(shown.begin(), shown.end());
    const auto holds = [&](const std::string& scheme) {
        std::vector<std::string> classes;
        layout.GetSchemeViewNames(scheme, classes);
        std::sort(classes.begin(), classes.end());
        return classes == shown;
    };
    if (holds(loaded))
        return loaded;
    std::vector<std::string> names;
    layout.GetSchemeNameList(names);
    for (const std::string& name : names)
        if (name != loaded && holds(name))
            return name;
    return loaded;
}

}  // namespace

void CMainFrame::GetCurrentLayoutName(std::string& name) {
    name = m_pSptWnd ? m_pSptWnd->GetCurrentSchemeName() : std::string();
}

void CMainFrame::GetLayoutParamSet(CQVParamSet& params) {
    if (m_pSptWnd)
        m_pSptWnd->GetSchemeParamSet(params);
    else
        params.Clear();
}

void CMainFrame::LoadLayout(const std::string& name) {
    if (!m_pSptWnd)
        return;
    // The view's own caption command ends full screen and tells the frame (OnViewFullScreen).
    if (m_hFullScreenView && ::IsWindow(m_hFullScreenView))
        ::SendMessage(m_hFullScreenView, WM_COMMAND, ID_QV_CAPTION_ZOOM, 0);
    m_hFullScreenView = nullptr;
    if (m_pViewMan)
        m_pViewMan->SetLayoutName(name);
    m_pNavigator->SaveParams();
    m_pSptWnd->LoadScheme(name);
    CSymbolInfo symbol;
    CQVSession::GetCurrentSymbol(symbol);
    // The frame is the sender: views take a change without one for a user's pick and answer it
    // (the quote board opens the intraday layout), and they only ever compare senders.
    if (IsSet(symbol))
        m_pSptWnd->ChangeSymbol(reinterpret_cast<const CView*>(static_cast<const CWnd*>(this)), symbol);
    CQVSession::ChangeScheme(name);
    m_pNavigator->OnLayoutChanged();
    const bool system = IsSystemLayout(name);
    m_pSptWnd->SetEditModel(!system);
    m_pSptWnd->SetTrackMode(!system);
}

void CMainFrame::ApplySymbol(CView* sender, const CSymbolInfo& symbol) {
    // Views that read the current symbol while the change passes see the new one.
    CQVSession::SetCurrentSymbol(symbol);
    m_pSptWnd->ChangeSymbol(sender, symbol);
    // The related-blocks window follows the symbol while it is open; closed, the call does nothing.
    ShowReleateBlockInfoDlg(symbol, false, false);
}

void CMainFrame::FollowLayoutName(const std::string& before) {
    if (!m_pSptWnd)
        return;
    const std::string name = m_pSptWnd->GetCurrentSchemeName();
    if (name == before)
        return;
    if (m_pViewMan)
        m_pViewMan->SetLayoutName(name);
    CQVSession::ChangeScheme(name);
}

LRESULT CMainFrame::OnViewFullScreen(WPARAM wparam, LPARAM lparam) {
    auto* view = reinterpret_cast<CView*>(lparam);
    m_hFullScreenView = wparam && view ? view->GetSafeHwnd() : nullptr;
    if (CWnd* infoBar = GetDlgItem(kInfoBarId))
        infoBar->ShowWindow(wparam ? SW_HIDE : SW_SHOW);
    RecalcLayout();
    if (m_pSptWnd)
        m_pSptWnd->FullScreen(view, static_cast<int>(wparam));
    return 0;
}

LRESULT CMainFrame::OnViewChangeSymbol(WPARAM, LPARAM lparam) {
    std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
    if (!record || !m_pSptWnd)
        return 0;
    if (const CSymbolInfo* symbol = ParamOf<CSymbolInfo, QVPT_SYMBOL>(record->params))
        ApplySymbol(record->sender, *symbol);
    return 0;
}

LRESULT CMainFrame::OnViewChangeParam(WPARAM, LPARAM lparam) {
    std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
    if (!record || !m_pSptWnd)
        return 0;
    m_pSptWnd->ChangeParam(record->sender, record->params);
    if (const CSymbolInfo* symbol = ParamOf<CSymbolInfo, QVPT_SYMBOL>(record->params))
        ApplySymbol(record->sender, *symbol);
    return 0;
}

LRESULT CMainFrame::OnViewChangeLayout(WPARAM, LPARAM lparam) {
    std::string name;
    {
        std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
        if (!record || !m_pSptWnd)
            return 0;
        if (const std::string* layout = ParamOf<std::string, QVPT_LAYOUT>(record->params))
            name = *layout;
    }
    // The record is gone before the layout (and the view that sent it) may go.
    if (!name.empty())
        LoadLayout(name);
    return 0;
}

LRESULT CMainFrame::OnViewChangeView(WPARAM, LPARAM lparam) {
    std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
    if (!record || !m_pSptWnd)
        return 0;
    const CQVParamSet& params = record->params;
    if (params.GetCount() != 2)
        return 0;
    const std::string* from = ParamOf<std::string, QVPT_VIEWCLASS>(params, 0);
    const std::string* to = ParamOf<std::string, QVPT_VIEWCLASS>(params, 1);
    if (from && to && *from != *to) {
        // A view keeps its state (a chart its look) under the layout it is made for: the one on
        // show once the change is made, however the user came to it.
        const std::string shown = ShownLayoutName(*m_pSptWnd, ShownClasses(*m_pSptWnd, *from, *to));
        if (m_pViewMan)
            m_pViewMan->SetLayoutName(shown);
        m_pSptWnd->ChangeView(*from, *to);
        // The view shown full screen may have been the one replaced: its successor ends it.
        if (m_hFullScreenView)
            if (CView* view = m_pSptWnd->GetFullScreenView())
                m_hFullScreenView = view->GetSafeHwnd();
        std::vector<CView*> views;
        m_pSptWnd->GetCurrentSchemeViews(views);
        for (CView* view : views)
            if (auto* base = dynamic_cast<CQVBaseView*>(view))
                base->SetLayoutName(shown);
        // The information bar names what is on show.
        CQVSession::ChangeScheme(ShownLayoutName(*m_pSptWnd, ShownClasses(*m_pSptWnd)));
    }
    return 0;
}

LRESULT CMainFrame::OnViewKeyWizzard(WPARAM wparam, LPARAM lparam) {
    std::unique_ptr<tagQVKeyWizzardStr> record = TakeOwned<tagQVKeyWizzardStr>(lparam);
    if (!record)
        return 0;
    const auto* code = reinterpret_cast<const unsigned char*>(record->code.c_str());
    const auto* name = reinterpret_cast<const unsigned char*>(record->name.c_str());
    if (wparam == 0)
        AddKeyWizzard(code, name, record->kind, record->messages);
    else if (wparam == 1)
        DeleteKeyWizzard(code, name, record->kind);
    return 0;
}

LRESULT CMainFrame::OnViewInsertDeleteView(WPARAM wparam, LPARAM lparam) {
    std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
    if (!record || !m_pSptWnd || !record->sender)
        return 0;
    CView* sender = record->sender;
    if (wparam == 1) {
        m_pSptWnd->RemoveGrid(sender);
    } else if (wparam == 0) {
        const CQVParamSet& params = record->params;
        const CQVParam* first = params.GetParam(0);
        const CQVParam* second = params.GetParam(1);
        const auto* name = dynamic_cast<const TQVParam<std::string, QVPT_VIEWCLASS>*>(first);
        const auto* value = dynamic_cast<const TQVParam<int, QVPT_INT>*>(second);
        if (params.GetCount() == 2 && name && value) {
            m_pSptWnd->InsertRowAfter(sender, name->m_value, value->m_value);
            CSymbolInfo symbol;
            CQVSession::GetCurrentSymbol(symbol);
            if (IsSet(symbol))
                m_pSptWnd->ChangeSymbol(sender, symbol);
        }
    }
    record.reset();
    // An unnamed layout is named as it is saved.
    const std::string before = m_pSptWnd->GetCurrentSchemeName();
    m_pSptWnd->Save();
    FollowLayoutName(before);
    return 0;
}
