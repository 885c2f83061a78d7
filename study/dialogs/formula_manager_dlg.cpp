// The formula manager: the tree of one tab built from the study table and the groups file, the
// study commands, and saving the tab's tree back through the groups file's writer.
#include "study/dialogs/formula_manager_dlg.h"

#include <algorithm>

#include "qv_message.h"
#include "qv_param.h"
#include "study/dialogs/calc_dialogs_module.h"
#include "study/dialogs/study_edit_dlg.h"
#include "study/study_dialogs.h"
#include "util/message_records.h"
#include "util/view_messages.h"

namespace {

// Shows one tab's studies as a tree, runs the study commands on the selected item and writes the
// tree's grouping back to the groups file. FillTree merges two sources: studies placed by the
// groups file go into its groups, and the rest of the study table goes into an extra group that is
// not saved. An item's data points to an Entry owned by m_entries, so items and entries are
// cleared and rebuilt together. m_nTab selects the study mask, the flags of a new study and the
// section of the file, so the tree must be saved before m_nTab changes or the window goes.
constexpr int kTabMasks[2] = {STUDY_INDICATOR, STUDY_SCREENING};
constexpr const char* kOthers = "其他";
constexpr const char* kNewStudyName = "新指标";
// Indexed by m_nTab, as kTabMasks is, so both must keep the tab order. STUDY_USER is what later
// lets OnDeleteOrRestore act on the study.
constexpr int32_t kNewFlags[2] = {STUDY_PLACE_MAIN | STUDY_USER | STUDY_INDICATOR, STUDY_USER | STUDY_SCREENING};

// The values are cell numbers in the IDB_FORMULA_TREE strip, so their order must match the bitmap.
// With cells 16 pixels wide, kImageUser = 2 takes x from 32 to 47.
enum TreeImage { kImageGroup = 0, kImageUserLocked, kImageUser, kImageSystemLocked, kImageSystem, kImageDeleted };

// Deletion outranks owner and lock: a deleted user study with a password gets kImageDeleted, and
// kImageUserLocked once restored.
int ImageOf(const TAStudyInfo* study) {
    if (!study)
        return kImageDeleted;
    if (study->deleted)
        return kImageDeleted;
    const bool locked = !study->password.empty();
    if (study->flags & STUDY_USER)
        return locked ? kImageUserLocked : kImageUser;
    return locked ? kImageSystemLocked : kImageSystem;
}

// For display only; commands take the study's name from its Entry, never from this text.
std::string StudyText(const std::string& name, const TAStudyInfo* study) {
    if (!study)
        return name + " <指标不存在>";
    return name + " " + study->description + ((study->flags & STUDY_USER) ? "(用户)" : "(系统)");
}

// The window at the top of the dialog's owners (else parents); null when nothing is above it.
HWND TopLevelAbove(HWND dialog) {
    HWND top = nullptr;
    for (HWND h = dialog;;) {
        HWND up = ::GetWindow(h, GW_OWNER);
        if (!up)
            up = ::GetParent(h);
        if (!up)
            return top;
        top = h = up;
    }
}

}  // namespace

CFormulaManagerDlg::CFormulaManagerDlg(CWnd* parent, std::string groupFile)
    : CDialog(IDD_FORMULA_MANAGER, parent), m_strGroupFile(std::move(groupFile)) {}

CFormulaManagerDlg::~CFormulaManagerDlg() = default;

BOOL CFormulaManagerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_tree.SubclassWindow(::GetDlgItem(m_hWnd, IDC_MANAGER_TREE));
    m_tab.SubclassWindow(::GetDlgItem(m_hWnd, IDC_MANAGER_TAB));
    // The tab positions are the values of m_nTab. SetCurSel sends no TCN_SELCHANGE, so the first
    // tree has to be built explicitly below.
    m_tab.InsertItem(0, "技术指标公式");
    m_tab.InsertItem(1, "条件选股公式");
    m_tab.SetCurSel(0);
    // White is the mask colour, so white pixels of the bitmap are drawn transparent.
    m_images.Create(IDB_FORMULA_TREE, 16, 1, RGB(255, 255, 255));
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    BuildTree();
    return TRUE;
}

// The cast holds because InsertEntry stores an Entry pointer in every item. The result stays valid
// until FillTree clears m_entries.
const CFormulaManagerDlg::Entry* CFormulaManagerDlg::EntryOf(HTREEITEM item) const {
    return item ? reinterpret_cast<const Entry*>(m_tree.GetItemData(item)) : nullptr;
}

