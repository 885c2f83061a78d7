/*
 * Turns an arriving news story into a small desktop window with a title, a summary and a link.
 * vRecvNewStory looks up the headline and the story, fills the controls and starts the show timer;
 * from there OnTimer carries the window through fade in, a steady spell and fade out, each stage
 * starting the timer of the next. The close button enters the same path at FadeOut. The timer
 * fields and the fade direction record which stage is running, so timers are stopped through
 * StopTimer. One static holder owns the window between CreateNewsPopup and DestroyNewsPopup, and
 * the window is hidden, not destroyed, between stories.
 */
#include "terminal/news_popup.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/recordset.h"
#include "feed/dm_api.h"
#include "news/news_api.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/resources.h"
#include "platform/controls/system_parameters.h"
#include "platform/gfx/gdi.h"
#include "platform/afx/frame_wnd.h"
#include "terminal/desktop_open.h"
#include "terminal/internal/terminal_images.h"

namespace {

constexpr unsigned char kNewsService = 1;
// Item numbers in a headline record: vRecvNewStory matches the first against the story's sequence
// and splits the text of the second.
constexpr uint16_t kItemSequence = 2;
constexpr uint16_t kItemHeadline = 8;
// A COLORREF keeps red in its lowest byte, so 0x0000FF is red and not blue.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kWhite = 0xFFFFFF;

qvp::DialogTemplate PopupTemplate() {
    qvp::DialogTemplate t;
    // Without WS_VISIBLE the window is created hidden and stays so until the show timer fires.
    t.style = WS_POPUP;
    t.cx = 186;
    t.cy = 126;
    t.font_face = "MS Shell Dlg";
    t.font_points = 8;
    // These places, in dialog units, are just starting values: OnInitDialog moves each of the five
    // controls to pixel positions that fit the background.
    t.items = {
        {WC_STATIC, "标题", CPopMsgDialog::IDC_TITLE, SS_LEFT, 0, 15, 27, 155, 8},
        {WC_STATIC, "[不再提醒]", CPopMsgDialog::IDC_NO_MORE, SS_LEFT, 0, 17, 111, 40, 8},
        {WC_STATIC, "查看详情", CPopMsgDialog::IDC_DETAILS, SS_LEFT, 0, 118, 111, 42, 8},
        {WC_BUTTON, "退出", CPopMsgDialog::IDC_CLOSE, BS_OWNERDRAW, 0, 152, 7, 27, 14},
        {RICHEDIT_CLASS, "", CPopMsgDialog::IDC_SUMMARY, ES_MULTILINE | ES_READONLY, 0, 7, 41, 172, 59},
    };
    return t;
}

// The dialog is handed a pointer to the template, both when constructed and when created, so the
// template is a static that outlives every popup.
const qvp::DialogTemplate& PopupTemplateOnce() {
    static const qvp::DialogTemplate kTemplate = PopupTemplate();
    return kTemplate;
}

// The background picture, registered once under a handle of this file's own.
HBITMAP Background() {
    static const HINSTANCE handle = [] {
        // Just the address of this byte matters: no other object shares it, so the handle cannot
        // clash with another module's.
        static const char owner = 0;
        auto h = reinterpret_cast<HINSTANCE>(const_cast<char*>(&owner));
        for (int i = 0; i < kTerminalImageCount; ++i)
            if (kTerminalImages[i].id == CPopMsgDialog::IDB_BACKGROUND)
                qvp::RegisterResourceImage(h, kTerminalImages[i].kind, kTerminalImages[i].id,
                                           std::string(reinterpret_cast<const char*>(kTerminalImages[i].bytes),
                                                       static_cast<size_t>(kTerminalImages[i].size)));
        return h;
    }();
    // Loaded once and shared by every paint, so callers must not delete it. It may be null, and
    // callers then draw no picture.
    static const HBITMAP bitmap = LoadBitmap(handle, MAKEINTRESOURCE(CPopMsgDialog::IDB_BACKGROUND));
    return bitmap;
}

qvb::xdate Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Packs the local date as decimal yyyymmdd: 5 March 2024 gives 2024 * 10000 + 3 * 100 + 5 =
    // 20240305.
    return qvb::xdate(static_cast<uint32_t>((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday));
}

// Reads the field lowest byte first and at most four bytes of it: the bytes 34 12 (hex) give
// 0x1234. A field the record lacks reads as 0.
uint32_t ReadNumber(const qvb::recordset& set, int record, uint16_t item) {
    const qvb::fieldinfo* info = set.get_fieldinfobyitem(item);
    const uint8_t* p = set.get_fieldbyitem(record, item);
    if (!info || !p)
        return 0;
    uint32_t value = 0;
    for (unsigned i = 0; i < info->length && i < 4; ++i)
        value |= uint32_t(p[i]) << (8 * i);
    return value;
}

std::string ReadText(const qvb::recordset& set, int record, uint16_t item) {
    const qvb::fieldinfo* info = set.get_fieldinfobyitem(item);
    const uint8_t* p = set.get_fieldbyitem(record, item);
    if (!info || !p)
        return std::string();
    // A text that fills its whole field has no closing zero, so the field length bounds the scan
    // as well.
    size_t n = 0;
    while (n < info->length && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// OnInitDialog and the destructor both take the list from here, so the symbols given up are the
// ones that were asked for.
std::vector<CSymbolInfo> NewsSymbols() {
    return {CSymbolInfo(kNewsService, "^HEADLINE"), CSymbolInfo(kNewsService, "^STORY")};
}

// The dialog's control must exist already. The font fields take effect through RecreateFont, so
// they are set before it; a negative height asks for that character height in pixels. A brush the
// label already has is kept.
void SetUpLabel(CLabel& label, HWND dialog, int id, COLORREF colour, int height, int weight) {
    label.SubclassWindow(::GetDlgItem(dialog, id));
    label.m_crText = colour;
    label.m_logFont.lfHeight = height;
    label.m_logFont.lfWeight = weight;
    label.RecreateFont();
    if (!label.m_hBrush)
        label.m_hBrush = ::CreateSolidBrush(kWhite);
}

std::unique_ptr<CPopMsgDialog>& Popup() {
    static std::unique_ptr<CPopMsgDialog> popup;
    return popup;
}

}  // namespace

CPopMsgDialog::CPopMsgDialog(CWnd* parent) : CDialog(&PopupTemplateOnce(), parent) {
    AddClientData(this);
}

// The window is destroyed here, while the controls and this class's overrides still exist; the
// base destructor would run after they are gone. The white brush goes last, as messages sent
// during destruction may still be answered with it.
CPopMsgDialog::~CPopMsgDialog() {
    DelClientData(this);
    if (m_hWnd) {
        StopTimer(kShowTimer);
        DestroyWindow();
    }
    DM_RegisterSymbol({}, NewsSymbols());
    if (m_hWhite)
        ::DeleteObject(m_hWhite);
}

// OnInitDialog runs inside CreateIndirect, so on success the controls are placed and the symbols
// registered by the time this returns.
BOOL CPopMsgDialog::CreatePopup() {
    qvp::RegisterRichEditClass();  // the template's summary is one
    return CreateIndirect(&PopupTemplateOnce(), CWnd::FromHandle(::GetDesktopWindow()));
}

BOOL CPopMsgDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    SetAlpha(255);
    Place();

    m_btnClose.SubclassWindow(::GetDlgItem(m_hWnd, IDC_CLOSE));
    m_btnClose.MoveWindow(260, 5, 18, 18);
    m_btnClose.SetBitmap("..\\Sys\\res\\exit.bmp", 1, 2, 0, 1, 1, CSkinButton::kOpaque);
    m_btnClose.SetToolTipText("关闭");

    SetUpLabel(m_title, m_hWnd, IDC_TITLE, kRed, -14, FW_BOLD);
    m_title.MoveWindow(10, 36, 265, 16);

    m_summary.SubclassWindow(::GetDlgItem(m_hWnd, IDC_SUMMARY));
    m_summary.MoveWindow(10, 60, 265, 85);
    m_summary.SetBackgroundColor(FALSE, kWhite);
    CHARFORMAT format;
    format.dwMask = CFM_SIZE;
    // Character heights are in twips, a twentieth of a point: 175 is 8.75 points.
    format.yHeight = 175;
    m_summary.SetDefaultCharFormat(format);
    // Set on the empty text, kept by every paragraph a new summary brings.
    PARAFORMAT2 paragraph;
    paragraph.dwMask = PFM_LINESPACING | PFM_SPACEAFTER;
    paragraph.bLineSpacingRule = 1;
    paragraph.dySpaceAfter = 0;
    m_summary.SetSel(0, -1);
    m_summary.SetParaFormat(paragraph);

    SetUpLabel(m_noMore, m_hWnd, IDC_NO_MORE, 0x666765, -12, FW_NORMAL);
    m_noMore.MoveWindow(10, 170, 62, 14);
    m_noMore.m_hCursor = LoadCursor(nullptr, MAKEINTRESOURCE(32651));

    SetUpLabel(m_details, m_hWnd, IDC_DETAILS, kRed, -12, FW_NORMAL);
    m_details.MoveWindow(202, 172, 50, 14);
    m_details.m_hCursor = LoadCursor(nullptr, IDC_HAND);
    m_details.SetLink(kDefaultLink);

    // Until this brush exists, WindowProc passes on the base class's answer to the colour
    // messages.
    m_hWhite = ::CreateSolidBrush(kWhite);
    DM_RegisterSymbol(NewsSymbols(), {});
    // The records are dropped: nothing is shown at start, and the first window waits for
    // vRecvNewStory.
    qvb::recordset headlines;
    NEWSAPI_bGetHeadline(headlines, kNewsService, 0, Today(), false);
    return TRUE;
}

// Above the task bar: the bottom right corner of the desktop's work area.
void CPopMsgDialog::Place() {
    // If the work area cannot be read, the whole desktop window stands in for it. With a work area
    // ending at 1920 by 1040 the popup's top left corner is at 1636, 846.
    RECT work{};
    if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0))
        ::GetWindowRect(::GetDesktopWindow(), &work);
    ::SetWindowPos(m_hWnd, nullptr, work.right - kWidth, work.bottom - kHeight, kWidth, kHeight,
                   SWP_NOACTIVATE | SWP_NOZORDER);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

