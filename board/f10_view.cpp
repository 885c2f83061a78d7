// The company information view: its controls, the topic index and texts from the local files or
// through its worker, keys, wheel and scroll bar, and the caption's notice.
#include "board/f10_view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/internal/board_images.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "include/qv_message.h"
#include "platform/afx/resource_scope.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/dialog.h"
#include "platform/sys/path.h"
#include "util/auto_dll_resource.h"
#include "util/settings_functions.h"

namespace {

const char kF10Waiting[] = "正在下载相关内容,请稍候浏览... ...";
const char kF10Notice[] = "以下资料仅供参考";
// Used as a format string with the symbol id as its one argument, so it must keep exactly one %s.
const char kF10NoTexts[] = "%s无相关基本资料!";
const char kF10NoIndex[] = "暂无数据";
// In twips, 20 to a point: 240 is 12-point text. SetScrollRange also derives its line height from
// it.
constexpr LONG kF10TextTwips = 240;
constexpr COLORREF kF10NoticeColour = 0x0000FF;
constexpr DWORD kF10BarStyle = 0x40001801;
constexpr DWORD kF10TabRowStyle = WS_CHILD | 0x0002;
// The header's count is a signed 16-bit number, so an index has at most 32767 records: 16 + 32767
// * 256 = 8388368 bytes.
constexpr size_t kF10MaxIndexBytes = kF10HeaderSize + 32767 * kF10RecordSize;

// At most `most` bytes of the file from `offset`; empty when it cannot be read.
bool ReadRange(const std::string& path, int64_t offset, size_t most, std::string& out) {
    out.clear();
    FILE* f = qvp::OpenFile(path, "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
    if (ok) {
        out.resize(most);
        // A file that ends early still returns true with a shorter `out`, so callers that need a
        // full record or topic compare its size themselves.
        out.resize(std::fread(out.data(), 1, most, f));
    }
    std::fclose(f);
    return ok;
}

// Returns -1 on failure. F10TopicInText then refuses every range, because a valid offset plus
// length is never below zero.
int64_t FileSize(const std::string& path) {
    FILE* f = qvp::OpenFile(path, "rb");
    if (!f)
        return -1;
    const bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    std::fclose(f);
    return size;
}

// The server knows its files by '\' paths.
std::string ServerName(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

void CopyName(char (&field)[260], const std::string& name) {
    // A name over 259 characters is cut, and the field always ends in a NUL.
    std::snprintf(field, sizeof field, "%s", name.c_str());
}

// The file name and extension of a path ('\' or '/').
void SplitName(const std::string& path, std::string& name, std::string& ext) {
    const size_t slash = path.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // The extension starts at the first dot, so "600000.F10.new" gives "600000" and ".F10.new",
    // and IsIndexExtension still finds ".F10" in it.
    const size_t dot = file.find('.');
    name = file.substr(0, dot);
    ext = dot == std::string::npos ? std::string() : file.substr(dot);
}

bool SameId(const std::string& a, const std::string& b) {
    // Sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsIndexExtension(const std::string& ext) {
    return ext.find(".F10") != std::string::npos || ext.find(".IDX") != std::string::npos;
}

}  // namespace

IMPLEMENT_DYNCREATE(CQVF10View, CQVBaseView)

CQVF10View::CQVF10View() : m_config(tagF10Config::Load()) {
    // The folders are made before any transfer can start, so a download has a place to land. The
    // rich edit class must likewise be registered before OnCreate makes the text control.
    tagF10Config::PrepareFolders();
    qvp::RegisterRichEditClass();
}

CQVF10View::~CQVF10View() {
    // Covers a view that goes away without OnDestroy; after OnDestroy the pointer is already null
    // and this does nothing.
    m_fetcher.reset();
}

// Asked afresh at each use, so a lost connection switches LoadTopic from the server to the local
// text file without any other state to update.
bool CQVF10View::Downloading() const {
    return m_config.Downloads() && DM_bIsConnect();
}

// ---- window ----

BOOL CQVF10View::PreCreateWindow(CREATESTRUCT& cs) {
    // The caption is repainted on every change of symbol and progress; its buttons stay on top.
    cs.style |= WS_CLIPCHILDREN;
    return CQVBaseView::PreCreateWindow(cs);
}

int CQVF10View::OnCreate(CREATESTRUCT* cs) {
    if (CQVBaseView::OnCreate(cs) == -1)
        return -1;
    // The controls start with empty or provisional rectangles; OnSize and LayoutControls give them
    // their places.
    m_vertBar.Create(kF10BarStyle, CRect(0, 0, 0, 0), this, kVertBarId);
    m_vertBar.SetCtrlBitmap("..\\Sys\\res\\vscroll.bmp", TRUE);
    m_text.Create(WS_CHILD | WS_VISIBLE | ES_READONLY | ES_MULTILINE, CRect(0, 0, 0, 0), this, kTextId);
    m_text.SetBackgroundColor(FALSE, QV_GetSysColor("ViewBk", 0xFFFFFF));
    CHARFORMAT cf;
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET;
    cf.dwEffects = 0;
    cf.yHeight = kF10TextTwips;
    cf.crTextColor = QV_GetSysColor("Value", 0xFFFFFF);
    cf.bCharSet = 134;
    std::snprintf(cf.szFaceName, sizeof cf.szFaceName, "%s", "宋体");
    m_text.SetSelectionCharFormat(cf);
    m_text.SetDefaultCharFormat(cf);
    m_text.SendMessage(EM_SETCHARFORMAT, SCF_WORD | SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    m_prevButton.imageId = 0xFFFF;
    m_prevButton.imageRight = 1;
    m_prevButton.fontHeight = 15;
    m_prevButton.Create(kPrevButtonId, CRect(0, 0, 80, 20), this);
    m_nextButton.imageId = 16000;
    m_nextButton.imageRight = 0;
    m_nextButton.fontHeight = 15;
    m_nextButton.Create(kNextButtonId, CRect(0, 0, 80, 20), this);
    // Made last, since the worker posts its reports to this window handle and needs the window to
    // exist.
    m_fetcher = std::make_unique<CF10Fetcher>(m_hWnd);
    return 0;
}

void CQVF10View::OnDestroy() {
    // The worker goes first, so no report is posted after the queue is emptied below.
    m_fetcher.reset();
    DropQueuedAcks();
    CQVBaseView::OnDestroy();
}

// Each queued message carries a heap report in its lParam. Taking it into a temporary owner frees
// it; just removing the message would leak it.
void CQVF10View::DropQueuedAcks() {
    MSG msg;
    while (PeekMessage(&msg, m_hWnd, WM_F10_DOWNLOAD_ACK, WM_F10_DOWNLOAD_ACK, PM_REMOVE))
        TakeOwned<tagF10DownloadAck>(msg.lParam);
}

LRESULT CQVF10View::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_F10_DOWNLOAD_ACK) {
        // Ownership passes to the handler here, so the report is freed on each path out of it,
        // stale ones included.
        OnDownloadAck(TakeOwned<tagF10DownloadAck>(lparam));
        return 0;
    }
    // The next-symbol button shares its id with the base caption's hidden screen button: find the
    // button to draw by its window, not by its id.
    if (message == WM_DRAWITEM && lparam) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
        for (CImageButton* button : {&m_prevButton, &m_nextButton}) {
            if (button->GetSafeHwnd() && dis->hwndItem == button->GetSafeHwnd()) {
                button->DrawItem(dis);
                return TRUE;
            }
        }
    }
    return CQVBaseView::WindowProc(message, wparam, lparam);
}