HTREEITEM CFormulaManagerDlg::SelectedStudy() const {
    HTREEITEM item = m_tree.GetSelectedItem();
    const Entry* entry = EntryOf(item);
    return entry && entry->isStudy ? item : nullptr;
}

void CFormulaManagerDlg::BuildTree() {
    // Laid out once when filled, not after every item.
    m_tree.SendMessage(WM_SETREDRAW, FALSE);
    FillTree();
    m_tree.SendMessage(WM_SETREDRAW, TRUE);
}

void CFormulaManagerDlg::FillTree() {
    // Items go before entries, since a notification sent during the deletion may still read an
    // Entry through its item.
    m_tree.DeleteAllItems();
    m_entries.clear();
    // Must outlive `unlisted` and stay unchanged while it is in use, because the set holds views
    // into these strings.
    std::vector<TAStudyName> names;
    TAF_GetTAStudyNameList(names, kTabMasks[m_nTab]);
    // Hashed: a tab may hold a thousand studies, each looked up once as the groups place it.
    std::unordered_set<std::string_view> unlisted;
    unlisted.reserve(names.size());
    for (const TAStudyName& n : names)
        unlisted.insert(n.name);

    StudyGroups groups;
    std::string error;
    // If the file cannot be read or lacks this tab's section, all studies fall through to the last
    // group. Example: the table has A, B and C, and the file places B and an unknown D; B goes
    // into its group, D is skipped, and A and C land in the last group.
    if (ReadStudyGroups(m_strGroupFile, groups, error)) {
        const bool has = m_nTab == 0 ? groups.hasIndicators : groups.hasScreening;
        if (has)
            AddLevel(TVI_ROOT, m_nTab == 0 ? groups.indicators : groups.screening, unlisted);
    }
    // Added even when nothing is left for it. The `others` flag makes TreeLevel pass over it, so
    // neither this group nor its type reaches the file.
    HTREEITEM others = AddGroup(TVI_ROOT, kOthers, "1", true);
    // The hash set has no useful order, so the names are copied out and sorted, by byte value
    // rather than by any language's rules.
    std::vector<std::string> rest(unlisted.begin(), unlisted.end());
    std::sort(rest.begin(), rest.end());
    for (const std::string& name : rest)
        AddStudy(others, name);
}

void CFormulaManagerDlg::AddLevel(HTREEITEM parent, const std::vector<StudyGroupItem>& items,
                                  std::unordered_set<std::string_view>& unlisted) {
    for (const StudyGroupItem& item : items) {
        if (item.isStudy) {
            const TAStudyInfo* study = TAF_GetTAStudyInfoPtr(item.name);
            if (!study)
                continue;  // a study the table does not know
            AddStudy(parent, item.name, study);
            // Erasing a name twice is harmless, so a study listed in two groups gets an item in
            // both.
            unlisted.erase(item.name);
        } else {
            AddLevel(AddGroup(parent, item.name, item.type, false), item.children, unlisted);
        }
    }
}

HTREEITEM CFormulaManagerDlg::InsertEntry(HTREEITEM parent, const std::string& text, int image,
                                           std::unique_ptr<Entry> entry) {
    // The entry goes in with the item, in one message.
    TVINSERTSTRUCT ins;
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    ins.item.pszText = const_cast<char*>(text.c_str());
    // Both images are set; otherwise an item would switch to another picture while selected.
    ins.item.iImage = ins.item.iSelectedImage = image;
    // The address stays good after the move into m_entries, because moving a unique_ptr, or
    // growing the vector, does not move the Entry itself.
    ins.item.lParam = reinterpret_cast<LPARAM>(entry.get());
    HTREEITEM item = m_tree.InsertItem(&ins);
    m_entries.push_back(std::move(entry));
    return item;
}

HTREEITEM CFormulaManagerDlg::AddGroup(HTREEITEM parent, const std::string& label, const std::string& type,
                                       bool others) {
    auto entry = std::make_unique<Entry>();
    entry->name = label;
    entry->type = type;
    entry->others = others;
    return InsertEntry(parent, label, kImageGroup, std::move(entry));
}

// For callers that hold only a name; AddLevel passes the pointer it has already looked up. After a
// save this reads the record as the table now has it.
HTREEITEM CFormulaManagerDlg::AddStudy(HTREEITEM parent, const std::string& name) {
    return AddStudy(parent, name, TAF_GetTAStudyInfoPtr(name));
}

HTREEITEM CFormulaManagerDlg::AddStudy(HTREEITEM parent, const std::string& name, const TAStudyInfo* study) {
    auto entry = std::make_unique<Entry>();
    entry->isStudy = true;
    entry->name = name;
    entry->type = "0";
    return InsertEntry(parent, StudyText(name, study), ImageOf(study), std::move(entry));
}

