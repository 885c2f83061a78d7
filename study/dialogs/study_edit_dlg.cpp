// The study editor: filling from the record, the parameter grid, the formula box with its
// colouring, test compiles and OK.
#include "study/dialogs/study_edit_dlg.h"

#include <algorithm>

#include "platform/controls/text_cut.h"
#include "study/dialogs/calc_dialogs_module.h"
#include "study/dialogs/pass_word_dlg.h"
#include "study/study_dialogs.h"
#include "study/study_formula.h"

namespace {

// Rows 1 to 10 hold parameters, below the heading row 0. Filling, compiling and storing all go by
// this count.
constexpr int kParamRows = 10;
constexpr int kGridColumns = 5;
constexpr int kGridColumnWidth = 60;
constexpr COLORREF kGridTextBack = RGB(255, 255, 224);
constexpr LONG kFormulaFontGrowth = 10;  // twips: half a point
constexpr WORD kNumberUpperLetters = 4;
constexpr size_t kTestDescriptionBytes = 20;

// The text is what the user sees; the value travels as item data, so the wording or order of a
// list can change without touching the record.
struct ListItem {
    const char* text;
    int value;
};
// These values are merged into the record's flags as they stand, so they must stay within the bits
// of STUDY_PLACE_MAIN and STUDY_PLACE_SUB. 3 is 1 and 2 together.
constexpr ListItem kPlacements[] = {{"主图指标", 1}, {"副图指标", 2}, {"主图和副图", 3}};
constexpr ListItem kOverlays[] = {{"不叠加", 0}, {"K线", 2}, {"美国线", 6}};

// Hidden for screening formulas, with their labels. They are hidden and not emptied, so WriteStudy
// still reads back what FillFromStudy put in them.
constexpr int kLineControls[] = {IDC_STUDY_PLACEMENT,       IDC_STUDY_OVERLAY,       IDC_STUDY_AXIS_LINES,
                                 IDC_STUDY_CRITICAL_LINES,  IDC_STUDY_PLACEMENT_LABEL, IDC_STUDY_OVERLAY_LABEL,
                                 IDC_STUDY_AXIS_LABEL,      IDC_STUDY_CRITICAL_LABEL};

void FillList(CComboBox& list, const ListItem* items, size_t count) {
    list.ResetContent();
    for (size_t i = 0; i < count; ++i) {
        // The value is attached at the index AddString returns, because a sorted list may place
        // the entry elsewhere than at i.
        const int at = list.AddString(items[i].text);
        list.SetItemData(at, static_cast<uintptr_t>(items[i].value));
    }
}

void SelectValue(CComboBox& list, int value) {
    for (int i = 0; i < list.GetCount(); ++i) {
        if (static_cast<int>(list.GetItemData(i)) == value) {
            list.SetCurSel(i);
            return;
        }
    }
    // A value that is not listed shows the first entry, and OK then stores that entry's value. A
    // record with neither placement bit, for example, opens as placement 1.
    list.SetCurSel(0);
}

// Used on parameter names, so that a cell holding only blanks counts as empty. Leading blanks
// stay.
std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

// The part of `text` at [start, start + length), empty where the offsets leave the text.
std::string Cut(const std::string& text, int32_t start, int32_t length) {
    // substr throws when the start lies beyond the text, so the offsets are checked first. A
    // length that runs past the end needs no check, as substr shortens it.
    if (start < 0 || length <= 0 || static_cast<size_t>(start) >= text.size())
        return {};
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

// "出错语句:%s\r\n位置:%d<<%s>>\r\n出错代码:%d\r\n错误描述:%s" with the error's fields.
std::string CompileMessage(const std::string& formula, const CompileErrorInfo& error) {
    const std::string statement = Cut(formula, error.statementStart, error.statementLength);
    // The token's offset counts from its statement, not from the formula: with statementStart 10
    // and tokenStart 4 the token is cut at 14, while the message shows position 4.
    const std::string token = Cut(formula, error.statementStart + error.tokenStart, error.tokenLength);
    return "出错语句:" + statement + "\r\n位置:" + std::to_string(error.tokenStart) + "<<" + token +
           ">>\r\n出错代码:" + std::to_string(error.code) + "\r\n错误描述:" + error.text;
}

}  // namespace

CStudyEditDlg::CStudyEditDlg(CWnd* parent, TAStudyInfo* study, bool lockName)
    : CDialog(IDD_STUDY_EDIT, parent), m_pStudy(study), m_bLockName(lockName) {}

CStudyEditDlg::~CStudyEditDlg() {
    WipeSecret(m_strPassword);
}

// The order matters. The list boxes are attached before they are filled, the grid exists before
// the record goes into it, and the keywords are loaded before the first colouring. Change notices
// are switched on only in SetUpFormulaBox, after the formula has been set.
BOOL CStudyEditDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_formula.SubclassWindow(::GetDlgItem(m_hWnd, IDC_STUDY_FORMULA));
    m_placement.SubclassWindow(::GetDlgItem(m_hWnd, IDC_STUDY_PLACEMENT));
    m_overlay.SubclassWindow(::GetDlgItem(m_hWnd, IDC_STUDY_OVERLAY));
    FillList(m_placement, kPlacements, std::size(kPlacements));
    FillList(m_overlay, kOverlays, std::size(kOverlays));
    // The two buttons carry no action.
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_STUDY_IMPORT), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_STUDY_INSERT_FUNCTION), SW_HIDE);

    // In dialog units, which MapDialogRect turns into pixels for the dialog's font, so the grid
    // scales with the template's controls.
    RECT area{7, 53, 221, 166};
    ::MapDialogRect(m_hWnd, &area);
    m_grid.Create(area, this, IDC_STUDY_PARAMS);
    // In the tab order after the password box.
    ::SetWindowPos(m_grid.m_hWnd, ::GetDlgItem(m_hWnd, IDC_STUDY_PASSWORD), 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // Without a record the grid is given no rows or headings; ParamNames therefore also stops at
    // the grid's own row count.
    if (m_pStudy) {
        SetUpGrid();
        FillFromStudy();
    }
    // A disabled box still returns its text, so WriteStudy stores the locked name unchanged.
    if (m_bLockName)
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_STUDY_NAME), FALSE);
    SetUpFormulaBox();
    m_search.LoadKeywords();
    ColourAll();
    return TRUE;
}

