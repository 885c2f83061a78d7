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
#include "platform/controls/rich_edit.h"
#include "util/install_paths.h"

namespace {

// Makes the library's dialog layouts and images findable and keeps the keyboard wizard's tree
// alive. One static FormsModuleRecord does this in its constructor when the library loads, calling
// the template functions once each. The control ids in the templates must match the numbers the
// dialog classes use, since nothing ties the two together at compile time. FormsModuleHandle and
// KeyWizzardTreeObject hand out the record's members, so they depend on it being constructed.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

qvp::DialogTemplate MakeTemplate(const char* caption, int cx, int cy, std::vector<qvp::DialogItem> items) {
    qvp::DialogTemplate t;
    t.caption = caption;
    // WS_VISIBLE is not in the style, so a modeless window made from a template stays hidden until
    // ShowWindow, as ShowMoniterDialog calls it; there is no sizing frame either, so fixed
    // positions are enough.
    t.style = kDialogStyle;
    t.cx = cx;
    t.cy = cy;
    t.font_face = "MS Shell Dlg";
    t.font_points = 8;
    t.items = std::move(items);
    return t;
}

// The last four numbers of an item are left, top, width and height: the list starts at 17, two
// below the edit box that ends at 2 + 13 = 15. LBS_NOTIFY lets the dialog hear of selection
// changes and double clicks.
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

// The right edges line up at 318: tab bar 5 + 313, second list 96 + 222, Cancel button 268 + 50.
// Changing one width means adjusting the others.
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

qvp::DialogTemplate AddSelfBlockTemplate() {
    return MakeTemplate(
        "加入到自选板块", 234, 145,
        {{WC_LISTVIEW, "", 1026,
          WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 2, 2, 173,
          141},
         {WC_BUTTON, "添加板块", 4, WS_TABSTOP | BS_PUSHBUTTON, 0, 181, 2, 50, 14},
         {WC_BUTTON, "删除板块", 5, WS_TABSTOP | BS_PUSHBUTTON, 0, 181, 21, 50, 14},
         {WC_BUTTON, "板块改名", 6, WS_TABSTOP | BS_PUSHBUTTON, 0, 181, 40, 50, 14},
         {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 181, 110, 50, 14},
         {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 181, 129, 50, 14}});
}

// Ids 1030, 1031, 1035 and 1036 are the ones CQVDelSymbolFromSelfBlockDlg looks for. LVS_SINGLESEL
// limits the highlight, not the check boxes, so several blocks can still be checked.
qvp::DialogTemplate DelSymbolFromSelfBlockTemplate() {
    return MakeTemplate(
        "Dialog", 208, 137,
        {{WC_LISTVIEW, "", 1030,
          WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 2, 2, 138,
          133},
         {WC_BUTTON, "从板块中删除", 1031, WS_TABSTOP | BS_PUSHBUTTON, 0, 146, 4, 60, 14},
         {WC_BUTTON, "全选中", 1035, WS_TABSTOP | BS_PUSHBUTTON, 0, 146, 76, 60, 14},
         {WC_BUTTON, "全不选", 1036, WS_TABSTOP | BS_PUSHBUTTON, 0, 146, 99, 60, 14},
         {WC_BUTTON, "关闭", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 146, 120, 60, 14}});
}

// The rich edit class has to be registered before the dialog is created, which CQVImportTextDlg's
// constructor sees to. ES_WANTRETURN makes Enter start a new line in the box instead of pressing
// the default button.
qvp::DialogTemplate ImportTextTemplate() {
    return MakeTemplate(
        "从文本中导入", 334, 223,
        {{RICHEDIT_CLASS, "", 1038,
          WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL, 0, 2,
          2, 330, 202},
         {WC_BUTTON, "取文本文件..", 1037, WS_TABSTOP | BS_PUSHBUTTON, 0, 2, 207, 58, 14},
         {WC_STATIC, "内容可复制到剪贴板，然后粘贴到上面框中。", IDC_STATIC, SS_LEFT, 0, 64, 210, 161, 8},
         {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 228, 207, 50, 14},
         {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 282, 207, 50, 14}});
}

// The page's controls are placed at run time (and on every size change); the template only
// makes them.
qvp::DialogTemplate UserBlockManageTemplate() {
    qvp::DialogTemplate t = MakeTemplate(
        "用户板块管理", 308, 179,
        {{WC_STATIC, " 板块", 1036, SS_LEFT | SS_CENTERIMAGE, 0, 0, 1, 100, 12},
         {WC_STATIC, " 股票(67)", 1035, SS_LEFT | SS_CENTERIMAGE, 0, 101, 1, 140, 12},
         {WC_STATIC, "", 1039, SS_LEFT, 0, 241, 1, 67, 12},
         {WC_LISTVIEW, "", 1030,
          WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 0, 14, 100,
          165},
         {WC_LISTVIEW, "", 1033, WS_TABSTOP | WS_BORDER | LVS_LIST | LVS_SHOWSELALWAYS, 0, 101, 14, 207, 165}});
    // Replaces the popup style instead of adding to it: the page lives inside a property sheet,
    // and WS_CHILD cannot be combined with WS_POPUP.
    t.style = WS_CHILD;
    return t;
}

// Unlike the other report lists here, this one lacks LVS_NOCOLUMNHEADER, so its column titles
// show.
qvp::DialogTemplate RelateBlockInfoTemplate() {
    return MakeTemplate(
        "Dialog", 247, 186,
        {{WC_LISTVIEW, "", 7004, WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 1, 1, 244,
          168},
         {WC_STATIC, "双击查看板块并定位个股", IDC_STATIC, SS_LEFT, 0, 5, 173, 94, 11},
         {WC_BUTTON, "个股联动", 1006, WS_TABSTOP | BS_AUTOCHECKBOX, 0, 114, 173, 50, 10},
         {WC_BUTTON, "关闭", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 195, 171, 50, 14}});
}

qvp::DialogTemplate MoniterTemplate() {
    // LBS_HASSTRINGS makes the owner-drawn lists keep their text, so drawing code can ask for it
    // by row. Both lists end at 474 (7 + 467 and 8 + 466) and share nearly the same rectangle, so
    // they overlap when both are visible.
    constexpr DWORD kList = WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                            LBS_NOINTEGRALHEIGHT;
    constexpr DWORD kBox = WS_TABSTOP | BS_AUTOCHECKBOX;
    return MakeTemplate("MoniterDialog", 481, 358,
                        {{WC_LISTBOX, "", 1022, kList, 0, 7, 7, 467, 293},
                         {WC_LISTBOX, "", 1015, kList, 0, 8, 7, 466, 292},
                         {WC_BUTTON, "BroadCast", 1018, kBox, 0, 7, 309, 59, 10},
                         {WC_BUTTON, "Request", 1019, kBox, 0, 7, 326, 59, 10},
                         {WC_BUTTON, "Response", 1020, kBox, 0, 7, 341, 59, 10},
                         {WC_BUTTON, "RegisteMode", 1021, kBox, 0, 364, 307, 54, 10},
                         {WC_STATIC, "", 1023, SS_LEFT | SS_SUNKEN, 0, 68, 309, 65, 13},
                         {WC_STATIC, "", 1024, SS_LEFT | SS_SUNKEN, 0, 68, 323, 65, 13},
                         {WC_STATIC, "", 1025, SS_LEFT | SS_SUNKEN, 0, 68, 338, 65, 13},
                         {WC_BUTTON, "Clear", 1017, WS_TABSTOP | BS_PUSHBUTTON, 0, 424, 305, 50, 14},
                         {WC_BUTTON, "Hide", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 424, 337, 50, 14}});
}

// Its address is the library's handle, unique among the loaded libraries.
struct FormsModuleRecord {
    HINSTANCE handle = nullptr;
    // Made after the resources, so that the tables are read once the library is in place.
    std::unique_ptr<CQVWordTree> tree;