// ---- symbol ----

void CQVF10View::NameNeighbour(CImageButton& button, CSymbolInfo& neighbour, const CSymbolInfo& symbol, int next) {
    CSymbolInfo found;
    if (!CQVSession::GetPrevNexSymbol(symbol, found, next))
        return;
    std::string name;
    // A result of 100 or more is taken as no name found, and the button shows the id instead.
    if (DM_GetSymbolName(found, name) >= 100)
        name = found.symbol_id;
    neighbour = found;
    button.SetText(name);
    if (button.GetSafeHwnd())
        button.Invalidate();
}

// The symbol and the round are both set before Fetch, which builds its file names from m_symbol
// and stamps the request with m_round. The result comes back through OnDownloadAck, which loads
// the index from the local folder.
void CQVF10View::ChangeSymbol(const CView*, const CSymbolInfo& symbol) {
    if (symbol == m_symbol)
        return;
    NameNeighbour(m_prevButton, m_prevSymbol, symbol, 0);
    NameNeighbour(m_nextButton, m_nextSymbol, symbol, 1);
    m_cache.Clear();
    m_symbol = symbol;
    // What was asked for the last symbol is of no use now.
    ++m_round;
    m_relogged = false;
    m_progress = -1;
    // Cancel cannot take back a report already in the message queue. The raised round makes
    // OnDownloadAck drop that one.
    if (m_fetcher)
        m_fetcher->Cancel();
    RedrawCaption();
    if (Downloading()) {
        if (!symbol.symbol_id.empty() && symbol.symbol_id[0] == '#') {
            // LoadTopicIndex makes the rows again when an index arrives, and the code that uses
            // them copes with null rows until then.
            m_upper.reset();
            m_lower.reset();
            m_tabsShown = false;
            ShowScrollBars(false);
            ReplaceText(" ");
        }
        Fetch(0, 0, -1, ".F10", ".F10.new");
        return;
    }
    if (DM_bIsConnect())
        return;
    LoadTopicIndex(symbol.service_id, symbol.symbol_id);
}

