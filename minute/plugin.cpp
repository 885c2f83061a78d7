// GetBaseViewPointer: the views of QVMinute by class name. Names of views not built yet, and every
// other name, give a plain base view.
#include <string>

#include "minute/qv_minute.h"

namespace {

struct MinuteViewFactory {
    const char* className;
    CQVBaseView* (*make)();
};

const MinuteViewFactory kMinuteViews[] = {
    {"CQVMinute", [] { return static_cast<CQVBaseView*>(new CQVMinute); }},
};

}  // namespace

extern "C" QV_MINUTE_API CQVBaseView* GetBaseViewPointer(const std::string& className) {
    try {
        for (const MinuteViewFactory& v : kMinuteViews) {
            if (className == v.className)
                return v.make();
        }
        return new CQVBaseView;
    } catch (...) {
        return nullptr;  // nothing may cross the export
    }
}
