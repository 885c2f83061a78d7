// The period chart's keys, commands, their update marks, the context menus and the view
// parameters.
#include <algorithm>
#include <cstring>

#include "chart/dialogs.h"
#include "chart/qv_chart.h"
#include "chart/ta_chart_math.h"
#include "chart/ta_settings.h"
#include "feed/dm_api.h"
#include "forms/forms_functions.h"
#include "include/qv_param.h"
#include "pane/draw_line_man.h"
#include "platform/controls/dialog.h"
#include "platform/controls/menu.h"
#include "study/study_dialogs.h"
#include "study/study_info.h"
#include "util/install_paths.h"

namespace {

// Bit flags that OnKeyDown combines with OR, so Ctrl with Shift arrives as 3. RunKey compares the
// whole value, and no row holds 3, so such a combination never matches by accident.
enum Modifier : int { kCtrl = 1, kShift = 2, kAlt = 4 };

// The platform names function keys only as far as it uses them.
constexpr UINT kKeyF8 = 0x77;

// Commands of the view.
enum : UINT {
    // The FIRST and LAST names bound ranges that RunCommand and UpdateMarks test with comparisons.
    // Ids inside a range must stay contiguous, because chart types are found by subtracting
    // ID_TYPE_FIRST and pane counts by subtracting 32875. ID_INTRADAY and ID_F10 have no case in
    // RunCommand and lie outside the message map's ranges, so TrackMenu posts them to the main
    // frame.
    ID_FORMULA_MANAGER = 32773,
    ID_FORCE_REFILL = 32774,
    ID_BACK = 32846,
    ID_PREV_SYMBOL = 32847,
    ID_INTRADAY = 32848,
    ID_F10 = 32849,
    ID_MAIN_STUDY = 32850,
    ID_TOGGLE_MAIN_STUDY = 32851,
    ID_STUDY_PARAMS = 32852,
    ID_CYCLE_FIRST = 32853,
    ID_CYCLE_LAST = 32864,
    ID_USAGE_NOTE = 32866,
    ID_EDIT_STUDY = 32868,
    ID_DELETE_STUDY = 32869,
    ID_TYPE_FIRST = 32870,
    ID_TYPE_LAST = 32875,
    ID_PANES_FIRST = 32876,
    ID_PANES_LAST = 32885,
    ID_SELECT_STUDY = 32887,
    ID_FORWARD = 32888,
    ID_BACKWARD = 32889,
    ID_FIXED_DATE = 32890,
    ID_NO_ADJUST = 32891,
    ID_RANGE_STATS = 32892,
    ID_COORD_FIRST = 32905,
    ID_COORD_LAST = 32911,
    ID_OVERLAY = 32912,
    ID_INDEX_OVERLAY = 32913,
    ID_REMOVE_OVERLAYS = 32914,
    ID_COMBINATION = 32915,
};

// Pairs a menu command with the cycle key handed to SetCycle.
struct CycleCommand {
    UINT id;
    int key;
};
// The ids do not follow the order of the keys: 32859 is key 0, while 32853, the lowest id, is key
// 6. The lookup therefore has to search rather than subtract.
constexpr CycleCommand kCycleCommands[] = {{32859, 0}, {32860, 1}, {32861, 2}, {32863, 3},
                                           {32862, 4}, {32864, 5}, {32853, 6}, {32854, 7},
                                           {32855, 8}, {32856, 9}, {32857, 10}, {32858, 11}};

// Pairs a menu command with the value stored in mainChartType.
struct TypeCommand {
    UINT id;
    int type;
};
// CmdChartType and UpdateMarks index this table with id - ID_TYPE_FIRST, so the rows must stay in
// ascending id order without gaps. For example, 32872 gives index 2 and therefore type 6.
constexpr TypeCommand kTypeCommands[] = {{32870, 2}, {32871, 3}, {32872, 6}, {32873, 4}, {32874, 5}, {32875, 7}};

// Gives -1 for an id outside the table, which CmdCycle reports as an invalid cycle.
int CycleOf(UINT id) {
    for (const CycleCommand& c : kCycleCommands)
        if (c.id == id)
            return c.key;
    return -1;
}

}  // namespace

