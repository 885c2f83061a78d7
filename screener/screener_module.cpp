// Load and unload of QVScreener: its module record, the screening and alert dialogs' templates
// in dialog units and the range lists' bitmap, registered under the module handle.
#include <string>
#include <vector>

#include "platform/controls/date_time_picker.h"
#include "platform/controls/list_view.h"
#include "platform/controls/resources.h"
#include "platform/controls/rich_edit.h"
#include "platform/controls/spin.h"
#include "screener/internal/screener_images.h"
#include "screener/internal/screener_module.h"

namespace {

// Describes the library's dialogs as data and registers them with the embedded images while the
// library loads. The static record g_screener_module does this in its constructor, calling each
// template function once, and withdraws everything in its destructor. Its own address is the
// handle that ScreenerModuleHandle returns and under which the dialogs find their templates. An
// item row gives class, text, id and style, then after a zero the x, y, width and height. The
// dialog classes reach their controls by these ids, so an id changed here must change there too.
constexpr DWORD kTab = WS_TABSTOP;
// BS_PUSHBUTTON is zero in the Windows styles, so this equals kTab in value and only marks the
// item as a push button.
constexpr DWORD kPush = WS_TABSTOP | BS_PUSHBUTTON;

// A modal dialog of that caption and size in dialog units, its items still to come.
qvp::DialogTemplate ModalTemplate(const char* caption, int cx, int cy) {
    qvp::DialogTemplate t;
    t.caption = caption;
    // WS_VISIBLE is not set, and the caption's close box comes from WS_SYSMENU.
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = cx;
    t.cy = cy;
    return t;
}

// The left half (x 7 to 200) holds the formula, its parameters and the condition list; the right
// half (x 210 to 413) holds the range, the dates and a read-only text. The etched frames 27009 and
// 27011 are placeholders for child panels: 27009 is 136 by 80 units, exactly the size of
// SetParamTemplate.
qvp::DialogTemplate ConditionSelTemplate() {
    qvp::DialogTemplate t = ModalTemplate("条件选股", 420, 262);
    // Item order is also tab order and sets the radio groups. WS_GROUP on 27007 opens the and/or
    // pair and WS_GROUP on combo 27010 closes it, so a radio button added after that combo would
    // not belong to the pair. Both date pickers start disabled. The combo heights of 150 include
    // the dropped list.
    t.items = {
        {WC_STATIC, "条件选股公式", IDC_STATIC, SS_LEFT, 0, 7, 9, 50, 8},
        {WC_COMBOBOX, "", 27000, kTab | CBS_DROPDOWNLIST, 0, 58, 7, 142, 150},
        {WC_BUTTON, "用法注释", 27001, kPush, 0, 148, 24, 52, 14},
        {WC_STATIC, "条件参数", IDC_STATIC, SS_LEFT, 0, 7, 27, 50, 8},
        {WC_STATIC, "", 27009, SS_ETCHEDFRAME, 0, 7, 38, 136, 80},
        {WC_BUTTON, "加入条件", 27003, kPush, 0, 148, 42, 52, 14},
        {WC_BUTTON, "删除条件", 27004, kPush, 0, 148, 60, 52, 14},
        {WC_BUTTON, "引入方案", 27005, kPush, 0, 148, 84, 52, 14},
        {WC_BUTTON, "导出方案", 27006, kPush, 0, 148, 102, 52, 14},
        {WC_STATIC, "选股条件列表", IDC_STATIC, SS_LEFT, 0, 7, 124, 80, 8},
        {WC_LISTBOX, "", 27024, kTab | LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 0, 7, 134, 193, 58},
        {WC_BUTTON, "全部条件相与", 27007, kTab | BS_AUTORADIOBUTTON | WS_GROUP, 0, 7, 197, 70, 10},
        {WC_BUTTON, "全部条件相或", 27008, BS_AUTORADIOBUTTON, 0, 90, 197, 70, 10},
        {WC_STATIC, "选择周期", IDC_STATIC, SS_LEFT, 0, 7, 213, 40, 8},
        {WC_COMBOBOX, "", 27010, kTab | CBS_DROPDOWN | WS_GROUP, 0, 50, 211, 80, 150},
        {WC_STATIC, "", 27011, SS_ETCHEDFRAME, 0, 210, 7, 203, 110},
        {WC_BUTTON, "历史阶段选择", 27018, kTab | BS_AUTOCHECKBOX, 0, 210, 123, 70, 10},
        {WC_DATETIMEPICK, "", 27019, kTab | WS_DISABLED, 0, 210, 135, 92, 14},
        {WC_STATIC, " --", IDC_STATIC, SS_LEFT, 0, 304, 138, 12, 8},
        {WC_DATETIMEPICK, "", 27020, kTab | WS_DISABLED, 0, 320, 135, 92, 14},
        {RICHEDIT_CLASS, "", 27037, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER, 0, 210, 154,
         203, 68},
        {PROGRESS_CLASS, "", 27014, PBS_SMOOTH, 0, 7, 228, 406, 8},
        {WC_STATIC, "股票数", IDC_STATIC, SS_LEFT, 0, 7, 244, 28, 8},
        {WC_STATIC, "0", 27016, SS_LEFT, 0, 36, 244, 50, 8},
        {WC_STATIC, "选中股", IDC_STATIC, SS_LEFT, 0, 92, 244, 28, 8},
        {WC_STATIC, "0/0.0%", 27017, SS_LEFT, 0, 121, 244, 80, 8},
        {WC_BUTTON, "选股入板块", 27021, kPush, 0, 235, 241, 56, 14},
        {WC_BUTTON, "执行选股", 27022, kPush, 0, 296, 241, 56, 14},
        {WC_BUTTON, "关闭", IDOK, kPush, 0, 357, 241, 56, 14},
    };
    return t;
}

// An empty child panel without caption or border, so it can lie inside another dialog; whatever it
// shows has to be made at run time.
qvp::DialogTemplate SetParamTemplate() {
    qvp::DialogTemplate t;
    t.style = WS_CHILD;
    t.cx = 136;
    t.cy = 80;
    return t;
}

// A child panel whose list starts at y 14 and is 96 high, which fills the 110 units down to the
// bottom edge. If the panel's size changes, the list's must change with it.
qvp::DialogTemplate SymbolCoverageTemplate() {
    qvp::DialogTemplate t;
    t.style = WS_CHILD;
    t.cx = 200;
    t.cy = 110;
    t.items = {
        {WC_STATIC, "选股范围", 27033, SS_LEFT, 0, 0, 0, 40, 12},
        {WC_BUTTON, "改变范围", 27034, kPush, 0, 160, 0, 40, 12},
        {WC_LISTVIEW, "", 27035, kTab | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL, 0, 0, 14, 200,
         96},
    };
    return t;
}

// The list has the same id, 27035, as the one in SymbolCoverageTemplate; ids need to be unique
// only within one dialog. LVS_SHOWSELALWAYS keeps the choice visible while a button has the focus.
qvp::DialogTemplate SelCoverageTemplate() {
    qvp::DialogTemplate t = ModalTemplate("改变范围", 260, 186);
    t.items = {
        {WC_LISTVIEW, "", 27035, kTab | WS_BORDER | LVS_SMALLICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 7, 7, 246,
         150},
        {WC_BUTTON, "确定", IDOK, kTab | BS_DEFPUSHBUTTON, 0, 142, 165, 50, 14},
        {WC_BUTTON, "取消", IDCANCEL, kPush, 0, 203, 165, 50, 14},
    };
    return t;
}

// Has no DS_MODALFRAME, unlike ModalTemplate's dialogs: InitAlert creates this window once,
// hidden, and ShowAlertDialog then shows or hides it without a modal loop.
qvp::DialogTemplate AlertTemplate() {
    qvp::DialogTemplate t;
    t.caption = "条件预警[运行中]";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 250;
    t.cy = 150;
    t.items = {
        {WC_LISTVIEW, "", 25000, kTab | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL, 0, 4, 4, 242, 122},
        {WC_BUTTON, "关闭预警", 25001, kPush, 0, 4, 131, 56, 14},
        {WC_BUTTON, "存盘", 25002, kPush, 0, 66, 131, 56, 14},
        {WC_BUTTON, "分析", 25003, kPush, 0, 128, 131, 56, 14},
        {WC_BUTTON, "设置", 25004, kPush, 0, 190, 131, 56, 14},
    };
    return t;
}

// The ids repeat the enum in pv_set_dlg.cpp, and 27038 is IDC_PV_DELETE, the value the editor ends
// with for deletion; the two files must agree. The percent edits are read-only because they are
// computed from the prices.
qvp::DialogTemplate PVSetTemplate() {
    // UDS_AUTOBUDDY takes the preceding control as the spin's partner, so each spin row must
    // directly follow its edit; a row put between them would be paired instead. UDS_SETBUDDYINT is
    // left out, so the spin writes no position into the edit and the dialog's own steps decide the
    // text.
    constexpr DWORD kSpin = UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS;
    // ES_NUMBER is not among these styles: it would admit digits only and refuse the decimal point
    // of a price or rate.
    constexpr DWORD kNumber = kTab | WS_BORDER | ES_AUTOHSCROLL;
    qvp::DialogTemplate t = ModalTemplate("修改价量条件预警", 262, 160);
    t.items = {
        {WC_STATIC, "", 25021, SS_CENTER, 0, 7, 7, 248, 12},
        {WC_STATIC, "上破价:", IDC_STATIC, SS_LEFT, 0, 7, 28, 34, 8},
        {WC_EDIT, "", 25005, kNumber, 0, 42, 26, 52, 12},
        {UPDOWN_CLASS, "", 25006, kSpin, 0, 94, 26, 10, 12},
        {WC_EDIT, "", 25007, kNumber | ES_READONLY, 0, 110, 26, 40, 12},
        {UPDOWN_CLASS, "", 25008, kSpin, 0, 150, 26, 10, 12},
        {WC_STATIC, "%", IDC_STATIC, SS_LEFT, 0, 162, 28, 8, 8},
        {WC_STATIC, "交易提示:", IDC_STATIC, SS_LEFT, 0, 172, 28, 36, 8},
        {WC_COMBOBOX, "", 25010, kTab | CBS_DROPDOWNLIST, 0, 210, 26, 45, 60},
        {WC_STATIC, "下破价:", IDC_STATIC, SS_LEFT, 0, 7, 46, 34, 8},
        {WC_EDIT, "", 25012, kNumber, 0, 42, 44, 52, 12},
        {UPDOWN_CLASS, "", 25013, kSpin, 0, 94, 44, 10, 12},
        {WC_EDIT, "", 25014, kNumber | ES_READONLY, 0, 110, 44, 40, 12},
        {UPDOWN_CLASS, "", 25015, kSpin, 0, 150, 44, 10, 12},
        {WC_STATIC, "%", IDC_STATIC, SS_LEFT, 0, 162, 46, 8, 8},
        {WC_STATIC, "交易提示:", IDC_STATIC, SS_LEFT, 0, 172, 46, 36, 8},
        {WC_COMBOBOX, "", 25017, kTab | CBS_DROPDOWNLIST, 0, 210, 44, 45, 60},
        {WC_BUTTON, "启用分时线上穿和下破均线预警(分时线金叉和死叉)", 25018, kTab | BS_AUTOCHECKBOX, 0, 7, 64, 248, 10},
        {WC_STATIC, "换手达到:", IDC_STATIC, SS_LEFT, 0, 7, 82, 40, 8},
        {WC_EDIT, "", 25019, kNumber, 0, 48, 80, 46, 12},
        {WC_STATIC, "%", IDC_STATIC, SS_LEFT, 0, 96, 82, 8, 8},
        {WC_STATIC, "ETF基金折/溢率达到:", IDC_STATIC, SS_LEFT, 0, 110, 82, 80, 8},
        {WC_EDIT, "", 25020, kNumber, 0, 190, 80, 46, 12},
        {WC_STATIC, "%", IDC_STATIC, SS_LEFT, 0, 238, 82, 8, 8},
        {WC_STATIC,
         "股价上穿上破价或者下破价，分时线和均线交叉，换手达到某比率，或者折/溢率(ETF专用)达到某比率，则进行预警。为0表示不启用",
         25003, SS_LEFT, 0, 7, 100, 248, 30},
        {WC_BUTTON, "确定", IDOK, kTab | BS_DEFPUSHBUTTON, 0, 88, 138, 50, 14},
        {WC_BUTTON, "取消", IDCANCEL, kPush, 0, 144, 138, 50, 14},
        {WC_BUTTON, "删除条件", 27038, kPush, 0, 205, 138, 50, 14},
    };
    return t;
}

// The two list pages of the alert settings share one layout: the list over a note and four buttons.
qvp::DialogTemplate AlertListPageTemplate(const char* caption, int list, const char* note,
                                          const char* const (&buttons)[4]) {
    qvp::DialogTemplate t;
    t.caption = caption;
    t.style = WS_CHILD | WS_CAPTION;
    t.cx = 380;
    t.cy = 184;
    // Only the list's id, the note and the labels differ between the two pages; the button ids are
    // the same in both, so a new id here affects both page classes. The buttons stand 50 units
    // apart from x 175, so the last ends at 371, just inside the list's right edge at 373.
    t.items = {
        {WC_LISTVIEW, "", list, kTab | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 7, 7, 366, 150},
        {WC_STATIC, note, 25003, SS_LEFT, 0, 7, 166, 120, 8},
        {WC_BUTTON, buttons[0], 27003, kPush, 0, 175, 163, 46, 14},
        {WC_BUTTON, buttons[1], 25004, kPush, 0, 225, 163, 46, 14},
        {WC_BUTTON, buttons[2], 27004, kPush, 0, 275, 163, 46, 14},
        {WC_BUTTON, buttons[3], 25026, kPush, 0, 325, 163, 46, 14},
    };
    return t;
}

qvp::DialogTemplate AlertStockTemplate() {
    return AlertListPageTemplate("预警股票", 25022, "可修改上破下破价等", {"添加股票", "修改设置", "删除股票", "清空列表"});
}

// The note asks the user to tick formulas, but check boxes are an extended list style that these
// plain styles do not include, so they have to be switched on for the live list.
qvp::DialogTemplate AlertFormulaTemplate() {
    return AlertListPageTemplate("公式设置", 27024, "在公式前打钩启用", {"添加公式", "修改设置", "删除公式", "清空列表"});
}

// Same 380 by 184 size as the list pages. The three sound choices form one radio group, opened by
// WS_GROUP on 25025 and closed by WS_GROUP on the file edit 25067. Id 25026 is a radio button here
// and a push button on the list pages, which works because each page receives its own commands.
qvp::DialogTemplate AlertSetTemplate() {
    qvp::DialogTemplate t;
    t.caption = "其它设置";
    t.style = WS_CHILD | WS_CAPTION;
    t.cx = 380;
    t.cy = 184;
    t.items = {
        {WC_BUTTON, "其他设置", IDC_STATIC, BS_GROUPBOX, 0, 7, 7, 366, 104},
        {WC_BUTTON, "无声音", 25025, kTab | BS_AUTORADIOBUTTON | WS_GROUP, 0, 17, 22, 120, 10},
        {WC_BUTTON, "系统扬声器声音", 25026, BS_AUTORADIOBUTTON, 0, 17, 38, 120, 10},
        {WC_BUTTON, "指定声音文件", 25027, BS_AUTORADIOBUTTON, 0, 17, 54, 120, 10},
        {WC_EDIT, "", 25067, kTab | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP, 0, 27, 69, 178, 12},
        {WC_BUTTON, "..", 25028, kPush, 0, 209, 68, 24, 14},
        {WC_BUTTON, "测试", 25029, kPush, 0, 237, 68, 46, 14},
        {WC_BUTTON, "弹出列表对话框", 25032, kTab | BS_AUTOCHECKBOX, 0, 17, 92, 120, 10},
    };
    return t;
}

// Uses the placeholder id 27009 as the screening dialog does, but the frame is 250 by 92 units
// here against 136 by 80 there, so a parameter panel placed over it must fit either size.
qvp::DialogTemplate FormulaSetTemplate() {
    qvp::DialogTemplate t = ModalTemplate("公式条件预警设置", 264, 168);
    t.items = {
        {WC_STATIC, "选股公式", IDC_STATIC, SS_LEFT, 0, 7, 9, 40, 8},
        {WC_COMBOBOX, "", 25033, kTab | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 50, 7, 150, 150},
        {WC_BUTTON, "用法注释", 25064, kPush, 0, 206, 6, 51, 14},
        {WC_STATIC, "", 27009, SS_ETCHEDFRAME, 0, 7, 26, 250, 92},
        {WC_STATIC, "注意：条件预警在下载的日线数据中进行，请确保数据完整。", 25065, SS_LEFT, 0, 7, 124, 250, 18},
        {WC_BUTTON, "确定", IDOK, kTab | BS_DEFPUSHBUTTON, 0, 151, 147, 50, 14},
        {WC_BUTTON, "取消", IDCANCEL, kPush, 0, 207, 147, 50, 14},
    };
    return t;
}

// Its address is the library's handle, unique among the loaded libraries.
struct ScreenerModuleRecord {
    HINSTANCE handle = nullptr;

