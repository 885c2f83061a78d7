// Load and unload of QVCalc's dialog resources: the templates of the formula manager, the study
// editor and the password prompt, and the manager's tree images, registered under the library's
// module handle.
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/resources.h"
#include "platform/controls/rich_edit.h"  // RICHEDIT_CLASS; the class is registered by the editor
#include "platform/controls/tree_view.h"
#include "platform/controls/afx_common_controls.h"
#include "study/dialogs/calc_dialogs_module.h"
#include "study/dialogs/calc_images.h"

namespace {

// Builds the dialog templates in code and registers them, with the embedded images, from the
// constructor of one namespace-scope object, whose destructor takes them back. The object's own
// address is the module handle, so registration and removal use the same key. The item lists tie
// control ids to window classes and positions, and the dialog classes find their controls by those
// ids.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kEditStyle = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

// Sizes and positions are in dialog units, which scale with the font set here, so another face or
// point size resizes all three dialogs.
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

// The last four numbers of an item are x, y, width and height. The layout keeps a margin of 7: the
// buttons end at 257 + 50 = 307 of 314, the tree at 23 + 233 = 256 of 263. The tab control is only
// a strip above the one tree, which is refilled for each tab.
qvp::DialogTemplate FormulaManagerTemplate() {
    return MakeTemplate(
        "公式管理器", 314, 263,
        {{WC_TABCONTROL, "", IDC_MANAGER_TAB, WS_TABSTOP, 0, 7, 7, 240, 14},
         {WC_TREEVIEW, "", IDC_MANAGER_TREE,
          WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0, 7, 23, 240,
          233},
         {WC_BUTTON, "新建", IDC_MANAGER_NEW, WS_TABSTOP | BS_PUSHBUTTON, 0, 257, 23, 50, 14},
         {WC_BUTTON, "修改", IDC_MANAGER_EDIT, WS_TABSTOP | BS_PUSHBUTTON, 0, 257, 43, 50, 14},
         {WC_BUTTON, "删除", IDC_MANAGER_DELETE, WS_TABSTOP | BS_PUSHBUTTON, 0, 257, 63, 50, 14},
         {WC_BUTTON, "退出", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 257, 242, 50, 14}});
}

// The parameter grid is made by the dialog in the gap between the password and the lists.
qvp::DialogTemplate StudyEditTemplate() {
    // Labels with id -1 cannot be told apart by id, while those with their own id can be hidden
    // along with their fields. A combo box's height of 60 includes its dropped list, so rows 18
    // units apart do not collide while closed. ES_WANTRETURN makes Enter start a new line in the
    // formula instead of pressing the default button.
    return MakeTemplate(
        "指标编辑器", 402, 317,
        {{WC_STATIC, "指标名称", -1, SS_LEFT, 0, 7, 9, 34, 8},
         {WC_EDIT, "", IDC_STUDY_NAME, kEditStyle, 0, 44, 7, 90, 13},
         {WC_STATIC, "指标描述", -1, SS_LEFT, 0, 144, 9, 34, 8},
         {WC_EDIT, "", IDC_STUDY_DESCRIPTION, kEditStyle, 0, 181, 7, 130, 13},
         {WC_BUTTON, "密码保护", IDC_STUDY_HAS_PASSWORD, WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 26, 46, 10},
         {WC_EDIT, "", IDC_STUDY_PASSWORD, kEditStyle | ES_PASSWORD, 0, 56, 24, 78, 13},
         {WC_STATIC, "指标参数", -1, SS_LEFT, 0, 7, 43, 40, 8},
         {WC_STATIC, "画图类型", IDC_STUDY_PLACEMENT_LABEL, SS_LEFT, 0, 228, 45, 36, 8},
         {WC_COMBOBOX, "", IDC_STUDY_PLACEMENT, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 268, 43, 80, 60},
         {WC_STATIC, "叠加线型", IDC_STUDY_OVERLAY_LABEL, SS_LEFT, 0, 228, 63, 36, 8},
         {WC_COMBOBOX, "", IDC_STUDY_OVERLAY, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 268, 61, 80, 60},
         {WC_STATIC, "坐标线位置，以分号分隔", IDC_STUDY_AXIS_LABEL, SS_LEFT, 0, 228, 81, 120, 8},
         {WC_EDIT, "", IDC_STUDY_AXIS_LINES, kEditStyle, 0, 228, 91, 166, 13},
         {WC_STATIC, "临界线位置", IDC_STUDY_CRITICAL_LABEL, SS_LEFT, 0, 228, 109, 120, 8},
         {WC_EDIT, "", IDC_STUDY_CRITICAL_LINES, kEditStyle, 0, 228, 119, 166, 13},
         {WC_BUTTON, "引入公式", IDC_STUDY_IMPORT, WS_TABSTOP | BS_PUSHBUTTON, 0, 228, 150, 50, 14},
         {WC_BUTTON, "插入函数", IDC_STUDY_INSERT_FUNCTION, WS_TABSTOP | BS_PUSHBUTTON, 0, 286, 150, 50, 14},
         {WC_BUTTON, "测试公式", IDC_STUDY_TEST, WS_TABSTOP | BS_PUSHBUTTON, 0, 344, 150, 50, 14},
         {RICHEDIT_CLASS, "", IDC_STUDY_FORMULA,
          WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 0, 7, 172,
          388, 118},
         {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 287, 296, 50, 14},
         {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 345, 296, 50, 14}});
}

qvp::DialogTemplate PasswordTemplate() {
    return MakeTemplate("请输入密码", 186, 49,
                        {{WC_EDIT, "", IDC_PASSWORD_TEXT, kEditStyle | ES_PASSWORD, 0, 7, 8, 172, 14},
                         {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 72, 28, 50, 14},
                         {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 129, 28, 50, 14}});
}

// Its address is the library's handle, unique among the loaded libraries.
struct CalcModuleRecord {
    HINSTANCE handle = nullptr;

    CalcModuleRecord() {
        // Set first, because the calls below file their resources under this handle.
        handle = reinterpret_cast<HINSTANCE>(this);
        qvp::RegisterDialogTemplate(handle, IDD_FORMULA_MANAGER, FormulaManagerTemplate());
        qvp::RegisterDialogTemplate(handle, IDD_STUDY_EDIT, StudyEditTemplate());
        qvp::RegisterDialogTemplate(handle, IDD_PASSWORD, PasswordTemplate());
        for (int i = 0; i < kCalcImageCount; ++i) {
            const CalcImage& image = kCalcImages[i];
            // The size is passed along because image bytes may contain zeros, and a string built
            // from the pointer alone would stop at the first one.
            qvp::RegisterResourceImage(handle, image.kind, image.id,
                                       std::string(reinterpret_cast<const char*>(image.bytes),
                                                   static_cast<size_t>(image.size)));
        }
        qvp::AddResourceLibrary(handle);
    }
    // Undoes the constructor in reverse: the library is removed before its resources are dropped.
    ~CalcModuleRecord() {
        qvp::RemoveResourceLibrary(handle);
        qvp::UnregisterResources(handle);
    }
    // A copy would carry the first object's handle, and its destructor would unregister resources
    // still in use.
    CalcModuleRecord(const CalcModuleRecord&) = delete;
    CalcModuleRecord& operator=(const CalcModuleRecord&) = delete;
};

CalcModuleRecord g_calc_module;

}  // namespace

// Gives null if a static initializer in another file calls it before g_calc_module is constructed.
HINSTANCE CalcModuleHandle() {
    return g_calc_module.handle;
}