// The key table: 37 rows of modifiers, key and operation, searched in order; the modifiers must
// match exactly.
bool CQVChart::RunKey(UINT vk, int modifiers) {
    // The op number decides the route: the switch below handles the view's own movements, 14 to 23
    // index kRowCommands, and 41 to 50 carry a pane count.
    struct Row {
        int modifiers;
        UINT vk;
        int op;
    };
    // Operations: 0 Esc, 1 Enter, 2 zoom in, 3 zoom out, 4/5 cursor left/right, 6/7 scroll,
    // 8/9 cursor five, 10/11 Home/End, 12/13 Ctrl+Home/End, 14.. commands, 30 next cycle,
    // 31 previous cycle, 40+n panes.
    static const Row kKeys[] = {
        {0, VK_ESCAPE, 0},       {0, VK_RETURN, 1},       {0, VK_UP, 2},           {0, VK_DOWN, 3},
        {0, VK_LEFT, 4},         {0, VK_RIGHT, 5},        {kShift, VK_LEFT, 6},    {kShift, VK_RIGHT, 7},
        {kCtrl, VK_LEFT, 8},     {kCtrl, VK_RIGHT, 9},    {0, VK_HOME, 10},        {0, VK_END, 11},
        {kCtrl, VK_HOME, 12},    {kCtrl, VK_END, 13},     {0, VK_TAB, 14},         {0, VK_BACK, 15},
        {kCtrl, 'I', 16},        {kCtrl, 'W', 17},        {kCtrl, 'O', 18},        {kCtrl, 'G', 19},
        {0, VK_INSERT, 20},      {kCtrl, 'V', 21},        {kCtrl, 'B', 22},        {kCtrl, 'N', 23},
        {0, kKeyF8, 30},          {kCtrl, kKeyF8, 30},      {kShift, kKeyF8, 31},     {kAlt, '1', 41},
        {kAlt, '2', 42},         {kAlt, '3', 43},         {kAlt, '4', 44},         {kAlt, '5', 45},
        {kAlt, '6', 46},         {kAlt, '7', 47},         {kAlt, '8', 48},         {kAlt, '9', 49},
        {kAlt, '0', 50},
    };
    static_assert(std::size(kKeys) == 37);
    // Indexed by op - 14, so its order must follow the operations in kKeys. Ctrl+O has op 18,
    // which picks entry 4, ID_OVERLAY. A new entry needs a matching op that the switch does not
    // already take.
    static const UINT kRowCommands[] = {ID_TOGGLE_MAIN_STUDY, ID_PREV_SYMBOL, ID_SELECT_STUDY, ID_RANGE_STATS,
                                        ID_OVERLAY,           ID_REMOVE_OVERLAYS, ID_COMBINATION, ID_FORWARD,
                                        ID_BACKWARD,          ID_FIXED_DATE};
    const Row* row = nullptr;
    for (const Row& r : kKeys) {
        if (r.vk == vk && r.modifiers == modifiers) {
            row = &r;
            break;
        }
    }
    // An unknown key returns before any state changes, and the callers then pass it to the base
    // class.
    if (!row)
        return false;
    // A recognised key takes the cursor out of mouse mode; the mouse handlers switch it back on.
    m_state.mouseCursorMode = false;
    switch (row->op) {
        case 0:
            // The result is passed on, so Esc with no cursor shown still reaches the base class.
            // Enter behaves the same way when OpenDayDetail declines.
            return HideCursor();
        case 1:
            return OpenDayDetail();
        case 2:
            ZoomIn();
            return true;
        case 3:
            ZoomOut();
            return true;
        case 4:
            return CursorStep(-1);
        case 5:
            return CursorStep(1);
        case 6:
            ScrollLeft();
            return true;
        case 7:
            ScrollRight();
            return true;
        case 8:
            return CursorStep(-5);
        case 9:
            return CursorStep(5);
        case 10:
        case 11:
            HomeEnd(row->op == 11);
            return true;
        case 12:
        case 13:
            CtrlHomeEnd(row->op == 13);
            return true;
        case 30:
            // Stepping wraps at both ends: from kTAMaxCycle F8 goes to 0, and Shift+F8 goes from 0
            // to kTAMaxCycle. These steps call SetCycle directly, without the dialog CmdCycle
            // shows for keys 4 and 11.
            SetCycle(m_state.cycle >= kTAMaxCycle ? 0 : m_state.cycle + 1);
            return true;
        case 31:
            SetCycle(m_state.cycle <= 0 ? kTAMaxCycle : m_state.cycle - 1);
            return true;
        default:
            break;
    }
    if (row->op >= 41) {
        // Forgets the maximised pane first, otherwise a later double click would take the new
        // layout for a maximised one and try to restore it. Alt+3 has op 43 and asks for 3 panes;
        // Alt+0 has op 50 and asks for 10.
        m_maxPane = -1;
        SetPaneCount(row->op - 40);
        return true;
    }
    RunCommand(kRowCommands[row->op - 14]);
    return true;
}

