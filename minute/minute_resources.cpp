// The intraday library's context menu 7000, the range statistics dialogs 7001, 7004, 7005 and
// 7006 and the headline popup 32843, registered under its module handle when it loads.
#include <vector>

#include "minute/internal/minute_module.h"
#include "platform/controls/controls.h"
#include "platform/controls/list_view.h"
#include "platform/controls/menu.h"
#include "platform/controls/resources.h"
#include "platform/controls/tab_control.h"

namespace {

using qvp::MenuTemplateItem;

// Item, Separator and Popup make the three kinds of entry the context menu is put together from.
// By the Windows menu convention the text after a tab is the shortcut column; it is a label and
// binds no key, so a changed shortcut has to be changed here as well.
MenuTemplateItem Item(UINT id, const char* text) {
    return MenuTemplateItem{text, id, MF_STRING, {}};
}
MenuTemplateItem Separator() {
    return MenuTemplateItem{"", 0, MF_SEPARATOR, {}};
}
// A popup carries id 0 because choosing it opens its children and sends no command.
MenuTemplateItem Popup(const char* text, std::vector<MenuTemplateItem> children) {
    return MenuTemplateItem{text, 0, MF_STRING | MF_POPUP, std::move(children)};
}

// The ids neither rise steadily nor follow the order on screen (32791 comes after 32814), so an
// entry has to be found by its id and not by position or range.
std::vector<MenuTemplateItem> IndexMenu() {
    return {Item(32786, "上证180走势"),  Item(32787, "上证综指走势\tF3"), Item(32789, "上证A股走势"),
            Item(32790, "上证B股走势"),  Item(32793, "上证50走势"),       Item(32794, "上证基金指数"),
            Item(32795, "上证红利指数"), Separator(),                     Item(32797, "深证100走势"),
            Item(32801, "深证成份走势\tF4"), Item(32803, "深证综指走势"), Item(32805, "深证A股走势"),
            Item(32807, "深证B股走势"),  Item(32812, "创业版指数"),       Item(32813, "中小企业指数"),
            Item(32814, "沪深300走势"),  Item(32791, "上证ADL指标"),      Item(32792, "上证多空指标"),
            Item(32809, "深证ADL走势"),  Item(32810, "深证多空走势"),     Separator()};
}

// A chart of n days has the id 32830 + n: 32831 is one day, 32832 two days and 32840 ten days.
// Code that handles these commands can get the day count by subtraction as long as the ids stay
// without gaps.
std::vector<MenuTemplateItem> DaysMenu() {
    std::vector<MenuTemplateItem> items{Item(32831, "当日分时图\tAlt+1")};
    static const char* const kTexts[] = {"最近2日\tAlt+2", "最近3日\tAlt+3", "最近4日\tAlt+4",
                                         "最近5日\tAlt+5", "最近6日\tAlt+6", "最近7日\tAlt+7",
                                         "最近8日\tAlt+8", "最近9日\tAlt+9", "最近10日\tAlt+0"};
    // The bound 9 is the length of kTexts, and both must change together. A tenth entry would get
    // 32832 + 9 = 32841, which ContextMenu already uses for the alert command.
    for (UINT i = 0; i < 9; ++i)
        items.push_back(Item(32832 + i, kTexts[i]));
    return items;
}

// The order of the vector is the order on screen. The commands from 2110 to 2305 lie outside the
// 32773 to 32852 block that the other entries use.
std::vector<MenuTemplateItem> ContextMenu() {
    return {Popup("切换操作", {Item(32773, "后退\tEsc"), Item(32775, "前一品种\tBack"),
                               Item(32777, "时入分析图\tF5"), Item(32779, "切换走势模式\t/*"),
                               Item(32780, "基本资料\tF10")}),
            Separator(),
            Popup("大盘走势", IndexMenu()),
            Item(32817, "进入闪电图\tF8"),
            Separator(),
            Item(32819, "分时区间统计\tCtrl+W"),
            Popup("叠加品种", {Item(32827, "叠加指定品种\tCtrl+0"), Item(32828, "自动叠加对应大盘"),
                               Item(32825, "删除叠加品种\tCtrl+G"), Item(32826, "双品种组合\tIns")}),
            Popup("多日分时图", DaysMenu()),
            Separator(),
            Item(32841, "设置条件预警"),
            Separator(),
            Item(32820, "AB半场走势\tTAB"),
            Item(32821, "涨跌停坐标"),
            Separator(),
            Item(2110, "所属板块\tCtrl+R"),
            Item(2302, "加入到自选股\tAlt+Z"),
            Item(2303, "从自选股删除"),
            Item(2304, "加入到板块股\tCtrl+Z"),
            Item(2305, "从板块中删除\tAlt+D"),
            Separator(),
            Item(32852, "强制回补数据")};
}

using qvp::DialogItem;
using qvp::DialogTemplate;

// Without WS_TABSTOP the Tab key passes over these fields, though their text can still be selected
// and copied.
constexpr DWORD kReadOnly = WS_BORDER | ES_AUTOHSCROLL | ES_READONLY;

// Sets the caption, style, size and items; whatever else a template holds keeps its default.
DialogTemplate Dialog(const char* caption, int cx, int cy, std::vector<DialogItem> items, DWORD style) {
    DialogTemplate t;
    t.caption = caption;
    t.style = style;
    t.cx = cx;
    t.cy = cy;
    t.items = std::move(items);
    return t;
}

// The last four numbers of an item are x, y, width and height in dialog units. A margin of 7 is
// kept on each side: control 7006 ends at 7 + 248 = 255 of 262 across and at 45 + 205 = 250 of 257
// down. The captions share IDC_STATIC, so just the controls with their own number can be looked
// up.
DialogTemplate RegionDialog() {
    return Dialog("分时区间统计", 262, 257,
                  {{WC_TABCONTROL, "", 7000, WS_TABSTOP, 0, 7, 7, 134, 15},
                   {WC_STATIC, "大单门限值", IDC_STATIC, SS_LEFT, 0, 150, 10, 42, 10},
                   {WC_EDIT, "", 7001, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 194, 7, 30, 14},
                   {WC_BUTTON, "修改", 7002, WS_TABSTOP | BS_PUSHBUTTON, 0, 227, 7, 28, 14},
                   {WC_STATIC, "起始时间", IDC_STATIC, SS_LEFT, 0, 7, 27, 36, 10},
                   {WC_EDIT, "", 7008, kReadOnly, 0, 46, 25, 78, 14},
                   {WC_STATIC, "终止时间", IDC_STATIC, SS_LEFT, 0, 139, 27, 36, 10},
                   {WC_EDIT, "", 7009, kReadOnly, 0, 177, 25, 78, 14},
                   {WC_STATIC, "", 7006, SS_LEFT, 0, 7, 45, 248, 205}},
                  WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
}

// Ids 7008 and 7009 occur here and in RegionDialog with different meanings. Ids are unique within
// one dialog only, so a lookup has to start from the right window.
DialogTemplate StatePage() {
    static const char* const kLeft[] = {"分钟数目", "起始价",   "最高价",   "最低价",   "终止价",
                                        "区间均价", "总成交量", "每笔均量", "区间涨幅", "区间振幅",
                                        "区间内盘", "区间外盘", "分笔数目"};
    static const char* const kRight[] = {"大单成交", "主买大单", "主卖大单"};
    std::vector<DialogItem> items;
    for (int i = 0; i < 13; ++i) {
        // Rows are 15 units apart and the label sits 2 below the top of its field to line up the
        // text. Row 12 has its label at 186 and its field, id 7019, from 184 to 196, inside the
        // height of 207.
        items.push_back({WC_STATIC, kLeft[i], IDC_STATIC, SS_LEFT, 0, 7, 6 + 15 * i, 40, 10});
        items.push_back({WC_EDIT, "", 7007 + i, kReadOnly, 0, 48, 4 + 15 * i, 63, 12});
    }
    for (int i = 0; i < 3; ++i) {
        // The third label gets the id 7024 where the others share IDC_STATIC, so it can be
        // addressed by itself at run time.
        items.push_back({WC_STATIC, kRight[i], i == 2 ? 7024 : IDC_STATIC, SS_LEFT, 0, 120, 6 + 15 * i, 40, 10});
        items.push_back({WC_EDIT, "", 7020 + i, kReadOnly, 0, 160, 4 + 15 * i, 63, 12});
    }
    return Dialog("", 236, 207, std::move(items), WS_CHILD);
}

}  // namespace

// Runs from the module record's constructor during static initialisation, so it must not read
// globals of other source files that need a constructor of their own. The record's destructor
// drops the registrations by the same handle.
void RegisterMinuteResources(HINSTANCE module) {
    // The menu has one popup at index 0 and the entries are its children, so code that opens the
    // context menu has to take that submenu first.
    qvp::RegisterMenuTemplate(module, 7000, {Popup("分时图右键菜单", ContextMenu())});
    qvp::RegisterDialogTemplate(module, 7001, RegionDialog());
    qvp::RegisterDialogTemplate(module, 7004, StatePage());
    qvp::RegisterDialogTemplate(module, 7005,
                                Dialog("", 238, 196,
                                       {{WC_LISTVIEW, "", 7010, WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 0,
                                         238, 196}},
                                       WS_CHILD));
    // As large as 7005 but without controls, so its content has to come from code.
    qvp::RegisterDialogTemplate(module, 7006, Dialog("", 238, 196, {}, WS_CHILD));
    // The headline popup: a thin border, no caption, no controls.
    qvp::RegisterDialogTemplate(module, 32843, Dialog("", 66, 94, {}, WS_POPUP | WS_BORDER));
}