void CStudyEditDlg::SetUpGrid() {
    m_grid.SetTextBkColor(kGridTextBack);
    m_grid.SetColumnCount(kGridColumns);
    m_grid.SetRowCount(kParamRows + 1);
    m_grid.SetFixedRowCount(1);
    m_grid.SetFixedColumnCount(1);
    for (int c = 0; c < kGridColumns; ++c)
        m_grid.SetColumnWidth(c, kGridColumnWidth);
    // FillFromStudy and WriteStudy address these columns by number: 1 name, 2 minimum, 3 maximum,
    // 4 default. A new order here has to be made in both of them too.
    const char* heads[kGridColumns] = {"序号", "参数", "最小值", "最大值", "默认值"};
    for (int c = 0; c < kGridColumns; ++c)
        m_grid.SetItemText(0, c, heads[c]);
    for (int r = 1; r <= kParamRows; ++r)
        m_grid.SetItemText(r, 0, std::to_string(r).c_str());
}

// Needs a record: the caller checks m_pStudy. WriteStudy is the counterpart, and a field shown
// here is read back from its control there.
void CStudyEditDlg::FillFromStudy() {
    const TAStudyInfo& s = *m_pStudy;
    ::SetDlgItemText(m_hWnd, IDC_STUDY_NAME, s.name.c_str());
    ::SetDlgItemText(m_hWnd, IDC_STUDY_DESCRIPTION, s.description.c_str());
    ::CheckDlgButton(m_hWnd, IDC_STUDY_HAS_PASSWORD, s.password.empty() ? BST_UNCHECKED : BST_CHECKED);
    ::SetDlgItemText(m_hWnd, IDC_STUDY_PASSWORD, s.password.c_str());
    ::SetDlgItemText(m_hWnd, IDC_STUDY_AXIS_LINES, FormatStudyLines(s.axisLines).c_str());
    ::SetDlgItemText(m_hWnd, IDC_STUDY_CRITICAL_LINES, FormatStudyLines(s.criticalLines).c_str());
    // The mask leaves only the two placement bits, since SelectValue compares for equality and any
    // other flag would spoil the match.
    SelectValue(m_placement, s.flags & (STUDY_PLACE_MAIN | STUDY_PLACE_SUB));
    SelectValue(m_overlay, s.overlayType);
    // Parameter i goes to row i + 1, and the count is capped at the rows the grid has.
    const size_t shown = std::min<size_t>(s.params.size(), kParamRows);
    for (size_t i = 0; i < shown; ++i) {
        const TAStudyParam& p = s.params[i];
        const int row = static_cast<int>(i) + 1;
        m_grid.SetItemText(row, 1, p.name.c_str());
        m_grid.SetItemText(row, 2, std::to_string(p.min).c_str());
        m_grid.SetItemText(row, 3, std::to_string(p.max).c_str());
        m_grid.SetItemText(row, 4, std::to_string(p.defaultValue).c_str());
    }
    ::SetWindowText(::GetDlgItem(m_hWnd, IDC_STUDY_FORMULA), s.formula.c_str());
    std::string caption = GetWindowText();
    if (s.flags & STUDY_INDICATOR)
        caption += " - 技术指标公式";
    else if (s.flags & STUDY_SCREENING)
        caption += " - 条件选股公式";
    SetWindowText(caption.c_str());
    if (s.flags & STUDY_SCREENING)
        HideLineControls();
}

