// Load and unload of QVSync: its module record with the dialog templates in dialog units.
#include "download/sync/internal/down_data_dlg.h"
#include "download/sync/internal/download_dialogs.h"
#include "download/sync/internal/sync_module.h"
#include "platform/controls/controls.h"
#include "platform/controls/resources.h"

namespace {

// Describes the library's two dialogs as data and registers them under a handle of its own while
// the library loads. A static record does both halves: its constructor registers the templates,
// its destructor withdraws them at unload. The exported functions open a resource scope on
// SyncModuleHandle(), and under that handle the dialogs find their template by number.
qvp::DialogTemplate ProgressTemplate() {
    qvp::DialogTemplate t;
    t.caption = "刷新行情数据";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 193;
    t.cy = 50;
    t.font_face = "MS Shell Dlg";
    t.font_points = 8;
    // The last four numbers are x, y, width and height. The text and the bar run from 2 to 191 of
    // 193, and the button, 50 wide at 71, sits in the middle.
    t.items = {
        {WC_STATIC, "", kProgressTextId, SS_LEFT, 0, 2, 6, 189, 8},
        {PROGRESS_CLASS, "", kProgressBarId, PBS_SMOOTH, 0, 2, 19, 189, 6},
        {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 71, 34, 50, 14},
    };
    return t;
}

qvp::DialogTemplate DownDataTemplate() {
    using D = CQVDownDataDlg;
    constexpr DWORD kTab = WS_TABSTOP;
    constexpr DWORD kPush = WS_TABSTOP | BS_PUSHBUTTON;
    qvp::DialogTemplate t;
    t.caption = "盘后数据下载";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 384;
    t.cy = 210;
    t.font_face = "MS Shell Dlg";
    t.font_points = 8;
    // The tree fills the left side; the right column runs from 125 to 382. Controls the dialog
    // works with take their ids from its enum, plain labels and frames share IDC_STATIC. The exit
    // button carries IDOK, and no button here has IDCANCEL.
    t.items = {
        {WC_TREEVIEW, "", D::IDC_TYPES, kTab | WS_BORDER | TVS_CHECKBOXES | TVS_SHOWSELALWAYS, 0, 2, 16, 120, 191},
        {WC_STATIC, "下载数据类型", IDC_STATIC, SS_LEFT, 0, 3, 6, 116, 8},
        {WC_BUTTON, "股票范围(只对行情数据有效)", IDC_STATIC, BS_GROUPBOX, 0, 125, 6, 257, 113},
        {WC_LISTVIEW, "", D::IDC_SYMBOLS, kTab | WS_BORDER | LVS_LIST | LVS_SHOWSELALWAYS, 0, 128, 16, 252, 85},
        {WC_BUTTON, "所有股票", D::IDC_ALL, kTab | BS_AUTOCHECKBOX, 0, 128, 104, 48, 10},
        {WC_BUTTON, "添加", D::IDC_ADD, kPush, 0, 219, 102, 50, 14},
        {WC_BUTTON, "删除", D::IDC_REMOVE, kPush, 0, 277, 102, 50, 14},
        {WC_BUTTON, "清空", D::IDC_CLEAR, kPush, 0, 331, 102, 50, 14},
        {WC_BUTTON, "", IDC_STATIC, BS_GROUPBOX, 0, 125, 118, 257, 24},
        {WC_BUTTON, "历史阶段选择", D::IDC_STAGE, kTab | BS_AUTOCHECKBOX, 0, 128, 127, 61, 10},
        {WC_DATETIMEPICK, "", D::IDC_STAGE_START, kTab, 0, 194, 126, 55, 12},
        {WC_STATIC, " --", IDC_STATIC, SS_LEFT, 0, 252, 128, 8, 8},
        {WC_DATETIMEPICK, "", D::IDC_STAGE_END, kTab, 0, 265, 126, 55, 12},
        {WC_STATIC, "", D::IDC_WORKER_TEXT, SS_LEFT, 0, 129, 153, 253, 8},
        {PROGRESS_CLASS, "", D::IDC_WORKER_BAR, PBS_SMOOTH, 0, 126, 165, 256, 6},
        {WC_STATIC, "", D::IDC_OVERALL_TEXT, SS_LEFT, 0, 129, 173, 253, 8},
        {PROGRESS_CLASS, "", D::IDC_OVERALL_BAR, PBS_SMOOTH, 0, 126, 184, 256, 6},
        {WC_BUTTON, "开始", D::IDC_START, kPush, 0, 272, 195, 50, 14},
        {WC_BUTTON, "退出", IDOK, kTab | BS_DEFPUSHBUTTON, 0, 331, 195, 50, 14},
    };
    return t;
}

// Its address is the library's handle, unique among the loaded libraries.
struct SyncModuleRecord {
    HINSTANCE handle = nullptr;

    SyncModuleRecord() {
        // Must come before the registrations, which use the handle as their key. The address stays
        // valid as a key because the record cannot be copied.
        handle = reinterpret_cast<HINSTANCE>(this);
        qvp::RegisterDialogTemplate(handle, kProgressTemplate, ProgressTemplate());
        qvp::RegisterDialogTemplate(handle, kDownDataTemplate, DownDataTemplate());
    }
    ~SyncModuleRecord() { qvp::UnregisterResources(handle); }
    SyncModuleRecord(const SyncModuleRecord&) = delete;
    SyncModuleRecord& operator=(const SyncModuleRecord&) = delete;
};

// Built with the library's static objects. A static initialiser in another source file may run
// earlier and would then get a null handle from SyncModuleHandle().
const SyncModuleRecord g_sync_module;

}  // namespace

HINSTANCE SyncModuleHandle() {
    return g_sync_module.handle;
}
