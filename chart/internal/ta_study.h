// CTAStudy: the study of one chart pane: a copy of the study record, the parameter values, the
// compiled formula, the computed outputs, and the drawing of price series, overlays, output
// lines and critical lines into the pane's study rectangle. Created and owned by its CTAWindow;
// borrows the chart's CTAState. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gdi.h"
#include "study/study_formula.h"
#include "study/study_info.h"

class CTAState;
class CTAWindow;
class CTASymbolData;

// Output styles of the formula engine that the pane draws.
enum TAStyle : int32_t {
    TASTYLE_NODRAW = 0,
    TASTYLE_LINE = 1,
    TASTYLE_VOLSTICK = 9,
    TASTYLE_COLORSTICK = 10,
    TASTYLE_STICKLINE = 11,
    TASTYLE_CROSSDOT = 12,
    TASTYLE_CIRCLEDOT = 13,
    TASTYLE_POINTDOT = 14,
    TASTYLE_DRAWTEXT = 15,
    TASTYLE_DRAWNUMBER = 16,
    TASTYLE_DRAWICON = 17,
    TASTYLE_STICK = 18,
    TASTYLE_LINESTICK = 19,
    TASTYLE_PLOYLINE = 20,
    TASTYLE_DRAWLINE = 21,
    TASTYLE_DRAWBAND = 22,
    TASTYLE_DRAWTRADETEXT = 24,
};

// A value the pane treats as missing: the no-value mark, NaN, or any value that is not finite.
bool TAIsMissing(double v);

// Pixels handed to the DC stay within this distance of the origin, far outside any surface, so
// that the drawing layer's own arithmetic on them cannot overflow.
inline constexpr int kTAPixelLimit = 1 << 24;
// A slot value or x position as a pixel: truncated with the formula engine's saturating
// conversion, then held within the pixel limit.
int TAPixel(double v);
// A row from LpToDp (which answers INT_MIN beyond the int range) held within the pixel limit.
int TARow(int y);

class CTAStudy {
public:
    CTAStudy(const TAStudyInfo* info, CTAWindow* window, CTAState* state);
    ~CTAStudy() = default;
    CTAStudy(const CTAStudy&) = delete;
    CTAStudy& operator=(const CTAStudy&) = delete;

    void Init(const TAStudyInfo* info);
    void Compile();
    void Calc();
    // Widens min and max over the visible bars; values that are not finite never widen them.
    void CalcMaxMin(double& min, double& max) const;
    void Draw(CDC* dc);
    // The no-value mark when nothing was calculated or the line or bar is outside the result.
    double GetLineValue(int line, int bar) const;
    // Appends what Draw shows apart from the newest visible bar's own column (the scale, the bars
    // and outputs before it, the extreme labels) to `key`, with `left` the first pixel column
    // that the newest bar's parts may reach. False when a style or chart type may reach further.
    bool AppendPaintKey(std::vector<double>& key, int& left) const;
    void LoadParamValues();
    void SaveParamValues() const;
    void CalcTower();

    // Slot k (from 1) of an output line at bar i.
    double Slot(const OutputStyle& line, int k, int i) const;
    // The line's slots lie inside the outputs.
    bool LineFits(const OutputStyle& line) const { return line.column + line.count <= compiled.outputCount; }

    TAStudyInfo info;
    std::vector<int32_t> paramValues;
    CompileResult compiled;
    TAStudyData result;
    CTAState* state;    // borrowed
    CTAWindow* window;  // borrowed: the owning pane
    bool compileOk = false;
    bool calcOk = false;
    CImageList iconList;
    std::vector<double> towerRows;  // rows A, B, C of n bars each; empty until computed

private:
    const CTASymbolData* MainSeries() const;
    double X(int i) const;
    int Y(double v) const;
    static std::string UsageFile();
    void WidenByLine(const OutputStyle& line, double& min, double& max) const;
    void WidenBySeries(double& min, double& max) const;
    void WidenByOverlays(double& min, double& max) const;
    // Sets the bars Draw reaches to those whose parts can meet the DC's clip box.
    void FindDrawnBars(CDC* dc);
    void DrawPrices(CDC* dc, int chartType);
    void DrawExtremeLabels(CDC* dc, int highBar, double high, int lowBar, double low);
    struct Extremes {
        int highBar = 0, lowBar = 0;
        double high = 0, low = 1e10;
    };
    // The first highest high and lowest low of bars [from, to], as the labels show them.
    static Extremes FindExtremes(const std::vector<TABaseData>& bars, int from, int to);
    void DrawOverlay(CDC* dc, const CTASymbolData& overlay, COLORREF colour);
    void DrawLine(CDC* dc, const OutputStyle& line);
    void DrawLineStyle(CDC* dc, const OutputStyle& line);
    void DrawVolStick(CDC* dc, const OutputStyle& line);
    void DrawStick(CDC* dc, const OutputStyle& line);
    void DrawStickLine(CDC* dc, const OutputStyle& line);
    void DrawDots(CDC* dc, const OutputStyle& line);
    void DrawTextStyle(CDC* dc, const OutputStyle& line);
    void DrawIcons(CDC* dc, const OutputStyle& line);
    void DrawPolyline(CDC* dc, const OutputStyle& line);
    void DrawDrawLine(CDC* dc, const OutputStyle& line);
    void DrawBand(CDC* dc, const OutputStyle& line);
    void DrawTradeText(CDC* dc, const OutputStyle& line);
    void DrawCriticalLines(CDC* dc);

    // The bars of [state->from, state->to] that Draw reaches: a repaint of the newest bar's column
    // draws a few bars, not every bar in view.
    int m_drawFrom = 0;
    int m_drawTo = -1;
};