void CQVChart::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    // GetKeyState sets the high bit while a key is down, which makes the returned short negative.
    const int modifiers = (::GetKeyState(VK_CONTROL) < 0 ? kCtrl : 0) | (::GetKeyState(VK_SHIFT) < 0 ? kShift : 0) |
                          (::GetKeyState(VK_MENU) < 0 ? kAlt : 0);
    if (!RunKey(ch, modifiers))
        CQVSptBaseView::OnKeyDown(ch, repeat, flags);
}

void CQVChart::OnSysKeyDown(UINT ch, UINT repeat, UINT flags) {
    // Windows delivers keys pressed with Alt as system keys, so the Alt rows of the table are
    // reached from here. F10 also arrives this way without Alt, which is why the state of Alt is
    // tested instead of assumed.
    const bool onlyAlt = ::GetKeyState(VK_MENU) < 0 && ::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_SHIFT) >= 0;
    if (!onlyAlt || !RunKey(ch, kAlt))
        CQVSptBaseView::OnSysKeyDown(ch, repeat, flags);
}

// ---- cursor and range keys -------------------------------------------------------------------

void CQVChart::ZoomIn() {
    const int n = tachart::ZoomInCount(m_state.visibleCount);
    // An unchanged count means there is nothing further to zoom into, so the recalculation and
    // redraw are skipped.
    if (n == m_state.visibleCount)
        return;
    ApplyZoom(n, 0.6);
}

void CQVChart::ApplyZoom(int visible, double ratio) {
    m_state.visibleCount = visible;
    CalcBarWidth();
    m_state.ZoomFromTo(ratio);
    CalcAllMaxMin();
    Redraw();
}

void CQVChart::ZoomOut() {
    // Showing more bars may need more history than is loaded. The state decides this and calls
    // back to load it, and the studies are recalculated in the same callback so that they cover
    // the added bars.
    const int n = m_state.ZoomOutTarget(m_data, [this](int count) {
        LoadSeries(count);
        RecalcStudies();
    });
    if (m_state.visibleCount >= n)
        return;
    ApplyZoom(n, 1.4);
}

void CQVChart::ScrollLeft() {
    // At the first loaded bar there is nothing to the left to show. Unless the data is finished,
    // older bars are loaded and the studies recalculated before the range moves, so the newly
    // visible bar already has its values.
    if (m_state.from == 0) {
        if (m_data.IsFinished())
            return;
        LoadSeries(-100);
        RecalcStudies();
    }
    MoveRange(-1);
    CalcAllMaxMin();
    Redraw();
}

void CQVChart::ScrollRight() {
    // The last visible index is inclusive: with 200 records, to = 199 is the end and the range
    // stays where it is.
    if (m_state.to >= m_state.recordCount - 1)
        return;
    MoveRange(1);
    CalcAllMaxMin();
    Redraw();
}

// Moves the cursor by 1 or 5 bars, or scrolls the range by one bar when the cursor is too near the
// edge. It returns true on every path, so the arrow keys never reach the base class.
bool CQVChart::CursorStep(int step) {
    // The first press only shows the cursor on the last visible bar, whatever the step or
    // direction; movement starts with the next press.
    if (!m_state.cursorShown) {
        m_state.cursorShown = true;
        m_state.cursor = m_state.to;
        ShowBaseDataBox(true);
        FinishCursorMove();
        return true;
    }
    const int size = std::abs(step);
    if (step < 0) {
        // With from = 100, a step of -5 needs the cursor at 105 or later. At 103 the chart scrolls
        // one bar instead of jumping five, so the cursor cannot leave the visible range. A single
        // step scrolls only when the cursor is on bar 100 itself.
        if (m_state.cursor < m_state.from + (size == 1 ? 1 : 5)) {
            ScrollLeft();
            return true;
        }
    } else if (size == 1 ? m_state.cursor >= m_state.to : m_state.cursor > m_state.to - 5) {
        // The mirror case: with to = 199 a step of 5 is taken from 194, landing on 199, while from
        // 195 the chart scrolls instead.
        ScrollRight();
        return true;
    }
    m_state.cursor += step;
    FinishCursorMove();
    return true;
}

void CQVChart::FinishCursorMove() {
    CloseCursorBar();
    Redraw();
}

bool CQVChart::HideCursor() {
    // False tells the caller that nothing was hidden, so an Esc press can be handled elsewhere.
    if (!m_state.cursorShown)
        return false;
    m_state.cursorShown = false;
    // -1 marks that no bar is selected; OpenDayDetail and the double click both reject it through
    // their test for a cursor above 0.
    m_state.cursor = -1;
    ShowBaseDataBox(false);
    Redraw();
    return true;
}

