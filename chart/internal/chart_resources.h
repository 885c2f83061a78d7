// Ids of the chart library's menus and dialog templates, and their registration at load.
#pragma once

#include "chart/internal/chart_module.h"
#include "platform/gfx/types.h"

constexpr UINT kChartMainMenu = 5000;   // "技术分析主图右键"
constexpr UINT kChartStudyMenu = 5001;  // "技术分析附图右键"
constexpr UINT IDD_TA_SELECT_STUDY = 5002;
constexpr UINT IDB_TA_TREE = 5003;  // six 16 x 16 tree images
constexpr UINT IDD_TA_BASE_DATA = 5004;
constexpr UINT IDD_TA_STUDY_USAGE = 5005;
constexpr UINT IDD_TA_STUDY_PARAM = 5006;
constexpr UINT IDD_TA_REGION = 5007;
constexpr UINT IDD_TA_FIXED_DATE = 5009;
constexpr UINT IDD_TA_DAY_DETAIL = 5024;
constexpr UINT IDD_TA_MULTI_CYCLE = 5026;

void RegisterChartResources(HINSTANCE module);
// A new menu from template 5000 or 5001; the caller destroys it.
HMENU LoadChartMenu(UINT id);
