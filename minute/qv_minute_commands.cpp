// The full intraday view's input: the key table, the index shortcuts, the context menu's commands
// and their marks, overlays, shown days, refill and the mouse.
#include <algorithm>
#include <iterator>

#include "chart/ta_state.h"
#include "feed/dm_intraday_api.h"
#include "forms/forms_functions.h"
#include "minute/internal/minute_module.h"
#include "minute/qv_minute.h"
#include "minute/region_dlg.h"
#include "feed/dm_market_api.h"
#include "pane/draw_line_man.h"
#include "platform/controls/dialog.h"
#include "platform/controls/menu.h"
#include "screener/screener_api.h"

namespace {

// Turns keys, menu commands and mouse events into changes of the painter and the models. Keys are
// looked up in one table and either act at once or are handed on as a command id, so a shortcut
// and its menu item share one path. Steps that change data or layout end in Recalc, while cursor
// moves end in Redraw. A handler that declines answers false, and the input then goes on to the
// base view or, from the context menu, to the main frame. While a line is being drawn, the line
// manager gets mouse input ahead of the painter.
enum Modifier : int { kCtrl = 1, kShift = 2, kAlt = 4 };

// The platform names function keys only as far as it uses them.
constexpr UINT kKeyF8 = 0x77;
// These are the divide and multiply keys of the numeric keypad; the slash and asterisk of the main
// keyboard arrive under other codes and do not match.
constexpr UINT kKeyDivide = 0x6F;
constexpr UINT kKeyMultiply = 0x6A;

// The FIRST and LAST values bound ranges that RunCommand and the message map compare against, so
// an id added inside such a range is caught by the range test before the switch is reached.
enum : UINT {
    ID_HIDE_CURSOR = 32773,
    ID_PREV_SYMBOL = 32775,
    ID_TO_CHART = 32777,
    ID_NEXT_PANE = 32779,
    ID_F10 = 32780,
    ID_INDEX_FIRST = 32786,
    ID_INDEX_LAST = 32814,
    ID_FLASH = 32817,
    ID_RANGE_STATS = 32819,
    ID_HALVES = 32820,
    ID_LIMIT_SCALE = 32821,
    ID_REMOVE_OVERLAYS = 32825,
    ID_COMBINATION = 32826,
    ID_ADD_OVERLAY = 32827,
    ID_AUTO_OVERLAY = 32828,
    ID_DAYS_FIRST = 32831,
    ID_DAYS_LAST = 32840,
    ID_ALERT = 32841,
    ID_REFILL = 32852,
};

// Operations of the key table.
enum KeyOp : int {
    kHideCursor,
    // kLeft to kRightFive must stay adjacent and in this order, because RunKey subtracts kLeft to
    // index its table of steps.
    kLeft,
    kRight,
    kLeftFive,
    kRightFive,
    kFirst,
    kLast,
    kNothing,
    kPrevious,
    kFlash,
    kRange,
    kAddOverlay,
    kRemoveOverlays,
    kAlert,
    kCombination,
    kNextPane,
    kPreviousPane,
    // Must stay the last operation: kDays + 1 to kDays + 9 are used as values too and would
    // collide with a name placed after it.
    kDays,  // + n - 1 for n days
};

// A row matches when the whole modifier mask is equal, not when its bits are merely contained in
// it. Ctrl+Shift+W gives mask 3 and so misses the Ctrl+W row, whose mask is 1.
struct KeyRow {
    int mask;
    UINT vk;
    int op;
};

// RunKey takes the first matching row, so a second row with the same key and mask would have no
// effect. Tab is listed with kNothing so that the view consumes it instead of passing it on.
constexpr KeyRow kKeys[] = {
    {0, VK_ESCAPE, kHideCursor},   {0, VK_LEFT, kLeft},          {0, VK_RIGHT, kRight},
    {kCtrl, VK_LEFT, kLeftFive},   {kCtrl, VK_RIGHT, kRightFive}, {0, VK_HOME, kFirst},
    {0, VK_END, kLast},            {0, VK_TAB, kNothing},        {0, VK_BACK, kPrevious},
    {0, kKeyF8, kFlash},           {kCtrl, 'W', kRange},         {kCtrl, 'O', kAddOverlay},
    {kCtrl, 'G', kRemoveOverlays}, {kCtrl, 'Y', kAlert},         {0, VK_INSERT, kCombination},
    {0, kKeyDivide, kNextPane},    {0, kKeyMultiply, kPreviousPane},
    {kAlt, '1', kDays},            {kAlt, '2', kDays + 1},       {kAlt, '3', kDays + 2},
    {kAlt, '4', kDays + 3},        {kAlt, '5', kDays + 4},       {kAlt, '6', kDays + 5},
    {kAlt, '7', kDays + 6},        {kAlt, '8', kDays + 7},       {kAlt, '9', kDays + 8},
    {kAlt, '0', kDays + 9},
};
// Stops the build when a row is added or dropped without this count being changed with it.
static_assert(std::size(kKeys) == 27);

// The index shortcuts: the symbol a command shows and the lower pane it selects (-1 kept).
struct IndexRow {
    // The ids have gaps, since they are looked up by value and not by position. Each id must lie
    // between ID_INDEX_FIRST and ID_INDEX_LAST or RunCommand will not route it to ShowIndex.
    UINT id;
    uint8_t service;
    const char* symbol;
    int indicator;
};

// An index can occur more than once with different panes: 32787 shows 000001 and keeps the lower
// pane, 32791 shows the same symbol with entry 5 and 32792 with entry 4.
constexpr IndexRow kIndexes[] = {
    {32786, 27, "000010", -1}, {32787, 27, "000001", -1}, {32789, 27, "000002", -1}, {32790, 27, "000003", -1},
    {32793, 27, "000016", -1}, {32794, 27, "000011", -1}, {32795, 27, "000015", -1}, {32797, 26, "399004", -1},
    {32801, 26, "399001", -1}, {32803, 26, "399106", -1}, {32805, 26, "399107", -1}, {32807, 26, "399108", -1},
    {32812, 26, "399006", -1}, {32813, 26, "399005", -1}, {32814, 26, "399300", -1}, {32791, 27, "000001", 5},
    {32792, 27, "000001", 4},  {32809, 26, "399106", 5},  {32810, 26, "399106", 4},
};

void Placeholder(const char* text) {
    AfxMessageBox(text);
}

}  // namespace

