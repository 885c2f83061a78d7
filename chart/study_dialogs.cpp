// The study picker, the parameter dialog and the usage-note viewer of the chart.
#include "chart/study_dialogs.h"

#include <algorithm>
#include <cstdio>

#include "chart/internal/chart_resources.h"
#include "platform/controls/controls.h"
#include "platform/controls/spin.h"
#include "platform/sys/profile.h"
#include "util/install_paths.h"
#include "util/qvml_dom.h"

namespace {

// Serves three dialogs around chart studies: a tree to pick one from, an editor for its integer
// parameters and a viewer for its usage note. StudyPickTree reads a group file into nested items
// without needing a window, and the picker copies them into its tree control. Item data of 0 marks
// a study and anything else a group, which is how SelectedStudy tells them apart. Results are
// stored on OK, in selectedName or values. The picker can also open the viewer for the selected
// study.
constexpr int kGroupImage = 0;
constexpr int kStudyImage = 2;
constexpr int kParamRows = 10;
// Each row holds the ids of label, edit field and spin button, in that order. The ids follow no
// regular step, so they are looked up rather than calculated.
constexpr int kRowIds[kParamRows][3] = {{5009, 5006, 5008}, {5010, 5007, 5011}, {5012, 5013, 5014},
                                        {5015, 5016, 5017}, {5018, 5019, 5020}, {5021, 5022, 5023},
                                        {5024, 5025, 5026}, {5027, 5028, 5029}, {5030, 5031, 5032},
                                        {5033, 5034, 5035}};

// Fills one level and calls itself for groups. The first level is depth 1; a group at depth
// kMaxPickDepth is still listed, but without children.
void FillLevel(CQVMLDom& dom, const CQVMLNode& node, int placeMask, int depth, std::vector<StudyPickItem>& out) {
    if (depth > kMaxPickDepth)
        return;
    const CQVMLNodeList children = dom.ptrGetNodeChildren(node);
    for (long i = 0; i < children.GetLength(); ++i) {
        const CQVMLNode child = children.GetItem(i);
        if (child.GetNodeType() != CQVMLNode::kElement || child.GetNodeName() != "Item")
            continue;
        // An Item lacking either attribute ends its level: the entries before it stay, those after
        // it are not read.
        if (!dom.bNodeHasAttribute(child, "Type") || !dom.bNodeHasAttribute(child, "Name"))
            return;
        const std::string type = dom.cszGetNodeAttribute(child, "Type");
        const std::string name = dom.cszGetNodeAttribute(child, "Name");
        StudyPickItem item;
        if (type == "0") {
            const TAStudyInfo* info = TAF_GetTAStudyInfoPtr(name);
            // All bits of the mask must be present: a mask of 6 accepts flags 7 and refuses 4, and
            // a mask of 0 accepts every known study.
            if (!info || (info->flags & placeMask) != placeMask)
                continue;
            // StudyNameOfItem cuts this text at the first space to get the name back, so the name
            // must come first and hold no space.
            item.text = name + " " + info->description;
            item.image = kStudyImage;
            item.data = 0;
        } else {
            item.text = name;
            item.image = kGroupImage;
            // A Type of "3" gives 3; it is the non-zero value that keeps a group from being taken
            // for a study.
            item.data = static_cast<uintptr_t>(std::atoi(type.c_str()));
            FillLevel(dom, child, placeMask, depth + 1, item.children);
        }
        // A group is added even when the mask left it without studies.
        out.push_back(std::move(item));
    }
}

// Reads at most 63 characters; an empty field gives an empty text, which the callers' atoi turns
// into 0.
std::string EditText(HWND dialog, int id) {
    char text[64] = {};
    ::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

void SetEditInt(HWND dialog, int id, int32_t value) {
    ::SetDlgItemText(dialog, id, std::to_string(value).c_str());
}

}  // namespace

// A file that does not open, or lacks the configuration or root node, gives an empty list, so the
// picker comes up empty instead of failing.
std::vector<StudyPickItem> StudyPickTree(const std::string& groupFile, const std::string& rootNode, int placeMask) {
    std::vector<StudyPickItem> items;
    try {
        CQVMLDom dom;
        if (!dom.bOpen(groupFile))
            return items;
        const CQVMLNode config = dom.ptrSelectSingleNode("configuration");
        if (!config)
            return items;
        const CQVMLNode root = dom.ptrGetNodeChild(config, rootNode);
        if (!root)
            return items;
        FillLevel(dom, root, placeMask, 1, items);
    } catch (const std::exception&) {
        // What was filled before the document failed stays.
    }
    return items;
}

// "MA trend line" gives "MA"; a text without a space comes back whole.
std::string StudyNameOfItem(const std::string& text) {
    return text.substr(0, text.find(' '));
}

std::string StudyUsageText(const std::string& study) {
    const std::string file = QV_GetSysPath(0) + "/TA/TAStudyUsage.ini";
    char buffer[2000] = {};
    const uint32_t n = ::GetPrivateProfileSection(study.c_str(), buffer, sizeof buffer, file.c_str());
    std::string text;
    // The section arrives as lines that each end in a null, with one more null after the last. For
    // "a=1" and "b=2" the position goes 0, 4, 8 and stops there. A section longer than the buffer
    // is cut.
    for (uint32_t at = 0; at < n && buffer[at] != '\0';) {
        const std::string line(buffer + at);
        text += line + "\r\n";
        at += static_cast<uint32_t>(line.size()) + 1;
    }
    return text.empty() ? "此指标无用法注释" : text;
}

// ---- study picker ----------------------------------------------------------------------------

CSelectStudyDlg::CSelectStudyDlg(CWnd* parent) : CDialog(IDD_TA_SELECT_STUDY, parent) {}

BOOL CSelectStudyDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Attached before Fill, which inserts through it. The control belongs to the dialog, so both
    // ways of closing detach it first.
    tree.Attach(::GetDlgItem(GetSafeHwnd(), 5000));
    // The list is a member because the tree control uses it without owning it. If it cannot be
    // made, the tree works without pictures.
    if (imageList.Create(IDB_TA_TREE, 16, 1, RGB(255, 255, 255)))
        tree.SetImageList(&imageList, TVSIL_NORMAL);
    Fill(StudyPickTree(groupFile, rootNode, placeMask), TVI_ROOT);
    if (HTREEITEM first = tree.GetRootItem())
        tree.Expand(first, TVE_EXPAND);
    return TRUE;
}

