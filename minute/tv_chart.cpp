// CTVChart: the painter's life (Init, Release), its study pane and its lower-pane choice.
#include "minute/tv_chart.h"

#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "minute/prompt_dialog.h"
#include "minute/tv_colors.h"
#include "minute/tv_data.h"
#include "minute/tv_indicator.h"
#include "platform/sys/profile.h"
#include "util/install_paths.h"

namespace {

// Sets a chart to its starting state, owns the study pane and its state object, and picks which
// tab is in the lower pane. A type is turned into a position in one of two five-entry tables, and
// that position drives the layout and the indicator. AttachData resets the shared state object
// before the study pane is made over it, and Release frees the pair in the opposite order.
const TVStripRow kStrip[8] = {
    {"日期", 0, 13, 1 | 2 | 8},     {"时间", 1, 13, 1 | 2 | 4 | 8}, {"价位", 2, 7, 1 | 2 | 4 | 8},
    {"均价", 3, 7, 1 | 2 | 4 | 8},  {"涨跌", 4, 7, 1 | 2 | 4 | 8},  {"涨幅", 5, 7, 1 | 2 | 4 | 8},
    {"成交量", 8, 11, 1 | 4 | 8},   {"成交额", 9, 12, 1 | 2 | 4 | 8},
};

}  // namespace

const TVLowerPane CTVChart::kStockPanes[5] = {
    {0, "成交量"}, {1, "指标"}, {2, "量比"}, {3, "买卖力道"}, {6, "资金占比"}};
const TVLowerPane CTVChart::kIndexPanes[5] = {
    {0, "成交额"}, {1, "指标"}, {4, "多空"}, {5, "涨跌率"}, {7, "净流入"}};

CTVChart::CTVChart() {
    Init();
}

CTVChart::~CTVChart() = default;

void CTVChart::Init() {
    for (TVScale* s : {&price, &volume, &openInterest, &lower})
        *s = TVScale{};
    reference = 0;
    gridLines = 5;
    days = 1;
    totalMinutes = 0;
    dayWidth = minuteWidth = 0;
    cursorMinute = -1;
    cursorDay = 0;
    cursorValue = 0;
    cursorActive = tagShown = mouseMode = openInterestMode = 0;
    lowerIndex = 1;
    table = kStockPanes;
    tableCount = 5;
    limitScale = 0;
    strip.assign(std::begin(kStrip), std::end(kStrip));
}

void CTVChart::Release() {
    indicator.reset();
    popup.reset();
    // The name can only be read while the study pane exists, so it is saved before the resets
    // below.
    if (studyWindow && *studyWindow->GetStudyName() != '\0')
        WritePrivateProfileString("QVMINUTE", "指标", studyWindow->GetStudyName(), QV_SysFile("Guest.ini").c_str());
    // The pane holds a plain pointer to the state, so it goes first.
    studyWindow.reset();
    state.reset();
    markPositions.clear();
    tabRights.clear();
    overlays.clear();
}

void CTVChart::EnsureStudyWindow() {
    if (!state)
        state = std::make_unique<CTAState>();
    if (!studyWindow)
        studyWindow = std::make_unique<CTAWindow>(view, state.get(), "TV");
}

void CTVChart::AttachData(CTAData* data) {
    if (!state)
        state = std::make_unique<CTAState>();
    state->ResetState(data);
    state->visibleCount = days * totalMinutes;
    EnsureStudyWindow();
}

void CTVChart::LoadColors() {
    TV_LoadColors();
}

bool CTVChart::SelectLowerPane(int type, bool isIndex) {
    const TVLowerPane* wanted = isIndex ? kIndexPanes : kStockPanes;
    int position = -1;
    if (type == -1) {
        // The sum and remainder keep the position within 0 to 4; a stored -1 becomes 4, the last
        // tab.
        position = (lowerIndex + 5) % 5;
    } else {
        for (int i = 0; i < 5 && position < 0; ++i)
            if (wanted[i].type == type)
                position = i;
        // Nothing has been stored yet, so a type the table lacks leaves the chart as it was.
        if (position < 0)
            return false;
    }
    table = wanted;
    lowerIndex = position;
    Layout(whole);
    SetIndicator(table[lowerIndex].type);
    return type != -1;
}

void CTVChart::SetIndicator(int type) {
    if (!indicator)
        indicator = std::make_unique<CTVIndicator>();
    indicator->SetType(type);
}

void CTVChart::SetOpenInterestMode(bool on) {
    openInterestMode = on ? 1 : 0;
    // Keeping the old flags leaves the row count in DrawValueStrip right in either mode.
    TVStripRow& last = strip.back();
    last = on ? TVStripRow{"持仓量", 10, 20, last.flags} : TVStripRow{"成交额", 9, 12, last.flags};
}
