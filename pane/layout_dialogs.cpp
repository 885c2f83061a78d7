// The layout window's dialogs, from templates in dialog units.
#include "pane/layout_dialogs.h"

#include <vector>

#include "pane/pane_spt_wnd.h"

namespace {

// Builds the layout window's dialogs from in-memory templates and moves values between their
// controls and plain members. Each template is a function-local static, built on first use and
// kept, because the dialog constructors take its address. A caller sets the members, runs the
// dialog and reads the members back. OnInitDialog attaches the caption first and fills in the
// controls only when that worked. Control ids have meaning within one dialog only: 7004 is a radio
// button in one template and an edit box in another.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// Carries no WS_GROUP: in the remove template the first radio button adds it to open the group and
// the OK button adds it to close the group, so the arrow keys and automatic unchecking stay within
// the six options.
constexpr DWORD kRadio = WS_TABSTOP | BS_AUTORADIOBUTTON;
// The templates' own font: their dialog units are measured in it.
constexpr const char* kDialogFace = "MS Shell Dlg";
constexpr int kDialogPoints = 8;
// Shared by the template, the Attach call and the notification filter of the list page, which must
// agree on it.
constexpr int kSchemeListId = 7009;

// Fills in what the popup dialogs have in common. Sizes are dialog units of the font set here, so
// changing the face or point size rescales each dialog. The items are taken by value and moved
// into the template.
qvp::DialogTemplate MakeTemplate(const char* caption, int cx, int cy, std::vector<qvp::DialogItem> items) {
    qvp::DialogTemplate t;
    t.caption = caption;
    t.style = kDialogStyle;
    t.cx = cx;
    t.cy = cy;
    t.font_face = kDialogFace;
    t.font_points = kDialogPoints;
    t.items = std::move(items);
    return t;
}

const qvp::DialogTemplate& InputTemplate() {
    static const qvp::DialogTemplate t = MakeTemplate(
        "Dialog", 186, 73,
        {{WC_STATIC, "", 7002, SS_LEFT, 0, 8, 11, 171, 14},
         {WC_EDIT, "", 7001, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 8, 25, 171, 14},
         {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 75, 52, 50, 14},
         {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 129, 52, 50, 14}});
    return t;
}

// The ids do not follow the order on screen: 7004, delete column, comes last but lies inside the
// range 7003 to 7008 that OnInitDialog hands to CheckRadioButton. A new option needs an id within
// that range, or the range must grow with it.
const qvp::DialogTemplate& RemoveTemplate() {
    static const qvp::DialogTemplate t = MakeTemplate(
        "删除单元格选项", 126, 118,
        {{WC_BUTTON, "向左合并单元格", 7003, kRadio | WS_GROUP, 0, 16, 9, 93, 10},
         {WC_BUTTON, "向右合并单元格", 7005, kRadio, 0, 16, 21, 93, 10},
         {WC_BUTTON, "向上合并单元格", 7006, kRadio, 0, 16, 33, 93, 10},
         {WC_BUTTON, "向下合并单元格", 7007, kRadio, 0, 16, 45, 93, 10},
         {WC_BUTTON, "删除整行", 7008, kRadio, 0, 16, 57, 93, 10},
         {WC_BUTTON, "删除整列", 7004, kRadio, 0, 16, 69, 93, 10},
         {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 0, 16, 97, 50, 14},
         {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 69, 97, 50, 14}});
    return t;
}

const qvp::DialogTemplate& SplitTemplate() {
    static const qvp::DialogTemplate t = MakeTemplate(
        "拆分单元格", 143, 78,
        {{WC_STATIC, "列数：", IDC_STATIC, SS_LEFT, 0, 12, 10, 40, 14},
         {WC_EDIT, "", 7004, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 88, 8, 40, 14},
         {WC_STATIC, "行数：", IDC_STATIC, SS_LEFT, 0, 12, 29, 40, 14},
         {WC_EDIT, "", 7005, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 88, 27, 40, 14},
         {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 32, 57, 50, 14},
         {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 86, 57, 50, 14}});
    return t;
}

const qvp::DialogTemplate& SetGridTemplate() {
    static const qvp::DialogTemplate t = MakeTemplate(
        "设置单元格属性", 150, 121,
        {{WC_BUTTON, "单元格最小尺寸:", IDC_STATIC, BS_GROUPBOX, 0, 7, 7, 136, 48},
         {WC_STATIC, "单元格最小宽度:", IDC_STATIC, SS_LEFT, 0, 12, 20, 60, 8},
         {WC_EDIT, "", 7005, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 96, 17, 40, 14},
         {WC_STATIC, "单元格最小高度:", IDC_STATIC, SS_LEFT, 0, 12, 36, 60, 8},
         {WC_EDIT, "", 7006, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 96, 33, 40, 14},
         {WC_BUTTON, "固定单元格大小:", IDC_STATIC, BS_GROUPBOX, 0, 7, 57, 136, 37},
         {WC_BUTTON, "固定单元格宽度", 7007, WS_TABSTOP | BS_AUTOCHECKBOX, 0, 14, 68, 72, 10},
         {WC_BUTTON, "固定单元格高度", 7008, WS_TABSTOP | BS_AUTOCHECKBOX, 0, 14, 79, 72, 10},
         {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 36, 100, 50, 14},
         {WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 92, 100, 50, 14}});
    return t;
}

// Filled in by hand instead of through MakeTemplate, whose popup style with caption and frame does
// not suit a page that lives as a child window inside the property sheet.
const qvp::DialogTemplate& SchemeListTemplate() {
    static const qvp::DialogTemplate t = [] {
        qvp::DialogTemplate p;
        p.caption = "系统方案";
        p.style = WS_CHILD | WS_DISABLED;
        p.cx = 210;
        p.cy = 121;
        p.font_face = kDialogFace;
        p.font_points = kDialogPoints;
        p.items = {{WC_LISTVIEW, "", kSchemeListId, WS_TABSTOP | WS_BORDER | LVS_REPORT, 0, 0, 0, 209, 102},
                   {WC_BUTTON, "删除方案", 7010, WS_TABSTOP | BS_PUSHBUTTON, 0, 159, 105, 50, 14}};
        return p;
    }();
    return t;
}

// Attaches the themed caption; false (the user told) when it could not.
bool AttachCaption(CCustomTitle& title, CWnd* dialog) {
    // On false the OnInitDialog methods skip the rest of their setup but still return TRUE, so the
    // dialog opens with what the base class and the template gave it.
    if (title.SubClassWnd(dialog, 1, 1))
        return true;
    AfxMessageBox("Create custom caption failed.\n");
    return false;
}

}  // namespace

