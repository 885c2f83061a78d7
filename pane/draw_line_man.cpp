// The line tool: mouse events into line edits, drawing and layout per key, and the line file.
// UI thread only.
#include "pane/draw_line_man.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "pane/internal/line_file.h"
#include "pane/internal/line_geometry.h"
#include "pane/internal/pane_log.h"
#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/path.h"
#include "platform/sys/thread_check.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

// Turns a chart's mouse and key events into edits of lines filed by key in m_lines, and loads and
// saves those lines. m_status steers the work: a press puts a picked or new line into m_current,
// mouse moves redraw it through DragCurrent, and the release files it again through EndEdit, which
// also saves. A line being edited is therefore in no list, so deletion, layout and saving do not
// see it. Anchors are dragged as pixels but saved as m_dpStart and m_dpEnd. The lines point to the
// manager's fonts and callback and must not outlive them.
const UINT g_uMsgReDrawView = RegisterWindowMessage("MSG_QV_REDRAW_VIEW");

namespace {

constexpr double kShortestLine = 5;  // pixels between the anchors of a line worth keeping

// Bar positions at a pane's edges as whole bar numbers; negative ones (and NaN) stand at 0.
double WholeBar(float bar) {
    // The argument order matters: std::max returns its first argument when the comparison is
    // false, so NaN gives 0 here but would pass through if the two were swapped. 12.9 becomes 12
    // and -3.5 becomes 0.
    return std::trunc(std::max(0.0f, bar));
}

// Sets *ok to false when the file does not open or a read fails; an empty file is a success with
// an empty result. After a failed read the bytes got so far are still returned, so callers must
// look at *ok first.
std::string ReadWhole(const std::string& path, bool* ok) {
    std::string bytes;
    FILE* file = qvp::OpenFile(path, "rb");
    *ok = file != nullptr;
    if (!file) {
        return bytes;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes.append(buffer, n);
    }
    *ok = std::ferror(file) == 0;
    // Closed after the ferror check, which needs the stream still open.
    std::fclose(file);
    return bytes;
}

}  // namespace

// The install's Dat folder seen from the program folder; an existing folder is found whatever its
// letter case, and a missing one is made as the install spells it.
CQVDrawLineMan::CQVDrawLineMan() : CQVDrawLineMan(qvp::ProgramDir() + "\\..\\Dat\\QVDrawLine.ln") {}

CQVDrawLineMan::CQVDrawLineMan(std::string linePath)
    : m_linePath(std::move(linePath)), m_owner(GetCurrentThreadId()) {
    // The fonts come first because LoadDrawLine hands their raw pointers to each line it makes.
    CreateFonts();
    LoadDrawLine();
}

CQVDrawLineMan::~CQVDrawLineMan() {
    if (m_current) {
        EndEdit(m_currentKey);  // a line still being moved is saved where it was dropped
    }
    SaveDrawLine();
    // The lines go while the fonts and the callback still exist: m_lines is declared before them,
    // so left to the member destructors it would be destroyed after them.
    m_lines.clear();
}

void CQVDrawLineMan::CreateFonts() {
    LOGFONTA label{};
    // A negative height asks for the character height rather than the cell height.
    label.lfHeight = -13;
    label.lfWeight = FW_BOLD;
    label.lfCharSet = GB2312_CHARSET;
    label.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strcpy(label.lfFaceName, "Sans");
    m_labelFont = std::make_unique<CFont>();
    m_labelFont->CreateFontIndirect(&label);

    // Starts from the label font so that character set, pitch and face stay the same; size, weight
    // and direction are what differ.
    LOGFONTA vertical = label;
    vertical.lfHeight = -12;
    vertical.lfWeight = FW_NORMAL;
    // Angles are in tenths of a degree counterclockwise: 2700 is 270 degrees, so the text runs
    // downwards. Escapement and orientation are kept equal so that the letters turn with their
    // line.
    vertical.lfEscapement = 2700;
    vertical.lfOrientation = 2700;
    m_vertFont = std::make_unique<CFont>();
    m_vertFont->CreateFontIndirect(&vertical);
}

void CQVDrawLineMan::vSetChartType(CWnd* chart, const ChartType& type) {
    // A null chart leaves no window, and then capture, redraw messages and device contexts are all
    // skipped.
    m_chart = chart ? chart->GetSafeHwnd() : nullptr;
    m_chartType = type;
}