void CStudyEditDlg::HideLineControls() {
    for (int id : kLineControls)
        ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
}

void CStudyEditDlg::SetUpFormulaBox() {
    CHARFORMAT cf;
    m_formula.SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
    cf.dwMask = CFM_BOLD | CFM_SIZE;
    cf.dwEffects |= CFE_BOLD;
    cf.yHeight += kFormulaFontGrowth;
    m_formula.SetDefaultCharFormat(cf);
    PARAFORMAT pf;
    pf.dwMask = PFM_NUMBERING;
    pf.wNumbering = kNumberUpperLetters;
    // Paragraph formatting applies to the selected paragraphs, so everything is selected for the
    // lettering and the caret then returns to the start.
    m_formula.SetSel(0, -1);
    m_formula.SetParaFormat(pf);
    m_formula.SetSel(0, 0);
    // A rich edit control sends EN_CHANGE only when its event mask asks for it, and OnCommand's
    // colouring depends on that notice. The other bits of the mask are kept.
    m_formula.SetEventMask(m_formula.SendMessage(EM_GETEVENTMASK) | ENM_CHANGE);
}

// Sees typed keys only. Pasted text keeps its case in the box, and the colouring scan raises
// letters for itself.
BOOL CStudyEditDlg::PreTranslateMessage(MSG* msg) {
    // Formulas are upper case; double-byte characters arrive otherwise, so no trail byte changes.
    if (msg->message == WM_CHAR && msg->hwnd == m_formula.m_hWnd && msg->wParam >= 'a' && msg->wParam <= 'z')
        msg->wParam -= 'a' - 'A';
    return CDialog::PreTranslateMessage(msg);
}

