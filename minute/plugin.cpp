// GetBaseViewPointer: the views of QVMinute by class name; any other name gives a plain base view.
#include <string>

#include "minute/history_time_view.h"
#include "minute/mini_time_view.h"
#include "minute/qv_minute.h"
#include "minute/xxdl_view.h"

namespace {

struct MinuteViewFactory {
    const char* className;
    bool prefix;  // the name only has to begin with className
    CQVBaseView* (*make)();
};

template <class View>
CQVBaseView* Make() {
    return new View;
}

const MinuteViewFactory kMinuteViews[] = {
    {"CQVMinute", false, Make<CQVMinute>},
    {"CQVMiniTimeView", true, Make<CQVMiniTimeView>},
    {"CQVMulTimeView", false, Make<CQVMulTimeView>},
    {"CQVHistoryTimeView", false, Make<CQVHistoryTimeView>},
    {"CXXDLView", false, Make<CXXDLView>},
};

}  // namespace

extern "C" QV_MINUTE_API CQVBaseView* GetBaseViewPointer(const std::string& className) {
    try {
        for (const MinuteViewFactory& v : kMinuteViews) {
            if (v.prefix ? className.rfind(v.className, 0) == 0 : className == v.className)
                return v.make();
        }
        return new CQVBaseView;
    } catch (...) {
        return nullptr;  // nothing may cross the export
    }
}