void CQVF10View::Fetch(uint16_t topic, int32_t offset, int32_t length, const char* server_ext, const char* local_ext) {
    // Server and local names differ only in folder and extension, e.g.
    // "<ServerPath>\001A\600000.txt" and "<LocalPath>/001A/600000.tmp".
    const std::string server = F10FileName(m_config.serverPath, m_symbol.service_id, m_symbol.symbol_id, server_ext);
    const std::string local = F10FileName(m_config.localPath, m_symbol.service_id, m_symbol.symbol_id, local_ext);
    if (server.empty() || local.empty() || !m_fetcher)
        return;  // an id that may not name a file shows nothing
    tag_FDCDownLoadInfo record{};
    record.tag1 = 2;
    // The topic number travels with the transfer and comes back in the report, where 0 means the
    // index and anything above it a topic's text.
    record.tag2 = topic;
    record.offset = offset;
    record.length = length;
    CopyName(record.serverName, ServerName(server));
    CopyName(record.localPath, local);
    m_fetcher->Fetch(record, m_round);
}

// ---- topics ----

void CQVF10View::LoadTopicIndex(uint8_t service, const std::string& id) {
    for (CSTabbedPanel* row : {m_upper.get(), m_lower.get()})
        while (row && row->GetButtonCount() > 0)
            row->DeleteButton(0);
    ShowTopicTabs(false);
    ShowScrollBars(false);
    ReplaceText(kF10Waiting);
    m_shown.clear();
    m_currentTopic = 0;  // no topic of this index is shown yet
    if (GetSafeHwnd()) {
        Invalidate(TRUE);
        // Paints at once, so the waiting text is visible during the file read that follows on this
        // thread.
        UpdateWindow();
    }
    if (m_config.current < 1)
        return;
    std::string bytes;
    const std::string path = F10FileName(m_config.localPath, service, id, ".F10");
    if (path.empty() || !ReadRange(path, 0, kF10MaxIndexBytes, bytes) || bytes.size() < kF10HeaderSize)
        return;
    const std::vector<tagF10Topic> topics = ParseF10Index(bytes);
    // ParseF10Index lowers the count to the records present, so the raw count is read again to
    // notice a cut file: 20 announced but 18 held stops here.
    const auto count = static_cast<int16_t>(static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8);
    if (count > 0 && static_cast<size_t>(count) > topics.size())
        return;  // records missing at the end: the rows stay hidden
    if (count < 1)
        return;
    if (!m_upper || !m_upper->GetSafeHwnd())
        m_upper = MakeTabRow(kUpperTabId);
    if (!m_lower || !m_lower->GetSafeHwnd())
        m_lower = MakeTabRow(kLowerTabId);
    const tagF10TabRows rows = tagF10TabRows::Split(topics);
    // The topic number doubles as the button's command id. OnNotify and SelectTopicTab rely on
    // this to get from a tab to its topic and back.
    for (unsigned n : rows.upper)
        m_upper->AddButton(n, topics[n - 1].title.c_str(), -1);
    for (unsigned n : rows.lower)
        m_lower->AddButton(n, topics[n - 1].title.c_str(), -1);
    ShowTopicTabs(true);
    if (rows.emptyTitle) {
        m_lower->ShowWindow(SW_HIDE);
        // The lower row was hidden after ShowTopicTabs had done its layout, so a second pass gives
        // its height to the text.
        LayoutControls();
    }
    ShowScrollBars(true);
    ReplaceText(" ");
    m_upper->SetSelectedIndex(-1, TRUE);
    m_lower->SetSelectedIndex(-1, TRUE);
    // While downloading, OnDownloadAck calls LoadTopic(1) itself after this returns, so the first
    // topic is not requested here.
    if (!Downloading()) {
        LoadTopic(1);
        m_upper->SetSelectedIndex(0, TRUE);
    }
}