// The command ranges leave out 32781 to 32785 and 32842 to 32851, so a new command in those gaps
// needs its own entry here as well as a case in RunCommand. OnMinuteCommand drops RunCommand's
// answer, unlike the context menu, which acts on it.
BEGIN_MESSAGE_MAP(CQVMinute, CQVBaseView)
ON_REGISTERED_MESSAGE(g_uMsgReDrawView, OnRedrawView)
ON_COMMAND_RANGE(ID_HIDE_CURSOR, ID_F10, OnMinuteCommand)
ON_COMMAND_RANGE(ID_INDEX_FIRST, ID_ALERT, OnMinuteCommand)
ON_COMMAND_RANGE(ID_REFILL, ID_REFILL, OnMinuteCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_PREV_SYMBOL, ID_PREV_SYMBOL, OnUpdateMinuteCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_LIMIT_SCALE, ID_DAYS_LAST, OnUpdateMinuteCommand)
END_MESSAGE_MAP()

// ---- keys ------------------------------------------------------------------------------------

bool CQVMinute::RunKey(UINT vk, int modifiers) {
    const KeyRow* row = nullptr;
    for (const KeyRow& r : kKeys) {
        if (r.vk == vk && r.mask == modifiers) {
            row = &r;
            break;
        }
    }
    if (row == nullptr)
        return false;
    // Redraws whatever the painter answered, but passes the answer on: a 0 makes RunKey return
    // false, and the key then also reaches the base view.
    auto redrawn = [this](int answer) {
        Redraw();
        return answer != 0;
    };
    switch (row->op) {
        case kHideCursor:
            return HideCursor();
        case kLeft:
        case kRight:
        case kLeftFive:
        case kRightFive: {
            static const int steps[] = {-1, 1, -5, 5};
            // The operation's distance from kLeft picks the step: kRightFive is 3 past kLeft,
            // which gives 5 minutes to the right.
            return redrawn(painter.MoveCursor(steps[row->op - kLeft]));
        }
        case kFirst:
            painter.mouseMode = 0;
            painter.cursorActive = 1;
            // Day 0 is the latest day in the model, so days - 1 is the oldest one shown; with 5
            // days the cursor goes to day 4, minute 0.
            painter.cursorDay = painter.days - 1;
            painter.cursorMinute = 0;
            return redrawn(1);
        case kLast:
            return redrawn(painter.CursorToLast());
        case kNothing:
            return true;
        case kPrevious:
            PreviousSymbol();
            return true;
        case kFlash:
            Placeholder("闪电图");
            return true;
        case kRange:
            // The answer is that of the command, so without data for day 0 the key is passed on to
            // the base view.
            return RunCommand(ID_RANGE_STATS);
        case kAddOverlay:
            return RunCommand(ID_ADD_OVERLAY);
        case kRemoveOverlays:
            return RunCommand(ID_REMOVE_OVERLAYS);
        case kAlert:
            return RunCommand(ID_ALERT);
        case kCombination:
            Placeholder("待实现:双品种组合");
            return true;
        case kNextPane:
        case kPreviousPane:
            StepLowerPane(row->op == kNextPane ? 1 : -1);
            return true;
        default:
            // What is left are the day rows: Alt+3 carries kDays + 2 and gives 3, Alt+0 carries
            // kDays + 9 and gives 10.
            SetShownDays(row->op - kDays + 1);
            return true;
    }
}

