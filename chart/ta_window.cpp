// The chart pane: layout, study choice, and painting of background, titles, cursor, value
// boxes, ex-rights marks and the drag rectangle (the scale is in ta_window_coord.cpp).
#include "chart/ta_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "base/fstr.h"
#include "chart/internal/chart_module.h"
#include "chart/internal/ta_static_layer.h"
#include "chart/internal/ta_study.h"
#include "chart/qv_chart.h"
#include "chart/ta_settings.h"
#include "chart/ta_state.h"
#include "clientdata/series/ta_data.h"
#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"

namespace {

// Gives null when the font is not found, so callers test the handle and otherwise go on with the
// font already selected in the DC.
HGDIOBJ SysFontHandle(const char* name) {
    CFont* font = QV_GetSysFont(name);
    return font != nullptr ? font->GetSafeHandle() : nullptr;
}

// Whether the visible range holds a bar.
bool ShowsBars(const CTAState& state) {
    // The range may reach past the held bars, but it must start on one. With recordCount 100, a
    // range 90..110 still shows bars, while 100..110 shows none.
    return state.recordCount > 0 && state.from <= state.to && state.from < state.recordCount;
}

// A sentence in place of what the pane cannot draw, centred on one line.
void DrawPaneSentence(CDC* dc, CRect rect, const std::string& text) {
    // Both colours stay set in the DC afterwards; Draw, which calls this, brackets its work in a
    // ScopedSaveDC that puts them back.
    dc->SetBkColor(g_TASettings.Color(TACLR_BK));
    dc->SetTextColor(g_TASettings.Color(TACLR_SYMBOL_NAME));
    dc->DrawText(text, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

// The view and the state are kept as plain pointers and not deleted by the pane, so both must
// outlive it. A null mark leaves m_mark as it was initialised.
CTAWindow::CTAWindow(CView* view, CTAState* state, const char* mark) : m_view(view), m_state(state) {
    if (mark != nullptr) {
        m_mark = mark;
    }
}

// Defaulted here, where ta_study.h is included, so that deleting m_study sees the complete
// CTAStudy type.
CTAWindow::~CTAWindow() = default;

// The main flag steers the layout, the check of a study's place and what gets painted. Nothing is
// recomputed here, so set it before SetRect and SetStudy, or call them again after a change.
void CTAWindow::SetMark(const char* mark, int main) {
    m_mark = mark != nullptr ? mark : "";
    m_mainWindow = main;
}

void CTAWindow::CalcStudy() {
    if (m_study) {
        m_study->Calc();
    }
}

void CTAWindow::GetMaxMin(double& max, double& min) const {
    max = m_maxValue;
    min = m_minValue;
}

// Only a main pane with a series gives a value; otherwise the result is 0. A non-null series also
// proves that m_state is not null, since MainSeries checks it, which makes the cursor readable
// here.
void CTAWindow::GetCursorValue(int, double& value) const {
    const CTASymbolData* series = MainSeries();
    value = m_mainWindow && series != nullptr ? series->GetBaseDataVal(6, m_state->cursor) : 0;
}

// The one place that checks both the state and its data for null. Callers need only test the
// returned pointer.
const CTASymbolData* CTAWindow::MainSeries() const {
    return m_state != nullptr && m_state->data != nullptr ? m_state->data->GetSymbolDataPtr() : nullptr;
}

// The vector is a copy, but its elements point to the same series objects the data holds.
std::vector<CTASymbolData*> CTAWindow::_GetOverlapSymbolVec() const {
    if (m_state == nullptr || m_state->data == nullptr) {
        return {};
    }
    return m_state->data->GetOverlapSymbolVec();
}

// Gives the row height for a title in the named font: the character height plus 3 pixels of room,
// so a height of -12 gives 15. A font that is missing or cannot be read gives 16.
int CTAWindow::TitleHeight(const char* font) const {
    LOGFONTA lf;
    CFont* f = QV_GetSysFont(font);
    if (f == nullptr || f->GetLogFont(&lf) != static_cast<int>(sizeof lf)) {
        return 16;
    }
    // The settings give character heights as negative numbers.
    return std::abs(static_cast<int>(lf.lfHeight)) + 3;
}

// Splits the pane into a 60 pixel scale column on the right, a title row on top and the study area
// below it. For a main pane of 0,0,400,200 and a title height of 15, the scale spans x 340..400,
// the title y 0..15 and the study y 15..191, all but the scale ending at x 339.
void CTAWindow::SetRect(const CRect& rect) {
    if (m_mini) {
        Mini_SetRect(rect);
        return;
    }
    const int th = TitleHeight("TATITLE");
    m_windowRect = rect;
    m_coordRect = CRect(rect.right - 60, rect.top, rect.right, rect.bottom);
    m_titleRect = CRect(rect.left, rect.top, rect.right - 61, rect.top + th);
    m_studyRect = CRect(rect.left, rect.top + th, rect.right - 61, m_mainWindow ? rect.bottom - 9 : rect.bottom - 1);
    // In a main pane the icon strip is 16 pixels high, the size of the marks _DrawDivIcon paints,
    // and so overlaps the lowest 8 rows of the study area. In other panes it equals the study
    // area.
    m_iconRect = m_mainWindow ? CRect(rect.left, rect.bottom - 17, rect.right - 61, rect.bottom - 1)
                              : CRect(rect.left, rect.top + th, rect.right - 61, rect.bottom - 1);
}

void CTAWindow::Mini_SetRect(const CRect& rect) {
    const int th = TitleHeight("Song12_N");
    m_windowRect = rect;
    m_coordRect = CRect(rect.right - 60, rect.top, rect.right, rect.bottom);
    // A compact sub pane has no title, so its title rectangle gets zero height and the study
    // starts at the very top.
    m_titleRect = CRect(rect.left, rect.top, rect.right - 61, m_mainWindow ? rect.top + th : rect.top);
    const int titleBottom = m_titleRect.bottom;
    m_studyRect = CRect(rect.left, titleBottom, rect.right - 61, m_mainWindow ? rect.bottom - 9 : rect.bottom - 1);
    // Unlike in SetRect, the strip starts exactly where the study area ends, so the two do not
    // overlap.
    m_iconRect = m_mainWindow ? CRect(rect.left, rect.bottom - 9, rect.right - 61, rect.bottom - 1)
                              : CRect(rect.left, titleBottom, rect.right - 61, rect.bottom - 1);
}

// Both checks come before any change, so a false result leaves the pane with its former study and
// name. The walk in WalkStudies relies on this when it tries one name after another.
bool CTAWindow::SetStudy(const char* name) {
    const TAStudyInfo* info = TAF_GetTAStudyInfoPtr(name != nullptr ? name : "");
    if (info == nullptr) {
        return false;
    }
    if ((info->flags & (m_mainWindow ? STUDY_PLACE_MAIN : STUDY_PLACE_SUB)) == 0) {
        return false;
    }
    m_studyName = name;
    m_study.reset();
    if (m_mainWindow) {
        // The chart type lives in the shared state, so only the main pane may set it. It is set
        // before the study is built, because the study receives that same state.
        m_state->mainChartType = info->overlayType;
    }
    m_study = std::make_unique<CTAStudy>(info, this, m_state);
    return true;
}

// Differs from SetStudy for a name the table does not know: the name is kept without a study, and
// Draw then shows it in a sentence. The result is still true, as the pane has taken the name.
bool CTAWindow::RestoreStudy(const char* name) {
    if (SetStudy(name)) {
        return true;
    }
    // A name the table knows but SetStudy refused belongs to the other kind of pane. It is
    // rejected like an empty one, and the present study stays.
    if (name == nullptr || *name == '\0' || TAF_GetTAStudyInfoPtr(name) != nullptr) {
        return false;
    }
    m_study.reset();
    m_studyName = name;
    return true;
}

namespace {

// Steps through the study table from `current` until a name fits; the table's names wrap, so
// the walk ends at a name already tried or at the pane's own study.
template <class Step, class Fits>
void WalkStudies(const std::string& current, Step step, Fits fits) {
    std::set<std::string> tried;
    std::string name = current;
    // With a table A, B, C and A as current, the walk tries B and C and stops at A. The set of
    // tried names is needed when current never comes round, as with a restored name the table
    // lacks.
    while (step(name) && name != current && tried.insert(name).second) {
        if (fits(name)) {
            // The callers pass m_studyName by reference and a successful fit changes it, so the
            // walk must end here and not compare with current again.
            return;
        }
    }
}

}  // namespace

void CTAWindow::GoNextStudy() {
    WalkStudies(m_studyName, TAF_GetNextStudyName, [this](const std::string& n) { return SetStudy(n.c_str()); });
}

void CTAWindow::GoPrevStudy() {
    WalkStudies(m_studyName, TAF_GetPrevStudyName, [this](const std::string& n) { return SetStudy(n.c_str()); });
}

// Paints in layers: background, title, grid, study and scale, then the ex-rights marks, the cursor
// and the drag rectangle on top. It leaves early with a sentence when there is no study or,
// outside a TV pane, no bar to show.
void CTAWindow::Draw(CDC* dc) {
    ScopedSaveDC saved(*dc);
    CRect back = m_windowRect;
    if (IsTVPane()) {
        // Leaves a one pixel edge of a TV pane unpainted by the background.
        back.DeflateRect(1, 1);
    }
    // A compact pane's kept surface brings its own background.
    const bool kept = m_mini && !IsTVPane() && m_study;
    if (!kept) {
        dc->FillSolidRect(&back, g_TASettings.Color(TACLR_BK));
    }
    // An empty name means that nothing was chosen yet; a name without a study is one that
    // RestoreStudy kept.
    if (!m_study) {
        DrawPaneSentence(dc, m_windowRect,
                         !m_studyName.empty() ? "指标不存在:" + m_studyName : "请选择指标 TAWindow:" + m_mark);
        return;
    }
    // Without a bar to show (none held, a request not answered yet and maybe never, or only the
    // day's real-time bar beyond the range) a scale would be made up: the panes show their
    // titles, and the main pane says that there is no data.
    if (!IsTVPane() && !ShowsBars(*m_state)) {
        // The fill above was skipped in the expectation of the kept surface, which is not drawn on
        // this path, so the background must be filled now.
        if (kept) {
            dc->FillSolidRect(&back, g_TASettings.Color(TACLR_BK));
        }
        DrawTitle(dc);
        if (m_mainWindow) {
            DrawPaneSentence(dc, m_studyRect, kNoDataText);
        }
        return;
    }
    if (kept) {
        // The title, the study (clipped to its rectangle) and the kept parts cover disjoint
        // areas, so the order of drawing does not show.
        DrawStaticLayer(dc);
        DrawTitle(dc);
        m_study->Draw(dc);
    } else {
        DrawTitle(dc);
        // The grid goes down before the study so that the study's lines lie over it.
        DrawGrid(dc);
        m_study->Draw(dc);
        DrawCoord(dc);
    }
    if (m_mainWindow) {
        _DrawDivIcon(dc);
    }
    if (m_state->cursorShown) {
        DrawCursor(dc);
    }
    if (m_state->dragging) {
        DrawMouseSelectRect(dc);
    }
}

void CTAWindow::DrawStudy(CDC* dc) {
    if (m_study) {
        m_study->Draw(dc);
    }
}

void CTAWindow::DrawTitle(CDC* dc) {
    if (m_mini && !m_mainWindow) {
        return;
    }
    ScopedSaveDC saved(*dc);
    // Pieces that run past the title's width are cut off here and do not spill into the scale
    // column.
    dc->IntersectClipRect(&m_titleRect);
    // The font must be selected before the loop, since GetTextExtent measures with the current
    // font and the pieces are placed by those widths.
    if (HGDIOBJ font = SysFontHandle(m_mini ? "Song12_N" : "TATITLE")) {
        ::SelectObject(*dc, font);
    }
    // In an active compact pane only the first piece, the symbol's name, stands on blue; the loop
    // returns to the normal background after it.
    dc->SetBkColor(m_mini && m_miniActive ? RGB(0, 0, 255) : g_TASettings.Color(TACLR_BK));
    int x = m_titleRect.left;
    for (const TATitlePiece& piece : TitlePieces()) {
        dc->SetTextColor(piece.colour);
        const CSize size = dc->GetTextExtent(piece.text);
        CRect at(x, m_titleRect.top, m_titleRect.right, m_titleRect.bottom);
        dc->DrawText(piece.text, &at, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // The next piece starts after this one's width and its gap: a 50 pixel text with gap 3
        // moves x by 53.
        x += size.cx + piece.gap;
        // The compact title's quote values stand on the background colour.
        if (m_mini) {
            dc->SetBkColor(g_TASettings.Color(TACLR_BK));
        }
    }
}

void CTAWindow::Mini_DrawTitle(CDC* dc) {
    DrawTitle(dc);
}

// Builds the title as coloured pieces from left to right: symbol, then study name with its line
// values, then overlaid symbols. A compact main pane has quote values in place of the last two.
std::vector<TATitlePiece> CTAWindow::TitlePieces() const {
    std::vector<TATitlePiece> pieces;
    const TASettings& s = g_TASettings;
    const CTASymbolData* series = MainSeries();
    if (m_mini && !m_mainWindow) {
        return pieces;
    }
    if (m_mainWindow && series != nullptr) {
        pieces.push_back({qvb::fstr_format("%s(%s线%s)", series->GetSymbolName().c_str(),
                                           series->GetCycleName().c_str(),
                                           CTASymbolData::GetDivedendName(m_state->dividend).c_str()),
                          s.Color(TACLR_SYMBOL_NAME), 1});
    }
    if (m_mini) {
        MiniQuotePieces(pieces);
        return pieces;
    }
    if (m_study && (!m_mainWindow || m_state->showMainStudy)) {
        std::string name = m_studyName;
        // Parameters follow the name in brackets, so a study MA with 5 and 10 reads MA(5,10).
        const std::vector<int32_t>& params = m_study->paramValues;
        if (!params.empty()) {
            name += "(";
            for (size_t i = 0; i < params.size(); ++i) {
                name += qvb::fstr_format(i == 0 ? "%d" : ",%d", params[i]);
            }
            name += ")";
        }
        pieces.push_back({name, s.Color(TACLR_STUDY_NAME), 1});
        int bar = -1;
        if (series != nullptr && !series->GetBaseDataVec().empty()) {
            // While the cursor is shown the values belong to its bar, otherwise to the last bar of
            // the visible range. Without bars the index stays -1.
            bar = m_state->cursorShown ? m_state->cursor : m_state->to;
        }
        const std::vector<int> values(params.begin(), params.end());
        const std::vector<OutputStyle>& lines = m_study->compiled.outputs;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string lineName = lines[i].name;
            // The call works on a copy of the name, so filling in parameters leaves the compiled
            // study as it is. Zero means that the line is not listed in the title.
            if (_CheckOutLineName(lineName, values) == 0) {
                continue;
            }
            const double v = m_study->GetLineValue(static_cast<int>(i), bar);
            pieces.push_back({TAIsMissing(v) ? qvb::fstr_format("%s:--", lineName.c_str())
                                             : qvb::fstr_format("%s:%.2f", lineName.c_str(), v),
                              lines[i].colors.empty() ? s.Color(TACLR_LINE1) : static_cast<COLORREF>(lines[i].colors[0]),
                              3});
        }
    }
    if (m_mainWindow) {
        const std::vector<CTASymbolData*> overlays = _GetOverlapSymbolVec();
        // The position in the list picks the colour, so removing an overlay shifts the colours of
        // those after it.
        for (size_t k = 0; k < overlays.size(); ++k) {
            pieces.push_back({"[" + overlays[k]->GetSymbolName() + "]", s.OverlayColor(static_cast<int>(k)), 1});
        }
    }
    return pieces;
}

void CTAWindow::MiniQuotePieces(std::vector<TATitlePiece>& pieces) const {
    const CTASymbolData* series = MainSeries();
    const double last = series != nullptr ? series->GetRealTimeData().close : 0;
    // Without a series or a last price nothing is added. The negated comparison also turns away a
    // NaN price.
    if (!m_showMiniValue || !(last > 0.00001)) {
        return;
    }
    const TASettings& s = g_TASettings;
    const TAMemoryData& quote = series->GetMemoryData();
    const int digits = series->GetDotNum();
    // The colour comes from the last price against the reference price, while the arrow below
    // comes from the change field with a tolerance of 0.0001. The two are decided separately.
    const COLORREF price = s.Color(last > quote.refPrice   ? TACLR_MINI_UP
                                   : last < quote.refPrice ? TACLR_MINI_DN
                                                           : TACLR_MINI_EQ);
    const char* change = quote.change > 0.0001 ? "▲%.*f" : quote.change < -0.0001 ? "▼%.*f" : "%.*f";
    pieces.push_back({qvb::fstr_format("%.*f", digits, last), price, 4});
    pieces.push_back({qvb::fstr_format("%.2f%%", quote.changeRatio), price, 4});
    // With two digits, a change of 0.25 reads ▲0.25; within the tolerance the number stands
    // without an arrow.
    pieces.push_back({qvb::fstr_format(change, digits, quote.change), price, 4});
    pieces.push_back({"现量 ", s.Color(TACLR_SYMBOL_NAME), 0});
    pieces.push_back({qvb::fstr_format("%.0f", quote.curVolume), s.Color(TACLR_MINI_VOLUME), 4});
    pieces.push_back({qvb::fstr_format("换手 %.2f%%", quote.turnover), s.Color(TACLR_SYMBOL_NAME), 0});
}

// Turns a line's template name into its title text. Returns 0 for a name starting with @, which is
// to be left out, and 1 otherwise. With parameters 5 and 10, MA#2 becomes MA10.
int CTAWindow::_CheckOutLineName(std::string& name, const std::vector<int>& params) {
    if (name.empty()) {
        return 1;
    }
    if (name[0] == '@') {
        return 0;
    }
    const size_t hash = name.find('#');
    if (hash == std::string::npos) {
        return 1;
    }
    const long n = std::strtol(name.c_str() + hash + 1, nullptr, 10);
    // Parameters count from 1. A number out of range, or a # without digits, which strtol reads as
    // 0, leaves the name unchanged.
    if (n >= 1 && n <= static_cast<long>(params.size())) {
        const std::string mark = "#" + std::to_string(n);
        const std::string value = std::to_string(params[static_cast<size_t>(n - 1)]);
        // Only the number after the first # is filled in, wherever it recurs. The search goes on
        // behind the inserted value, so replaced text is not scanned again.
        for (size_t at = name.find(mark); at != std::string::npos; at = name.find(mark, at + value.size())) {
            name.replace(at, mark.size(), value);
        }
    }
    return 1;
}

// Draws the cross lines, then hands the date and value texts to _DrawCursorValue. In mouse mode
// the lines follow the mouse; otherwise they follow the cursor's bar and, in the main pane only,
// its value.
void CTAWindow::DrawCursor(CDC* dc) {
    const CTASymbolData* series = MainSeries();
    if (series == nullptr) {
        return;
    }
    const CTAState& s = *m_state;
    bool vertical = false;
    bool horizontal = false;
    int x = 0;
    int y = 0;
    if (s.mouseCursorMode) {
        x = s.mouseX;
        vertical = m_studyRect.left < x && x < m_studyRect.right;
        y = s.mouseY;
        // The horizontal line appears only in the pane the mouse is in, while the vertical one
        // runs through every pane whose width holds the mouse's x.
        horizontal = vertical && m_studyRect.top < y && y < m_studyRect.bottom;
    } else if (s.from <= s.cursor && s.cursor <= s.to) {
        // With from 10, cursor 12, bars 8 wide, a first offset of 4 and the area starting at 0, x
        // is 2 * 8 + 4 = 20.
        x = static_cast<int>((s.cursor - s.from) * s.barWidth + s.firstBarOffset + m_studyRect.left);
        vertical = true;
        if (m_mainWindow) {
            y = TARow(LpToDp(s.cursorValue));
            horizontal = true;
        }
    }
    CPen pen(PS_SOLID, 0, g_TASettings.Color(TACLR_CURSOR));
    {
        // The inner block deselects the pen before the text boxes are drawn and before the pen is
        // destroyed.
        ScopedSelectObject use(*dc, pen);
        if (vertical) {
            dc->MoveTo(x, m_studyRect.top);
            dc->LineTo(x, m_studyRect.bottom);
        }
        if (horizontal) {
            dc->MoveTo(m_studyRect.left, y);
            dc->LineTo(m_studyRect.right, y);
        }
    }
    std::string date;
    int sign = 0;
    if (vertical && m_mainWindow) {
        // Only the main pane asks for the date, so that it is drawn once and not again by the sub
        // panes.
        series->GetBaseDataStr(1, s.cursor, date, sign);
    }
    const std::string value = horizontal ? qvb::fstr_format("%.2f", s.cursorValue) : std::string();
    _DrawCursorValue(dc, x, y, date.c_str(), value.c_str());
}

void CTAWindow::_DrawCursorValue(CDC* dc, int x, int y, const char* date, const char* value) {
    const bool hasValue = value != nullptr && *value != '\0';
    // The date box stands in the period chart's bottom strip; other owners have no such strip.
    const CQVChart* chart = m_view != nullptr && m_view->IsKindOf(RUNTIME_CLASS(CQVChart))
                                ? static_cast<const CQVChart*>(m_view)
                                : nullptr;
    const bool hasDate = date != nullptr && *date != '\0' && chart != nullptr;
    if (!hasValue && !hasDate) {
        return;
    }
    ScopedSaveDC saved(*dc);
    if (HGDIOBJ font = SysFontHandle("TACOORD")) {
        ::SelectObject(*dc, font);
    }
    const TASettings& s = g_TASettings;
    CPen pen(PS_SOLID, 1, s.Color(TACLR_GRID));
    CBrush fill(s.Color(TACLR_BOX_FILL));
    ::SelectObject(*dc, pen.GetSafeHandle());
    ::SelectObject(*dc, fill.GetSafeHandle());
    dc->SetTextColor(s.Color(TACLR_BOX_TEXT));
    dc->SetBkColor(s.Color(TACLR_BOX_FILL));
    if (hasValue) {
        const CSize size = dc->GetTextExtent(value, static_cast<int>(std::char_traits<char>::length(value)));
        // The box stands on the cursor line with its bottom at y: a text 12 high at y 100 fills
        // 84..100. The extra pixel on the right is there because Rectangle leaves out the right
        // and bottom edges.
        CRect box(m_coordRect.left, y - size.cy - 4, m_coordRect.right + 1, y);
        dc->Rectangle(&box);
        box.left += 2;
        dc->DrawText(value, -1, &box, DT_SINGLELINE | DT_VCENTER);
    }
    if (hasDate) {
        const CRect& strip = chart->StripRect();
        const CSize size = dc->GetTextExtent(date, static_cast<int>(std::char_traits<char>::length(date)));
        CRect box(x, strip.top, x + size.cx + 4, strip.bottom + 1);
        // Under the last bars the box would pass the view's edge: it moves left so that the date
        // is read whole.
        if (box.right > strip.right) {
            // With a strip 0..400 and a box 370..434 the shift is -34, giving 336..400. The max
            // stops the move at the strip's left edge, so a box wider than the strip keeps the
            // start of the date visible.
            box.OffsetRect(std::max(strip.right - box.right, strip.left - box.left), 0);
        }
        dc->Rectangle(&box);
        dc->DrawText(date, -1, &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
}

void CTAWindow::_DrawDivIcon(CDC* dc) {
    const CTASymbolData* series = MainSeries();
    if (series == nullptr || series->GetXdrDataVec().empty()) {
        return;
    }
    HICON icon = ::LoadIcon(QVChartGetModuleHandle(), MAKEINTRESOURCE(IDI_TA_XDR_MARK));
    if (icon == nullptr) {
        return;
    }
    for (const XdrData& record : series->GetXdrDataVec()) {
        // The match must be exact; a record whose date has no bar gives a negative index and gets
        // no mark.
        const int a = series->FindIdxByDate(record.date, search_exact);
        if (a < 0 || a < m_state->from || a > m_state->to) {
            continue;
        }
        // Taking off 8, half the icon's width, centres the mark on the same x where DrawCursor
        // puts its line for that bar.
        const int x = static_cast<int>((a - m_state->from) * m_state->barWidth) + m_state->firstBarOffset +
                      m_studyRect.left - 8;
        ::DrawIconEx(*dc, x, m_iconRect.top, icon, 16, 16, 0, nullptr, DI_NORMAL);
    }
    ::DestroyIcon(icon);
}

void CTAWindow::DrawMouseSelectRect(CDC* dc) {
    const CTAState& s = *m_state;
    CPen pen(PS_SOLID, 0, g_TASettings.Color(TACLR_CURSOR));
    // Declared after the pen, so it is undone first and the pen is no longer selected when it is
    // destroyed.
    ScopedSelectObject use(*dc, pen);
    // The fifth point repeats the first to close the outline. Polyline leaves the inside unfilled,
    // so the chart stays visible, and the corners need no sorting when the drag goes left or up.
    const POINT outline[5] = {{s.dragStartX, s.dragStartY},
                              {s.dragCurX, s.dragStartY},
                              {s.dragCurX, s.dragCurY},
                              {s.dragStartX, s.dragCurY},
                              {s.dragStartX, s.dragStartY}};
    dc->Polyline(outline, 5);
}