// Reads the topic's record afresh from the local index, then takes its text from the cache, the
// server or the local text file. A server request returns with nothing shown; OnDownloadAck stores
// the bytes and calls this again, which then finds them in the cache.
void CQVF10View::LoadTopic(unsigned topic_number) {
    // Set even if the load fails below, so StepTopic can move on from a topic whose text is not
    // available.
    m_currentTopic = topic_number;
    if (m_config.current < 1 || topic_number < 1)
        return;
    const uint8_t service = m_symbol.service_id;
    const std::string& id = m_symbol.symbol_id;
    std::string record_bytes;
    const std::string index = F10FileName(m_config.localPath, service, id, ".F10");
    // Topic numbers start at 1: topic 3 has its record at 16 + 2 * 256 = 528.
    const int64_t at = static_cast<int64_t>(kF10HeaderSize) + static_cast<int64_t>(topic_number - 1) * kF10RecordSize;
    if (index.empty() || !ReadRange(index, at, kF10RecordSize, record_bytes) || record_bytes.size() < kF10RecordSize)
        return;
    const tagF10Topic topic = ParseF10Record(record_bytes);
    if (Downloading()) {
        if (const std::string* cached = m_cache.Get(topic_number)) {
            // Never more than the slot holds, whatever the record says now.
            const size_t length = topic.length > 0 ? static_cast<size_t>(topic.length) : 0;
            ShowTopicText(cached->substr(0, std::min(length, cached->size())));
            return;
        }
        // The range comes from a file, so a negative or oversized one is refused before it reaches
        // the server.
        if (!F10TopicFetchable(topic))
            return;
        Fetch(static_cast<uint16_t>(topic_number), topic.offset, topic.length, ".txt", ".tmp");
        return;
    }
    const std::string text_path = F10FileName(m_config.localPath, service, id, ".TXT");
    // One local file holds the texts of all the symbol's topics, and the record's range picks one.
    // A range that runs past the end shows nothing.
    if (text_path.empty() || !F10TopicInText(topic, FileSize(text_path)))
        return;
    std::string text;
    // The size was measured through a separate open, so the file may have shrunk since. A short
    // read is dropped, not shown as a cut topic.
    if (!ReadRange(text_path, topic.offset, static_cast<size_t>(topic.length), text) ||
        text.size() < static_cast<size_t>(topic.length))
        return;
    ShowTopicText(text);
}

// Selects everything and replaces it, which also works on a read-only control. The text passes as
// a C string, so it ends at its first NUL.
void CQVF10View::ReplaceText(const std::string& text) {
    if (!m_text.GetSafeHwnd())
        return;
    m_text.SetSel(0, -1);
    m_text.ReplaceSel(text.c_str());
}

void CQVF10View::ShowTopicText(const std::string& text) {
    m_shown = text;
    if (!m_text.GetSafeHwnd())
        return;
    if (m_vertBar.GetSafeHwnd())
        m_vertBar.SetScrollPos(0);
    m_text.LineScroll(-1000);
    // Drawing is off while the text is swapped, so the selection and the jump to its end do not
    // flicker.
    m_text.SendMessage(WM_SETREDRAW, FALSE);
    ReplaceText(m_shown);
    m_text.SetSel(0, 0);
    m_text.SendMessage(WM_SETREDRAW, TRUE);
    // Replacing text can leave the control scrolled down, so it is moved back by its first visible
    // line to match the bar's position 0.
    m_text.LineScroll(-m_text.GetFirstVisibleLine());
    m_text.Invalidate();
    // Comes last because the range is taken from the line count of the new text.
    SetScrollRange();
}

