// Export mark of QVChart: the library is built with hidden visibility and shows only the pane
// engine that the intraday views draw with, the chart settings and the view plug-in entry.
#pragma once

#define QV_CHART_API __attribute__((visibility("default")))
