// The pane study's model side: compile, calculate, parameter values, the tower rows and the
// widening of the pane's range over the visible bars.
#include "chart/internal/ta_study.h"

#include <algorithm>
#include <cmath>

#include "chart/internal/chart_module.h"
#include "chart/ta_settings.h"
#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "clientdata/series/ta_data.h"
#include "platform/sys/profile.h"
#include "study/saturate.h"
#include "util/install_paths.h"

// Turns a study's formula into one number per bar and output slot, and works out the value range a
// pane needs to show them. Init copies the record, compiles it and loads the parameter values.
// Calc then runs the compiled formula over the bound series and fills one flat table, which Slot
// reads. CalcMaxMin widens the caller's range by that table and, in the main pane, by the price
// bars and overlapping symbols. Calc has to run again after a change of formula, parameters or
// bars. Slots holding the no-value mark or a number that isn't finite don't count.
bool TAIsMissing(double v) {
    return v == kStudyNoValue || !std::isfinite(v);
}

// Truncates before it limits, so 12.9 gives 12 and a huge value stops at kTAPixelLimit instead of
// overflowing int.
int TAPixel(double v) {
    return static_cast<int>(std::clamp<int64_t>(TruncToInt64(v), -kTAPixelLimit, kTAPixelLimit));
}

int TARow(int y) {
    return std::clamp(y, -kTAPixelLimit, kTAPixelLimit);
}

// Both pointers are borrowed and used by later calls, so the window and the state must outlive the
// study.
CTAStudy::CTAStudy(const TAStudyInfo* record, CTAWindow* owner, CTAState* shared) : state(shared), window(owner) {
    Init(record);
}

void CTAStudy::Init(const TAStudyInfo* record) {
    // The icon list is built once and kept when Init runs again with another record. If it
    // couldn't be created, the next Init tries again.
    if (iconList.GetSafeHandle() == nullptr) {
        if (HBITMAP strip = ::LoadBitmap(QVChartGetModuleHandle(), MAKEINTRESOURCE(IDB_TA_ICONS))) {
            if (iconList.Create(16, 16, ILC_COLOR24 | ILC_MASK, kTAIconCount, 1)) {
                // Black pixels of the strip become transparent. The list takes a copy, so the
                // bitmap can be deleted right after.
                ImageList_AddMasked(iconList, strip, RGB(0, 0, 0));
            }
            ::DeleteObject(strip);
        }
    }
    // Without a record the study keeps its info, outputs and parameter values as they are.
    if (record == nullptr) {
        return;
    }
    info = *record;
    Compile();
    // Has to follow Compile, which replaces the outputs. Outputs without a colour take six palette
    // entries in turn, so the seventh starts again at the first.
    for (size_t i = 0; i < compiled.outputs.size(); ++i) {
        OutputStyle& line = compiled.outputs[i];
        if (line.colors.empty()) {
            line.colors.push_back(static_cast<int32_t>(g_TASettings.Color(TACLR_LINE1 + static_cast<int>(i % 6))));
        }
    }
    LoadParamValues();
}

// Starts from an empty result so that nothing of an earlier formula remains. The names go in the
// order of info.params, which is also the order of the values Calc passes.
void CTAStudy::Compile() {
    compiled = CompileResult{};
    std::vector<std::string> names;
    for (const TAStudyParam& p : info.params) {
        names.push_back(p.name);
    }
    CompileErrorInfo error;
    compileOk = TAF_CompileStudyFormula(info.formula, names, compiled, error);
}

// The flag and the old table are cleared first, so a failed compile, an unbound state or an empty
// series leaves no stale values behind.
void CTAStudy::Calc() {
    calcOk = false;
    std::vector<double> params(paramValues.begin(), paramValues.end());
    result = TAStudyData{};
    if (compileOk && state->data != nullptr && state->data->GetRecCount() > 0) {
        calcOk = TAF_CalcStudyFormula(*state->data, params, compiled, result);
    }
    // The tower is built from closes alone, so it doesn't depend on the formula's success.
    if (window->IsMainWindow() && state->mainChartType == 7) {
        CalcTower();
    }
}

std::string CTAStudy::UsageFile() {
    return QV_GetSysPath(0) + "/TA/TAStudyUsage.ini";
}

// The section is the study's name and the key is the parameter's name; an absent key gives the
// default. The list ends with one value for each parameter.
void CTAStudy::LoadParamValues() {
    const std::string file = UsageFile();
    paramValues.clear();
    for (const TAStudyParam& p : info.params) {
        paramValues.push_back(static_cast<int32_t>(
            GetPrivateProfileInt(info.name.c_str(), p.name.c_str(), p.defaultValue, file.c_str())));
    }
}

void CTAStudy::SaveParamValues() const {
    const std::string file = UsageFile();
    // Stops at the shorter list, so a parameter that has no value yet is not written.
    for (size_t i = 0; i < info.params.size() && i < paramValues.size(); ++i) {
        WritePrivateProfileString(info.name.c_str(), info.params[i].name.c_str(),
                                  std::to_string(paramValues[i]).c_str(), file.c_str());
    }
}

