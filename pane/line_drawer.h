// One user-drawn line: its type, two anchors kept in chart terms (bar date and time, value) and
// laid out in pixels for the chart area it was last given, with the operations that draw it
// (exclusive-or, so a second pass erases it), erase its labels and hit-test it. UI thread only;
// the line manager owns every line.
#pragma once

#include <memory>
#include <string>

#include "pane/draw_line_types.h"
#include "pane/pane_export.h"
#include "platform/gfx/gfx_forward.h"

class QV_PANE_API CLineDrawer {
public:
    // fonts and callback are the manager's slots, borrowed: they must outlive the line. A null
    // font leaves the device context's font; a null callback or an empty function refuses all.
    CLineDrawer(DrawLineType type, CFont* labelFont, CFont* verticalFont, const DrawLineBarFunc* callback);
    virtual ~CLineDrawer();
    CLineDrawer(const CLineDrawer&) = delete;
    CLineDrawer& operator=(const CLineDrawer&) = delete;

    // Draws the line; with savedChart (the chart without lines) erases it instead: the lines
    // are drawn again in exclusive-or mode and the labels copied back from savedChart.
    void Draw(CDC* dc, CBitmap* savedChart);
    BOOL HitTest(int x, int y) const;
    // 0 near the start anchor, 1 near the end anchor (8 x 8 pixels around it), else -1.
    int HitAnchor(int x, int y) const;
    tagDrawLinePoint ScreenToData(int x, int y) const;
    CPoint DataToScreen(const tagDrawLinePoint& p) const;

    // Gives the line the chart area and its data corners, then lays the anchors out from the
    // data points. firstBar and lastBar are whole bar numbers.
    void Layout(const CRect& chart, double firstBar, double topValue, double lastBar, double bottomValue);
    // Turns the pixel anchors into the data points (an edit ended).
    void StoreAnchors();
    // Euclidean distance between the pixel anchors.
    double AnchorDistance() const;

    // The bar callback through the manager's slot; false when it refuses or there is none.
    bool AskBar(int code, unsigned long& value, unsigned long param) const;
    // The date and time of a bar number (the number itself where the callback refuses).
    tagDrawLinePoint BarPoint(double bar) const;
    // The pixel row of a value on the chart's scale (saturated; the top edge for a flat scale).
    int ValueToY(double value) const;

    DrawLineType m_type;
    int m_bSelected = 0;
    CFont* m_pLabelFont;     // not owned
    CFont* m_pVertFont;      // not owned: the date labels of the vertical types
    CPoint m_ptEnd;          // follows the mouse while a new line is placed
    CPoint m_ptStart;        // the first click of a new line
    CRect m_rcChart;         // the chart area the line was last laid out for
    CPoint m_ptGrab;         // last mouse position while the whole line moves
    tagDrawLinePoint m_dpEnd;
    tagDrawLinePoint m_dpStart;
    double m_fFirstBar = 0;     // bar position at the chart's left edge
    double m_fTopValue = 0;     // value at its top edge
    double m_fLastBar = 0;      // bar position at its right edge
    double m_fBottomValue = 0;  // value at its bottom edge
    const DrawLineBarFunc* m_pCallback;  // the manager's callback slot, not owned

private:
    struct HitCache;
    // The parts HitTest walks, kept until the anchors, the chart area or the layout change.
    mutable std::unique_ptr<HitCache> m_hitCache;
};
