// CTVChart: the painter of every intraday chart. It is not a window: each intraday view holds one,
// gives it the view, a data model and a rectangle, and asks it to lay out the panes, compute the
// four vertical scales and draw. This part holds the members, the full and compact layouts, the
// lower-pane tables and the scales; the arithmetic needs no DC. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "minute/minute_export.h"
#include "base/xdate.h"
#include "minute/tv_scale.h"
#include "platform/gfx/types.h"

class CDC;
class CPromptDialog;
class CView;
class CTAData;
class CTAState;
class CTAWindow;
class CTVData;
class CTVIndicator;
struct TVDayData;

// One entry of a lower-pane table: the pane type (0 none, 1 study, 2 to 7 built-in indicators)
// and its tab label.
struct TVLowerPane {
    int type;
    const char* label;
};

// One row of the cursor value strip: label, value kind of CTVData::GetValueText, colour index (7:
// by the value's sign) and flags (1 stocks, 2 indexes, 4 one day shown, 8 several days).
struct TVStripRow {
    std::string label;
    int kind;
    int colour;
    int flags;
};

// One labelled grid row of a pane: its pixel row and the texts of the left and right strips with
// their colour indexes.
struct TVGridLabel {
    int row;
    std::string left;
    int leftColour;
    std::string right;
    int rightColour;
};

class QV_MINUTE_API CTVChart {
public:
    static const TVLowerPane kStockPanes[5];
    static const TVLowerPane kIndexPanes[5];

    CTVChart();
    ~CTVChart();
    CTVChart(const CTVChart&) = delete;
    CTVChart& operator=(const CTVChart&) = delete;

    // The member defaults; the view then sets view, model, compact and the overlay source.
    void Init();
    // Keeps the study's name in Guest.ini, then frees the indicator, the study pane and the state.
    void Release();
    // Binds the study pane to the view's series (borrowed; it must outlive the binding).
    void AttachData(CTAData* data);
    void LoadColors();
    void Layout(const CRect& rect);
    void LayoutCompact(const CRect& rect);
    void CalcScales(int shownDays);
    // The number of day columns; the keyboard cursor's day stays among them.
    void SetDays(int n);
    // type -1 re-applies the current pane and gives false; a type of the symbol's table selects
    // it and gives true; any other type changes nothing.
    bool SelectLowerPane(int type, bool isIndex);
    void SetIndicator(int type);
    // Switches this painter's last strip row between the amount and the open interest.
    void SetOpenInterestMode(bool on);
    TVScale GetPriceScale() const { return price; }
    // Paints the whole chart into the view's DC; compact painters paint their compact chart. The
    // DC's state is as it was on return.
    void Draw(CDC& dc);
    void DrawCompact(CDC& dc);

    // The area of a point: 0 price pane, 1 volume pane, 2 lower pane, 3 time axis, 4 tab row,
    // 5 elsewhere. On the tab row, tab (when given) becomes the first tab whose right edge lies
    // right of the point; it is left as it was when none does.
    int HitTest(const CPoint& p, int* tab = nullptr) const;
    // Mouse and key input from the view; 1 asks it to redraw (after a tab click, to rescale too).
    int OnMouseMove(const CPoint& p);
    int OnLButtonDown(const CPoint& p);
    // A double click: over the panes it shows or hides the cross-hair (with the study pane's)
    // and gives true; elsewhere false.
    bool ToggleCursor(const CPoint& p);
    int MoveCursor(int delta);
    int CursorToLast();
    // 1 on the news label or within three minutes of a headline mark of the market date.
    int HitTestNews(const CPoint& p) const;
    // Shows the headline popup over a mark within one minute of the point, else starts its hide
    // timer.
    void TrackHeadlinePopup(const CPoint& p);
    // The cross-hair, in XOR so a second call takes it away, with the value strip and the tags.
    void DrawCursor(CDC& dc);
    // The labelled rows of the volume grid and of the indicator's levels, from the scales.
    std::vector<TVGridLabel> VolumeLabels() const;
    std::vector<TVGridLabel> LowerLabels() const;
    // The value strip's frame of the given height for a cross-hair at x: at the price pane's top
    // left, or its top right while x lies over the left place, so it hides neither the scale
    // labels nor the minute under the cursor.
    CRect ValueStripBox(int x, int height) const;
    // The overlaid symbols' models: the painter's own list unless the view keeps one.
    const std::vector<CTVData*>& Overlays() const { return overlaySource != nullptr ? *overlaySource : overlays; }