// ---- name prompt -------------------------------------------------------------------------------

CQVInputStringDlg::CQVInputStringDlg(CWnd* parent) : CDialog(&InputTemplate(), parent) {}

// Runs in both directions: UpdateData(FALSE) copies the members into the controls, and saving
// copies the controls into the members. The prompt is a static text, so only the edit box, 7001,
// brings back something new.
void CQVInputStringDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, 7002, m_strPrompt);
    DDX_Text(dx, 7001, m_strText);
}

BOOL CQVInputStringDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (AttachCaption(m_title, this)) {
        SetWindowText(m_strTitle.c_str());
        UpdateData(FALSE);
    }
    return TRUE;
}

// Seeds the edit box with the current name, so that confirming without typing returns the same
// name. An empty entry is accepted here; a caller that needs a name must check for one.
int InputSchemeName(std::string& name, const std::string& title, const std::string& prompt) {
    CQVInputStringDlg dlg;
    dlg.m_strTitle = title;
    dlg.m_strPrompt = prompt + ":";
    dlg.m_strText = name;
    const int result = static_cast<int>(dlg.DoModal());
    if (result == IDOK)
        name = dlg.m_strText;
    return result;
}

// ---- remove options ----------------------------------------------------------------------------

CQVRemoveGridDlg::CQVRemoveGridDlg(CWnd* parent) : CDialog(&RemoveTemplate(), parent) {}

