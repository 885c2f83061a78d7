// GetBaseViewPointer: the views of QVChart by class name. Names of views not built yet, and every
// other name, give a plain base view.
#include <string>

#include "chart/qv_chart.h"

namespace {

struct ChartViewFactory {
    const char* className;
    CQVBaseView* (*make)();
};

const ChartViewFactory kChartViews[] = {
    {"CQVChart", [] { return static_cast<CQVBaseView*>(new CQVChart); }},
};

}  // namespace

extern "C" QV_CHART_API CQVBaseView* GetBaseViewPointer(const std::string& className) {
    try {
        for (const ChartViewFactory& v : kChartViews) {
            if (className == v.className)
                return v.make();
        }
        return new CQVBaseView;
    } catch (...) {
        return nullptr;  // nothing may cross the export
    }
}