// Sets the bar in lines: the range is the text's line count and the page is how many lines fit. A
// system font height of -16 gives h = -15 and 240 / 15 = 16 per line, so a pane 400 high has a
// page of 25.
void CQVF10View::SetScrollRange() {
    if (!m_vertBar.GetSafeHwnd() || !m_text.GetSafeHwnd())
        return;
    CFont* font = QV_GetSysFont("");
    LOGFONTA lf{};
    if (!font || !font->GetLogFont(&lf))
        return;
    const LONG h = lf.lfHeight > 0 ? lf.lfHeight - 1 : lf.lfHeight + 1;
    if (h == 0)
        return;
    const LONG per_line = kF10TextTwips / std::abs(h);
    // A font height above 240 would give zero here, and the division below needs a nonzero value.
    if (per_line == 0)
        return;
    CRect area;
    m_text.GetClientRect(&area);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = m_text.GetLineCount();
    si.nPage = static_cast<UINT>(std::max<LONG>(0, area.Height() / per_line));
    si.nPos = 0;
    m_vertBar.SetScrollInfo(&si, TRUE);
}

// ---- tab rows and scroll bar ----

std::unique_ptr<CSTabbedPanel> CQVF10View::MakeTabRow(UINT id) {
    auto row = std::make_unique<CSTabbedPanel>();
    // On failure the object still comes back, without a window, so callers test GetSafeHwnd and
    // not just the pointer.
    if (!row->Create(CRect(0, 0, 0, 0), this, id, kF10TabRowStyle))
        return row;
    // The bitmaps below are named by resource number in the board module, so this scope must be in
    // place before they are set.
    CQVAutoDllResource resources(AfxGetResourceHandle(), BoardModuleHandle());
    row->SetArrowBitmap(MAKEINTRESOURCE(16003), 0xFFFFFFFF);
    row->SetButtonBitmap(MAKEINTRESOURCE(16004), 0, 0, 0xFFFFFFFF);
    if (CFont* font = QV_GetSysFont(""))
        row->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font->GetSafeHandle()), FALSE);
    return row;
}

void CQVF10View::ApplyTabStyle() {
    for (CSTabbedPanel* row : {m_upper.get(), m_lower.get()}) {
        if (!row)
            continue;
        row->SetBackgroundColor(0x606060);
        row->SetBorderColor(0xC0C0C0);
        row->SetActiveTextColor(0x303030);
        row->SetActiveTextHoverColor(0x000000);
        row->SetInactiveTextColor(0xC8C8C8);
        row->SetInactiveTextHoverColor(0xE8E8E8);
        if (row->GetSafeHwnd())
            row->Invalidate();
    }
}