// A parent is inserted before its children, since they need its handle. The image is passed twice,
// so an entry looks the same selected or not.
void CSelectStudyDlg::Fill(const std::vector<StudyPickItem>& items, HTREEITEM parent) {
    for (const StudyPickItem& item : items) {
        HTREEITEM added = tree.InsertItem(item.text.c_str(), item.image, item.image, parent);
        tree.SetItemData(added, item.data);
        Fill(item.children, added);
    }
}

// Empty when nothing or a group is selected, and also once the tree is detached.
std::string CSelectStudyDlg::SelectedStudy() const {
    HTREEITEM item = tree.GetSafeHwnd() ? tree.GetSelectedItem() : nullptr;
    if (!item || tree.GetItemData(item) != 0)
        return {};
    return StudyNameOfItem(tree.GetItemText(item));
}

// The selection is read while the tree is still attached. With a group selected the dialog closes
// all the same, and selectedName keeps its earlier value.
void CSelectStudyDlg::OnOK() {
    const std::string name = SelectedStudy();
    if (!name.empty())
        selectedName = name;
    tree.Detach();
    CDialog::OnOK();
}

BOOL CSelectStudyDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    // The usage button: on a group, or with no selection, it does nothing, but the command still
    // counts as handled.
    if (LOWORD(wparam) == 5001) {
        const std::string name = SelectedStudy();
        if (!name.empty()) {
            CStudyUsageDlg note;
            note.studyName = name;
            note.text = StudyUsageText(name);
            note.DoModal();
        }
        return TRUE;
    }
    if (LOWORD(wparam) == IDCANCEL)
        tree.Detach();
    return CDialog::OnCommand(wparam, lparam);
}

