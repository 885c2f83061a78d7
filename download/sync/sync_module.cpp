// Load and unload of QVSync: its module record with the progress dialogs' template in dialog units.
#include "download/sync/internal/download_dialogs.h"
#include "download/sync/internal/sync_module.h"
#include "platform/controls/controls.h"
#include "platform/controls/resources.h"

namespace {

qvp::DialogTemplate ProgressTemplate() {
    qvp::DialogTemplate t;
    t.caption = "刷新行情数据";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 193;
    t.cy = 50;
    t.font_face = "MS Shell Dlg";
    t.font_points = 8;
    t.items = {
        {WC_STATIC, "", kProgressTextId, SS_LEFT, 0, 2, 6, 189, 8},
        {PROGRESS_CLASS, "", kProgressBarId, PBS_SMOOTH, 0, 2, 19, 189, 6},
        {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 71, 34, 50, 14},
    };
    return t;
}

// Its address is the library's handle, unique among the loaded libraries.
struct SyncModuleRecord {
    HINSTANCE handle = nullptr;

    SyncModuleRecord() {
        handle = reinterpret_cast<HINSTANCE>(this);
        qvp::RegisterDialogTemplate(handle, kProgressTemplate, ProgressTemplate());
    }
    ~SyncModuleRecord() { qvp::UnregisterResources(handle); }
    SyncModuleRecord(const SyncModuleRecord&) = delete;
    SyncModuleRecord& operator=(const SyncModuleRecord&) = delete;
};

const SyncModuleRecord g_sync_module;

}  // namespace

HINSTANCE SyncModuleHandle() {
    return g_sync_module.handle;
}