void CQVF10View::ShowTopicTabs(bool show) {
    if (!GetSafeHwnd())
        return;
    // Loops over the owning pointers themselves, so a missing row can be replaced in place. Hiding
    // makes a row only where there is none; showing also replaces one that has lost its window.
    for (auto* row : {&m_upper, &m_lower}) {
        const UINT id = row == &m_upper ? kUpperTabId : kLowerTabId;
        if (!*row || (show && !(*row)->GetSafeHwnd()))
            *row = MakeTabRow(id);
        if ((*row)->GetSafeHwnd())
            (*row)->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    // LayoutControls reads this flag, so it is set before the call.
    m_tabsShown = show;
    // Done on every call because a row made just above has no colours yet.
    ApplyTabStyle();
    LayoutControls();
}

void CQVF10View::ShowScrollBars(bool show) {
    if (show && !m_vertBar.GetSafeHwnd())
        m_vertBar.Create(kF10BarStyle, CRect(0, 0, 0, 0), this, kVertBarId);
    if (m_vertBar.GetSafeHwnd())
        m_vertBar.ShowWindow(show ? SW_SHOW : SW_HIDE);
    m_scrollShown = show;
    LayoutControls();
}

void CQVF10View::RecalcClient() {
    // The base class goes first: LayoutControls works from the client rectangle it keeps.
    CQVBaseView::RecalcClient();
    LayoutControls();
}

void CQVF10View::OnSize(UINT type, int cx, int cy) {
    CQVBaseView::OnSize(type, cx, cy);
    // With a width of 800 the next button spans 700 to 780 and the previous one 615 to 695. OnDraw
    // keeps 190 free at the right for the pair, so the two must change together.
    if (m_nextButton.GetSafeHwnd())
        m_nextButton.MoveWindow(CRect(cx - 100, 0, cx - 20, 20));
    if (m_prevButton.GetSafeHwnd())
        m_prevButton.MoveWindow(CRect(cx - 185, 0, cx - 105, 20));
    LayoutControls();
}

// Stacks the visible tab rows at the top, puts the bar at the right below them and gives the text
// what is left. Safe to call at any stage, as each control is tested for its window first.
void CQVF10View::LayoutControls() {
    const CRect client = m_rcClient;
    if (client.IsRectEmpty() || !m_text.GetSafeHwnd())
        return;
    const bool upper = m_tabsShown && m_upper && m_upper->GetSafeHwnd();
    // The row's own visible style is tested, so a row hidden by LoadTopicIndex takes no height,
    // nor does one without buttons. With rows 22 high the text starts 44 down for two rows and 22
    // for one.
    const bool lower = upper && m_lower && m_lower->GetSafeHwnd() && (m_lower->GetStyle() & WS_VISIBLE) &&
                       m_lower->GetButtonCount() > 0;
    const int row_height = upper ? m_upper->GetProperCtrlHeight() : 0;
    const int tabs = lower ? 2 * row_height : row_height;
    int right = client.right;
    if (m_scrollShown && m_vertBar.GetSafeHwnd()) {
        const int breadth = m_vertBar.GetCtrlBreadth();
        m_vertBar.MoveWindow(CRect(client.right - breadth, client.top + tabs, client.right, client.bottom));
        right -= breadth;
    }
    if (upper)
        m_upper->MoveWindow(CRect(client.left, client.top, client.right, client.top + row_height));
    if (lower)
        m_lower->MoveWindow(CRect(client.left, client.top + row_height, client.right,
                                  client.top + row_height + m_lower->GetProperCtrlHeight()));
    m_text.MoveWindow(CRect(client.left, client.top + tabs, right, client.bottom));
}

void CQVF10View::SelectTopicTab(unsigned topic) {
    for (CSTabbedPanel* row : {m_upper.get(), m_lower.get()}) {
        if (!row)
            continue;
        // A topic sits in one row at most; the other row finds no button and keeps its selection,
        // which OnNotify clears.
        const int index = row->FindButtonIndex(static_cast<int>(topic));
        if (index >= 0)
            row->SetSelectedIndex(index, TRUE);
    }
}

BOOL CQVF10View::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
    if (!hdr || (hdr->idFrom != kUpperTabId && hdr->idFrom != kLowerTabId) || hdr->code != TPN_SELCHANGE)
        return CQVBaseView::OnNotify(wparam, lparam, result);
    const auto* item = reinterpret_cast<const tagTPNMITEM*>(lparam);
    if (item->nFlag != 1)
        return TRUE;
    // StepTopic and OnDownloadAck load a topic before they select its tab, so a notice caused by
    // that selection finds the number already current and does not load it twice.
    if (item->item.nCmdID != m_currentTopic)
        LoadTopic(item->item.nCmdID);
    if (m_upper && m_lower) {
        // The upper row holds the low numbers: with 8 buttons there, topic 9 belongs to the lower
        // row, so the upper one loses its selection.
        CSTabbedPanel* other = m_currentTopic > static_cast<unsigned>(m_upper->GetButtonCount()) ? m_upper.get()
                                                                                                  : m_lower.get();
        other->SetSelectedIndex(-1, TRUE);
    }
    *result = 0;
    return TRUE;
}

// ---- keys, wheel, scroll bar, buttons ----

void CQVF10View::StepTopic(int by) {
    if (!m_upper || !m_lower || !m_upper->GetSafeHwnd() || !m_lower->GetSafeHwnd())
        return;
    const unsigned upper = static_cast<unsigned>(m_upper->GetButtonCount());
    const unsigned both = upper + static_cast<unsigned>(m_lower->GetButtonCount());
    if (by < 0 && !(1 < m_currentTopic && m_currentTopic <= std::max(upper + 1, both)))
        return;
    if (by > 0 && !(m_currentTopic < both))
        return;
    const unsigned topic = by < 0 ? m_currentTopic - 1 : m_currentTopic + 1;
    // Loads first, so that m_currentTopic is already up to date when the tab is selected.
    LoadTopic(topic);
    SelectTopicTab(topic);
}

