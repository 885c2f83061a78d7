// GetBaseViewPointer: the views of QVBrowser by class name.
#include <string>

#include "views/browser/browser_export.h"
#include "views/browser/qv_browser.h"

namespace {

struct ViewFactory {
    const char* className;
    CQVBaseView* (*make)();
};

const ViewFactory kViews[] = {
    {"CQVBrowser", [] { return static_cast<CQVBaseView*>(new CQVBrowser); }},
};

}  // namespace

extern "C" QV_BROWSER_API CQVBaseView* GetBaseViewPointer(const std::string& className) {
    try {
        for (const ViewFactory& v : kViews) {
            if (className == v.className)
                return v.make();
        }
        return new CQVBaseView;
    } catch (...) {
        return nullptr;  // nothing may cross the export
    }
}