BOOL CStudyEditDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const UINT code = HIWORD(wparam);
    if (id == IDC_STUDY_TEST && code == BN_CLICKED) {
        OnTest();
        return TRUE;
    }
    if (id == IDC_STUDY_FORMULA && code == EN_CHANGE) {
        // IsBusy is true while a scan hands out its runs, so a change notice caused by setting a
        // colour does not start another scan inside it.
        if (!m_search.IsBusy() && m_formula.m_hWnd)
            ColourAfterChange();
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

LRESULT CStudyEditDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_STUDY_EDIT_COLOUR) {
        // The run lives on the sender's stack. This message must be sent, not posted, or the
        // pointer would be stale on arrival.
        if (const auto* run = reinterpret_cast<const XSearchRun*>(lparam))
            ApplyColour(*run);
        return 0;
    }
    return CDialog::WindowProc(message, wparam, lparam);
}

LRESULT CFormulaBox::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // Counted before the base class acts, so a notice raised during the change already finds the
    // new count. Ordinary typing does not count here; FollowText detects it by comparing texts.
    if (!m_bColouring && (message == WM_SETTEXT || message == EM_STREAMIN || message == EM_SETCHARFORMAT))
        ++m_nResets;
    return CRichEditCtrl::WindowProc(message, wparam, lparam);
}

// Moves the box's selection, so whoever starts a colouring has to put the selection back
// afterwards.
void CStudyEditDlg::ApplyColour(const XSearchRun& run) {
    if (!m_formula.m_hWnd)
        return;
    m_formula.m_bColouring = true;
    m_formula.SetSel(run.start, run.end);
    CHARFORMAT cf;
    cf.dwMask = CFM_COLOR;
    // Zero effects under CFM_COLOR also switch off the automatic colour, which would make the
    // control ignore crTextColor.
    cf.dwEffects = 0;
    cf.crTextColor = run.colour;
    m_formula.SetSelectionCharFormat(cf);
    m_formula.m_bColouring = false;
    // Typed text takes the colour set last, also when the range is empty.
    m_typingColour = run.colour;
    if (run.start < 0 || run.end <= run.start)
        return;
    const auto end = static_cast<size_t>(run.end);
    // Positions skipped over are marked unknown. With 3 remembered and a run from 5 to 8,
    // positions 3 and 4 become kNoColour and 5 to 7 take the run's colour.
    if (m_shownColours.size() < end)
        m_shownColours.resize(end, kNoColour);
    std::fill(m_shownColours.begin() + run.start, m_shownColours.begin() + run.end, run.colour);
}

// Alternates between skipping positions that already show the colour and collecting those that do
// not. For six positions, black except 2 and 3, asking for black sends a single run from 2 to 4.
// Positions past the end of m_shownColours count as not shown.
void CStudyEditDlg::BringToColour(long from, long to, uint32_t colour) {
    auto shown = [this, colour](long pos) {
        return static_cast<size_t>(pos) < m_shownColours.size() && m_shownColours[static_cast<size_t>(pos)] == colour;
    };
    for (long at = std::max(from, 0L); at < to;) {
        while (at < to && shown(at))
            ++at;
        long end = at;
        while (end < to && !shown(end))
            ++end;
        if (end > at) {
            const XSearchRun run{at, end, colour};
            SendMessage(WM_STUDY_EDIT_COLOUR, 0, reinterpret_cast<LPARAM>(&run));
        }
        at = end;
    }
}

void CStudyEditDlg::FollowText(const std::string& text) {
    // The box was set or formatted from elsewhere, so no remembered colour holds, nor does the
    // typing colour. The counts are only compared for equality.
    if (m_nShownResets != m_formula.m_nResets) {
        m_nShownResets = m_formula.m_nResets;
        m_shownColours.clear();
        m_typingColour = kNoColour;
    }
    const size_t same = CXSearch::SameBytes(text, m_shownText);
    if (same == text.size() && same == m_shownText.size())
        return;
    // SameBytes counts bytes while colours are kept per character, so the offset is converted.
    // Going from "MA+1" to "MA+12" keeps four colours. An insertion in the middle drops all
    // colours from there on, because the later positions have shifted.
    const auto kept = static_cast<size_t>(m_search.PositionOf(text, same));
    if (m_shownColours.size() > kept)
        m_shownColours.resize(kept);
    m_shownText = text;
}