// Lets study commands work before any pane was clicked by falling back to the bottom pane. With no
// panes the result is -1, so callers must check the pointer they get from Pane().
int CQVChart::ActiveOrLastPane() const {
    return m_activePane >= 0 ? m_activePane : PaneCount() - 1;
}

// Home and End have two meanings: with a cursor shown they move it to an edge of the visible
// range, without one they step the pane through its studies.
void CQVChart::HomeEnd(bool end) {
    if (m_state.cursorShown) {
        m_state.cursor = end ? m_state.to : m_state.from;
        FinishCursorMove();
        return;
    }
    const int i = ActiveOrLastPane();
    CTAWindow* pane = Pane(i);
    if (!pane)
        return;
    if (end)
        pane->GoNextStudy();
    else
        pane->GoPrevStudy();
    // The new study is handed on before the recalculation, and the extremes follow it because they
    // depend on the study's values.
    StudyToShared(i);
    RecalcStudies();
    CalcAllMaxMin();
    Redraw();
}

// Unlike Home and End, this moves the visible range to the start or end of the loaded data.
// Without a cursor it does nothing, though RunKey still counts the key as used.
void CQVChart::CtrlHomeEnd(bool end) {
    if (!m_state.cursorShown)
        return;
    if (!end) {
        if (m_state.from > 0)
            MoveRange(-m_state.from);
        // Read only after MoveRange, since the move changes from and to; taken earlier, the cursor
        // would sit on the old edge.
        m_state.cursor = m_state.from;
    } else {
        if (m_state.to < m_state.recordCount - 1)
            MoveRange(0);
        m_state.cursor = m_state.to;
    }
    CloseCursorBar();
    CalcAllMaxMin();
    Redraw();
}

// ---- commands --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQVChart, CQVSptBaseView)
ON_REGISTERED_MESSAGE(g_uMsgReDrawView, OnRedrawView)
ON_COMMAND_RANGE(ID_FORMULA_MANAGER, ID_FORCE_REFILL, OnChartCommand)
ON_COMMAND_RANGE(ID_BACK, ID_PREV_SYMBOL, OnChartCommand)
ON_COMMAND_RANGE(ID_MAIN_STUDY, ID_CYCLE_LAST, OnChartCommand)
ON_COMMAND_RANGE(ID_USAGE_NOTE, ID_USAGE_NOTE, OnChartCommand)
ON_COMMAND_RANGE(ID_EDIT_STUDY, ID_PANES_LAST, OnChartCommand)
ON_COMMAND_RANGE(ID_SELECT_STUDY, ID_RANGE_STATS, OnChartCommand)
ON_COMMAND_RANGE(ID_COORD_FIRST, ID_COORD_LAST, OnChartCommand)
ON_COMMAND_RANGE(ID_OVERLAY, ID_COMBINATION, OnChartCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_PREV_SYMBOL, ID_PREV_SYMBOL, OnUpdateChartCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_CYCLE_FIRST, ID_CYCLE_LAST, OnUpdateChartCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_TYPE_FIRST, ID_PANES_LAST, OnUpdateChartCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_FORWARD, ID_NO_ADJUST, OnUpdateChartCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_COORD_FIRST, ID_COORD_LAST, OnUpdateChartCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_OVERLAY, ID_REMOVE_OVERLAYS, OnUpdateChartCommand)
END_MESSAGE_MAP()

void CQVChart::OnChartCommand(UINT id) {
    RunCommand(id);
}