// Turns the mask of allowed options into enabled radio buttons and one preselected choice. With
// left and down allowed (1 + 8 = 9), the walk selects 7007 for down, passes up and right, and ends
// on 7003 for left.
BOOL CQVRemoveGridDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!AttachCaption(m_title, this))
        return TRUE;
    struct Merge {
        uint16_t option;
        int id;
    };
    // Walked down, up, right, left: the last allowed wins, so left is preferred.
    static const Merge kMerges[] = {{kRemoveMergeDown, 7007}, {kRemoveMergeUp, 7006}, {kRemoveMergeRight, 7005},
                                    {kRemoveMergeLeft, 7003}};
    // The choice when no merge is allowed: deleting the row, which stays enabled whatever the mask
    // says, as does deleting the column.
    int selected = 7008;
    for (const Merge& m : kMerges) {
        const bool allowed = (m_nOption & m.option) != 0;
        ::EnableWindow(::GetDlgItem(m_hWnd, m.id), allowed);
        if (allowed)
            selected = m.id;
        else
            ::CheckDlgButton(m_hWnd, m.id, BST_UNCHECKED);
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, 7008), TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, 7004), TRUE);
    ::CheckRadioButton(m_hWnd, 7003, 7008, selected);
    // From here the member no longer holds the allowed mask but a result, so the mask has to be
    // used up before this line. After a cancel it still reads kRemoveColumn; callers must go by
    // the dialog's result.
    m_nOption = kRemoveColumn;
    return TRUE;
}

// Reduces the radio group to a single option bit, stored before the base class closes the dialog
// and the buttons go away.
void CQVRemoveGridDlg::OnOK() {
    static const std::pair<int, uint16_t> kOrder[] = {{7003, kRemoveMergeLeft}, {7005, kRemoveMergeRight},
                                                      {7006, kRemoveMergeUp},   {7007, kRemoveMergeDown},
                                                      {7008, kRemoveRow}};
    // The column button, 7004, is missing from the table: column is the answer when none of the
    // listed buttons is checked.
    m_nOption = kRemoveColumn;
    for (const auto& [id, option] : kOrder)
        if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED) {
            m_nOption = option;
            break;
        }
    CDialog::OnOK();
}

// ---- split counts ------------------------------------------------------------------------------

CQVSplitGridDlg::CQVSplitGridDlg(CWnd* parent) : CDialog(&SplitTemplate(), parent) {}

// Each range check directly follows the exchange of its own field, because a failed check puts the
// focus back on the control exchanged last. Counts from 1 to 10 pass; 0 or 11 keeps the dialog
// open.
void CQVSplitGridDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, 7004, m_nCols);
    DDV_MinMaxUInt(dx, m_nCols, 1, 10);
    DDX_Text(dx, 7005, m_nRows);
    DDV_MinMaxUInt(dx, m_nRows, 1, 10);
}

BOOL CQVSplitGridDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (AttachCaption(m_title, this)) {
        // Replaces whatever counts the caller had set: the prompt starts at 2 by 2. The assignment
        // must precede UpdateData(FALSE), which copies the members into the edit boxes.
        m_nCols = 2;
        m_nRows = 2;
        UpdateData(FALSE);
    }
    return TRUE;
}

// ---- cell properties ---------------------------------------------------------------------------

CQVSetGridDlg::CQVSetGridDlg(CWnd* parent) : CDialog(&SetGridTemplate(), parent) {}