// Expects a study item, as SelectedStudy returns, since the entry is used without a null check.
// The item keeps its place and its Entry; only text and image are renewed from the table.
void CFormulaManagerDlg::RefreshStudy(HTREEITEM item) {
    const Entry* entry = EntryOf(item);
    const TAStudyInfo* study = TAF_GetTAStudyInfoPtr(entry->name);
    m_tree.SetItemText(item, StudyText(entry->name, study).c_str());
    TVITEM tv;
    tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = item;
    tv.iImage = tv.iSelectedImage = ImageOf(study);
    m_tree.SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&tv));
}

// The reverse of AddLevel: walks the siblings from `first` and recurses into groups. Skipping the
// `others` group drops its children too, so those studies stay unfiled and are gathered again at
// the next fill.
std::vector<StudyGroupItem> CFormulaManagerDlg::TreeLevel(HTREEITEM first) const {
    std::vector<StudyGroupItem> items;
    for (HTREEITEM item = first; item; item = m_tree.GetNextSiblingItem(item)) {
        const Entry* entry = EntryOf(item);
        if (!entry || entry->others)
            continue;
        StudyGroupItem out;
        out.isStudy = entry->isStudy;
        out.type = entry->type;
        out.name = entry->name;
        if (!entry->isStudy)
            out.children = TreeLevel(m_tree.GetChildItem(item));
        items.push_back(std::move(out));
    }
    return items;
}

// The whole file is read, the tab's tree replaced and the file written at once, so a failure
// leaves it as it was and the other tab untouched.
void CFormulaManagerDlg::SaveTree() {
    // Without a window or items there is no tree to save, and going on would replace the section
    // with an empty one.
    if (!m_tree.m_hWnd || !m_tree.GetRootItem())
        return;
    StudyGroups groups;
    std::string error;
    if (!ReadStudyGroups(m_strGroupFile, groups, error))
        return;
    // A section the file does not have is not created.
    const bool has = m_nTab == 0 ? groups.hasIndicators : groups.hasScreening;
    if (!has)
        return;
    (m_nTab == 0 ? groups.indicators : groups.screening) = TreeLevel(m_tree.GetRootItem());
    WriteStudyGroups(m_strGroupFile, groups, error);
}

void CFormulaManagerDlg::OnDestroy() {
    // Runs before the base class handles the destruction, while the tree and its items can still
    // be read.
    SaveTree();
    CDialog::OnDestroy();
}

BOOL CFormulaManagerDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (HIWORD(wparam) == BN_CLICKED) {
        switch (LOWORD(wparam)) {
            case IDC_MANAGER_NEW:
                OnNew();
                return TRUE;
            case IDC_MANAGER_EDIT:
                OnEdit();
                return TRUE;
            case IDC_MANAGER_DELETE:
                OnDeleteOrRestore();
                return TRUE;
            default:
                break;
        }
    }
    // The exit button has the id IDCANCEL, so it takes this path and the base class closes the
    // dialog.
    return CDialog::OnCommand(wparam, lparam);
}

