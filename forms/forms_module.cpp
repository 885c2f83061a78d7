// Load and unload of QVForms: the module record with the dialog templates and the picker's image
// strip registered under it, the resource search list, the log, and the keyboard wizard's tree,
// made with its tables when the library loads.
#include <memory>
#include <string>
#include <vector>

#include "forms/internal/forms_images.h"
#include "forms/internal/forms_module.h"
#include "forms/internal/key_wizzard.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/controls.h"
#include "platform/controls/resources.h"
#include "util/install_paths.h"

namespace {

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

qvp::DialogTemplate MakeTemplate(const char* caption, int cx, int cy, std::vector<qvp::DialogItem> items) {
    qvp::DialogTemplate t;
    t.caption = caption;
    t.style = kDialogStyle;
    t.cx = cx;
    t.cy = cy;
    t.font_face = "MS Shell Dlg";
    t.font_points = 8;
    t.items = std::move(items);
    return t;
}

qvp::DialogTemplate KeyWizzardTemplate() {
    return MakeTemplate("键盘精灵", 109, 129,
                        {{WC_EDIT, "", 1011, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 2, 2, 105, 13},
                         {WC_LISTBOX, "", 1010, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                          0, 2, 17, 105, 110}});
}

qvp::DialogTemplate InputStringTemplate() {
    return MakeTemplate("Dialog", 186, 73,
                        {{WC_STATIC, "", 1028, SS_LEFT, 0, 11, 11, 164, 8},
                         {WC_EDIT, "", 1029, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 8, 28, 171, 14},
                         {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 67, 52, 50, 14},
                         {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 129, 52, 50, 14}});
}

qvp::DialogTemplate SelectSymbolTemplate() {
    return MakeTemplate(
        "选择品种", 323, 210,
        {{WC_TABCONTROL, "", 7003, WS_TABSTOP, 0, 5, 3, 313, 13},
         {WC_LISTVIEW, "", 7004,
          WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 5, 22, 84,
          166},
         {WC_LISTVIEW, "", 7005, WS_TABSTOP | WS_BORDER | LVS_LIST | LVS_SINGLESEL, 0, 96, 22, 222, 166},
         {WC_BUTTON, "全选", 1035, WS_TABSTOP | BS_PUSHBUTTON, 0, 152, 192, 50, 14},
         {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 210, 192, 50, 14},
         {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 268, 192, 50, 14}});
}

// Its address is the library's handle, unique among the loaded libraries.
struct FormsModuleRecord {
    HINSTANCE handle = nullptr;
    // Made after the resources, so that the tables are read once the library is in place.
    std::unique_ptr<CQVWordTree> tree;

    FormsModuleRecord() {
        handle = reinterpret_cast<HINSTANCE>(this);
        qvp::RegisterDialogTemplate(handle, IDD_KEY_WIZZARD, KeyWizzardTemplate());
        qvp::RegisterDialogTemplate(handle, IDD_INPUT_STRING, InputStringTemplate());
        qvp::RegisterDialogTemplate(handle, IDD_SELECT_SYMBOL, SelectSymbolTemplate());
        for (int i = 0; i < kFormsImageCount; ++i) {
            const FormsImage& image = kFormsImages[i];
            qvp::RegisterResourceImage(handle, image.kind, image.id,
                                       std::string(reinterpret_cast<const char*>(image.bytes),
                                                   static_cast<size_t>(image.size)));
        }
        qvp::AddResourceLibrary(handle);
        tree = std::make_unique<CQVWordTree>();
        tree->LoadTables(QV_GetSysPath(0));
    }
    ~FormsModuleRecord() {
        tree.reset();
        qvp::RemoveResourceLibrary(handle);
        qvp::UnregisterResources(handle);
    }
    FormsModuleRecord(const FormsModuleRecord&) = delete;
    FormsModuleRecord& operator=(const FormsModuleRecord&) = delete;
};

FormsModuleRecord g_forms_module;

}  // namespace

HINSTANCE FormsModuleHandle() {
    return g_forms_module.handle;
}

CLog& QVFormsLog() {
    // Never destroyed: the tree may log while static objects are torn down.
    static CLog* log = new CLog("QVForms", false);
    return *log;
}

CQVWordTree& KeyWizzardTreeObject() {
    return *g_forms_module.tree;
}