    ScreenerModuleRecord() {
        // Must come first, as every registration below uses the handle. The record can be neither
        // copied nor moved, so the address holds until the library unloads.
        handle = reinterpret_cast<HINSTANCE>(this);
        // Runs during static initialisation, where the order between source files is not fixed, so
        // the image table and its count must be constant data that needs no code to set up.
        for (int i = 0; i < kScreenerImageCount; ++i) {
            const ScreenerImage& image = kScreenerImages[i];
            // The explicit size matters: a bitmap contains zero bytes, and a string built from the
            // pointer alone would end at the first one.
            qvp::RegisterResourceImage(handle, image.kind, image.id,
                                       std::string(reinterpret_cast<const char*>(image.bytes),
                                                   static_cast<size_t>(image.size)));
        }
        // Each id must be paired with its own builder; a mismatch still compiles and shows only
        // when a dialog opens with the wrong controls.
        qvp::RegisterDialogTemplate(handle, kConditionSelTemplate, ConditionSelTemplate());
        qvp::RegisterDialogTemplate(handle, kSetParamTemplate, SetParamTemplate());
        qvp::RegisterDialogTemplate(handle, kSymbolCoverageTemplate, SymbolCoverageTemplate());
        qvp::RegisterDialogTemplate(handle, kSelCoverageTemplate, SelCoverageTemplate());
        qvp::RegisterDialogTemplate(handle, kAlertTemplate, AlertTemplate());
        qvp::RegisterDialogTemplate(handle, kPVSetTemplate, PVSetTemplate());
        qvp::RegisterDialogTemplate(handle, kAlertStockTemplate, AlertStockTemplate());
        qvp::RegisterDialogTemplate(handle, kAlertFormulaTemplate, AlertFormulaTemplate());
        qvp::RegisterDialogTemplate(handle, kAlertSetTemplate, AlertSetTemplate());
        qvp::RegisterDialogTemplate(handle, kFormulaSetTemplate, FormulaSetTemplate());
    }
    // One call with the handle withdraws the images and templates together, so a newly registered
    // one needs no line of its own here.
    ~ScreenerModuleRecord() { qvp::UnregisterResources(handle); }
    // A copy would carry the same handle, and its destructor would withdraw the resources the
    // first record still serves.
    ScreenerModuleRecord(const ScreenerModuleRecord&) = delete;
    ScreenerModuleRecord& operator=(const ScreenerModuleRecord&) = delete;
};

// Static storage ties the registration to the library's load and unload. Being const does not
// hinder the constructor, which may still set the handle.
const ScreenerModuleRecord g_screener_module;

}  // namespace

// Gives null if called from another file's static initialiser before the record is built, so
// dialogs should be opened only after loading has finished.
HINSTANCE ScreenerModuleHandle() {
    return g_screener_module.handle;
}
