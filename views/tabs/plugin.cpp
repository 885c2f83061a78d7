// QVTabs as a plug-in: its module record with the built-in bitmaps, its log, the application
// object and GetBaseViewPointer.
#include <string>

#include "base/log.h"
#include "platform/controls/resources.h"
#include "views/tabs/internal/tabs_images.h"
#include "views/tabs/qv_tabs.h"

namespace {

// The module record: its address is the library's handle, unique among the loaded libraries.
struct TabsModuleRecord {
    HINSTANCE handle = nullptr;

    TabsModuleRecord() {
        handle = reinterpret_cast<HINSTANCE>(this);
        for (int i = 0; i < kTabsImageCount; ++i) {
            const TabsImage& image = kTabsImages[i];
            qvp::RegisterResourceImage(handle, image.kind, image.id,
                                       std::string(reinterpret_cast<const char*>(image.bytes),
                                                   static_cast<size_t>(image.size)));
        }
    }
    ~TabsModuleRecord() { qvp::UnregisterResources(handle); }
    TabsModuleRecord(const TabsModuleRecord&) = delete;
    TabsModuleRecord& operator=(const TabsModuleRecord&) = delete;
};

const TabsModuleRecord g_tabs_module;

}  // namespace

HINSTANCE TabsModuleHandle() {
    return g_tabs_module.handle;
}

CLog& QVTabsLog() {
    static CLog* log = new CLog("QVTabs", false);  // never destroyed: views may log at unload
    return *log;
}

BOOL CQVTabsApp::InitInstance() {
    CWinApp::InitInstance();
    return TRUE;
}

extern "C" QV_TABS_API CQVBaseView* GetBaseViewPointer(const std::string& className) {
    try {
        if (className.compare(0, 7, "CQVTabs") == 0) {
            // The full name stays the view's class name: it is the key of its settings.
            auto* view = new CQVTabs;
            view->SetClassName(className);
            return view;
        }
        return new CQVBaseView;
    } catch (...) {
        return nullptr;
    }
}