std::string CStudyEditDlg::ItemText(int id) const {
    const HWND item = ::GetDlgItem(m_hWnd, id);
    // One byte more than the length, for the terminator GetWindowText writes. The text is then cut
    // to the count actually copied, as the reported length may be larger.
    std::string text(static_cast<size_t>(::GetWindowTextLength(item)) + 1, '\0');
    text.resize(static_cast<size_t>(::GetWindowText(item, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string CStudyEditDlg::FormulaText() const {
    return ItemText(IDC_STUDY_FORMULA);
}

// The result refers to m_formulaText, so the next call overwrites what an earlier caller still
// holds.
const std::string& CStudyEditDlg::ReadFormula() {
    // Read into the same buffer each time: a long formula is read once per key.
    const int length = ::GetWindowTextLength(m_formula.m_hWnd);
    m_formulaText.resize(static_cast<size_t>(length) + 1);
    m_formulaText.resize(static_cast<size_t>(
        ::GetWindowText(m_formula.m_hWnd, m_formulaText.data(), static_cast<int>(m_formulaText.size()))));
    return m_formulaText;
}

// Rows without a name are skipped and the later ones move up: names in rows 1 and 3 become the
// first and second parameter. WriteStudy skips by the same rule, so the order compiled is the
// order stored.
std::vector<std::string> CStudyEditDlg::ParamNames() const {
    std::vector<std::string> names;
    for (int r = 1; r <= kParamRows && r < m_grid.GetRowCount(); ++r) {
        std::string name = TrimRight(m_grid.GetItemText(r, 1));
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

// Works on what the controls show, not on the record, and keeps only success or failure. An error
// is shown whether or not `announce` is set.
bool CStudyEditDlg::Compile(bool announce) {
    const std::string formula = FormulaText();
    CompileResult program;
    CompileErrorInfo error;
    const bool ok = TAF_CompileStudyFormula(formula, ParamNames(), program, error);
    if (!ok)
        ::MessageBox(m_hWnd, CompileMessage(formula, error).c_str(), "指标编辑器", MB_OK);
    else if (announce)
        ::MessageBox(m_hWnd, "编译成功", "指标编辑器", MB_OK);
    ColourAll();
    return ok;
}

void CStudyEditDlg::OnTest() {
    std::string description = ItemText(IDC_STUDY_DESCRIPTION);
    // The limit is in bytes: ten double-byte characters fill it. The result goes back into the
    // box, so a later OK stores the shortened description.
    description.resize(qvp::GbkFitLength(description, kTestDescriptionBytes));
    ::SetDlgItemText(m_hWnd, IDC_STUDY_DESCRIPTION, description.c_str());
    Compile(true);
}

void CStudyEditDlg::ColourAll() {
    CHARRANGE selection;
    m_formula.GetSel(selection);
    const std::string text = FormulaText();
    // Takes note of the new text and reset count first. Otherwise the next key's FollowText would
    // still find the old count and throw away the colours recorded below.
    FollowText(text);
    // Text between the runs keeps whatever colour it has, which is not known here.
    m_shownColours.clear();
    // An end of -1 means the whole text. Only the runs are coloured, and the selection they move
    // is restored afterwards.
    m_search.Colour(text, 0, -1, [this](const XSearchRun& run) {
        SendMessage(WM_STUDY_EDIT_COLOUR, 0, reinterpret_cast<LPARAM>(&run));
    });
    m_formula.SetSel(selection.cpMin, selection.cpMax);
}

// The range goes black and its runs take their colours, as if set in that order; what already
// shows so is left alone, and typed text ends up taking the colour that order would set last.
void CStudyEditDlg::ColourAfterChange() {
    CHARRANGE selection;
    m_formula.GetSel(selection);
    const std::string& text = ReadFormula();
    FollowText(text);
    long from = 0, to = 0;
    // The range starts at the caret's line, or at the opening of a comment that reaches into that
    // line. It ends at the next semicolon or line feed, or past the close of a comment still open
    // there.
    m_search.ChangeRange(text, selection.cpMax, from, to);
    constexpr uint32_t kBlack = 0;
    long done = from;
    uint32_t last = kBlack;
    // For "X:=12;" with the caret after the 2, and X no keyword, the range is 0 to 5. The scan
    // reports one run from 3 to 5, so 0 to 3 is brought to black, 3 to 5 to the number colour, and
    // nothing is left for the call after the scan.
    m_search.Colour(text, from, to, [&](const XSearchRun& run) {
        BringToColour(done, run.start, kBlack);
        BringToColour(run.start, run.end, run.colour);
        done = run.end;
        last = run.colour;
    });
    BringToColour(done, to, kBlack);
    if (m_typingColour != last) {
        // An empty run colours no text; ApplyColour only records and sets the colour that typed
        // text will take.
        const XSearchRun typing{from, from, last};
        SendMessage(WM_STUDY_EDIT_COLOUR, 0, reinterpret_cast<LPARAM>(&typing));
    }
    m_formula.SetFocus();
    // Colouring has moved the selection, so the caret goes back to where the change left it.
    m_formula.SetSel(selection.cpMax, selection.cpMax);
}

void CStudyEditDlg::OnOK() {
    // A formula that does not compile keeps the dialog open and the record untouched. Without a
    // record a good formula still closes with OK.
    if (!Compile(false))
        return;
    if (m_pStudy)
        WriteStudy();
    CDialog::OnOK();
}

void CStudyEditDlg::WriteStudy() {
    TAStudyInfo& s = *m_pStudy;
    s.name = ItemText(IDC_STUDY_NAME);
    // Wiped before each assignment, since assigning may free or partly reuse the old buffer and
    // leave the former password in memory. With the box unticked an empty password is stored, and
    // TAF_DoStudyEdit then no longer prompts.
    WipeSecret(m_strPassword);
    if (::IsDlgButtonChecked(m_hWnd, IDC_STUDY_HAS_PASSWORD) == BST_CHECKED)
        m_strPassword = ItemText(IDC_STUDY_PASSWORD);
    WipeSecret(s.password);
    s.password = m_strPassword;
    s.description = ItemText(IDC_STUDY_DESCRIPTION);
    s.formula = FormulaText();
    s.axisLines = ParseStudyLines(ItemText(IDC_STUDY_AXIS_LINES));
    s.criticalLines = ParseStudyLines(ItemText(IDC_STUDY_CRITICAL_LINES));
    const int placement = m_placement.GetCurSel();
    // Both bits are cleared before the new value is merged; otherwise changing from 1 to 2 would
    // leave 3.
    s.flags &= ~(STUDY_PLACE_MAIN | STUDY_PLACE_SUB);
    if (placement >= 0)
        s.flags |= static_cast<int32_t>(m_placement.GetItemData(placement));
    const int overlay = m_overlay.GetCurSel();
    // GetCurSel gives -1 when nothing is selected; the record's overlay then stays as it was.
    if (overlay >= 0)
        s.overlayType = static_cast<int32_t>(m_overlay.GetItemData(overlay));
    // A system study keeps its mark when edited; any other record is marked as the user's.
    if (!(s.flags & STUDY_SYSTEM))
        s.flags |= STUDY_USER;
    s.reserved = 0;
    // The list is rebuilt from the grid, so clearing a name deletes that parameter. Number cells
    // go through ParseStudyInt, and one that cannot be read is stored as 0.
    s.params.clear();
    for (int r = 1; r <= kParamRows && r < m_grid.GetRowCount(); ++r) {
        std::string name = TrimRight(m_grid.GetItemText(r, 1));
        if (name.empty())
            continue;
        s.params.push_back({std::move(name), ParseStudyInt(m_grid.GetItemText(r, 2)),
                            ParseStudyInt(m_grid.GetItemText(r, 3)), ParseStudyInt(m_grid.GetItemText(r, 4))});
    }
}