double CTAStudy::GetLineValue(int line, int bar) const {
    if (!calcOk || line < 0 || static_cast<size_t>(line) >= compiled.outputs.size()) {
        return kStudyNoValue;
    }
    return Slot(compiled.outputs[static_cast<size_t>(line)], 1, bar);
}

// The table holds result.bars numbers for one slot, then those of the next. k counts from 1 within
// the output: with column 2, k 3 and 500 bars, bar 10 lies at 4 * 500 + 10 = 2010. Indexes outside
// the table give the no-value mark, so callers needn't clamp their bars.
double CTAStudy::Slot(const OutputStyle& line, int k, int i) const {
    const int64_t slot = static_cast<int64_t>(line.column) + k - 1;
    if (slot < 0 || slot >= result.outputLines || i < 0 || i >= result.bars) {
        return kStudyNoValue;
    }
    const size_t at = static_cast<size_t>(slot) * static_cast<size_t>(result.bars) + static_cast<size_t>(i);
    return at < result.values.size() ? result.values[at] : kStudyNoValue;
}

const CTASymbolData* CTAStudy::MainSeries() const {
    return state->data != nullptr ? state->data->GetSymbolDataPtr() : nullptr;
}

// Fills three rows of n numbers: top a, split b and bottom c. DrawPrices paints a to b in the
// rising colour and b to c in the falling one. Each bar builds on the one before, so the walk
// starts at bar 0 whatever is visible.
void CTAStudy::CalcTower() {
    towerRows.clear();
    const CTASymbolData* series = MainSeries();
    if (series == nullptr || series->GetBaseDataVec().empty()) {
        return;
    }
    const std::vector<TABaseData>& bars = series->GetBaseDataVec();
    const size_t n = bars.size();
    towerRows.assign(3 * n, 0.0);
    double* a = towerRows.data();
    double* b = a + n;
    double* c = b + n;
    a[0] = b[0] = c[0] = bars[0].close;
    bool rising = true;
    // With closes 10, 12, 9, 11 the second bar gets a 12, b 10, c 10. The third falls below that
    // split: a 12, b 10, c 9, and the tower turns to falling. The fourth passes the split again: a
    // 11, b 10, c 9, and it turns back to rising.
    for (size_t k = 1; k < n; ++k) {
        const double p = bars[k - 1].close;
        const double v = bars[k].close;
        if (p <= v) {
            a[k] = v;
            if (rising) {
                b[k] = c[k] = p;
            } else {
                c[k] = c[k - 1];
                // A rise that stays at or under the split doesn't turn the tower; the whole bar
                // keeps the falling colour.
                if (v <= b[k - 1]) {
                    b[k] = v;
                } else {
                    b[k] = b[k - 1];
                    rising = true;
                }
            }
        } else {
            c[k] = v;
            if (rising) {
                a[k] = a[k - 1];
                if (v < b[k - 1]) {
                    b[k] = b[k - 1];
                    rising = false;
                } else {
                    b[k] = v;
                }
            } else {
                a[k] = b[k] = p;
            }
        }
    }
}

namespace {

void Widen(double v, double& min, double& max) {
    if (TAIsMissing(v)) {
        return;
    }
    min = std::min(min, v);
    max = std::max(max, v);
}

}  // namespace

// Each case reads the slots that its painter uses as values; slots with conditions only decide
// whether a bar counts. Styles that place text or icons don't widen the range.
void CTAStudy::WidenByLine(const OutputStyle& line, double& min, double& max) const {
    const int from = state->from;
    const int to = state->to;
    switch (line.drawType) {
        case TASTYLE_LINE:
        case TASTYLE_COLORSTICK:
        case TASTYLE_CROSSDOT:
        case TASTYLE_CIRCLEDOT:
        case TASTYLE_POINTDOT:
        case TASTYLE_STICK:
        case TASTYLE_LINESTICK:
        case TASTYLE_VOLSTICK:
            for (int i = from; i <= to; ++i) {
                Widen(Slot(line, 1, i), min, max);
            }
            // Volume sticks stand on zero, so the range starts there whatever the values are.
            if (line.drawType == TASTYLE_VOLSTICK) {
                min = 0;
            }
            break;
        case TASTYLE_STICKLINE:
            for (int i = from; i <= to; ++i) {
                const double cond = Slot(line, 1, i);
                if (!TAIsMissing(cond) && cond != 0) {
                    Widen(Slot(line, 2, i), min, max);
                    Widen(Slot(line, 3, i), min, max);
                }
            }
            break;
        case TASTYLE_PLOYLINE:
            for (int i = from; i <= to; ++i) {
                const double cond = Slot(line, 1, i);
                if (!TAIsMissing(cond) && cond != 0) {
                    Widen(Slot(line, 2, i), min, max);
                }
            }
            break;
        case TASTYLE_DRAWLINE:
            for (int i = from; i <= to; ++i) {
                const double c1 = Slot(line, 1, i);
                const double c2 = Slot(line, 3, i);
                if (!TAIsMissing(c1) && c1 != 0) {
                    Widen(Slot(line, 2, i), min, max);
                }
                if (!TAIsMissing(c2) && c2 != 0) {
                    Widen(Slot(line, 4, i), min, max);
                }
            }
            break;
        case TASTYLE_DRAWBAND:
            for (int i = from; i <= to; ++i) {
                Widen(Slot(line, 1, i), min, max);
                Widen(Slot(line, 3, i), min, max);
            }
            break;
        default:
            break;
    }
}

