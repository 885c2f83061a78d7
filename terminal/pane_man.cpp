#include "terminal/pane_man.h"

#include <string_view>
#include <typeinfo>

#include "feed/dm_api.h"
#include "platform/afx/frame_wnd.h"
#include "platform/sys/path.h"
#include "util/library_cache.h"
#include "util/settings_functions.h"

namespace {

using ViewFactory = CQVBaseView* (*)(const std::string& className);

// The name the default view goes by: asked for, it is no library's to make.
constexpr const char* kDefaultViewName = "CQVBaseView";

// The "ViewInfo" key of a view class: its own, else that of the class its name gives before a
// suffix ("CQVTickView.TradeView" is a "CQVTickView" whose settings the suffix chooses); null
// when neither is listed.
CQVAttrTreeNode* ViewKey(CQVAttrTreeNode* info, const std::string& name) {
    if (!info)
        return nullptr;
    if (CQVAttrTreeNode* own = QVS_GetKey(info, name))
        return own;
    const size_t dot = name.find('.');
    return dot == std::string::npos || dot == 0 ? nullptr : QVS_GetKey(info, name.substr(0, dot));
}

// The class a request names: a copy's name, as a layout saved with a copy on screen holds it,
// asks for the view it copied.
std::string RequestedClass(const std::string& name) {
    const std::string_view copy = CQVPaneMan::kCopySuffix;
    if (name.size() > copy.size() && name.compare(name.size() - copy.size(), copy.size(), copy) == 0)
        return name.substr(0, name.size() - copy.size());
    return name;
}

}  // namespace

CQVPaneMan::CQVPaneMan(CFrameWnd* frame) : m_pMainFrame(frame) {}

CQVPaneMan::~CQVPaneMan() {
    // The kept views outlive the manager until their windows go: they must not call back.
    for (auto& [name, view] : m_singletons)
        view->SetDeathWatch(nullptr);
    m_singletons.clear();
}

CView* CQVPaneMan::GetSingleton(const std::string& className) const {
    auto it = m_singletons.find(className);
    return it == m_singletons.end() ? nullptr : it->second;
}

void CQVPaneMan::OnViewDestroyed(CQVBaseView* view) {
    for (auto it = m_singletons.begin(); it != m_singletons.end(); ++it) {
        if (it->second == view) {
            m_singletons.erase(it);
            return;
        }
    }
}

CQVBaseView* CQVPaneMan::MakePluginView(const std::string& className, const std::string& dllPath) {
    if (dllPath.empty())
        return nullptr;
    // Only a library of the program folder, by its bare name, is ever loaded for a view.
    if (!qvp::IsPlainComponent(dllPath)) {
        DM_GetMainLog().Warn("view [%s]: library [%s] is not a bare library name; the default view is shown\n",
                             className.c_str(), dllPath.c_str());
        return nullptr;
    }
    HMODULE library = QV_LoadLibrary(dllPath);
    if (!library) {
        DM_GetMainLog().Warn("view [%s]: library [%s] did not load; the default view is shown\n", className.c_str(),
                             dllPath.c_str());
        return nullptr;
    }
    auto factory = reinterpret_cast<ViewFactory>(GetProcAddress(library, "GetBaseViewPointer"));
    if (!factory) {
        DM_GetMainLog().Warn("view [%s]: library [%s] makes no views; the default view is shown\n", className.c_str(),
                             dllPath.c_str());
        return nullptr;
    }
    CQVBaseView* made = factory(className);
    // A library answers a name it does not serve with a plain base view.
    if (made && typeid(*made) == typeid(CQVBaseView) && className != kDefaultViewName)
        DM_GetMainLog().Warn("view [%s]: library [%s] does not make it; a plain view is shown\n", className.c_str(),
                             dllPath.c_str());
    return made;
}

CView* CQVPaneMan::CreateView(const std::string& requested, CWnd* parent, CCreateContext* context) {
    const std::string className = RequestedClass(requested);
    CQVAttrTreeNode* key = ViewKey(QVS_GetKey("Sys", "ViewInfo"), className);
    if (!key) {
        if (!className.empty() && className != kDefaultViewName)
            DM_GetMainLog().Warn("view [%s]: no library makes it (no ViewInfo entry); the default view is shown\n",
                                 className.c_str());
        return CreateDefaultView(parent, context);
    }

    std::string viewName = className;
    bool singleton = QVS_GetIntAttr(key, "Singleton", 0) == 1;
    if (singleton) {
        auto it = m_singletons.find(className);
        if (it != m_singletons.end()) {
            CQVBaseView* kept = it->second;
            // The view's own flag: a kept view under a hidden frame is still on screen for this.
            if (!(kept->GetStyle() & WS_VISIBLE)) {
                if (parent)
                    ::SetParent(kept->GetSafeHwnd(), parent->GetSafeHwnd());
                kept->ShowWindow(SW_SHOW);
                kept->SetLayoutName(m_strLayoutName);
                kept->ShowView(true);
                return kept;
            }
            viewName = className + kCopySuffix;
            singleton = false;
        }
    }

    CView* view = nullptr;
    if (CQVBaseView* made = MakePluginView(className, QVS_GetStringAttr(key, "DllPath", ""))) {
        made->SetClassName(viewName);
        made->SetLayoutName(m_strLayoutName);
        InitView(made);
        // A view whose window refused to be made has deleted itself with it.
        if (!CreateViewWindow(made, parent, context))
            return nullptr;
        view = made;
    } else {
        view = CreateDefaultView(parent, context);
    }

    auto* base = dynamic_cast<CQVBaseView*>(view);
    if (base) {
        tagViewInfo record;
        record.nViewId = -1;
        record.strLayoutName = m_strLayoutName;
        record.byReserved = 255;
        base->InitialViewInfo(record);
        base->ShowView(true);
    }
    if (singleton && base && !m_singletons.count(className)) {
        m_singletons.emplace(className, base);
        base->SetDeathWatch(this);
    }
    return view;
}

void CQVPaneMan::DestroyView(CView* view) {
    if (auto* base = dynamic_cast<CQVBaseView*>(view)) {
        base->ShowView(false);
        auto it = m_singletons.find(base->GetClassName());
        if (it != m_singletons.end() && it->second == base) {
            base->ShowWindow(SW_HIDE);
            return;
        }
    }
    CQVBaseViewMan::DestroyView(view);
}

int CQVPaneMan::InitView(CView* view) {
    if (auto* base = dynamic_cast<CQVBaseView*>(view)) {
        base->SetFrameWnd(m_pMainFrame);
        base->SetViewMan(this);
    }
    return TRUE;
}