void CQVMinute::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    // GetKeyState sets the high bit while a key is held, which makes the result negative; the low
    // toggle bit does not disturb this test.
    const int mask = (::GetKeyState(VK_CONTROL) < 0 ? kCtrl : 0) | (::GetKeyState(VK_SHIFT) < 0 ? kShift : 0) |
                     (::GetKeyState(VK_MENU) < 0 ? kAlt : 0);
    if (!RunKey(ch, mask))
        CQVBaseView::OnKeyDown(ch, repeat, flags);
}

void CQVMinute::OnSysKeyDown(UINT ch, UINT repeat, UINT flags) {
    // Windows delivers Alt combinations as system keys, so the day shortcuts arrive here and not
    // in OnKeyDown. F10 without Alt is a system key too, hence the explicit test of Alt.
    // Combinations without a row, such as Alt+F4, must reach the base class to keep their system
    // meaning.
    const bool onlyAlt = ::GetKeyState(VK_MENU) < 0 && ::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_SHIFT) >= 0;
    if (!onlyAlt || !RunKey(ch, kAlt))
        CQVBaseView::OnSysKeyDown(ch, repeat, flags);
}

bool CQVMinute::HideCursor() {
    // False tells RunKey that Escape had nothing to hide, so the key goes on to the base view.
    if (!painter.cursorActive)
        return false;
    painter.cursorActive = 0;
    if (painter.state)
        painter.state->cursorShown = false;
    Redraw();
    return true;
}

void CQVMinute::StepLowerPane(int step) {
    const int count = painter.tableCount;
    // Adding count keeps the dividend from going negative when stepping back from the first entry:
    // with 8 entries, (0 + 8 - 1) % 8 is 7. The table must not be empty, as count is the divisor.
    painter.lowerIndex = (painter.lowerIndex + count + step) % count;
    painter.Layout(painter.whole);
    painter.SetIndicator(painter.table[painter.lowerIndex].type);
    Recalc();
}

void CQVMinute::SetShownDays(int n) {
    // Asking for the current count does nothing, which spares a reload; values outside 1 to 10 are
    // ignored and not clamped.
    if (n == painter.days || n < 1 || n > 10)
        return;
    // The painter's day count is changed first, then the main model is loaded, the panes are laid
    // out and the figures recalculated, each step following the state set before it. Overlays are
    // not reloaded here.
    painter.SetDays(n);
    LoadDays(*mainModel);
    painter.Layout(painter.whole);
    Recalc();
}

void CQVMinute::PreviousSymbol() {
    if (previousSymbols.empty())
        return;
    // Copied before pop_back, since a reference to the last element would dangle after it. The
    // deque is used as a stack, with the most recent symbol at the back.
    const CSymbolInfo symbol = previousSymbols.back();
    previousSymbols.pop_back();
    ShowSymbol(symbol, -1);
    SendChangeSymbol(symbol);
}