// The desktop shows the window opaque: the platform offers no per-window opacity, so the steps
// keep their timing and the value without changing what is drawn.
void CPopMsgDialog::SetAlpha(int alpha) {
    m_nAlpha = alpha;
}

// Kills a timer only if its field says it runs, and clears the field. For the fade the direction
// is that field, so whoever starts a fade must set m_nFadeDir after calling this, not before.
void CPopMsgDialog::StopTimer(UINT_PTR id) {
    if (id == kShowTimer && m_nShowTimer) {
        KillTimer(kShowTimer);
        m_nShowTimer = 0;
    } else if (id == kHideTimer && m_bHideTimer) {
        KillTimer(kHideTimer);
        m_bHideTimer = false;
    } else if (id == kFadeTimer && m_nFadeDir) {
        KillTimer(kFadeTimer);
        m_nFadeDir = 0;
    }
}

// Each early return leaves the texts and timers of the previous story as they were. The window
// check is needed because the object joins the session in its constructor, before it has a window.
void CPopMsgDialog::vRecvNewStory(const unsigned char& service, const qvb::xdate& date, unsigned sequence) {
    if (service != kNewsService || !m_hWnd)
        return;
    qvb::recordset headlines;
    if (!NEWSAPI_bGetHeadline(headlines, kNewsService, 0, date, false))
        return;
    std::string text;
    bool found = false;
    for (unsigned r = 0; r < headlines.get_reccount() && !found; ++r) {
        if (ReadNumber(headlines, static_cast<int>(r), kItemSequence) == sequence) {
            text = ReadText(headlines, static_cast<int>(r), kItemHeadline);
            found = true;
        }
    }
    // A headline without "<BR>", or with nothing before it, gives an empty title and is not shown.
    std::string title, summary;
    qvterm::SplitHeadline(text, title, summary);
    if (title.empty())
        return;
    std::string story;
    const uint32_t seq = sequence;
    NEWSAPI_bGetNewsStory(story, kNewsService, date, seq, false);
    if (story.empty())
        return;
    m_title.SetWindowText(title.c_str());
    m_summary.SetWindowText(summary.c_str());
    // The story text comes from the news server: it opens only as a web address.
    if (qvterm::IsWebAddress(story))
        m_details.SetLink(story);
    else
        m_details.SetLink(kDefaultLink);
    UpdateData(TRUE);
    // Restarting the delay merges bursts: a second story 400 ms after the first puts the window
    // off to 1400 ms after the first, with the second story's texts.
    StopTimer(kShowTimer);
    m_nShowTimer = SetTimer(kShowTimer, kShowDelayMs);
}