    FormsModuleRecord() {
        // Set first, since each registration below is filed under it.
        handle = reinterpret_cast<HINSTANCE>(this);
        qvp::RegisterDialogTemplate(handle, IDD_KEY_WIZZARD, KeyWizzardTemplate());
        qvp::RegisterDialogTemplate(handle, IDD_INPUT_STRING, InputStringTemplate());
        qvp::RegisterDialogTemplate(handle, IDD_MONITER, MoniterTemplate());
        qvp::RegisterDialogTemplate(handle, IDD_SELECT_SYMBOL, SelectSymbolTemplate());
        qvp::RegisterDialogTemplate(handle, IDD_ADD_SELF_BLOCK, AddSelfBlockTemplate());
        qvp::RegisterDialogTemplate(handle, IDD_DEL_SYMBOL_FROM_SELF_BLOCK, DelSymbolFromSelfBlockTemplate());
        qvp::RegisterDialogTemplate(handle, IDD_IMPORT_TEXT, ImportTextTemplate());
        qvp::RegisterDialogTemplate(handle, IDD_RELATE_BLOCK_INFO, RelateBlockInfoTemplate());
        qvp::RegisterDialogTemplate(handle, IDD_USER_BLOCK_MANAGE, UserBlockManageTemplate());
        for (int i = 0; i < kFormsImageCount; ++i) {
            const FormsImage& image = kFormsImages[i];
            // Built from pointer and size, so zero bytes inside the image do not cut it short.
            qvp::RegisterResourceImage(handle, image.kind, image.id,
                                       std::string(reinterpret_cast<const char*>(image.bytes),
                                                   static_cast<size_t>(image.size)));
        }
        // Joins the search list after its templates and images are registered, so a lookup that
        // reaches this library finds them.
        qvp::AddResourceLibrary(handle);
        tree = std::make_unique<CQVWordTree>();
        tree->LoadTables(QV_GetSysPath(0));
    }
    ~FormsModuleRecord() {
        // The tree goes first, while the resources are still registered; the library then leaves
        // the search list before its resources are dropped, so no lookup is sent to a library
        // already emptied.
        tree.reset();
        qvp::RemoveResourceLibrary(handle);
        qvp::UnregisterResources(handle);
    }
    // A copy would carry the address of the original as its handle and unregister the same
    // resources a second time.
    FormsModuleRecord(const FormsModuleRecord&) = delete;
    FormsModuleRecord& operator=(const FormsModuleRecord&) = delete;
};

// Constructed at load and destroyed at unload. The order against static objects of other source
// files is not fixed, so their constructors must not count on the handle or the tree.
FormsModuleRecord g_forms_module;

}  // namespace

HINSTANCE FormsModuleHandle() {
    return g_forms_module.handle;
}

// Made at the first call, so it can be used while g_forms_module is still being constructed.
CLog& QVFormsLog() {
    // Never destroyed: the tree may log while static objects are torn down.
    static CLog* log = new CLog("QVForms", false);
    return *log;
}

// Dereferences without a check: valid from the time the constructor has made the tree until the
// destructor resets it.
CQVWordTree& KeyWizzardTreeObject() {
    return *g_forms_module.tree;
}