// Both minimum sizes must lie in 10 to 1024 when saved. The check boxes exchange as 0 or 1 with
// the BOOL members.
void CQVSetGridDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, 7005, m_nMinWidth);
    DDV_MinMaxInt(dx, m_nMinWidth, 10, 1024);
    DDX_Text(dx, 7006, m_nMinHeight);
    DDV_MinMaxInt(dx, m_nMinHeight, 10, 1024);
    DDX_Check(dx, 7007, m_bFixedWidth);
    DDX_Check(dx, 7008, m_bFixedHeight);
}

BOOL CQVSetGridDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (AttachCaption(m_title, this)) {
        // A view put into its cell since the layout was loaded has no number (-1): the caption,
        // which sets a "-" apart as a separator, showed "(id: - 1)".
        SetWindowText(m_nViewId > 0 ? ("设置单元格属性(id:" + std::to_string(m_nViewId) + ")").c_str()
                                    : "设置单元格属性");
        UpdateData(FALSE);
    }
    return TRUE;
}

// ---- scheme manager ----------------------------------------------------------------------------

CQVSchemeListPropertyPage::CQVSchemeListPropertyPage(CQVPaneSptWnd* layout)
    : CPropertyPage(&SchemeListTemplate()), m_pLayout(layout) {}

// Attaches the list object to the control the template created, then adds one row per scheme in
// the order the layout window gives them. Without a layout window the list stays empty.
BOOL CQVSchemeListPropertyPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_list.Attach(::GetDlgItem(m_hWnd, kSchemeListId));
    m_list.InsertColumn(0, "方案名称", LVCFMT_LEFT, 300);
    std::vector<std::string> names;
    if (m_pLayout)
        m_pLayout->GetSchemeNameList(names);
    for (size_t i = 0; i < names.size(); ++i)
        m_list.InsertItem(static_cast<int>(i), names[i].c_str());
    return TRUE;
}

// The low word is the control's id. Only the delete button is handled here; other commands go on
// to the base class.
BOOL CQVSchemeListPropertyPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == 7010) {
        OnDelete();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wparam, lparam);
}

BOOL CQVSchemeListPropertyPage::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    // The header is common to all notifications. Only after the id and code have matched may it be
    // read as NMITEMACTIVATE, the form a list view sends for a double click. iItem is -1 when the
    // click missed the rows, and then nothing is pressed.
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header && header->idFrom == kSchemeListId && header->code == NM_DBLCLK) {
        // A double click on a layout chooses it as 确定 does; the sheet closes after this click.
        if (reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem >= 0)
            if (CWnd* sheet = GetParent())
                sheet->PostMessage(PSM_PRESSBUTTON, PSBTN_OK);
        return TRUE;
    }
    return CPropertyPage::OnNotify(wparam, lparam, result);
}

// Deletes the first selected row only. GetNextItem gives -1 when nothing is selected. The row
// leaves the list only after the layout window reports the scheme removed, so the list keeps
// matching the stored schemes.
void CQVSchemeListPropertyPage::OnDelete() {
    const int index = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (index < 0 || !m_pLayout)
        return;
    if (m_pLayout->RemoveScheme(m_list.GetItemText(index, 0)))
        m_list.DeleteItem(index);
}

// The last moment at which the selection can be read, since the list control goes away with the
// page; ChosenName serves the copy afterwards. It is taken however the sheet closes, so a caller
// must check for OK before using it.
void CQVSchemeListPropertyPage::OnDestroy() {
    if (m_list.m_hWnd) {
        // With several rows selected the last one wins; with none the name stays as it was, empty
        // at first.
        for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(i, LVNI_SELECTED))
            m_strChosen = m_list.GetItemText(i, 0);
        // Lets go of the window handle, which belongs to the page's own controls, before the base
        // class finishes the destruction.
        m_list.Detach();
    }
    CPropertyPage::OnDestroy();
}

// The sheet keeps a pointer to the page, which is a member and so lives as long as the sheet does.
CQVSchemeManSheet::CQVSchemeManSheet(CQVPaneSptWnd* layout) : CSPropertySheet("版面管理器"), m_page(layout) {
    AddPage(&m_page);
}
