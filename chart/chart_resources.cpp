// The chart library's menus and dialog templates, registered under its module handle when it
// loads: the context menus 5000 and 5001 and the dialogs of the period chart.
#include "chart/internal/chart_resources.h"

#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/date_time_picker.h"
#include "platform/controls/menu.h"
#include "platform/controls/resources.h"
#include "platform/controls/spin.h"
#include "platform/controls/tree_view.h"

namespace {

using qvp::DialogItem;
using qvp::DialogTemplate;
using qvp::MenuTemplateItem;

// Describes the chart library's two context menus and its modal dialogs as plain values and
// registers them under the module handle. Item, Separator, Popup and Dialog fill in the common
// fields, and one function per dialog returns its finished template. RegisterChartResources hands
// them all over while the library loads; after that LoadChartMenu can make menus from them.
// Command and control ids are written as literals, so code that answers a command or looks up a
// control has to use the same numbers.
MenuTemplateItem Item(UINT id, const char* text) {
    return MenuTemplateItem{text, id, MF_STRING, {}};
}
// Id 0 marks an entry without a command; chartdlg::ApplyMarks skips it for that reason.
MenuTemplateItem Separator() {
    return MenuTemplateItem{"", 0, MF_SEPARATOR, {}};
}
// A submenu carries no command id of its own; ApplyMarks walks into its children instead of
// marking it.
MenuTemplateItem Popup(const char* text, std::vector<MenuTemplateItem> children) {
    return MenuTemplateItem{text, 0, MF_STRING | MF_POPUP, std::move(children)};
}

// Menu 5000 (main pane) holds every item; menu 5001 (study pane) leaves out those marked main.
std::vector<MenuTemplateItem> ContextMenu(bool main) {
    std::vector<MenuTemplateItem> items;
    // The text after \t is only the shortcut hint drawn at the right edge. It binds no key, so a
    // changed shortcut has to be changed here as well as where the key is handled.
    items.push_back(Popup("切换操作", {Item(32846, "后退\tEsc"), Item(32847, "前一品种\tBack"),
                                       Item(32848, "进入分时图\tF5")}));
    items.push_back(Item(32849, "基本资料\tF10"));
    items.push_back(Separator());
    // The main pane offers a submenu with picking and hiding, the study pane a single pick command
    // with its own id, 32887.
    if (main)
        items.push_back(Popup("主图指标", {Item(32850, "选择主图指标"), Item(32851, "显隐主图指标\tTAB")}));
    else
        items.push_back(Item(32887, "选择指标\tCtrl+I"));
    items.push_back(Popup("当前指标", {Item(32866, "指标用法注释"), Item(32852, "调整指标参数"),
                                       Item(32869, "删除当前指标"), Item(32868, "修改指标公式")}));
    items.push_back(Separator());
    // The closing separator belongs to this block. Outside it, the study menu would show two
    // separators in a row, this one and the one pushed just before.
    if (main) {
        items.push_back(Popup("叠加品种", {Item(32912, "叠加指定品种\tCtrl+0"), Item(32913, "自动叠加对应大盘"),
                                           Separator(), Item(32914, "删除叠加品种\tCtrl+G"), Separator(),
                                           Item(32915, "双品种组合\tIns")}));
        items.push_back(Popup("主图类型", {Item(32870, "K线(空心阳线)\tK"), Item(32871, "K线(实心阳线)\tKR"),
                                           Item(32872, "美国线\tBAR"), Item(32873, "收盘线\tCLOSE"),
                                           Item(32874, "收盘站线\tSCLOSE"), Item(32875, "宝塔线\tMTOW")}));
        items.push_back(Popup("主图坐标", {Item(32905, "普通坐标"), Item(32907, "等比坐标"), Item(32908, "等分坐标"),
                                           Item(32909, "百分比坐标"), Item(32910, "对数坐标"),
                                           Item(32911, "黄金分割坐标")}));
        items.push_back(Separator());
    }
    items.push_back(Item(32892, "区间统计\tCtrl+W"));
    items.push_back(Separator());
    items.push_back(Popup("分析周期", {Item(32853, "1分钟图"), Item(32854, "5分钟图"), Item(32855, "15分钟图"),
                                       Item(32856, "30分钟图"), Item(32857, "60分钟图"), Item(32858, "多分钟图..."),
                                       Separator(), Item(32859, "日线图"), Item(32860, "周线图"),
                                       Item(32861, "月线图"), Item(32862, "多日线图..."), Item(32863, "季线图"),
                                       Item(32864, "年线图")}));
    items.push_back(Popup("窗口个数", {Item(32876, "一个窗口\tAlt+1"), Item(32877, "二个窗口\tAlt+2"),
                                       Item(32878, "三个窗口\tAlt+3"), Item(32879, "四个窗口\tAlt+4"),
                                       Item(32880, "五个窗口\tAlt+5"), Item(32881, "六个窗口\tAlt+6"),
                                       Item(32882, "七个窗口\tAlt+7"), Item(32883, "八个窗口\tAlt+8"),
                                       Item(32884, "九个窗口\tAlt+9"), Item(32885, "十个窗口\tAlt+0")}));
    items.push_back(Popup("复权处理", {Item(32888, "前复权\tCtrl+V"), Item(32889, "后复权\tCtrl+B"),
                                       Item(32890, "定点复权\tCtrl+N"), Separator(), Item(32891, "不复权")}));
    items.push_back(Separator());
    items.push_back(Item(2110, "所属板块\tCtrl+R"));
    items.push_back(Item(2302, "加入到自选股\tAlt+Z"));
    if (main)
        items.push_back(Item(2303, "从自选股删除"));
    items.push_back(Item(2304, "加入到板块股\tCtrl+Z"));
    items.push_back(Item(2305, "从板块中删除\tAlt+D"));
    items.push_back(Separator());
    items.push_back(Item(32773, "公式管理器\tCtrl+F"));
    // The separator is pushed together with its item, so the study menu does not end in a stray
    // line.
    if (main) {
        items.push_back(Separator());
        items.push_back(Item(32774, "强制回补数据"));
    }
    // Everything hangs under one top-level entry because a loaded menu is a menu bar, while a
    // context menu has to be a popup: the caller shows submenu 0. The title itself is not part of
    // what pops up.
    return {Popup(main ? "技术分析主图右键" : "技术分析附图右键", std::move(items))};
}

constexpr DWORD kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefButton = WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// No WS_TABSTOP, so Tab passes over fields that only show results.
constexpr DWORD kReadOnly = WS_BORDER | ES_AUTOHSCROLL | ES_READONLY;

// Dialogs that can't be resized take the default style; DayDetail passes its own.
DialogTemplate Dialog(const char* caption, int cx, int cy, std::vector<DialogItem> items, DWORD style = kModal) {
    DialogTemplate t;
    t.caption = caption;
    t.style = style;
    t.cx = cx;
    t.cy = cy;
    t.items = std::move(items);
    return t;
}

// TVS_SHOWSELALWAYS keeps the chosen study highlighted when the focus moves from the tree to a
// button such as 用法注释.
DialogTemplate StudyPicker() {
    return Dialog("选择技术分析指标", 200, 220,
                  {{WC_TREEVIEW, "", 5000, WS_TABSTOP | WS_BORDER | TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS |
                                               TVS_SHOWSELALWAYS, 0, 7, 7, 186, 186},
                   {WC_BUTTON, "用法注释", 5001, kButton, 0, 7, 199, 50, 14},
                   {WC_BUTTON, "确定", IDOK, kDefButton, 0, 89, 199, 50, 14},
                   {WC_BUTTON, "取消", IDCANCEL, kButton, 0, 143, 199, 50, 14}});
}

DialogTemplate UsageNote() {
    return Dialog("指标用法注释", 240, 170,
                  {{WC_EDIT, "", 5003, WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 7, 7,
                    226, 136},
                   {WC_BUTTON, "关闭", IDOK, kDefButton, 0, 183, 149, 50, 14}});
}

// Builds ten identical rows whose labels and values start empty, to be filled by id at run time.
// The ids come from a table because they follow no formula: the first edit is 5006 and its spin
// 5008, the second 5007 and 5011.
DialogTemplate StudyParams() {
    // Rows of label, edit and spin ids, top to bottom.
    static const int kRows[10][3] = {{5009, 5006, 5008}, {5010, 5007, 5011}, {5012, 5013, 5014}, {5015, 5016, 5017},
                                     {5018, 5019, 5020}, {5021, 5022, 5023}, {5024, 5025, 5026}, {5027, 5028, 5029},
                                     {5030, 5031, 5032}, {5033, 5034, 5035}};
    std::vector<DialogItem> items;
    for (int r = 0; r < 10; ++r) {
        // Rows are 17 apart: row 0 sits at 8 and row 9 at 161, ending at 174, above the buttons at
        // 183. An eleventh row would run into them.
        const int y = 8 + r * 17;
        items.push_back({WC_STATIC, "", kRows[r][0], SS_RIGHT, 0, 7, y + 2, 60, 10});
        // ES_NUMBER lets only digits be typed, so neither a minus sign nor a decimal point can be
        // entered.
        items.push_back({WC_EDIT, "", kRows[r][1], kEdit | ES_NUMBER, 0, 72, y, 50, 13});
        // The style names no buddy (neither UDS_AUTOBUDDY nor UDS_SETBUDDYINT), so standing beside
        // the edit does not link the spin to it.
        items.push_back({UPDOWN_CLASS, "", kRows[r][2], UDS_ARROWKEYS, 0, 123, y, 10, 13});
    }
    items.push_back({WC_BUTTON, "缺省值", 5004, kButton, 0, 7, 183, 45, 14});
    items.push_back({WC_BUTTON, "确定", IDOK, kDefButton, 0, 60, 183, 40, 14});
    items.push_back({WC_BUTTON, "取消", IDCANCEL, kButton, 0, 104, 183, 40, 14});
    return Dialog("指标参数调整", 152, 204, std::move(items));
}

// Two date and time pairs above a grid of read-only results, with the bar count below. Control ids
// need to be unique only within one dialog: 5062 is the end time here and the length edit in
// MultiCycle.
DialogTemplate RangeStatistics() {
    std::vector<DialogItem> items = {
        {WC_STATIC, "起始时间:", IDC_STATIC, SS_LEFT, 0, 7, 9, 40, 10},
        {WC_DATETIMEPICK, "", 5037, WS_TABSTOP, 0, 50, 7, 70, 13},
        {WC_DATETIMEPICK, "", 5061, WS_TABSTOP | DTS_TIMEFORMAT, 0, 124, 7, 60, 13},
        {WC_STATIC, "终止时间:", IDC_STATIC, SS_LEFT, 0, 7, 26, 40, 10},
        {WC_DATETIMEPICK, "", 5038, WS_TABSTOP, 0, 50, 24, 70, 13},
        {WC_DATETIMEPICK, "", 5062, WS_TABSTOP | DTS_TIMEFORMAT, 0, 124, 24, 60, 13},
    };
    static const char* kLabels[] = {"开盘价", "最高价", "最低价", "收盘价", "成交量",
                                    "成交额", "加权均价", "区间涨幅", "区间振幅", "区间换手"};
    for (int i = 0; i < 10; ++i) {
        // Fills two columns row by row. For i = 7 (区间涨幅) x is 104 and y is 45 + 3 * 17 = 96.
        const int x = i % 2 == 0 ? 7 : 104;
        const int y = 45 + (i / 2) * 17;
        items.push_back({WC_STATIC, kLabels[i], IDC_STATIC, SS_LEFT, 0, x, y + 2, 34, 10});
        // The id follows the label's position, 5039 to 5048, so reordering kLabels moves each
        // figure's field. An eleventh label would collide with 5049, the count below.
        items.push_back({WC_EDIT, "", 5039 + i, kReadOnly, 0, x + 36, y, 58, 13});
    }
    items.push_back({WC_STATIC, "分析数目:", IDC_STATIC, SS_LEFT, 0, 7, 134, 40, 10});
    items.push_back({WC_STATIC, "", 5049, SS_LEFT, 0, 50, 134, 40, 10});
    // The button uses IDCANCEL, so it closes the box the same way as Esc; nothing here is there to
    // be accepted.
    items.push_back({WC_BUTTON, "关闭", IDCANCEL, kDefButton, 0, 148, 131, 50, 14});
    return Dialog("区间统计", 205, 152, std::move(items));
}

// WS_GROUP on 前复权 opens the radio group and WS_GROUP on 确定 ends it, so the two automatic radio
// buttons clear only each other.
DialogTemplate FixedDate() {
    return Dialog("定点复权设置", 160, 86,
                  {{WC_STATIC, "开始日期", IDC_STATIC, SS_LEFT, 0, 10, 10, 40, 10},
                   {WC_DATETIMEPICK, "", 5052, WS_TABSTOP, 0, 54, 8, 90, 13},
                   {WC_STATIC, "复权方式", IDC_STATIC, SS_LEFT, 0, 10, 30, 40, 10},
                   {WC_BUTTON, "前复权", 5053, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 54, 29, 40, 10},
                   {WC_BUTTON, "后复权", 5054, BS_AUTORADIOBUTTON, 0, 100, 29, 40, 10},
                   {WC_STATIC, "", IDC_STATIC, SS_ETCHEDHORZ, 0, 7, 48, 146, 2},
                   {WC_BUTTON, "确定", IDOK, kDefButton | WS_GROUP, 0, 46, 62, 50, 14},
                   {WC_BUTTON, "取消", IDCANCEL, kButton, 0, 100, 62, 50, 14}});
}

// The wording is for minutes. Both labels have ids of their own instead of IDC_STATIC, so code can
// reword them for a length in days. ES_NUMBER filters typed characters only; the template does not
// enforce the range 1 to 600.
DialogTemplate MultiCycle() {
    return Dialog("自定义多周期设置", 150, 62,
                  {{WC_STATIC, "多分钟：", 5063, SS_LEFT, 0, 10, 12, 36, 10},
                   {WC_EDIT, "", 5062, kEdit | ES_NUMBER, 0, 48, 10, 40, 13},
                   {WC_STATIC, "分   (1--600)", 5064, SS_LEFT, 0, 92, 12, 54, 10},
                   {WC_BUTTON, "确定", IDOK, kDefButton, 0, 36, 40, 50, 14},
                   {WC_BUTTON, "取消", IDCANCEL, kButton, 0, 92, 40, 50, 14}});
}

// An empty frame without controls or caption. WS_THICKFRAME makes it the one resizable dialog
// among these.
DialogTemplate DayDetail() {
    return Dialog("", 420, 260, {}, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
}

}  // namespace

// Called from the constructor of a global object in chart_module.cpp, possibly before dynamically
// initialised globals of this file exist. Keep what the builders use constexpr or local to a
// function, as it is now.
void RegisterChartResources(HINSTANCE module) {
    qvp::RegisterMenuTemplate(module, kChartMainMenu, ContextMenu(true));
    qvp::RegisterMenuTemplate(module, kChartStudyMenu, ContextMenu(false));
    qvp::RegisterDialogTemplate(module, IDD_TA_SELECT_STUDY, StudyPicker());
    qvp::RegisterDialogTemplate(module, IDD_TA_STUDY_USAGE, UsageNote());
    qvp::RegisterDialogTemplate(module, IDD_TA_STUDY_PARAM, StudyParams());
    qvp::RegisterDialogTemplate(module, IDD_TA_REGION, RangeStatistics());
    qvp::RegisterDialogTemplate(module, IDD_TA_FIXED_DATE, FixedDate());
    qvp::RegisterDialogTemplate(module, IDD_TA_MULTI_CYCLE, MultiCycle());
    qvp::RegisterDialogTemplate(module, IDD_TA_DAY_DETAIL, DayDetail());
}

// Names the library's own handle, so the lookup does not depend on the resource handle current at
// the call.
HMENU LoadChartMenu(UINT id) {
    return ::LoadMenu(QVChartGetModuleHandle(), MAKEINTRESOURCE(id));
}