// Shared by the message map, the keyboard and the context menu. False means the id is not one of
// the view's, and TrackMenu relies on that to pass it on to the main frame. Only ID_BACK can also
// return false for a command the view knows, when no cursor is shown.
bool CQVChart::RunCommand(UINT id) {
    if (id >= ID_CYCLE_FIRST && id <= ID_CYCLE_LAST) {
        CmdCycle(id);
        return true;
    }
    if (id >= ID_TYPE_FIRST && id <= ID_TYPE_LAST) {
        CmdChartType(id);
        return true;
    }
    if (id >= ID_PANES_FIRST && id <= ID_PANES_LAST) {
        // Clears the maximised pane as the Alt keys do. The first id, 32876, less 32875 gives one
        // pane, and the last, 32885, gives ten.
        m_maxPane = -1;
        SetPaneCount(static_cast<int>(id) - 32875);
        return true;
    }
    if (id >= ID_COORD_FIRST && id <= ID_COORD_LAST) {
        CmdCoord(id);
        return true;
    }
    switch (id) {
        case ID_FORMULA_MANAGER:
            TAF_DoFormulaManager(GetSafeHwnd(), nullptr, 0);
            return true;
        case ID_FORCE_REFILL:
            CmdForceRefill();
            return true;
        case ID_BACK:
            return HideCursor();
        case ID_PREV_SYMBOL:
            CmdPreviousSymbol();
            return true;
        case ID_MAIN_STUDY:
            PickStudy(m_activePane, STUDY_PLACE_MAIN, true);
            return true;
        case ID_SELECT_STUDY:
            PickStudy(m_activePane, STUDY_PLACE_SUB, false);
            return true;
        case ID_TOGGLE_MAIN_STUDY:
            m_state.showMainStudy = !m_state.showMainStudy;
            Redraw();
            return true;
        case ID_STUDY_PARAMS:
            CmdStudyParams();
            return true;
        case ID_USAGE_NOTE:
            CmdUsageNote();
            return true;
        case ID_EDIT_STUDY:
            CmdEditStudy();
            return true;
        case ID_DELETE_STUDY:
            CmdDeleteStudy();
            return true;
        case ID_FORWARD:
        case ID_BACKWARD:
        case ID_NO_ADJUST:
            // A default date goes with each of the three plain modes: 1 forward, 2 backward, 0
            // none. UpdateMarks later uses the empty date to tell these from an adjustment to a
            // fixed date.
            SetDividendMode(qvb::xdate(), id == ID_FORWARD ? 1 : id == ID_BACKWARD ? 2 : 0);
            return true;
        case ID_FIXED_DATE:
            CmdFixedDate();
            return true;
        case ID_RANGE_STATS:
            // SelectRange passes the dragged bar indices here; the command has no drag behind it
            // and passes -1 for both ends.
            chartdlg::RunRegionDialog(*this, -1, -1);
            return true;
        case ID_OVERLAY:
            CmdOverlaySymbol();
            return true;
        case ID_INDEX_OVERLAY:
            CmdIndexOverlay();
            return true;
        case ID_REMOVE_OVERLAYS:
            RemoveOverlays();
            return true;
        case ID_COMBINATION:
            AfxMessageBox("待实现:双品种组合");
            return true;
        default:
            return false;
    }
}

// Works out the state of a menu item without touching a menu, so that OnUpdateChartCommand and the
// context menu show the same marks. An id without a rule comes back with handled false.
CQVChart::ItemMarks CQVChart::UpdateMarks(UINT id) {
    ItemMarks m;
    m.handled = true;
    // Both tests are needed to call the date empty: it must be invalid and also hold zero.
    const bool emptyDate = !m_state.dividend.fixedDate.isvalid() && m_state.dividend.fixedDate.get_date() == 0;
    const int overlays = static_cast<int>(m_data.GetOverlapSymbolVec().size());
    if (id == ID_PREV_SYMBOL) {
        m.enabled = !m_history.empty();
    } else if (id >= ID_CYCLE_FIRST && id <= ID_CYCLE_LAST) {
        m.checked = CycleOf(id) == m_state.cycle;
    } else if (id >= ID_TYPE_FIRST && id <= ID_TYPE_LAST) {
        m.checked = kTypeCommands[id - ID_TYPE_FIRST].type == m_state.mainChartType;
    } else if (id >= ID_PANES_FIRST && id <= ID_PANES_LAST) {
        // Compares with the actual number of splitter rows, so three rows mark 32878.
        m.checked = static_cast<UINT>(SplitterRows()) + 32875 == id;
    } else if (id == ID_FORWARD || id == ID_BACKWARD) {
        m.checked = m_state.dividend.mode == (id == ID_FORWARD ? 1 : 2) && emptyDate;
    } else if (id == ID_FIXED_DATE) {
        // The fixed-date item and the forward or backward item exclude each other: modes 1 and 2
        // mark this one only when a date is set.
        m.checked = (m_state.dividend.mode == 1 || m_state.dividend.mode == 2) && !emptyDate;
    } else if (id == ID_NO_ADJUST) {
        m.checked = m_state.dividend.mode == 0;
    } else if (id >= ID_COORD_FIRST && id <= ID_COORD_LAST) {
        m.checked = static_cast<int>(id) == m_state.coordCommand;
    } else if (id == ID_OVERLAY) {
        m.enabled = overlays < kMaxOverlays;
    } else if (id == ID_INDEX_OVERLAY) {
        m.checked = m_indexOverlay;
    } else if (id == ID_REMOVE_OVERLAYS) {
        m.enabled = overlays > 0;
    } else {
        m.handled = false;
    }
    return m;
}