// An id inside the index range that has no row, such as 32788, falls through the loop without
// effect, although RunCommand still reports it as taken.
void CQVMinute::ShowIndex(UINT id) {
    for (const IndexRow& row : kIndexes) {
        if (row.id != id)
            continue;
        const CSymbolInfo symbol(row.service, row.symbol);
        ShowSymbol(symbol, row.indicator);
        SendChangeSymbol(symbol);
        return;
    }
}

// ---- overlays --------------------------------------------------------------------------------

void CQVMinute::LoadOverlay(CTVData& model, const CSymbolInfo& symbol) {
    // The symbol has to be set first, because both loads work on the model's current symbol. Of
    // the minutes, day 0 alone is loaded, however many days the main model shows.
    model.SetSymbol(symbol);
    model.LoadQuote();
    model.LoadDayMinutes(0);
}

void CQVMinute::AddOverlay(const CSymbolInfo& symbol) {
    // A symbol with neither service nor code is ignored. The overlay limit is not tested here but
    // in OpenOverlayPicker, so another caller has to keep to it itself.
    if (symbol.service_id == 0 && symbol.symbol_id.empty())
        return;
    auto model = std::make_unique<CTVData>();
    LoadOverlay(*model, symbol);
    // The raw pointer is taken before the move empties model. It stays valid when the vector
    // grows, since the objects are on the heap and just their owners move.
    overlayViews.push_back(model.get());
    overlays.push_back(std::move(model));
    Recalc();
}

void CQVMinute::OpenOverlayPicker() {
    // The menu item is greyed at the limit, but Ctrl+O does not go through the menu, so the limit
    // is tested again here.
    if (overlays.size() >= kMaxOverlays) {
        AfxMessageBox("最多只能叠加三个品种。");
        return;
    }
    // The dialog starts from the main symbol and gets this copy to write its choice into;
    // mainModel itself stays as it is.
    CSymbolInfo symbol = mainModel->symbol;
    if (ShowSelectSymbolDialog(GetSafeHwnd(), "选择叠加的品种", symbol) != 0)
        AddOverlay(symbol);
}

void CQVMinute::RemoveOverlays() {
    autoOverlay = false;
    // The borrowed pointers go before their owners, so overlayViews at no point holds a destroyed
    // model. There is no recalculation here; callers do it once they are finished.
    overlayViews.clear();
    overlays.clear();
}

void CQVMinute::AutoOverlay() {
    // Remembered first, because RemoveOverlays clears the flag that decides between switching on
    // and off. Overlays the user added by hand are removed in both cases.
    const bool was = autoOverlay;
    RemoveOverlays();
    if (!was) {
        const uint8_t service = mainModel->symbol.service_id;
        // Services 8 and 26 are compared with 399001, services 14 and 27 with 000001. For another
        // service no overlay is added and the flag stays off, so the menu item stays unchecked.
        const char* index = service == 8 || service == 26 ? "399001" : service == 14 || service == 27 ? "000001" : nullptr;
        if (index != nullptr) {
            AddOverlay(CSymbolInfo(service, index));
            autoOverlay = true;
        }
    }
    Recalc();
}

bool CQVMinute::OpenRangeStatistics() {
    qvb::xdate day0;
    if (mainModel->GetDay(0, day0) == nullptr)
        return false;
    const TVDayData& today = *mainModel->GetDay(0);
    qvb::xtime from, to;
    mainModel->GetTradeTime(0, from);
    // The day ends at its own last position, whatever the market's length.
    const int total = DM_iGetTotalMinCount(mainModel->symbol.service_id, mainModel->symbol.symbol_id);
    // Positions count from 0, so a day of 240 minutes ends at position 239. The max keeps a total
    // of 0 from becoming a huge unsigned position.
    mainModel->GetTradeTime(static_cast<unsigned>(std::max(total - 1, 0)), to);
    CRegionDlg dialog(this);
    // Model and range must be set before DoModal, because the dialog hands both to its pages while
    // it initialises.
    dialog.model = mainModel.get();
    dialog.SetRange(today.date, from, today.date, to);
    rangeDialog = &dialog;
    dialog.DoModal();
    // Cleared as soon as the modal loop ends, since the dialog is a local object and the pointer
    // would otherwise outlive it.
    rangeDialog = nullptr;
    return true;
}