void CPopMsgDialog::OnTimer(UINT_PTR id) {
    switch (id) {
        case kShowTimer:
            // Timers repeat until killed, so the one-shot ones stop themselves first. The hide and
            // fade timers may belong to an earlier story and would otherwise hide this one too
            // soon.
            StopTimer(kShowTimer);
            StopTimer(kHideTimer);
            StopTimer(kFadeTimer);
            SetAlpha(0);
            // Shown without activation, so the keyboard focus stays where the user is typing.
            ShowWindow(SW_SHOWNOACTIVATE);
            m_nFadeStep = 0;
            m_nFadeDir = 1;
            SetTimer(kFadeTimer, kFadeStepMs);
            return;
        case kHideTimer:
            StopTimer(kHideTimer);
            FadeOut();
            return;
        case kFadeTimer:
            // A tick still queued when the fade was stopped finds direction 0 and changes nothing
            // but the step count, which the next fade resets.
            ++m_nFadeStep;
            if (m_nFadeDir > 0) {
                // Step 50 of 100 gives 255 * 50 / 100 = 127 and step 100 gives 255. At 10 ms a
                // step the fade in takes about a second.
                SetAlpha(255 * m_nFadeStep / kFadeInSteps);
                RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                if (m_nFadeStep >= kFadeInSteps) {
                    StopTimer(kFadeTimer);
                    m_bHideTimer = SetTimer(kHideTimer, kShownMs) != 0;
                }
            } else if (m_nFadeDir < 0) {
                // Counts down: step 75 of 150 gives 127 and step 150 gives 0, after about a second
                // and a half.
                SetAlpha(255 * (kFadeOutSteps - m_nFadeStep) / kFadeOutSteps);
                if (m_nFadeStep >= kFadeOutSteps) {
                    StopTimer(kFadeTimer);
                    ShowWindow(SW_HIDE);
                    // Back to full once hidden, so the value at rest is the same as after
                    // creation.
                    SetAlpha(255);
                }
            }
            return;
        default:
            CDialog::OnTimer(id);
    }
}