void CTAStudy::WidenBySeries(double& min, double& max) const {
    const CTASymbolData* series = MainSeries();
    if (series == nullptr) {
        return;
    }
    const std::vector<TABaseData>& bars = series->GetBaseDataVec();
    const int last = std::min(state->to, static_cast<int>(bars.size()) - 1);
    const int type = state->mainChartType;
    for (int i = std::max(0, state->from); i <= last; ++i) {
        const TABaseData& bar = bars[static_cast<size_t>(i)];
        // Close lines need only the closes; the other types reach to each bar's high and low.
        if (type == 4 || type == 5) {
            Widen(bar.close, min, max);
        } else if (type == 2 || type == 3 || type == 6 || type == 7) {
            Widen(bar.high, min, max);
            Widen(bar.low, min, max);
        }
    }
}

void CTAStudy::WidenByOverlays(double& min, double& max) const {
    const std::vector<CTASymbolData*> overlays = window->_GetOverlapSymbolVec();
    const CTASymbolData* series = MainSeries();
    if (overlays.empty() || series == nullptr) {
        return;
    }
    const qvb::xdate d1 = state->GetIdxDate(state->from);
    const qvb::xdate d2 = state->GetIdxDate(state->to);
    // The overlay bars of the visible dates: [first, end) of its bars.
    const auto span = [&](const CTASymbolData& overlay, int& first, int& end) {
        first = overlay.FindIdxByDate(d1, search_lower);
        end = first;
        const std::vector<TABaseData>& bars = overlay.GetBaseDataVec();
        while (first >= 0 && end < static_cast<int>(bars.size()) && bars[static_cast<size_t>(end)].date <= d2) {
            ++end;
        }
    };
    if (state->coordCommand != TA_COORD_PERCENT) {
        for (const CTASymbolData* overlay : overlays) {
            int first = 0;
            int end = 0;
            span(*overlay, first, end);
            for (int j = std::max(first, 0); first >= 0 && j < end; ++j) {
                Widen(overlay->GetBaseDataVec()[static_cast<size_t>(j)].high, min, max);
                Widen(overlay->GetBaseDataVec()[static_cast<size_t>(j)].low, min, max);
            }
        }
        return;
    }
    // In percent mode the range is turned into changes from base, widened by each overlay's change
    // from its own first open, and turned back. With base 50 and range 45 to 60 it is -0.1 to 0.2;
    // an overlay opening at 10 with high 13 adds 0.3, so max becomes 1.3 * 50 = 65. DrawOverlay
    // places prices by the same rule.
    const double base = series->GetBaseDataVal(3, state->from);
    if (base == 0 || TAIsMissing(base)) {
        return;
    }
    min = (min - base) / base;
    max = (max - base) / base;
    for (const CTASymbolData* overlay : overlays) {
        int first = 0;
        int end = 0;
        span(*overlay, first, end);
        if (first < 0 || first >= end) {
            continue;
        }
        const std::vector<TABaseData>& bars = overlay->GetBaseDataVec();
        const double o = bars[static_cast<size_t>(first)].open;
        if (o == 0) {
            continue;
        }
        double high = bars[static_cast<size_t>(first)].high;
        double low = bars[static_cast<size_t>(first)].low;
        for (int j = first; j < end; ++j) {
            high = std::max<double>(high, bars[static_cast<size_t>(j)].high);
            low = std::min<double>(low, bars[static_cast<size_t>(j)].low);
        }
        Widen((high - o) / o, min, max);
        Widen((low - o) / o, min, max);
    }
    min = (min + 1) * base;
    max = (max + 1) * base;
}

// min and max are set by the caller beforehand and adjusted in place; after a failed calculation
// they stay untouched.
void CTAStudy::CalcMaxMin(double& min, double& max) const {
    if (!calcOk) {
        return;
    }
    for (const OutputStyle& line : compiled.outputs) {
        if (line.column < 0 || !LineFits(line)) {
            break;
        }
        WidenByLine(line, min, max);
    }
    if (!window->IsMainWindow() || state->mainChartType == 0) {
        return;
    }
    WidenBySeries(min, max);
    WidenByOverlays(min, max);
}
