// The headline popup.
#include "minute/prompt_dialog.h"

#include <algorithm>
#include <string>

#include "minute/internal/headline_story.h"
#include "minute/internal/minute_module.h"
#include "news/news_api.h"
#include "platform/afx/resource_scope.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"

namespace {

// Selects the popup's font into the DC for as long as it lives.
class PopupFont {
public:
    // Measuring and painting both go through this class, so the row height used to size the
    // window, to paint it and to find the clicked line is the same.
    explicit PopupFont(CDC& dc) : selected_(dc.GetSafeHdc(), FontHandle()) {}

private:
    static HGDIOBJ FontHandle() {
        CFont* font = QV_GetSysFont("TABASE");
        return font ? font->GetSafeHandle() : nullptr;
    }
    ScopedSelectObject selected_;
};

}  // namespace

CPromptDialog::CPromptDialog(CWnd* parent) : CDialog(kTemplate, parent), CQVSession(1), parentView(parent) {}

CPromptDialog::~CPromptDialog() {
    DelClientData(this);
}

BOOL CPromptDialog::Create(CWnd* parent) {
    // Template 32843 is registered under this library's handle, so the scope must be alive while
    // the base class looks it up.
    qvp::ResourceScope resources(QVMinuteGetModuleHandle());
    return CDialog::Create(kTemplate, parent);
}

// Leaves shownMinute and pending alone: the painter can refill the list under an open popup, and a
// story still on its way is not forgotten.
void CPromptDialog::ClearHeadlines() {
    minuteMap.clear();
}

void CPromptDialog::AddHeadline(int minute, const TVHeadlineMark& headline) {
    std::vector<TVHeadlineMark>& lines = minuteMap[minute];
    if (lines.empty())
        lines.push_back(TVHeadlineMark{0, qvb::xtime(), kCaption});
    lines.push_back(headline);
}

// The pointer is good until the map is cleared, so it must not be kept across a repaint of the
// chart. Null means the chosen minute has no headlines.
const std::vector<TVHeadlineMark>* CPromptDialog::Shown() const {
    auto it = minuteMap.find(shownMinute);
    return it == minuteMap.end() ? nullptr : &it->second;
}

int CPromptDialog::LineHeight() {
    CClientDC dc(this);
    PopupFont font(dc);
    return dc.GetTextExtent("00", 2).cy;
}

void CPromptDialog::Prepare(int minute, int& width, int& height) {
    shownMinute = minute;
    width = height = 0;
    const std::vector<TVHeadlineMark>* lines = Shown();
    if (lines == nullptr)
        return;
    CClientDC dc(this);
    PopupFont font(dc);
    const CSize two = dc.GetTextExtent("00", 2);
    size_t longest = 0;
    for (const TVHeadlineMark& line : *lines)
        longest = std::max(longest, line.text.size());
    // Half the width of "00" is one digit. The length counts bytes, not characters, and one more
    // is added as a margin: with "00" 12 wide and 20 bytes the width is 6 * 21 = 126. The height
    // likewise has one row to spare.
    width = two.cx / 2 * static_cast<int>(longest + 1);
    height = static_cast<int>(lines->size() + 1) * two.cy;
}

void CPromptDialog::StartHideTimer() {
    if (hiding || !IsWindowVisible())
        return;
    hiding = true;
    SetTimer(kHideTimer, 1000, nullptr);
}

void CPromptDialog::CancelHide() {
    if (hiding)
        KillTimer(kHideTimer);
    hiding = false;
}

BOOL CPromptDialog::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, kBackground);
    PopupFont font(*dc);
    const int band = dc->GetTextExtent("00", 2).cy;
    dc->FillSolidRect(client.left, client.top, client.Width(), band, kCaptionBand);
    return TRUE;
}

void CPromptDialog::OnPaint() {
    CPaintDC dc(this);
    const std::vector<TVHeadlineMark>* lines = Shown();
    if (lines == nullptr)
        return;
    PopupFont font(dc);
    // Opaque text would paint over the caption band that OnEraseBkgnd has laid down.
    const int old = dc.SetBkMode(TRANSPARENT);
    const int step = dc.GetTextExtent("00", 2).cy;
    CRect client;
    GetClientRect(&client);
    CRect row = client;
    for (const TVHeadlineMark& line : *lines) {
        dc.DrawText(line.text.c_str(), static_cast<int>(line.text.size()), &row, 0);
        row.top += step;
    }
    dc.SetBkMode(old);
}

void CPromptDialog::OnTimer(UINT_PTR id) {
    if (id != kHideTimer) {
        CDialog::OnTimer(id);
        return;
    }
    // A window timer repeats until it is killed, so it is stopped before the window hides.
    CancelHide();
    ShowWindow(SW_HIDE);
}

void CPromptDialog::OnLButtonDblClk(UINT, CPoint point) {
    // Disabled while a modal dialog runs, the popup's own message box included.
    if (qvp::ActiveModalDialog() != nullptr)
        return;
    const std::vector<TVHeadlineMark>* lines = Shown();
    const int step = LineHeight();
    if (lines == nullptr || step <= 0 || point.y < 0)
        return;
    const size_t line = static_cast<size_t>(point.y / step);
    if (line < 1 || line >= lines->size())
        return;
    // A copy, because the list may be rebuilt before the story arrives. A later double click
    // replaces it, so just the last story asked for opens.
    pending = (*lines)[line];
    std::string story;
    // The whole number: stories of one day past 65535 would otherwise open each other.
    NEWSAPI_bGetNewsStory(story, service, date, pending.sequence, true);
    if (story.empty())
        return;  // asked for; its arrival shows it
    // Sequence 0 means that no story is awaited, so an arrival for this one is ignored from here
    // on.
    pending.sequence = 0;
    qvminute::ShowHeadlineStory(parentView, this, story, pending.text);
}

void CPromptDialog::vRecvStoryRecovery(const unsigned char& eventService, const qvb::xdate& eventDate,
                                       unsigned number) {
    if (eventService != service || eventDate != date || pending.sequence == 0 || number != pending.sequence)
        return;
    std::string story;
    NEWSAPI_bGetNewsStory(story, service, date, number, false);
    // The request stays pending, so a later arrival can still open the story.
    if (story.empty())
        return;
    // Cleared before showing: a repeated arrival while the box is up must not open another.
    pending.sequence = 0;
    qvminute::ShowHeadlineStory(parentView, this, story, pending.text);
}