void CQVChart::OnUpdateChartCommand(CCmdUI* ui) {
    const ItemMarks m = UpdateMarks(ui->m_nID);
    // Leaves the item untouched, so commands without a rule keep whatever state they already had.
    if (!m.handled)
        return;
    ui->Enable(m.enabled ? TRUE : FALSE);
    // The index overlay is switched on and off by itself and gets a tick; the other marked items
    // are choices within a group and get a radio mark.
    const bool radio = ui->m_nID != ID_INDEX_OVERLAY;
    // These three are plain actions that can only be enabled or disabled, so they must not receive
    // a mark.
    if (ui->m_nID == ID_PREV_SYMBOL || ui->m_nID == ID_OVERLAY || ui->m_nID == ID_REMOVE_OVERLAYS)
        return;
    if (radio)
        ui->SetRadio(m.checked ? TRUE : FALSE);
    else
        ui->SetCheck(m.checked ? 1 : 0);
}

void CQVChart::CmdPreviousSymbol() {
    // Backspace reaches this through RunKey without passing the menu's enabled state, so the empty
    // history has to be tested here as well.
    if (m_history.empty())
        return;
    // Copied before pop_back, which destroys the element; a reference would be left dangling. The
    // history works as a stack, the last entry being the first one returned to.
    const CSymbolInfo symbol = m_history.back();
    m_history.pop_back();
    ApplySymbol(symbol);
    SendChangeSymbol(symbol);
}

// Cancelling the picker changes nothing. After a choice for the main study, its display is
// switched on even when no pane is active, but a study is assigned only with a valid pane and a
// non-empty name.
void CQVChart::PickStudy(int pane, int placeMask, bool mainStudy) {
    std::string name;
    if (!chartdlg::RunStudyPicker(*this, QV_GetSysPath(0) + "/TA/QVCalcGroup.xml", "TAStudyS", placeMask, name))
        return;
    if (mainStudy)
        m_state.showMainStudy = true;
    if (pane >= 0 && !name.empty())
        SetPaneStudy(pane, name.c_str());
}

void CQVChart::CmdStudyParams() {
    CTAWindow* pane = Pane(ActiveOrLastPane());
    // A pane may exist without a study, and then there are no parameters to edit.
    if (!pane || !pane->GetTAStudyPtr())
        return;
    if (!chartdlg::RunStudyParams(*this, *pane))
        return;
    RecalcStudies();
    CalcAllMaxMin();
    Redraw();
}

void CQVChart::CmdUsageNote() {
    CTAWindow* pane = Pane(ActiveOrLastPane());
    if (!pane)
        return;
    chartdlg::RunUsageNote(*this, pane->GetStudyName());
}

// Fills the record for the study of the active pane. It uses m_activePane without the fallback to
// the last pane, so editing and deleting need a pane that was really activated. No pane ends
// quietly, while a failed lookup tells the user.
bool CQVChart::ActiveStudyRecord(TAStudyInfo& record) {
    CTAWindow* pane = Pane(m_activePane);
    if (!pane)
        return false;
    if (!TAF_GetTAStudyInfo(pane->GetStudyName(), record)) {
        AfxMessageBox("当前指标无效");
        return false;
    }
    return true;
}

void CQVChart::CmdEditStudy() {
    TAStudyInfo record;
    if (!ActiveStudyRecord(record))
        return;
    // The dialog works on this local record, so cancelling leaves both the stored study and the
    // pane as they were.
    if (!TAF_DoStudyEdit(GetSafeHwnd(), &record, 1))
        return;
    // The pane is given the study again only after a successful save, and by the record's name as
    // it stands after editing.
    if (TAF_SaveTAStudyInfo(record, true))
        SetPaneStudy(m_activePane, record.name.c_str());
    else
        AfxMessageBox("保存指标失败");
}