// Also cuts short a fade in; the way out then starts from nearly full opacity, whatever value had
// been reached. A hidden window is left alone.
void CPopMsgDialog::FadeOut() {
    StopTimer(kFadeTimer);
    if (!IsWindowVisible())
        return;
    m_nFadeStep = 0;
    m_nFadeDir = -1;
    SetTimer(kFadeTimer, kFadeStepMs);
}

BOOL CPopMsgDialog::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == IDC_CLOSE) {
        // Stopped so that its tick does not start the fade out a second time. A pending show timer
        // keeps running, so a story that has just arrived still appears.
        StopTimer(kHideTimer);
        FadeOut();
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

void CPopMsgDialog::OnPaint() {
    // Made even when there is no picture: it validates the window, and without that WM_PAINT would
    // keep coming.
    CPaintDC dc(this);
    DrawBackground(dc.m_hDC);
}

void CPopMsgDialog::DrawBackground(HDC dc) {
    HBITMAP background = Background();
    if (!background)
        return;
    HDC memory = ::CreateCompatibleDC(dc);
    // The old bitmap is selected back before the memory DC is deleted, which leaves the shared
    // picture free for the next paint.
    HGDIOBJ old = ::SelectObject(memory, background);
    ::BitBlt(dc, 0, 0, kWidth, kHeight, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
}

LRESULT CPopMsgDialog::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // Returning 1 says the background is done, so the default erase does not paint over the
    // picture. Without a picture the base class erases as usual.
    if (message == WM_ERASEBKGND && Background()) {
        DrawBackground(reinterpret_cast<HDC>(wparam));
        return 1;
    }
    if (message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC || message == WM_CTLCOLOR) {
        // The base class goes first so that anything it sets on the DC stays in force; just the
        // brush it returns is replaced.
        const LRESULT handled = CDialog::WindowProc(message, wparam, lparam);
        return m_hWhite ? reinterpret_cast<LRESULT>(m_hWhite) : handled;
    }
    return CDialog::WindowProc(message, wparam, lparam);
}

std::string CPopMsgDialog::Title() const {
    // Longer titles are cut to 255 bytes; before the window is created the result is empty.
    char text[256] = {};
    if (m_title.m_hWnd)
        ::GetWindowText(m_title.m_hWnd, text, sizeof text);
    return text;
}

std::string CPopMsgDialog::Summary() const {
    char text[1024] = {};
    if (m_summary.m_hWnd)
        ::GetWindowText(m_summary.m_hWnd, text, sizeof text);
    return text;
}

namespace qvterm {

void SplitHeadline(const std::string& text, std::string& title, std::string& summary) {
    // Both outputs are cleared before the text is read, so neither may be the same string as the
    // input.
    title.clear();
    summary.clear();
    const size_t at = text.find("<BR>");
    if (at == std::string::npos)
        return;
    title = text.substr(0, at);
    // Skips the four characters of the tag. "A<BR>B<BR>C" gives the title "A" and the summary
    // "B<BR>C".
    summary = text.substr(at + 4);
}

bool CreateNewsPopup(CFrameWnd* frame) {
    auto popup = std::make_unique<CPopMsgDialog>(frame);
    if (!popup->CreatePopup())
        return false;
    popup->ShowWindow(SW_HIDE);
    // Stored only once its window exists: after a failure an earlier popup stays in place, while
    // success deletes and replaces it.
    Popup() = std::move(popup);
    return true;
}

void DestroyNewsPopup() {
    Popup().reset();
}

CPopMsgDialog* NewsPopup() {
    return Popup().get();
}

}  // namespace qvterm