BOOL CQVF10View::PreTranslateMessage(MSG* msg) {
    // The text is only read: a click in it gives it the focus, but the keys typed there are the
    // view's (paging, topics, and what goes on to the frame), all but its own copy keys.
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_SYSKEYDOWN ||
                     msg->message == WM_SYSKEYUP;
    if (key && m_text.GetSafeHwnd() && msg->hwnd == m_text.GetSafeHwnd()) {
        const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        const bool copy = ctrl && (msg->wParam == 'C' || msg->wParam == 'A');
        // The message loop later dispatches this same structure, so changing its window sends the
        // key to OnKeyDown here.
        if (!copy)
            msg->hwnd = m_hWnd;
    }
    return CQVBaseView::PreTranslateMessage(msg);
}

// Paging keys become WM_VSCROLL codes, so the limits are kept in one place, OnVScroll. Left and
// right change the topic, and the base class gets only keys not named here.
void CQVF10View::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    int code = -1;
    switch (ch) {
        case VK_PRIOR:
        case VK_UP:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
        case VK_DOWN:
            code = SB_PAGEDOWN;
            break;
        case VK_HOME:
            if (!ctrl)
                return;
            code = SB_TOP;
            break;
        case VK_END:
            if (!ctrl)
                return;
            code = SB_BOTTOM;
            break;
        case VK_LEFT:
            StepTopic(-1);
            return;
        case VK_RIGHT:
            StepTopic(1);
            return;
        default:
            CQVBaseView::OnKeyDown(ch, repeat, flags);
            return;
    }
    // OnVScroll compares this handle with the view's own bar and passes other bars to the base
    // class.
    PostMessage(WM_VSCROLL, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(m_vertBar.GetSafeHwnd()));
}

BOOL CQVF10View::OnMouseWheel(UINT, short delta, CPoint) {
    // One wheel notch of 120 posts 24 single-line steps; a delta smaller than 5 posts none.
    const int steps = std::abs(static_cast<int>(delta)) / 5;
    const WPARAM code = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
    for (int i = 0; i < steps; ++i)
        PostMessage(WM_VSCROLL, code, reinterpret_cast<LPARAM>(m_vertBar.GetSafeHwnd()));
    return TRUE;
}

void CQVF10View::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (!bar || !m_vertBar.GetSafeHwnd() || bar->GetSafeHwnd() != m_vertBar.GetSafeHwnd())
        return CQVBaseView::OnVScroll(code, pos, bar);
    // Read before the bar is moved, because the text is scrolled by the difference from this old
    // position.
    SCROLLINFO si;
    m_vertBar.GetScrollInfo(&si, SIF_ALL);
    const int page = static_cast<int>(si.nPage);
    int wanted = si.nPos;
    switch (code) {
        case SB_LINEUP: wanted -= 1; break;
        case SB_LINEDOWN: wanted += 1; break;
        case SB_PAGEUP: wanted -= page; break;
        case SB_PAGEDOWN: wanted += page; break;
        case SB_TOP: wanted = si.nMin; break;
        case SB_BOTTOM: wanted = si.nMax - page + 1; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: wanted = static_cast<int>(pos); break;
        default: return;
    }
    // For 100 lines and a page of 25 the last position is 76. When the text is shorter than the
    // page the upper limit drops below nMin, so the outer max must win and keep the position at
    // nMin.
    wanted = std::max(si.nMin, std::min(wanted, si.nMax - page + 1));
    m_vertBar.SetScrollPos(wanted);
    // LineScroll is relative: going from 10 to 35 scrolls 25 lines down, and a negative difference
    // scrolls up.
    m_text.LineScroll(wanted - si.nPos);
}

BOOL CQVF10View::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (id != kPrevButtonId && id != kNextButtonId)
        return CQVBaseView::OnCommand(wparam, lparam);
    const CSymbolInfo& target = id == kPrevButtonId ? m_prevSymbol : m_nextSymbol;
    // The id is empty until a neighbour has been found, and then the button does nothing.
    if (!target.symbol_id.empty())
        SendChangeSymbol(target);
    // Takes the focus back from the clicked button, so the paging and topic keys reach the view
    // again.
    SetFocus();
    return TRUE;
}