void CQVChart::CmdDeleteStudy() {
    TAStudyInfo record;
    if (!ActiveStudyRecord(record))
        return;
    // Checked before the confirmation, so the user is not asked about a study that will not be
    // deleted.
    if (record.flags & STUDY_SYSTEM) {
        AfxMessageBox("您没有删除系统指标的权限");
        return;
    }
    // The box offers Yes, No and Cancel; anything but Yes keeps the study.
    if (::MessageBox(GetSafeHwnd(), "确认要删除当前指标？", "指标删除提示", MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return;
    if (TAF_DeleteTAStudyInfo(record.name, true))
        AfxMessageBox("删除成功，软件重新启动后才会彻底删除");
    else
        AfxMessageBox("持删除当前指标失败");
}

void CQVChart::CmdCycle(UINT id) {
    const int key = CycleOf(id);
    if (key < 0) {
        AfxMessageBox("无效周期!");
        return;
    }
    // Keys 4 and 11 need settings from a dialog first, and cancelling it keeps the current cycle.
    // Passing through cycle 0 makes the final SetCycle a real change even when that key was
    // already selected and only its settings differ.
    if (key == 11 || key == 4) {
        if (!chartdlg::RunMultiCycle(*this, key))
            return;
        SetCycle(0);
    }
    SetCycle(key);
}

void CQVChart::CmdChartType(UINT id) {
    // The index is not checked here; RunCommand lets only ids from ID_TYPE_FIRST to ID_TYPE_LAST
    // through.
    SetMainChartType(kTypeCommands[id - ID_TYPE_FIRST].type);
}

void CQVChart::SetMainChartType(int type) {
    m_state.mainChartType = type;
    // Type 7 is the one type that needs the studies calculated again, and this must come before
    // the extremes are taken. For the others, new extremes and a redraw are enough.
    if (m_state.mainChartType == 7)
        RecalcStudies();
    CalcAllMaxMin();
    Redraw();
}

void CQVChart::CmdFixedDate() {
    qvb::xdate date;
    char mode = 1;
    // Cancelling leaves the current dividend adjustment as it is.
    if (chartdlg::RunFixedDate(*this, date, mode))
        SetDividendMode(date, mode);
}

void CQVChart::CmdCoord(UINT id) {
    SetCoordMode(static_cast<int>(id));
}

// The command id itself serves as the coordinate mode, and UpdateMarks compares the two directly.
// The TA_COORD values assigned by the overlay functions therefore have to share the menu's
// numbering for their item to be marked.
void CQVChart::SetCoordMode(int command) {
    if (command == m_state.coordCommand)
        return;
    m_state.coordCommand = command;
    // Only the first pane is measured again, as the coordinate choice is applied to that pane
    // alone.
    if (!m_panes.empty())
        m_panes[0]->CalcMaxMin();
    Redraw();
}

void CQVChart::CmdOverlaySymbol() {
    // The menu item is disabled at the limit, but Ctrl+O goes straight to RunCommand, so the limit
    // has to be enforced here too.
    if (static_cast<int>(m_data.GetOverlapSymbolVec().size()) >= kMaxOverlays) {
        AfxMessageBox("最多只能叠加三个品种。");
        return;
    }
    CSymbolInfo symbol;
    if (ShowSelectSymbolDialog(GetSafeHwnd(), "选择叠加的品种", symbol))
        AddOverlay(symbol);
}

void CQVChart::CmdIndexOverlay() {
    if (m_indexOverlay) {
        RemoveOverlays();
        return;
    }
    // The index takes the place of overlays chosen by hand. The flag is set only at the end
    // because RemoveOverlays clears it.
    RemoveOverlays();
    const uint8_t service = m_state.symbol.service_id;
    CSymbolInfo index;
    if (service == 8 || service == 26)
        index = CSymbolInfo(service, "399001");
    else if (service == 14 || service == 27)
        index = CSymbolInfo(service, "000001");
    AddOverlay(index);
    m_indexOverlay = true;
}

void CQVChart::AddOverlay(const CSymbolInfo& symbol) {
    // A symbol with neither service nor id is an unset one and is ignored.
    if (symbol.service_id == 0 && symbol.symbol_id.empty())
        return;
    CTASymbolData* series = m_data.AddOverlapSymbol(symbol);
    if (!series)
        return;
    // Reads as many bars as the chart itself holds. The clamp keeps a negative count from turning
    // into a huge unsigned number: -1 would become 4294967295 with 32 bits.
    series->ReadHistoryData(static_cast<unsigned>(std::max(m_state.recordCount, 0)));
    // Symbols can trade at very different price levels, so the chart switches to percentages to
    // make them comparable. The extremes must be taken after this.
    m_state.coordCommand = TA_COORD_PERCENT;
    CalcAllMaxMin();
    Redraw();
}

void CQVChart::RemoveOverlays() {
    m_indexOverlay = false;
    m_data.DelOverlapSymbol();
    // Goes back to the normal coordinate, not to the one in use before the overlay was added.
    m_state.coordCommand = TA_COORD_NORMAL;
    CalcAllMaxMin();
    Redraw();
}

void CQVChart::CmdForceRefill() {
    // The stored history is deleted before it is requested again, so this must not start without a
    // connection or a symbol, or the bars would be gone with nothing to replace them.
    if (!DM_bIsConnect() || !HasSymbol())
        return;
    DM_DeleteHistoryDataByDateToEnd(m_state.symbol, CTASymbolData::GetHistoryType(m_state.cycle),
                                    qvb::xdate(19800101));
    m_data.ReadHistoryData(1000000);
}

bool CQVChart::OpenDayDetail() {
    const int bars = static_cast<int>(m_data.GetBaseDataVec().size());
    // The detail opens only for chart type 2 in cycle 0 with the cursor on a bar after the first,
    // so bar 0 is refused as well as the hidden cursor's -1. With 200 bars, 1 to 199 are accepted.
    if (m_state.mainChartType != 2 || m_state.cycle != 0 || m_state.cursor <= 0 || m_state.cursor >= bars)
        return false;
    chartdlg::RunDayDetail(*this);
    // Returns the keyboard to the chart once the dialog is closed.
    SetFocus();
    return true;
}

// ---- the context menus -----------------------------------------------------------------------

void CQVChart::TrackMenu(CPoint point) {
    // OnRButtonUp activates the clicked pane before calling this, so the first pane gets its own
    // menu variant.
    const bool main = m_activePane == 0;
    HMENU menu = chartdlg::BuildContextMenu(main);
    if (!menu)
        return;
    // TrackPopupMenu needs a popup, which is the first submenu of the menu built above.
    HMENU popup = ::GetSubMenu(menu, 0);
    chartdlg::ApplyMarks(popup, [this](UINT id) { return UpdateMarks(id); });
    ShowFrameCommandStates(popup);
    CPoint screen = point;
    ClientToScreen(&screen);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message,
    // which is why the id is dispatched by hand below.
    const UINT id = static_cast<UINT>(
        ::TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, 0, GetSafeHwnd(), nullptr));
    ::DestroyMenu(menu);
    // Zero means the menu was dismissed without a choice.
    if (id == 0)
        return;
    // What the view does not handle goes to the main frame, which owns the popup.
    if (!RunCommand(id))
        PostMessageToMainFrame(WM_COMMAND, id, 0);
}

// ---- view parameters -------------------------------------------------------------------------

void CQVChart::ChangeParam(const CView* sender, const CQVParamSet& params) {
    // Ignores parameters this view sent itself, so a change cannot come back and be applied twice.
    if (sender == this)
        return;
    for (int k = 0; k < params.GetCount(); ++k) {
        const CQVParam* p = params.GetParam(k);
        if (!p)
            continue;
        // The type tag decides the static_cast in each case, so a tag and its value type must
        // always be changed together.
        switch (p->GetType()) {
            case QVPT_STUDY:
                // Before any pane was clicked the choice goes where the study commands put it,
                // rather than being dropped.
                SetPaneStudy(ActiveOrLastPane(), static_cast<const TQVParam<std::string, QVPT_STUDY>*>(p)->m_value.c_str());
                break;
            case QVPT_CYCLE: {
                const int key = static_cast<const TQVParam<uint8_t, QVPT_CYCLE>*>(p)->m_value;
                // The value is unsigned, so only the upper end needs checking; a cycle beyond
                // kTAMaxCycle falls back to 0.
                SetCycle(key > kTAMaxCycle ? 0 : key);
                break;
            }
            case QVPT_NAMENUMBER:
                m_data.GetTradeSignal(static_cast<const TQVParam<std::string, QVPT_NAMENUMBER>*>(p)->m_value);
                break;
            case QVPT_TEXT:
                ApplyPaneList(static_cast<const TQVParam<std::string, QVPT_TEXT>*>(p)->m_value);
                break;
            default:
                break;
        }
    }
}

// Sets up panes from a text such as "TADIV:A,B", which gives two panes holding A and B in that
// order.
void CQVChart::ApplyPaneList(const std::string& text) {
    if (text.find("TADIV:") == std::string::npos)
        return;
    // A saved layout with at least one pane takes precedence over the list.
    if (ReadLayoutState(GetLayoutName()).paneCount >= 1)
        return;
    const size_t colon = text.find(':');
    // The earlier search finds the tag anywhere, whereas this requires it at the very start:
    // "xTADIV:A" passes the first test and is rejected here.
    if (text.compare(0, colon, "TADIV") != 0)
        return;
    std::vector<std::string> names;
    std::string rest = text.substr(colon + 1);
    size_t at = 0;
    // Empty names are dropped, so "A,,B" yields A and B. The position may equal the length: after
    // "A," it is 2, substr gives an empty string there, and the loop ends because no further comma
    // is found.
    while (at <= rest.size() && !rest.empty()) {
        const size_t comma = rest.find(',', at);
        const std::string name = rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!name.empty())
            names.push_back(name);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    m_maxPane = -1;
    SetPaneCount(static_cast<int>(names.size()));
    // Also bounded by PaneCount(), in case fewer panes exist than were asked for.
    for (int i = 0; i < static_cast<int>(names.size()) && i < PaneCount(); ++i)
        SetPaneStudy(i, names[static_cast<size_t>(i)].c_str());
}