void CQVMinute::RefillMinutes() {
    // A copy, so the list being walked stays the same even if a request changes the model's own.
    const std::vector<qvb::xdate> known = mainModel->tradeDays;
    // With fewer known days than shown days nothing is requested at all, not even the days that
    // are known.
    if (painter.days <= 0 || known.size() < static_cast<size_t>(painter.days))
        return;
    for (int i = 0; i < painter.days; ++i)
        DM_ReRequestMinFile(mainModel->symbol, known[static_cast<size_t>(i)]);
}

// ---- commands --------------------------------------------------------------------------------

void CQVMinute::OnMinuteCommand(UINT id) {
    RunCommand(id);
}

bool CQVMinute::RunCommand(UINT id) {
    if (id >= ID_INDEX_FIRST && id <= ID_INDEX_LAST) {
        ShowIndex(id);
        return true;
    }
    if (id >= ID_DAYS_FIRST && id <= ID_DAYS_LAST) {
        // Ids 32831 to 32840 stand for 1 to 10 days; 32835 gives 5.
        SetShownDays(static_cast<int>(id) - 32830);
        return true;
    }
    switch (id) {
        case ID_HIDE_CURSOR:
            HideCursor();
            return true;
        case ID_PREV_SYMBOL:
            PreviousSymbol();
            return true;
        case ID_TO_CHART:
            Placeholder("切换到分析图");
            return true;
        case ID_NEXT_PANE:
            StepLowerPane(1);
            return true;
        case ID_F10:
            Placeholder("F10资料");
            return true;
        case ID_FLASH:
            Placeholder("闪电图");
            return true;
        case ID_RANGE_STATS:
            return OpenRangeStatistics();
        case ID_ADD_OVERLAY:
            OpenOverlayPicker();
            return true;
        case ID_AUTO_OVERLAY:
            AutoOverlay();
            return true;
        case ID_REMOVE_OVERLAYS:
            RemoveOverlays();
            Recalc();
            return true;
        case ID_COMBINATION:
            Placeholder("待实现:双品种组合");
            return true;
        case ID_ALERT:
            ShowSetSymbolPVAlertDialog(mainModel->symbol);
            return true;
        case ID_HALVES:
            return true;
        case ID_LIMIT_SCALE:
            painter.limitScale = painter.limitScale == 0 ? 1 : 0;
            Recalc();
            return true;
        case ID_REFILL:
            RefillMinutes();
            return true;
        default:
            return false;
    }
}

CQVMinute::ItemMarks CQVMinute::UpdateMarks(UINT id) const {
    ItemMarks m;
    m.handled = true;
    if (id == ID_PREV_SYMBOL) {
        m.enabled = !previousSymbols.empty();
    } else if (id == ID_ADD_OVERLAY) {
        m.enabled = overlays.size() < kMaxOverlays;
    } else if (id == ID_AUTO_OVERLAY) {
        m.checked = autoOverlay;
    } else if (id == ID_REMOVE_OVERLAYS) {
        m.enabled = !overlays.empty();
    } else if (id == ID_LIMIT_SCALE) {
        m.checked = painter.limitScale == 1;
    } else if (id >= ID_DAYS_FIRST && id <= ID_DAYS_LAST) {
        m.radio = true;
        m.checked = static_cast<int>(id) - 32830 == painter.days;
    } else {
        // Tells callers to leave the item as it is; OnUpdateMinuteCommand then returns before
        // touching it.
        m.handled = false;
    }
    return m;
}

void CQVMinute::OnUpdateMinuteCommand(CCmdUI* ui) {
    const ItemMarks m = UpdateMarks(ui->m_nID);
    if (!m.handled)
        return;
    ui->Enable(m.enabled ? TRUE : FALSE);
    if (m.radio)
        ui->SetRadio(m.checked ? TRUE : FALSE);
    else if (ui->m_nID == ID_AUTO_OVERLAY || ui->m_nID == ID_LIMIT_SCALE)
        ui->SetCheck(m.checked ? 1 : 0);
}

// ---- mouse -----------------------------------------------------------------------------------

