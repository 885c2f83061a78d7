// The grid's clipboard: copy of the selection as tab-separated text, cut, paste of text from the
// clipboard or a drop, clearing cells, select all; and the checked change of a cell's text that
// paste, cut and clear go through.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "controls/grid/grid_ctrl.h"

namespace {

// Returns a view into the caller's text, so that text must outlive the result. For " 12\r" the
// first kept index is 1 and the last is 2, giving length 2 and "12". Empty or all-blank input
// gives an empty view; past that check the second search must find something.
std::string_view GridClipTrim(std::string_view text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A line holding a tab is split at tabs only, so the grid's own copy comes back cell for cell and
// a number such as "1,234.5" stays whole; other lines split at commas.
std::vector<std::string_view> GridClipFields(std::string_view line) {
    const char separator = line.find('\t') != std::string_view::npos ? '\t' : ',';
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t at = line.find(separator, start);
        // The piece after the last separator is added before the loop ends, so the result has at
        // least one field and empty ones keep their place: "a,,b" gives "a", "", "b", and an empty
        // line gives one empty field.
        fields.push_back(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            break;
        start = at + 1;
    }
    return fields;
}

}  // namespace

// Both levels must allow the change: the grid as a whole, and the cell's own state, which must not
// carry GVIS_READONLY.
BOOL CGridCtrl::IsCellEditable(int row, int col) const {
    return IsEditable() && (GetItemState(row, col) & GVIS_READONLY) == 0;
}

// Asks in a fixed order: the editable check, the parent's GVN_BEGINLABELEDIT, then ValidateEdit
// and GVN_ENDLABELEDIT once the new text is in the cell. A negative answer from the parent at
// either message refuses the change. TRUE means the cell now holds the text, including when it
// already did.
BOOL CGridCtrl::ValidateAndModifyCellContents(int row, int col, const char* text) {
    if (!IsCellEditable(row, col))
        return FALSE;
    CGridCellBase* cell = GetCell(row, col);
    if (!cell || SendMessageToParent(row, col, GVN_BEGINLABELEDIT) < 0)
        return FALSE;
    // A copy of the old text, taken before SetText replaces it, is what a refused change puts
    // back.
    const std::string old = cell->GetText();
    if (old == text)
        return TRUE;
    // The cell itself holds the tentative text, so a refused change leaves no modified mark.
    cell->SetText(text);
    // ValidateEdit runs first; if it refuses, the parent gets no GVN_ENDLABELEDIT.
    if (ValidateEdit(row, col, text) && SendMessageToParent(row, col, GVN_ENDLABELEDIT) >= 0) {
        SetModified(TRUE, row, col);
        RedrawCell(row, col);
        return TRUE;
    }
    cell->SetText(old.c_str());
    return FALSE;
}

// Works on the whole range, selected or not, but passes over rows and columns of zero size. Each
// cell is checked on its own, so a refused one keeps its text while the rest are cleared.
void CGridCtrl::ClearCells(CCellRange range) {
    for (int row = range.GetMinRow(); row <= range.GetMaxRow(); ++row)
        for (int col = range.GetMinCol(); col <= range.GetMaxCol(); ++col)
            if (IsValid(row, col) && GetRowHeight(row) > 0 && GetColumnWidth(col) > 0)
                ValidateAndModifyCellContents(row, col, "");
    Invalidate();
}

// Builds the text from the rectangle around the selection, leaving out hidden rows and columns.
// Four selected cells a, b over c, d give "a\tb\r\nc\td", with no line break after the last row.
std::string CGridCtrl::SelectedText() {
    const CCellRange range = GetSelectedCellRange();
    if (!IsValid(range))
        return {};
    // The hint goes out before the first GetCell, so a virtual-mode parent can prepare the whole
    // range rather than meet it cell by cell.
    if (m_bVirtualMode)
        SendCacheHintToParent(range);
    std::string text;
    for (int row = range.GetMinRow(); row <= range.GetMaxRow(); ++row) {
        if (GetRowHeight(row) <= 0)
            continue;
        for (int col = range.GetMinCol(); col <= range.GetMaxCol(); ++col) {
            if (GetColumnWidth(col) <= 0)
                continue;
            // Unselected cells inside the range leave empty fields, so columns stay aligned.
            if (IsCellSelected(row, col))
                if (const CGridCellBase* cell = GetCell(row, col))
                    text += cell->GetText();
            if (col != range.GetMaxCol())
                text += '\t';
        }
        if (row != range.GetMaxRow())
            text += "\r\n";
    }
    if (m_bVirtualMode)
        SendCacheHintToParent(CCellRange());
    return text;
}

// Returns a new data source that the caller must hand on or release, or nullptr when there is no
// valid selection or no memory.
COleDataSource* CGridCtrl::CopyTextFromGrid() {
    if (!IsValid(GetSelectedCellRange()))
        return nullptr;
    const std::string text = SelectedText();
    // The extra byte holds the terminating zero that CF_TEXT requires, and the clipboard needs a
    // moveable block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, text.size() + 1);
    if (!block)
        return nullptr;
    if (auto* bytes = static_cast<char*>(GlobalLock(block))) {
        std::memcpy(bytes, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
    }
    auto* source = new COleDataSource;
    // The source takes over the block here, so it must not be freed afterwards.
    source->CacheGlobalData(CF_TEXT, block);
    return source;
}

void CGridCtrl::OnEditCopy() {
    // SetClipboard passes the source to the OLE clipboard, so it is not deleted here.
    if (COleDataSource* source = CopyTextFromGrid())
        source->SetClipboard();
}

void CGridCtrl::OnEditCut() {
    if (!IsEditable())
        return;
    // The text is captured before any cell is cleared, and a failed copy leaves the cells
    // untouched.
    COleDataSource* source = CopyTextFromGrid();
    if (!source)
        return;
    source->SetClipboard();
    CutSelectedText();
}

void CGridCtrl::CutSelectedText() {
    if (!IsEditable())
        return;
    // The selected cells are listed first because clearing them sends messages to the parent,
    // whose handlers could change m_SelectedCellMap during the walk.
    std::vector<CCellID> cells;
    for (const auto& [key, cell] : m_SelectedCellMap)
        cells.push_back(cell);
    for (const CCellID& cell : cells)
        ValidateAndModifyCellContents(cell.row, cell.col, "");
}

void CGridCtrl::OnEditPaste() {
    if (!IsEditable())
        return;
    // The target is the selection's top-left cell, then the focus cell, then the first scrolling
    // cell; each fallback is used only if the one before is not valid.
    CCellID target = GetSelectedCellRange().GetTopLeft();
    if (!IsValid(target))
        target = GetFocusCell();
    if (!IsValid(target))
        target = GetTopleftNonFixedCell();
    if (!IsValid(target))
        return;
    // While the target cell is being edited, the paste belongs to its edit window, which inserts
    // at its own caret.
    if (CGridCellBase* cell = GetCell(target.row, target.col); cell && cell->IsEditing()) {
        if (CWnd* editor = cell->GetEditWnd(); editor && editor->GetSafeHwnd()) {
            editor->SendMessage(WM_PASTE, 0, 0);
            return;
        }
    }
    COleDataObject data;
    if (data.AttachClipboard())
        PasteTextToGrid(target, &data, TRUE);
}

// Writes lines downward and fields rightward from the target. FALSE means nothing was touched;
// TRUE means the text was processed, even if some cells refused their value.
BOOL CGridCtrl::PasteTextToGrid(CCellID target, COleDataObject* data, BOOL select_pasted) {
    if (!IsValid(target) || !IsCellEditable(target.row, target.col) || !data || !data->IsDataAvailable(CF_TEXT))
        return FALSE;
    HGLOBAL block = data->GetGlobalData(CF_TEXT);
    if (!block)
        return FALSE;
    std::string text;
    if (const auto* bytes = static_cast<const char*>(GlobalLock(block))) {
        // The block can be larger than its text, so reading stops at the first zero, or at the
        // block's size if there is none.
        text.assign(bytes, strnlen(bytes, GlobalSize(block)));
        GlobalUnlock(block);
    }
    // GetGlobalData hands the block to the caller, so it is freed here once the text is copied.
    GlobalFree(block);

    CCellRange pasted(target.row, target.col, target.row, target.col);
    std::string_view rest(text);
    int row = target.row;
    while (!rest.empty() && row < m_nRows) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // A final line break leaves nothing behind it, so "a\r\n" fills one row. The "\r" stays at
        // the end of the line until GridClipTrim removes it from the last field.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Hidden rows use up no line of text, just as copying leaves them out.
        while (row < m_nRows && GetRowHeight(row) <= 0)
            ++row;
        if (row >= m_nRows)
            break;
        int col = target.col;
        for (std::string_view field : GridClipFields(line)) {
            // Hidden columns are skipped without losing a field: from column 2 with column 3
            // hidden, "x\ty" goes to columns 2 and 4. Fields past the last column are dropped.
            while (col < m_nCols && GetColumnWidth(col) <= 0)
                ++col;
            if (col >= m_nCols)
                break;
            const std::string value(GridClipTrim(field));
            // The result is not checked: a cell that refuses still uses up its field, so later
            // values stay in their columns.
            ValidateAndModifyCellContents(row, col, value.c_str());
            SetItemState(row, col, GetItemState(row, col) & ~GVIS_SELECTED);
            pasted.SetMaxRow(std::max(pasted.GetMaxRow(), row));
            pasted.SetMaxCol(std::max(pasted.GetMaxCol(), col));
            ++col;
        }
        ++row;
    }
    if (select_pasted) {
        SetSelectedRange(pasted, TRUE, TRUE);
    } else {
        ResetSelectedRange();
        Invalidate();
    }
    return TRUE;
}

// The parent hears GVN_SELCHANGING before the selection changes and GVN_SELCHANGED after it; its
// answers are not used.
void CGridCtrl::OnEditSelectAll() {
    SendMessageToParent(m_LeftClickDownCell.row, m_LeftClickDownCell.col, GVN_SELCHANGING);
    SelectAllCells();
    SendMessageToParent(m_idCurrentCell.row, m_idCurrentCell.col, GVN_SELCHANGED);
}

BOOL CGridCtrl::CanEditCopy() const {
    return GetSelectedCount() > 0;
}

BOOL CGridCtrl::CanEditCut() const {
    return IsEditable() && GetSelectedCount() > 0;
}

// CF_TEXT is the one format PasteTextToGrid reads, so other clipboard content leaves the command
// disabled.
BOOL CGridCtrl::CanEditPaste() const {
    return IsValid(m_idCurrentCell) && IsCellEditable(m_idCurrentCell.row, m_idCurrentCell.col) &&
           IsClipboardFormatAvailable(CF_TEXT);
}

BOOL CGridCtrl::CanEditSelectAll() const {
    return m_bEnableSelection;
}

// MFC calls this and the handlers below to refresh the state of menu items and buttons.
void CGridCtrl::OnUpdateEditCopy(CCmdUI* ui) {
    ui->Enable(CanEditCopy());
}

void CGridCtrl::OnUpdateEditCut(CCmdUI* ui) {
    ui->Enable(CanEditCut());
}

void CGridCtrl::OnUpdateEditPaste(CCmdUI* ui) {
    ui->Enable(CanEditPaste());
}

void CGridCtrl::OnUpdateEditSelectAll(CCmdUI* ui) {
    ui->Enable(CanEditSelectAll());
}