// ---- transfers ----

void CQVF10View::OnDownloadAck(std::unique_ptr<tagF10DownloadAck> ack) {
    if (!ack || !GetSafeHwnd() || ack->round != m_round)
        return;  // a report for a symbol no longer shown
    const tag_FDCDownLoadInfo& info = ack->info;
    std::string name, ext;
    SplitName(info.localPath, name, ext);
    const bool current = SameId(name, m_symbol.symbol_id);
    if (info.status == FDC_STATUS_LOADING) {
        m_progress = info.percent;
        RedrawCaption();
        return;
    }
    // Any other status ends the transfer, so the percentage leaves the caption.
    m_progress = -1;
    RedrawCaption();
    if ((info.status == FDC_STATUS_DONE || info.status == FDC_STATUS_CURRENT) && current && IsIndexExtension(ext)) {
        LoadTopicIndex(m_symbol.service_id, m_symbol.symbol_id);
        // LoadTopicIndex leaves the first topic out while downloading, so it is asked for here. It
        // sets m_currentTopic to 1 before the tab is selected.
        LoadTopic(1);
        if (m_upper)
            m_upper->SetSelectedIndex(0, TRUE);
        return;
    }
    if (info.status == FDC_STATUS_DONE) {
        if (current && info.tag2 > 0 && !ack->bytes.empty()) {
            const auto topic = static_cast<unsigned>(info.tag2);
            // Stored before LoadTopic, which would otherwise miss the cache and request the same
            // text again.
            m_cache.Put(topic, std::move(ack->bytes));
            LoadTopic(topic);
        }
        return;
    }
    if (info.status != FDC_STATUS_FAILED)
        return;
    // With tabs on screen the pane is left alone, so a failed index transfer does not wipe a text
    // being read.
    if (current && info.tag2 == 0 && !m_tabsShown) {
        // No index, so no tabs and no text: the pane tells why instead of staying blank.
        char text[300];
        std::snprintf(text, sizeof text, kF10NoTexts, m_symbol.symbol_id.c_str());
        ReplaceText(ack->missing ? std::string(text) : std::string(kF10NoIndex));
    }
    if (ack->missing) {
        // The symbol's topic text, not its index: the server has nothing for it.
        if (current && (info.tag2 > 0 || ext.find(".txt") != std::string::npos)) {
            char text[300];
            std::snprintf(text, sizeof text, kF10NoTexts, m_symbol.symbol_id.c_str());
            ::MessageBox(m_hWnd, text, "", MB_OK);
        }
        return;
    }
    // Anything else may be a stale session: log out and on once for this symbol.
    if (!m_relogged && m_fetcher) {
        m_relogged = true;
        m_fetcher->Relogon();
    }
}

// ---- caption ----

std::string CQVF10View::NoticeText() const {
    std::string text = kF10Notice;
    // A symbol 600000 at 45 percent adds "(600000) 45%" to the notice. A progress of -1 means no
    // transfer and adds no percentage, while 0 is shown.
    if (m_symbol.service_id != 0 || !m_symbol.symbol_id.empty())
        text += "(" + m_symbol.symbol_id + ")";
    if (m_progress >= 0)
        text += " " + std::to_string(m_progress) + "%";
    return text;
}

void CQVF10View::OnDraw(CDC* dc) {
    // Restores the font, text colour and background mode set below when the function returns.
    ScopedSaveDC saved(*dc);
    DrawCaption(dc);
    if (!m_bShowCaption)
        return;
    CRect area = m_rcCaption;
    area.DeflateRect(0, 2);
    area.left += 4;
    if (CFont* font = QV_GetSysFont(""))
        dc->SelectObject(font);
    // Measured after the font is selected, so the width fits the text as drawn; the notice starts
    // 12 past the caption.
    if (!m_viewInfo.strCaption.empty())
        area.left += dc->GetTextExtent(m_viewInfo.strCaption).cx + 12;
    area.right = m_prevButton.GetSafeHwnd() ? area.right - 190 : area.right;
    dc->SetTextColor(kF10NoticeColour);
    dc->SetBkMode(TRANSPARENT);
    dc->DrawText(NoticeText(), &area, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}