void CQVMinute::OnLButtonDown(UINT flags, CPoint point) {
    const TVScale s = painter.GetPriceScale();
    const CRect area(s.left, s.top, s.right, s.bottom);
    // The manager gets the price range vertically and 0 to the shown minutes horizontally, so 5
    // days of 240 minutes span 0 to 1200. The click is then offered to the painter as well.
    if (g_DrawLineManager->GetDrawStatus() != DRAWSTATUS_IDLE && area.PtInRect(point))
        g_DrawLineManager->OnLButtonDown(flags, point, DrawLineKey(), area, static_cast<float>(s.maximum),
                                         static_cast<float>(s.minimum), 0,
                                         static_cast<float>(painter.totalMinutes * painter.days));
    if (painter.OnLButtonDown(point) == 1) {
        // When the painter answers 1, the study bars are rebuilt before the recalculation that
        // follows them, and the base view does not see the click.
        BuildStudyBars(*mainModel);
        Recalc();
        return;
    }
    CQVBaseView::OnLButtonDown(flags, point);
}

void CQVMinute::OnLButtonUp(UINT flags, CPoint point) {
    if (g_DrawLineManager->GetDrawStatus() == DRAWSTATUS_IDLE) {
        CQVBaseView::OnLButtonUp(flags, point);
        return;
    }
    const TVScale s = painter.GetPriceScale();
    // A release outside the price area while drawing is dropped: it reaches neither the manager
    // nor the base view.
    if (CRect(s.left, s.top, s.right, s.bottom).PtInRect(point))
        g_DrawLineManager->OnLButtonUp(flags, point, DrawLineKey());
}

void CQVMinute::OnMouseMove(UINT flags, CPoint point) {
    // While a line is being drawn the painter gets no moves, so its cursor stays where it was.
    if (g_DrawLineManager->GetDrawStatus() != DRAWSTATUS_IDLE) {
        g_DrawLineManager->OnMouseMove(flags, point, nullptr);
        return;
    }
    if (painter.OnMouseMove(point) == 1) {
        Redraw();
        return;
    }
    CQVBaseView::OnMouseMove(flags, point);
}

void CQVMinute::OnLButtonDblClk(UINT flags, CPoint point) {
    // A hit on a news mark does not end the handling; the cursor toggle is still tried at the same
    // point.
    if (painter.HitTestNews(point) == 1)
        SendInsertView("CXXDLView", 200);
    if (painter.ToggleCursor(point))
        Redraw();
    else
        CQVBaseView::OnLButtonDblClk(flags, point);
}

void CQVMinute::OnRButtonUp(UINT flags, CPoint point) {
    HMENU menu = ::LoadMenu(QVMinuteGetModuleHandle(), MAKEINTRESOURCE(kMenu));
    if (menu != nullptr) {
        HMENU popup = ::GetSubMenu(menu, 0);
        // The popup is tracked directly, so its marks are set here from the same UpdateMarks that
        // serves the frame's menu updates.
        for (UINT id : {ID_PREV_SYMBOL, ID_ADD_OVERLAY, ID_AUTO_OVERLAY, ID_REMOVE_OVERLAYS, ID_LIMIT_SCALE}) {
            const ItemMarks m = UpdateMarks(id);
            ::EnableMenuItem(popup, id, MF_BYCOMMAND | (m.enabled ? MF_ENABLED : MF_GRAYED));
            ::CheckMenuItem(popup, id, MF_BYCOMMAND | (m.checked ? MF_CHECKED : MF_UNCHECKED));
        }
        for (UINT id = ID_DAYS_FIRST; id <= ID_DAYS_LAST; ++id)
            ::CheckMenuItem(popup, id, MF_BYCOMMAND | (UpdateMarks(id).checked ? MF_CHECKED : MF_UNCHECKED));
        ShowFrameCommandStates(popup);
        CPoint screen = point;
        ClientToScreen(&screen);
        // TPM_RETURNCMD makes the call return the chosen id instead of sending a command, with 0
        // when the menu is dismissed. The point is converted into a separate variable because the
        // base call below needs client coordinates.
        const UINT id = static_cast<UINT>(
            ::TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, 0, GetSafeHwnd(), nullptr));
        ::DestroyMenu(menu);
        // What the view does not take goes to the main frame, which owns the popup.
        if (id != 0 && !RunCommand(id))
            PostMessageToMainFrame(WM_COMMAND, id, 0);
    }
    CQVBaseView::OnRButtonUp(flags, point);
}
