// The chart settings every period and mini chart of the process shares (g_TASettings: the pane
// count, cycle, ex-rights mode and pane studies a new chart starts with, and the chart colour
// table), read once from the settings key "TA" and written back; and the per-layout chart state
// kept in section "QVCHART" of the install's Sys/Guest.ini. UI thread only; not locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "chart/chart_export.h"
#include "platform/gfx/types.h"

inline constexpr int kTAColorCount = 33;
inline constexpr int kTAMaxPanes = 10;
inline constexpr int kTAMaxCycle = 11;
inline constexpr int kTAMaxDividend = 2;
inline constexpr int kTAMaxOverlays = 3;

// Indexes of the chart colour table that the panes name.
enum TAColorIndex : int {
    TACLR_BK = 0,
    TACLR_CURSOR = 1,
    TACLR_COORD_PEN = 2,
    TACLR_GRID = 3,
    TACLR_CRITICAL = 4,
    TACLR_STUDY_NAME = 5,
    TACLR_SYMBOL_NAME = 6,
    TACLR_COORD_TEXT = 7,
    TACLR_K_UP = 8,
    TACLR_K_DN = 9,
    TACLR_K_EQ = 10,
    TACLR_CLOSE_LINE = 11,
    TACLR_TOWER_UP = 12,
    TACLR_TOWER_DN = 13,
    TACLR_LINE1 = 14,
    TACLR_OVERLAY0 = 20,
    TACLR_MINI_UP = 24,
    TACLR_MINI_DN = 25,
    TACLR_MINI_EQ = 26,
    TACLR_MINI_VOLUME = 27,
    TACLR_BOX_TEXT = 30,
    TACLR_BOX_FILL = 31,
    TACLR_DATA_BOX = 32,
};

struct QV_CHART_API TASettings {
    TASettings();

    int loaded = 0;
    int maxVisible = 300;
    int paneCount = 3;
    uint8_t dividend = 0;
    int cycle = 0;
    std::vector<std::string> studies;  // study of pane i at index i; empty names keep their place
    COLORREF colors[kTAColorCount];

    // Chart colour n; colour 0 for an index outside the table.
    COLORREF Color(int n) const { return n >= 0 && n < kTAColorCount ? colors[n] : colors[0]; }
    // Overlapping symbol k draws in colour 20 + k while that is within the table, else colour 0.
    COLORREF OverlayColor(int k) const { return TACLR_OVERLAY0 + k <= 32 ? colors[TACLR_OVERLAY0 + k] : colors[0]; }
    // Stores the study of pane i, growing the list with empty names.
    void RememberStudy(int pane, const std::string& name);
};

QV_CHART_API extern TASettings g_TASettings;

// Reads "TA" once per process (nothing once loaded). Values outside their ranges take the
// defaults: pane count 1 to 10 (else 3), cycle 0 to 11 and ex-rights mode 0 to 2 (else 0).
QV_CHART_API void LoadTASettings();
// Writes pane count, cycle, ex-rights mode and the studies of the existing study keys back.
QV_CHART_API void SaveTASettings();

// One layout's chart: paneCount 0 means the layout has no saved state. Besides its panes, how
// the user left the main pane: its chart type (-1 none saved), its coordinate command (0 none
// saved) and the symbols laid over it, the market index by its command among them.
struct QV_CHART_API TALayoutState {
    int paneCount = 0;
    int dividend = 0;
    int cycle = 0;
    std::vector<std::string> studies;
    int chartType = -1;
    int coordCommand = 0;
    std::vector<CSymbolInfo> overlays{};
    bool indexOverlay = false;
};

// The Guest.ini key prefix of a layout: "系统分时图" shares the keys of "系统技术分析".
QV_CHART_API std::string TALayoutKey(const std::string& layout);
// A pane count outside 0 to 10 reads as 0 (no state); cycle and ex-rights mode outside their
// ranges read as 0. The study list is read whole, empty names in their places, and padded
// with empty names to the pane count. A chart type or coordinate command that names none reads
// as none saved; of the overlays ("service:code" joined with ',') the first three that name a
// symbol are read.
QV_CHART_API TALayoutState ReadLayoutState(const std::string& layout);
// Writes the keys; the study names joined with ',' keep empty names in their places.
QV_CHART_API bool WriteLayoutState(const std::string& layout, const TALayoutState& state);