    CView* view = nullptr;     // borrowed
    CTVData* model = nullptr;  // borrowed
    std::vector<CTVData*> overlays;  // borrowed models
    const std::vector<CTVData*>* overlaySource = nullptr;  // the full view's list, borrowed
    std::vector<int> markPositions;
    int compact = 0;
    int compactTitle = 0;
    int compactSelected = 0;
    CRect whole, tabRow, timeAxis, leftStrip, rightStrip, title, lowerTitle, newsLabel, alertIcon;
    TVScale price, volume, openInterest, lower;
    double reference = 0;
    int gridLines = 5;
    int days = 1;
    int totalMinutes = 0;
    double dayWidth = 0;
    double minuteWidth = 0;
    int cursorMinute = -1;
    int cursorDay = 0;
    double cursorValue = 0;
    int cursorActive = 0;
    int tagShown = 0;
    int mouseMode = 0;
    int openInterestMode = 0;
    CPoint point;
    std::unique_ptr<CTVIndicator> indicator;
    std::unique_ptr<CTAState> state;
    std::unique_ptr<CTAWindow> studyWindow;
    // Made on the first paint with headline marks, with the view as its parent.
    std::unique_ptr<CPromptDialog> popup;
    int lowerIndex = 1;
    const TVLowerPane* table = kStockPanes;
    int tableCount = 5;
    std::vector<int> tabRights;
    int limitScale = 0;
    std::vector<TVStripRow> strip;
    // The trade time of each minute position of a day, kept from Layout for the time grid.
    std::vector<qvb::xtime> tradeTimes;

private:
    void DrawGrid(CDC& dc);
    void DrawTimeGrid(CDC& dc);
    void DrawPriceGrid(CDC& dc);
    void DrawVolumeGrid(CDC& dc);
    void DrawLowerGrid(CDC& dc);
    void DrawGridLabels(CDC& dc, const std::vector<TVGridLabel>& labels);
    void DrawTitle(CDC& dc);
    void DrawPaneTabs(CDC& dc);
    void DrawPriceLine(CDC& dc, double startPrice, const TVDayData& day, const TVScale& column);
    void DrawVolumeBars(CDC& dc, const TVScale& column, const TVDayData& day);
    void DrawOpenInterest(CDC& dc, const TVScale& column, const TVDayData& day);
    void DrawOverlay(CDC& dc, int colour, const TVScale& column, const CTVData& overlay);
    void DrawLowerPane(CDC& dc, const TVScale& scale);
    void DrawIndicatorTitle(CDC& dc);
    void DrawIndicatorLine(CDC& dc, const TVScale& scale, int series, int colour);
    void DrawIndicatorSticks(CDC& dc, const TVScale& scale, int series, int up, int down);
    void DrawIndicatorBalance(CDC& dc, const TVScale& scale, int series, int up, int down);
    void DrawCompactGrid(CDC& dc);
    void DrawCompactTitle(CDC& dc);
    void KeepTradeTimes();
    void DrawValueStrip(CDC& dc, int x);
    void DrawCursorTags(CDC& dc, int y, const std::string& text, int x);
    void DrawAlertLines(CDC& dc);
    void DrawHeadlineMarks(CDC& dc);
    void DrawSignalMarks(CDC& dc);
    // The minute position of a mark's time in a day; 0 before the day.
    int MarkPosition(const qvb::xtime& time) const;
    // The minute position under x in the market date's column; false off that column.
    bool MarkBandMinute(const CPoint& p, int& minute) const;
    void EnsureStudyWindow();
    void PlaceStudyWindow(int barCount, const CRect& rect);
    void LayoutPanes(const CRect& pane, const CRect& middle, const CRect& lowerRect);
    void CalcPriceScale(int shownDays);
    void WidenByOlderDays(int shownDays);
    void CombineOverlays();
    void MakeSymmetric();
    void CalcVolumeScales(int shownDays);
    void CalcLowerScale(int shownDays);
};
