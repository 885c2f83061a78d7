// The process-wide line tool: every user-drawn line of the terminal filed by a text key that the
// chart chooses, the tool's type and status, the chart's mouse events turned into creating,
// selecting, moving, reshaping and deleting lines, and the line file. One chart window at a
// time owns line drawing. UI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pane/draw_line_types.h"
#include "pane/line_drawer.h"
#include "pane/pane_export.h"
#include "platform/gfx/gfx_forward.h"

class CWnd;

// Sent to the chart window after a pick in select status (wParam 0, lParam 1) and after an
// edit ends (lParam 0): the chart redraws its line area. Registered when QVPane is loaded.
extern QV_PANE_API const UINT g_uMsgReDrawView;

class QV_PANE_API CQVDrawLineMan {
public:
    using LineList = std::vector<std::unique_ptr<CLineDrawer>>;

    // Reads the program's line file, "..\DAT\QVDrawLine.ln" from the program folder.
    CQVDrawLineMan();
    // Reads (and at destruction writes) the line file at path.
    explicit CQVDrawLineMan(std::string linePath);
    // Writes the line file, then deletes every line.
    virtual ~CQVDrawLineMan();
    CQVDrawLineMan(const CQVDrawLineMan&) = delete;
    CQVDrawLineMan& operator=(const CQVDrawLineMan&) = delete;

    // The chart that owns line drawing (not owned) and its kind, which the manager only records.
    void vSetChartType(CWnd* chart, const ChartType& type);
    void SetView(HWND window);
    // REQUIRES: set before the chart passes any mouse event or drawing request.
    void SetKLineFunc(DrawLineBarFunc callback);
    const DrawLineBarFunc& GetKLineFunc() const { return m_callback; }

    DrawLineType GetDrawType() const { return m_type; }
    void ChangeDrawType(DrawLineType type) { m_type = type; }
    DrawLineStatus GetDrawStatus() const { return m_status; }
    // A line still being edited when the status is set from outside ends its edit first, as at
    // button up, so it is neither lost nor left holding the mouse.
    void ChangeDrawStatus(const DrawLineStatus& status);
    ChartType GetChartType() const { return m_chartType; }
    HWND GetChartWindow() const { return m_chart; }

    // Mouse and keys of the chart; TRUE when the manager used the event. chart is the pane's
    // rectangle, topValue and bottomValue the values at its top and bottom edge, firstBar and
    // lastBar the bar positions at its left and right edge.
    BOOL OnLButtonDown(UINT flags, const CPoint& point, const std::string& key, CRect chart, float topValue,
                       float bottomValue, float firstBar, float lastBar);
    // savedChart: the chart without the line being edited, to erase its labels.
    BOOL OnMouseMove(UINT flags, const CPoint& point, CBitmap* savedChart);
    BOOL OnLButtonUp(UINT flags, const CPoint& point, const std::string& key);
    BOOL OnLButtonDblClk(UINT flags, const CPoint& point);
    BOOL OnKeyDown(UINT key, UINT repeat, UINT flags);
    BOOL OnKeyAction(UINT key);

    // Draws (or with savedChart erases) every line of the key, in list order.
    void DrawAll(const std::string& key, CDC* dc, CBitmap* savedChart);
    // Lays the key's lines out for the pane's rectangle and scale; charts call it before drawing
    // whenever either may have changed.
    void Reset(const std::string& key, CRect chart, float topValue, float bottomValue, float firstBar,
               float lastBar);
    // An empty key deletes every line of every key.
    void RemoveAllLine(const std::string& key);
    void DeleteSelect();
    BOOL IsSelectLine() const;
    BOOL IsEnableLineParallel() const;

    // A device context of the chart window (null without one); give it back with ReleaseDC.
    CDC* GetDC();
    void ReleaseDC(CDC* dc);

    // The line file, saved whenever a line is filed, moved, reshaped or deleted, and at the
    // end. Save replaces it whole (the old file stays when the write fails) and answers whether
    // it was written; Load answers false when the file cannot be read. A file that did not read
    // whole (damaged, or unreadable) is kept as ".bak" (an earlier damaged start's copy stays:
    // then ".bak2" and on) before the first save replaces it, and is not replaced when that fails.
    bool SaveDrawLine();
    bool LoadDrawLine();

    // The key's lines in list order; null for a key without lines.
    const LineList* GetLines(const std::string& key) const;
    // The line being placed, moved or reshaped (not in its key's list meanwhile), else null.
    const CLineDrawer* GetCurrentLine() const { return m_current.get(); }
    size_t GetKeyCount() const { return m_lines.size(); }
    const std::string& GetLinePath() const { return m_linePath; }

private:
    BOOL PickLine(const CPoint& point, const std::string& key);
    BOOL StartLine(const CPoint& point, const std::string& key, const CRect& chart, float topValue,
                   float bottomValue, float firstBar, float lastBar);
    void DragCurrent(const CPoint& point, CBitmap* savedChart);
    CPoint ParallelStep(const std::string& key) const;
    void SetMouseCursor(const char* cursor);
    void HoldMouse(const CRect& chart);
    void FreeMouse();
    void SendRedraw(LPARAM lparam);
    // Files the current line under key (or drops it when its anchors are too close) and frees
    // the mouse.
    void EndEdit(const std::string& key);
    void CreateFonts();
    // Keeps a file that did not read whole beside itself (qvp::KeepFileCopy); false (logged) when
    // it cannot.
    bool KeepUnreadFile(const std::string& path);

    DrawLineType m_type = DRAWLINE_NONE;
    DrawLineStatus m_status = DRAWSTATUS_IDLE;
    std::unique_ptr<CLineDrawer> m_current;
    std::string m_currentKey;  // the key the current line was picked from or started in
    std::map<std::string, LineList> m_lines;
    HWND m_chart = nullptr;  // not owned
    DrawLineBarFunc m_callback;  // every line refers to this slot
    std::unique_ptr<CFont> m_labelFont;
    std::unique_ptr<CFont> m_vertFont;
    ChartType m_chartType = CHART_NONE;
    std::string m_linePath;
    bool m_bKeepFile = false;  // the file on disk did not read whole: kept as .bak before a save
    uint32_t m_owner;  // the UI thread that made the manager; every call comes from it
};

// The process-wide manager, made on first use (after the install root is known) and saved and
// destroyed when QVPane is unloaded: g_DrawLineManager->OnLButtonDown(...).
class QV_PANE_API CQVDrawLineManRef {
public:
    CQVDrawLineMan* operator->() const { return &Get(); }
    CQVDrawLineMan& operator*() const { return Get(); }
    CQVDrawLineMan& Get() const;
};
extern QV_PANE_API CQVDrawLineManRef g_DrawLineManager;