BOOL CSelectStudyDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    // A double click on a study acts as OK; on a group it goes to the default handling, which
    // opens or closes the branch.
    if (header && header->idFrom == 5000 && header->code == NM_DBLCLK && !SelectedStudy().empty()) {
        OnOK();
        return TRUE;
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

// ---- parameters ------------------------------------------------------------------------------

CChangeStudyParamDlg::CChangeStudyParamDlg() : CDialog(IDD_TA_STUDY_PARAM, nullptr) {}

int CChangeStudyParamDlg::LabelId(int r) {
    return kRowIds[r][0];
}
int CChangeStudyParamDlg::EditId(int r) {
    return kRowIds[r][1];
}
int CChangeStudyParamDlg::SpinId(int r) {
    return kRowIds[r][2];
}

// Steps first and limits afterwards, with the bounds accepted in either order. For a range of 1 to
// 100, up from 100 stays at 100, and down from a typed 250 gives 100. Without study information,
// or for a row outside its parameters, the step is not limited.
int32_t CChangeStudyParamDlg::StepValue(const TAStudyInfo* info, int row, int32_t value, bool up) {
    value += up ? 1 : -1;
    if (info && row >= 0 && static_cast<size_t>(row) < info->params.size()) {
        const TAStudyParam& p = info->params[static_cast<size_t>(row)];
        value = std::clamp(value, std::min(p.min, p.max), std::max(p.min, p.max));
    }
    return value;
}

BOOL CChangeStudyParamDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!studyInfo)
        return TRUE;
    SetWindowText(("[" + studyInfo->name + "]指标参数调整").c_str());
    const HWND dialog = GetSafeHwnd();
    // The dialog has ten rows, so a study with twelve parameters shows its first ten.
    const int shown = std::min<int>(kParamRows, static_cast<int>(studyInfo->params.size()));
    for (int r = 0; r < kParamRows; ++r) {
        if (r < shown) {
            const TAStudyParam& p = studyInfo->params[static_cast<size_t>(r)];
            ::SetDlgItemText(dialog, LabelId(r), p.name.c_str());
            // The list of values may be shorter than the parameters; rows beyond it show the
            // default.
            SetEditInt(dialog, EditId(r), static_cast<size_t>(r) < values.size() ? values[static_cast<size_t>(r)]
                                                                                  : p.defaultValue);
            continue;
        }
        for (int id : {LabelId(r), EditId(r), SpinId(r)})
            ::ShowWindow(::GetDlgItem(dialog, id), SW_HIDE);
    }
    return TRUE;
}

BOOL CChangeStudyParamDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    // Puts the defaults into the edit fields alone; values changes when OK is pressed, so
    // cancelling still discards the reset.
    if (LOWORD(wparam) == 5004 && studyInfo) {
        const int shown = std::min<int>(kParamRows, static_cast<int>(studyInfo->params.size()));
        for (int r = 0; r < shown; ++r)
            SetEditInt(GetSafeHwnd(), EditId(r), studyInfo->params[static_cast<size_t>(r)].defaultValue);
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

BOOL CChangeStudyParamDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header && header->code == UDN_DELTAPOS) {
        for (int r = 0; r < kParamRows; ++r) {
            if (static_cast<int>(header->idFrom) != SpinId(r))
                continue;
            const auto* change = reinterpret_cast<const NMUPDOWN*>(lparam);
            // The edit text is the source of the number, not the position of the spin button, so a
            // typed value is stepped from where it stands. A negative delta is the up arrow.
            const int32_t value = std::atoi(EditText(GetSafeHwnd(), EditId(r)).c_str());
            SetEditInt(GetSafeHwnd(), EditId(r), StepValue(studyInfo, r, value, change->iDelta < 0));
            *result = 0;
            return TRUE;
        }
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

void CChangeStudyParamDlg::OnOK() {
    if (studyInfo) {
        const size_t count = studyInfo->params.size();
        // The list grows to the parameter count but never shrinks, so extra entries at its end
        // survive.
        if (values.size() < count)
            values.resize(count);
        for (size_t r = 0; r < count && r < static_cast<size_t>(kParamRows); ++r)
            values[r] = std::atoi(EditText(GetSafeHwnd(), EditId(static_cast<int>(r))).c_str());
    }
    CDialog::OnOK();
}

// ---- usage note ------------------------------------------------------------------------------

CStudyUsageDlg::CStudyUsageDlg() : CDialog(IDD_TA_STUDY_USAGE, nullptr) {}

// Both studyName and text must be filled in before DoModal, as the picker does, because they are
// read once here.
BOOL CStudyUsageDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(("[" + studyName + "]指标用法注释").c_str());
    ::SetDlgItemText(GetSafeHwnd(), 5003, text.c_str());
    return TRUE;
}