BOOL CFormulaManagerDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* nm = reinterpret_cast<const NMHDR*>(lparam);
    if (nm && nm->idFrom == static_cast<UINT_PTR>(IDC_MANAGER_TAB) && nm->code == TCN_SELCHANGE) {
        // Must come before m_nTab changes: SaveTree picks the section by it, and the old tab's
        // tree would otherwise be written over the other tab's section.
        SaveTree();
        // Anything but 1, including -1 for no selection, becomes 0, so m_nTab stays a valid index
        // into the two-element tables.
        m_nTab = m_tab.GetCurSel() == 1 ? 1 : 0;
        BuildTree();
        return TRUE;
    }
    if (nm && nm->idFrom == static_cast<UINT_PTR>(IDC_MANAGER_TREE)) {
        if (nm->code == TVN_SELCHANGED) {
            OnSelectionChanged();
            return TRUE;
        }
        if (nm->code == NM_DBLCLK) {
            // A double click on a group does nothing, because OnEdit returns when no study is
            // selected.
            OnEdit();
            return TRUE;
        }
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

void CFormulaManagerDlg::Tell(const char* text) {
    ::MessageBox(m_hWnd, text, "公式管理器", MB_OK);
}

// The button names what its next press will do. Selecting a group leaves the caption as it was.
void CFormulaManagerDlg::OnSelectionChanged() {
    HTREEITEM item = SelectedStudy();
    if (!item)
        return;
    const TAStudyInfo* study = TAF_GetTAStudyInfoPtr(EntryOf(item)->name);
    ::SetDlgItemText(m_hWnd, IDC_MANAGER_DELETE, study && study->deleted ? "恢复" : "删除");
}

void CFormulaManagerDlg::OnNew() {
    HTREEITEM selected = m_tree.GetSelectedItem();
    if (!selected) {
        Tell("请在左边公式树中选中一个与要新建公式同类型的节点");
        return;
    }
    // A selected study stands for the group it is in. One at the top level has no parent item,
    // hence the fallback to TVI_ROOT.
    HTREEITEM group = EntryOf(selected)->isStudy ? m_tree.GetParentItem(selected) : selected;
    if (!group)
        group = TVI_ROOT;
    TAStudyInfo study;
    study.name = kNewStudyName;
    study.flags = kNewFlags[m_nTab];
    // Repeats until the name is free or the user cancels. `study` lives outside the loop, so a
    // reopened editor gets the same record back rather than a blank one.
    for (;;) {
        // The editor itself, not the exported edit: a reopened record that the user gave a
        // password would ask for it first, and a cancelled prompt would throw the study away.
        CStudyEditDlg editor(this, &study, false);
        if (editor.DoModal() != IDOK)
            return;
        if (!TAF_GetTAStudyInfoPtr(study.name))
            break;
        const std::string text = "指标名称<" + study.name + ">已存在! 请换用其它名称。";
        Tell(text.c_str());
    }
    if (!TAF_SaveTAStudyInfo(study, false)) {
        Tell("保存指标失败");
        return;
    }
    if (study.flags & STUDY_INDICATOR)
        Announce(study);
    // Comes after the save, because AddStudy looks the record up by name. A study added to the
    // `others` group is not written to the file and shows up there again at the next fill.
    HTREEITEM item = AddStudy(group, study.name);
    // TVI_ROOT is a marker, not an item, so it cannot be expanded.
    if (group != TVI_ROOT)
        m_tree.Expand(group, TVE_EXPAND);
    m_tree.EnsureVisible(item);
    m_tree.SelectItem(item);
    m_tree.SetFocus();
}

void CFormulaManagerDlg::Announce(const TAStudyInfo& study) {
    HWND top = TopLevelAbove(m_hWnd);
    // Checked before the record is built, as without a receiver nobody would take ownership of it.
    if (!top)
        return;
    auto record = std::make_unique<tagQVKeyWizzardStr>();
    record->code = study.name;
    record->name = study.description;
    record->kind = "Indicator";
    tagQVMessageMapStr change;
    change.msg = QVRWM_CHANGE_PARAM;
    change.message.params.Add(new TQVParam<std::string, QVPT_STUDY>(study.name));
    record->messages.push_back(std::move(change));
    // The receiver owns the record from here on.
    ::SendMessage(top, QVRWM_CHANGE_KEYWIZZARD, 0, reinterpret_cast<LPARAM>(record.release()));
}

void CFormulaManagerDlg::OnEdit() {
    HTREEITEM item = SelectedStudy();
    if (!item)
        return;
    // A copy is edited, so the table changes only when the edit is accepted and saved.
    TAStudyInfo study;
    if (!TAF_GetTAStudyInfo(EntryOf(item)->name, study)) {
        Tell("当前指标无效");
        return;
    }
    if (TAF_DoStudyEdit(m_hWnd, &study, 1)) {
        if (TAF_SaveTAStudyInfo(study, true))
            RefreshStudy(item);
        else
            Tell("保存指标失败");
    }
    m_tree.SetFocus();
}

void CFormulaManagerDlg::OnDeleteOrRestore() {
    HTREEITEM item = SelectedStudy();
    if (!item) {
        Tell("请选择要删除的指标");
        return;
    }
    const std::string& name = EntryOf(item)->name;
    const TAStudyInfo* study = TAF_GetTAStudyInfoPtr(name);
    if (!study) {
        Tell("当前指标无效");
        return;
    }
    // Only user studies can be deleted or restored; system ones stop here.
    if (!(study->flags & STUDY_USER)) {
        Tell("无删除系统指标权限");
        return;
    }
    // The new state is worked out before the call, so `study` need not be read after the table
    // changes. A live study gives true, and the button then offers to restore.
    const bool deleted = !study->deleted;
    TAF_DeleteTAStudyInfo(name, deleted);
    ::SetDlgItemText(m_hWnd, IDC_MANAGER_DELETE, deleted ? "恢复" : "删除");
    // The item stays in its group with the deleted image, so it can be restored from the same
    // place and SaveTree keeps its position.
    RefreshStudy(item);
}
