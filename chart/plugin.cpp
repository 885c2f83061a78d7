// GetBaseViewPointer: the views of QVChart by class name; a name it does not serve gets a plain base
// view, so that a layout naming such a view still shows its cell.
#include <string>

#include "chart/mini_ta_view.h"
#include "chart/mul_formula_ta_view.h"
#include "chart/qv_chart.h"

namespace {

struct ChartViewFactory {
    const char* className;
    CQVBaseView* (*make)();
    bool prefix;  // also serves names that begin with className ("CQVMiniTAView.Mul")
};

const ChartViewFactory kChartViews[] = {
    {"CQVChart", [] { return static_cast<CQVBaseView*>(new CQVChart); }, false},
    {"CQVMiniTAView", [] { return static_cast<CQVBaseView*>(new CQVMiniTAView); }, true},
    {"CQVMulTAView", [] { return static_cast<CQVBaseView*>(new CQVMulTAView); }, false},
    {"CQVMulCycleTAView", [] { return static_cast<CQVBaseView*>(new CQVMulCycleTAView); }, false},
    {"CQVMulFormulaTAView", [] { return static_cast<CQVBaseView*>(new CQVMulFormulaTAView); }, false},
};

bool Serves(const ChartViewFactory& v, const std::string& name) {
    return name == v.className || (v.prefix && name.rfind(v.className, 0) == 0);
}

}  // namespace

extern "C" QV_CHART_API CQVBaseView* GetBaseViewPointer(const std::string& className) {
    try {
        for (const ChartViewFactory& v : kChartViews) {
            if (Serves(v, className))
                return v.make();
        }
        return new CQVBaseView;
    } catch (...) {
        return nullptr;  // nothing may cross the export
    }
}