void CQVDrawLineMan::SetView(HWND window) {
    m_chart = window;
}

void CQVDrawLineMan::SetKLineFunc(DrawLineBarFunc callback) {
    m_callback = std::move(callback);
}

void CQVDrawLineMan::ChangeDrawStatus(const DrawLineStatus& status) {
    QV_DCHECK_ON_THREAD(m_owner);
    if (m_current) {
        EndEdit(m_currentKey);
        // Sent before m_status changes, so a chart that asks for the status while it redraws still
        // gets the old one.
        SendRedraw(0);
    }
    m_status = status;
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys
// ---------------------------------------------------------------------------------------------

BOOL CQVDrawLineMan::OnLButtonDown(UINT, const CPoint& point, const std::string& key, CRect chart, float topValue,
                                   float bottomValue, float firstBar, float lastBar) {
    QV_DCHECK_ON_THREAD(m_owner);
    switch (m_status) {
    case DRAWSTATUS_SELECT:
        return PickLine(point, key);
    case DRAWSTATUS_READY:
        return StartLine(point, key, chart, topValue, bottomValue, firstBar, lastBar);
    default:
        return FALSE;
    }
}

// Picks the first line in list order that the point hits and clears the other selections of this
// key; selections under other keys stay. Once m_current is set, the loop runs on just to clear
// flags. With A, B (selected) and C, where the point hits A and C, A is picked, B is deselected
// and C stays put.
BOOL CQVDrawLineMan::PickLine(const CPoint& point, const std::string& key) {
    bool metSelected = false;
    auto found = m_lines.find(key);
    if (found != m_lines.end()) {
        LineList& list = found->second;
        for (size_t i = 0; i < list.size();) {
            CLineDrawer& line = *list[i];
            if (line.m_bSelected) {
                line.m_bSelected = 0;
                metSelected = true;
            }
            if (m_current || !line.HitTest(point.x, point.y)) {
                ++i;
                continue;
            }
            line.m_bSelected = 1;
            const int anchor = line.HitAnchor(point.x, point.y);
            m_status = anchor == 0 ? DRAWSTATUS_DRAG_START : anchor == 1 ? DRAWSTATUS_DRAG_END : DRAWSTATUS_MOVING;
            line.m_ptGrab = point;
            // Ownership moves but the object stays where it is. The erase then slides the next
            // line into slot i, which is why i is not advanced on this path.
            m_current = std::move(list[i]);
            m_currentKey = key;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (list.empty()) {
            // A key without lines has no entry in m_lines; GetLines and GetKeyCount rely on that.
            m_lines.erase(found);
        }
    }
    if (m_current) {
        HoldMouse(m_current->m_rcChart);
    }
    // A press that hits nothing but cleared a selection still counts as used, because the chart
    // has to repaint the deselected line.
    if (!m_current && !metSelected) {
        return FALSE;
    }
    SendRedraw(1);
    return TRUE;
}

BOOL CQVDrawLineMan::StartLine(const CPoint& point, const std::string& key, const CRect& chart, float topValue,
                               float bottomValue, float firstBar, float lastBar) {
    if (!qvpane::InsideChart(chart, point)) {
        return FALSE;
    }
    auto line = std::make_unique<CLineDrawer>(m_type, m_labelFont.get(), m_vertFont.get(), &m_callback);
    // Layout takes each bar before its value (first bar, top, last bar, bottom), unlike this
    // method's own parameters; a mix-up would still compile.
    line->Layout(chart, WholeBar(firstBar), topValue, WholeBar(lastBar), bottomValue);
    // Both anchors start at the press, so a click without a drag has length 0 and EndEdit drops
    // it.
    line->m_ptStart = point;
    line->m_ptEnd = point;
    if (m_type == DRAWLINE_PARALLEL) {
        // A parallel line takes its whole shape from the model. A model from (10,40) to (110,20)
        // gives the step (100,-20), so a press at (50,80) puts the end at (150,60). Without a
        // model the step is (0,0), the line keeps length 0 while it is dragged, and it is dropped
        // at release.
        line->m_ptEnd = point + ParallelStep(key);
    }
    m_current = std::move(line);
    m_currentKey = key;
    m_status = DRAWSTATUS_PLACING;
    if (CDC* dc = GetDC()) {
        // Drawn at once so that the erase pass of the first drag finds the line on the chart.
        m_current->Draw(dc, nullptr);
        ReleaseDC(dc);
    }
    HoldMouse(chart);
    return TRUE;
}

CPoint CQVDrawLineMan::ParallelStep(const std::string& key) const {
    // The selected segment or straight line of this chart, else of any chart.
    const CLineDrawer* model = nullptr;
    // The first match wins, so scanning this key's own list before the others gives it preference;
    // meeting that list again in the second pass changes nothing.
    auto scan = [&model](const LineList& list) {
        for (const auto& line : list) {
            if (!model && line->m_bSelected &&
                (line->m_type == DRAWLINE_SEGMENT || line->m_type == DRAWLINE_STRAIGHT)) {
                model = line.get();
            }
        }
    };
    if (const LineList* own = GetLines(key)) {
        scan(*own);
    }
    for (const auto& [name, list] : m_lines) {
        scan(list);
    }
    return model ? model->m_ptEnd - model->m_ptStart : CPoint{0, 0};
}

BOOL CQVDrawLineMan::OnMouseMove(UINT, const CPoint& point, CBitmap* savedChart) {
    QV_DCHECK_ON_THREAD(m_owner);
    switch (m_status) {
    case DRAWSTATUS_IDLE:
        SetMouseCursor(IDC_ARROW);
        return FALSE;
    case DRAWSTATUS_SELECT:
        for (const auto& [name, list] : m_lines) {
            for (const auto& line : list) {
                if (line->HitTest(point.x, point.y)) {
                    // HitAnchor answers 0 or 1 for the start or end anchor; a negative answer
                    // means the body of the line was hit, where a drag moves the whole line.
                    SetMouseCursor(line->HitAnchor(point.x, point.y) >= 0 ? IDC_CROSS : IDC_SIZEALL);
                    return TRUE;
                }
            }
        }
        SetMouseCursor(IDC_ARROW);
        return FALSE;
    case DRAWSTATUS_READY:
        SetMouseCursor(IDC_CROSS);
        return TRUE;
    default:
        if (m_current) {
            DragCurrent(point, savedChart);
        }
        SetMouseCursor(IDC_ARROW);
        return TRUE;
    }
}

// Works out the new anchors first, then erases, updates and redraws. A mouse event that leaves the
// point unchanged returns early, which avoids a needless erase and redraw.
void CQVDrawLineMan::DragCurrent(const CPoint& point, CBitmap* savedChart) {
    CLineDrawer& line = *m_current;
    CPoint newStart = line.m_ptStart, newEnd = line.m_ptEnd;
    switch (m_status) {
    case DRAWSTATUS_PLACING:
        // The anchor that follows the mouse: the start of a parallel line, else the end.
        if ((line.m_type == DRAWLINE_PARALLEL ? line.m_ptStart : line.m_ptEnd) == point) {
            return;
        }
        if (line.m_type == DRAWLINE_PARALLEL) {
            // Start and end shift by the same amount, so length and slope stay. With the start at
            // (50,80), the end at (150,60) and the mouse at (53,78), the end becomes (153,58).
            newEnd = line.m_ptEnd + (point - line.m_ptStart);
            newStart = point;
        } else {
            newEnd = point;
        }
        break;
    case DRAWSTATUS_MOVING:
        if (line.m_ptGrab == point) {
            return;
        }
        // Moves by the distance from the grab point, so the line does not jump to the mouse. From
        // a grab at (30,30) to (34,29) both anchors shift by (4,-1). The grab point then follows
        // the mouse; otherwise the next event would add the same shift again.
        newStart = line.m_ptStart + (point - line.m_ptGrab);
        newEnd = line.m_ptEnd + (point - line.m_ptGrab);
        line.m_ptGrab = point;
        break;
    case DRAWSTATUS_DRAG_START:
        if (line.m_ptStart == point) {
            return;
        }
        newStart = point;
        break;
    case DRAWSTATUS_DRAG_END:
        if (line.m_ptEnd == point) {
            return;
        }
        newEnd = point;
        break;
    default:
        return;
    }
    CDC* dc = GetDC();
    if (dc) {
        // The erase pass must run while the line still holds its old anchors, since those are
        // where it was drawn.
        line.Draw(dc, savedChart);
    }
    // The anchors are updated even without a device context, so the edit goes on when nothing can
    // be drawn.
    line.m_ptStart = newStart;
    line.m_ptEnd = newEnd;
    if (dc) {
        line.Draw(dc, nullptr);
        ReleaseDC(dc);
    }
}

BOOL CQVDrawLineMan::OnLButtonUp(UINT, const CPoint&, const std::string& key) {
    QV_DCHECK_ON_THREAD(m_owner);
    // Relies on the edit states being numbered above DRAWSTATUS_READY.
    if (m_status <= DRAWSTATUS_READY || !m_current) {
        return FALSE;
    }
    EndEdit(key);
    // Placing returns to ready, so the next press starts another line; moving and reshaping return
    // to select. This is set before the redraw so that the chart sees the new status.
    m_status = m_status == DRAWSTATUS_PLACING ? DRAWSTATUS_READY : DRAWSTATUS_SELECT;
    SendRedraw(0);
    return TRUE;
}

// REQUIRES: m_current is set. It changes neither m_status nor the chart, which is left to the
// callers. The line goes to the end of its list, so a picked line is drawn last and tested last
// from then on.
void CQVDrawLineMan::EndEdit(const std::string& key) {
    const std::string filedUnder = key;  // key may be m_currentKey itself
    std::unique_ptr<CLineDrawer> line = std::move(m_current);
    m_currentKey.clear();
    // Exactly 5 pixels is kept, 4.9 is dropped. This holds for existing lines too: PickLine has
    // already taken the line out of its list, so reshaping it to almost nothing deletes it, and
    // the save below makes that permanent.
    if (line->AnchorDistance() >= kShortestLine) {
        // Dragging changes only the pixel anchors while the file holds m_dpStart and m_dpEnd, so
        // this has to come before the save.
        line->StoreAnchors();
        m_lines[filedUnder].push_back(std::move(line));
    }
    FreeMouse();
    SetMouseCursor(IDC_ARROW);
    // Kept on disk at once: a crash must not take the day's drawing with it.
    SaveDrawLine();
}

BOOL CQVDrawLineMan::OnLButtonDblClk(UINT, const CPoint&) {
    return FALSE;
}

BOOL CQVDrawLineMan::OnKeyDown(UINT key, UINT, UINT) {
    return OnKeyAction(key);
}

BOOL CQVDrawLineMan::OnKeyAction(UINT key) {
    if (key != static_cast<UINT>(VK_DELETE)) {
        return FALSE;
    }
    // The key counts as used even when nothing was selected. No redraw message goes out from here.
    DeleteSelect();
    return TRUE;
}

void CQVDrawLineMan::SetMouseCursor(const char* cursor) {
    ::SetCursor(::LoadCursor(nullptr, cursor));
}

void CQVDrawLineMan::HoldMouse(const CRect& chart) {
    if (!m_chart) {
        return;
    }
    ::SetCapture(m_chart);
    // The chart rectangle is in client coordinates but ClipCursor wants screen coordinates, so
    // both corners are converted.
    CPoint topLeft = chart.TopLeft(), bottomRight = chart.BottomRight();
    ::ClientToScreen(m_chart, &topLeft);
    ::ClientToScreen(m_chart, &bottomRight);
    const RECT screen{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    ::ClipCursor(&screen);
}

void CQVDrawLineMan::FreeMouse() {
    // Capture is released only when the chart window holds it, so another window's capture is left
    // alone.
    if (m_chart && ::GetCapture() == m_chart) {
        ::ReleaseCapture();
    }
    ::ClipCursor(nullptr);
}

void CQVDrawLineMan::SendRedraw(LPARAM lparam) {
    // SendMessage returns after the chart has handled the message, and the chart may call back
    // into the manager meanwhile; m_current and m_lines must be settled before this call.
    if (m_chart) {
        ::SendMessage(m_chart, g_uMsgReDrawView, 0, lparam);
    }
}

// ---------------------------------------------------------------------------------------------
// Lines per key
// ---------------------------------------------------------------------------------------------

void CQVDrawLineMan::DrawAll(const std::string& key, CDC* dc, CBitmap* savedChart) {
    QV_DCHECK_ON_THREAD(m_owner);
    if (const LineList* list = GetLines(key)) {
        for (const auto& line : *list) {
            line->Draw(dc, savedChart);
        }
    }
    // The line being edited is out of its list but still on the chart: a repaint keeps it, so
    // the edit's next erase pass finds it where it was drawn.
    if (m_current && m_currentKey == key) {
        m_current->Draw(dc, savedChart);
    }
}

// Reaches the filed lines only; the line being edited keeps the layout it was picked or started
// with.
void CQVDrawLineMan::Reset(const std::string& key, CRect chart, float topValue, float bottomValue, float firstBar,
                           float lastBar) {
    QV_DCHECK_ON_THREAD(m_owner);
    auto found = m_lines.find(key);
    if (found == m_lines.end()) {
        return;
    }
    for (const auto& line : found->second) {
        line->Layout(chart, WholeBar(firstBar), topValue, WholeBar(lastBar), bottomValue);
    }
}

void CQVDrawLineMan::RemoveAllLine(const std::string& key) {
    // Counts keys, not lines; it only decides whether there is a change to save. A line being
    // edited is not removed and is filed again when its edit ends.
    size_t removed = 0;
    if (key.empty()) {
        removed = m_lines.size();
        m_lines.clear();
    } else {
        removed = m_lines.erase(key);
    }
    if (removed > 0) {
        SaveDrawLine();
    }
}

void CQVDrawLineMan::DeleteSelect() {
    size_t removed = 0;
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        LineList& list = it->second;
        removed += std::erase_if(list, [](const std::unique_ptr<CLineDrawer>& line) { return line->m_bSelected != 0; });
        // Drops a list that has become empty together with its key; erase returns the next entry,
        // so the loop does not advance twice.
        it = list.empty() ? m_lines.erase(it) : std::next(it);
    }
    if (removed > 0) {
        SaveDrawLine();
    }
}

BOOL CQVDrawLineMan::IsSelectLine() const {
    for (const auto& [name, list] : m_lines) {
        for (const auto& line : list) {
            if (line->m_bSelected) {
                return TRUE;
            }
        }
    }
    return FALSE;
}

// Uses the same test as ParallelStep, so TRUE means that a parallel line will find a model. Change
// the two together.
BOOL CQVDrawLineMan::IsEnableLineParallel() const {
    for (const auto& [name, list] : m_lines) {
        for (const auto& line : list) {
            if (line->m_bSelected && (line->m_type == DRAWLINE_SEGMENT || line->m_type == DRAWLINE_STRAIGHT)) {
                return TRUE;
            }
        }
    }
    return FALSE;
}

// The pointer leads into m_lines and holds until the key is erased, which picking the key's last
// line also does.
const CQVDrawLineMan::LineList* CQVDrawLineMan::GetLines(const std::string& key) const {
    auto it = m_lines.find(key);
    return it == m_lines.end() ? nullptr : &it->second;
}

CDC* CQVDrawLineMan::GetDC() {
    return m_chart ? CDC::FromHandle(::GetDC(m_chart)) : nullptr;
}

// Releases against the current m_chart, so the chart window must not change between GetDC and this
// call.
void CQVDrawLineMan::ReleaseDC(CDC* dc) {
    if (m_chart && dc) {
        ::ReleaseDC(m_chart, dc->GetSafeHdc());
    }
}

// ---------------------------------------------------------------------------------------------
// The line file
// ---------------------------------------------------------------------------------------------

bool CQVDrawLineMan::KeepUnreadFile(const std::string& path) {
    if (!m_bKeepFile) {
        return true;
    }
    std::string kept;
    if (!qvp::KeepFileCopy(path, &kept)) {
        QVPaneLog().Error("drawn lines not saved: %s did not read whole and could not be kept as .bak", path.c_str());
        return false;
    }
    QVPaneLog().Warn("%s did not read whole: kept as %s before it is written again", path.c_str(), kept.c_str());
    // Cleared only once the copy exists: a failed copy is tried again at the next save, and a
    // successful one is not repeated.
    m_bKeepFile = false;
    return true;
}

bool CQVDrawLineMan::SaveDrawLine() {
    std::vector<qvpane::LineGroup> groups;
    for (const auto& [key, list] : m_lines) {
        qvpane::LineGroup group{key, {}};
        for (const auto& line : list) {
            // Selection and pixel anchors are not saved; the pixel positions depend on the chart's
            // layout.
            group.records.push_back({line->m_type, line->m_dpStart, line->m_dpEnd});
        }
        groups.push_back(std::move(group));
    }
    const std::string path = qvp::ResolvePath(m_linePath);
    // The Dat folder is made when missing, but never an install root that has gone.
    const size_t slash = path.find_last_of('/');
    // For /opt/qv/Dat/QVDrawLine.ln the folder is /opt/qv/Dat and its parent /opt/qv; the folder
    // is made only if that parent exists. A bare file name gives an empty folder and skips this
    // step.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const size_t up = folder.find_last_of('/');
    if (!folder.empty() && !qvp::DirExists(folder) && up != std::string::npos && qvp::DirExists(folder.substr(0, up))) {
        qvp::CreateDirs(folder);
    }
    // Must come before the replacement, which would otherwise destroy the one copy of what could
    // not be read.
    if (!KeepUnreadFile(path)) {
        return false;
    }
    // Replaced whole: an interrupted or failed write keeps the lines of the last save.
    if (!qvp::ReplaceFileAtomic(path, qvpane::EncodeLineFile(groups))) {
        QVPaneLog().Error("drawn lines not saved: %s could not be written; the file keeps its earlier lines",
                          path.c_str());
        return false;
    }
    return true;
}

// On false the lines in memory stay as they were. A missing file also answers false, but without a
// log entry and without a copy to keep, so a first start is quiet.
bool CQVDrawLineMan::LoadDrawLine() {
    bool ok = false;
    const std::string path = qvp::ResolvePath(m_linePath);
    const std::string bytes = ReadWhole(path, &ok);
    if (!ok) {
        // A file that is there but cannot be read is never written over unkept.
        m_bKeepFile = qvp::FileExists(path);
        if (m_bKeepFile) {
            QVPaneLog().Error("drawn lines: %s could not be read", path.c_str());
        }
        return false;
    }
    m_lines.clear();
    bool whole = true;
    std::vector<qvpane::LineGroup> groups = qvpane::DecodeLineFile(bytes, &whole);
    // Lines from a damaged file are still used as far as they decoded; the flag makes the next
    // save keep the damaged file first.
    m_bKeepFile = !whole;
    if (!whole) {
        size_t records = 0;
        for (const qvpane::LineGroup& group : groups) {
            records += group.records.size();
        }
        QVPaneLog().Error("drawn lines: %s (%zu bytes) is damaged; %zu lines of %zu keys read, the file is kept "
                          "as .bak before it is written again",
                          path.c_str(), bytes.size(), records, groups.size());
    }
    for (qvpane::LineGroup& group : groups) {
        LineList list;
        for (const qvpane::LineRecord& record : group.records) {
            auto line = std::make_unique<CLineDrawer>(static_cast<DrawLineType>(record.type), m_labelFont.get(),
                                                      m_vertFont.get(), &m_callback);
            // Only the stored anchors are filled in; the line has no place on a chart until Reset
            // lays out its key.
            line->m_dpStart = record.start;
            line->m_dpEnd = record.end;
            list.push_back(std::move(line));
        }
        // A key filed twice keeps its last group.
        if (list.empty()) {
            // An empty group also removes what an earlier group of the same key filed, and leaves
            // no empty list in m_lines.
            m_lines.erase(group.key);
        } else {
            m_lines[group.key] = std::move(list);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The process-wide manager
// ---------------------------------------------------------------------------------------------

namespace {

// Made on first use, after the program's install root is known; saved and destroyed with the
// library's static objects, when QVPane is unloaded.
struct ProcessManager {
    std::unique_ptr<CQVDrawLineMan> manager;
    ~ProcessManager() { manager.reset(); }
};
ProcessManager g_process;

}  // namespace

// The thread of the first call becomes the manager's owner thread, which the later thread checks
// compare against. There is no lock, so the first use must come from the UI thread too.
CQVDrawLineMan& CQVDrawLineManRef::Get() const {
    if (!g_process.manager) {
        g_process.manager = std::make_unique<CQVDrawLineMan>();
    }
    return *g_process.manager;
}

// Holds no state of its own; each use goes through Get, so the line file is not read until
// something first needs the manager.
CQVDrawLineManRef g_DrawLineManager;
