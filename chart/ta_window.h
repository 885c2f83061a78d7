// CTAWindow: one pane of a chart: the main pane (price series with its study) or a study pane.
// It lays out its rectangles, owns its study, borrows the chart's shared CTAState, holds its
// vertical scale and grid values, and paints itself into a DC it is given (it is not a window).
// The scale arithmetic (CalcMaxMin, the AdjustCoord modes, LpToDp, DpToLp) needs no DC.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart_export.h"
#include "platform/gfx/gfx_forward.h"

class CView;
class CTAState;
class CTAStudy;
class CTASymbolData;
struct TAStaticLayer;

// One piece of a pane's title row: its text, colour and the gap after it.
struct TATitlePiece {
    std::string text;
    COLORREF colour = 0;
    int gap = 0;
};

// One label of the coordinate strip: its text and rectangle; the unit label ("×1000") is drawn
// with its outline.
struct TACoordLabel {
    std::string text;
    CRect rect;
    bool unit = false;
};

class QV_CHART_API CTAWindow {
public:
    // What the main pane says while its chart has no bars to draw.
    static constexpr const char* kNoDataText = "暂无数据";

    // view and state are borrowed and must outlive the pane; mark may be null.
    CTAWindow(CView* view, CTAState* state, const char* mark);
    // Deletes the study.
    ~CTAWindow();
    // A pane owns its study: a copy would delete it a second time.
    CTAWindow(const CTAWindow&) = delete;
    CTAWindow& operator=(const CTAWindow&) = delete;

    void SetMini() { m_mini = 1; }
    void SetMiniActive(int active) { m_miniActive = active; }
    void ShowMiniValue(int show) { m_showMiniValue = show; }
    void SetMark(const char* mark, int main);
    const char* GetMark() const { return m_mark.c_str(); }
    void SetActiveWindow(int active) { m_activeWindow = active; }
    int IsMainWindow() const { return m_mainWindow; }
    CTAStudy* GetTAStudyPtr() { return m_study.get(); }
    const CTAStudy* GetTAStudyPtr() const { return m_study.get(); }
    const char* GetStudyName() const { return m_studyName.c_str(); }
    CRect GetStudyRect() const { return m_studyRect; }
    CRect GetWindowRect() const { return m_windowRect; }
    CRect GetCoordRect() const { return m_coordRect; }
    CRect GetTitleRect() const { return m_titleRect; }
    CRect GetIconRect() const { return m_iconRect; }
    CView* GetView() const { return m_view; }
    const CTAState* GetState() const { return m_state; }
    void CalcStudy();
    void GetMaxMin(double& max, double& min) const;
    // The close of the cursor bar in the main pane; 0 in a study pane or without a series.
    void GetCursorValue(int unused, double& value) const;

    void SetRect(const CRect& rect);
    // The study of that name from the study table; false, nothing changed, for an unknown study
    // or one whose placement does not allow this pane. Not calculated: CalcStudy and CalcMaxMin
    // follow.
    bool SetStudy(const char* name);
    // A study name read back from settings: as SetStudy, but a name the study table does not know
    // (a study deleted since) is kept without a study, so that the pane names what is missing and
    // the name is saved again. False, nothing changed, for no name or a study the pane may not show.
    bool RestoreStudy(const char* name);
    // The next or previous study of the table that fits the pane, after at most one pass over the
    // table; the pane keeps its study when none fits.
    void GoNextStudy();
    void GoPrevStudy();
    void Draw(CDC* dc);

    // The vertical scale.
    void CalcMaxMin();
    void AdjustCoordNormal();
    void AdjustCoordScale();
    void AdjustCoordPart();
    void AdjustCoordPercent();
    void AdjustCoordLog();
    void AdjustCoordGold();
    // The power of ten that scales x; 1 for 0 and for values that are not finite.
    static double divnum(double x);
    int LpToDp(double value) const;
    double DpToLp(int y) const;
    // The bar under point.x (not limited to the range's end) and the value under point.y.
    void GetCursorValue(const CPoint& point, int& index, double& value) const;
    const std::vector<float>& GetGridValues() const { return m_gridValues; }
    double GetBaseValue() const { return m_baseValue; }
    // Sets the scale directly (the intraday views and the tests); the grid is left as it is.
    void SetMaxMin(double max, double min) {
        m_maxValue = max;
        m_minValue = min;
    }
    void SetOrientation(int orientation) { m_orientation = orientation; }

    // The series of the chart's main symbol and of its overlapping symbols; null or empty when
    // the state has no series.
    const CTASymbolData* MainSeries() const;
    std::vector<CTASymbolData*> _GetOverlapSymbolVec() const;
    bool IsTVPane() const { return m_mark == "TV"; }

    // What the title row shows, left to right (the compact main pane's title in compact mode).
    std::vector<TATitlePiece> TitlePieces() const;
    // The coordinate strip's labels for a text height and a measure of texts: the unit label
    // first when the values are scaled, then the grid values' labels upwards, each overlapping
    // one left out.
    std::vector<TACoordLabel> CoordLabels(int textHeight,
                                          const std::function<CSize(const std::string&)>& measure) const;

protected:
    void Mini_SetRect(const CRect& rect);
    void DrawTitle(CDC* dc);
    void Mini_DrawTitle(CDC* dc);
    void DrawStudy(CDC* dc);
    void DrawCursor(CDC* dc);
    void _DrawCursorValue(CDC* dc, int x, int y, const char* date, const char* value);
    void _DrawDivIcon(CDC* dc);
    void DrawMouseSelectRect(CDC* dc);
    void _DrawTradeSignalIcon(CDC*) {}
    void DrawGrid(CDC* dc);
    void DrawCoord(CDC* dc);
    // The background, grid and coordinate strip from the compact pane's cached surface, drawn
    // again into it only when something they show has changed.
    void DrawStaticLayer(CDC* dc);

public:
    // 0 hides an output line from the title; a "#n" in the name becomes parameter value n.
    static int _CheckOutLineName(std::string& name, const std::vector<int>& params);

private:
    int TitleHeight(const char* font) const;
    void MiniQuotePieces(std::vector<TATitlePiece>& pieces) const;

    int m_mini = 0;
    int m_miniActive = 0;
    int m_showMiniValue = 1;
    CRect m_windowRect;
    CRect m_coordRect;
    CRect m_titleRect;
    CRect m_studyRect;
    CRect m_iconRect;
    std::string m_mark;
    std::string m_studyName;
    CView* m_view;  // borrowed
    std::unique_ptr<CTAStudy> m_study;
    CTAState* m_state;  // borrowed
    double m_maxValue = 100;
    double m_minValue = 0;
    double m_baseValue = 0;
    int m_orientation = -1;
    int m_mainWindow = 0;
    int m_activeWindow = 0;
    std::vector<float> m_gridValues;
    std::unique_ptr<TAStaticLayer> m_layer;
};
