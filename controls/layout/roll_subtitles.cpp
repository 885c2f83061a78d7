// The subtitle roll and its items.
#include "controls/layout/roll_subtitles.h"

#include <algorithm>

#include "controls/layout/library_module_internal.h"
#include "platform/afx/wnd_dc.h"

namespace {

// Moves a row of items from right to left through a strip inside the window. Each timer tick
// raises the offset and invalidates the strip, and OnPaint draws the row into a memory bitmap and
// copies it out. An item is measured once, in AddItem, and its stored width then serves both
// drawing and hit testing. The mouse over the window halts the roll and marks the item under it as
// hot, leaving starts it again, and a click reports the item's id. The roll owns its items, and a
// lock guards the list, the total width and the hot item, so that items can be added from another
// thread.
constexpr UINT kRollTextFormat = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

void RollDrawTextPiece(CDC* dc, const std::string& text, int start, int length, RECT* rect, COLORREF color) {
    dc->SetTextColor(color);
    // The length is passed because a piece may end in the middle of the string, where no
    // terminating zero stands.
    dc->DrawText(text.data() + start, length, rect, kRollTextFormat);
}

int RollTextWidth(CDC* dc, const std::string& text, int start, int length) {
    return dc->GetTextExtent(text.data() + start, length).cx;
}

// Where the items stand on the strip: the row starts at its right edge less the offset, items
// `separator` apart. Calls place(item, left) for each item from the first that starts left of the
// strip's right edge, until place answers true. Drawing and hit testing both place through here.
template <typename Place>
void RollPlaceItems(const std::vector<CSBaseSubtitlesItem*>& items, const CRect& strip, int offset, int separator,
                    Place place) {
    int x0 = 0;
    for (CSBaseSubtitlesItem* item : items) {
        // With a strip 300 wide, offset 100, separator 10 and items 80 and 50 wide, the items
        // stand at 200 and 290. A third would start at 350, beyond the edge, and ends the loop.
        const int left = strip.Width() + x0 - offset;
        if (left >= strip.right || place(item, left))
            return;
        x0 += item->GetSize().cx + separator;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------------------------

CSBaseSubtitlesItem::~CSBaseSubtitlesItem() = default;
// The base item draws nothing and measures nothing: derived items override both.
void CSBaseSubtitlesItem::Draw(tagSSubtitlesItemDrawStr*) {}
void CSBaseSubtitlesItem::CalcSize(CDC*) {}

CSTextSubtitlesItem::CSTextSubtitlesItem(const std::string& text, COLORREF normal, COLORREF hot, int id)
    : m_strText(text), m_crNormal(normal), m_crHot(hot) {
    // An item with a negative id can still become hot, but OnLButtonUp does not report clicks on
    // it.
    m_nItemID = id;
}

void CSTextSubtitlesItem::SetString(const std::string& text, COLORREF normal, COLORREF hot) {
    m_strText = text;
    m_crNormal = normal;
    m_crHot = hot;
    // Stretches are positions in the old text, so they go with it. The stored size stays that of
    // the last CalcSize.
    m_stretches.clear();
}

void CSTextSubtitlesItem::SetTextColor(int start, int length, COLORREF normal, COLORREF hot) {
    // Only recorded here: GetPieces sorts out the overlaps. Stretches have to be added from left
    // to right, as one that starts before the end of an earlier one is ignored.
    m_stretches.push_back({normal, hot, start, length});
}

void CSTextSubtitlesItem::CalcSize(CDC* dc) {
    const CSize size = dc->GetTextExtent(m_strText);
    m_cx = size.cx;
    m_cy = size.cy;
}

std::vector<CSTextSubtitlesItem::Piece> CSTextSubtitlesItem::GetPieces() const {
    std::vector<Piece> pieces;
    const int size = static_cast<int>(m_strText.size());
    // Stretches reaching outside the text are cut to it, so that no piece reads past its end.
    auto add = [&](int start, int end, COLORREF normal, COLORREF hot) {
        // The start is clamped first because it then serves as the lower limit for the end, and
        // std::clamp needs a lower limit not above the upper one.
        start = std::clamp(start, 0, size);
        end = std::clamp(end, start, size);
        if (end > start)
            pieces.push_back({start, end - start, normal, hot});
    };
    if (m_stretches.empty()) {
        add(0, size, m_crNormal, m_crHot);
        return pieces;
    }
    // For ten characters and stretches (start, length) of (2, 3), (4, 2) and (7, 20) the pieces
    // are 0-2 plain, 2-5 coloured, 5-7 plain and 7-10 coloured. The second stretch starts before 5
    // and is skipped, and the third is cut at the text's end.
    int prev_end = 0;
    for (const ColorStretch& s : m_stretches) {
        if (s.start < prev_end)
            continue;
        add(prev_end, s.start, m_crNormal, m_crHot);
        add(s.start, s.start + s.length, s.normal, s.hot);
        // A negative length counts as 0, and the end is held to the text size so that the closing
        // plain piece starts within the text.
        prev_end = std::max(prev_end, std::min(s.start + std::max(s.length, 0), size));
    }
    add(prev_end, size, m_crNormal, m_crHot);
    return pieces;
}

void CSTextSubtitlesItem::Draw(tagSSubtitlesItemDrawStr* draw) {
    CDC* dc = draw->pDC;
    // Bit 0 of the flags marks the item under the mouse, and each piece then uses its hot colour.
    const bool hot = draw->flags & 1;
    const int old_mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF old_color = dc->GetTextColor();
    int x = draw->rect.left;
    const std::vector<Piece> pieces = GetPieces();
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        RECT r = draw->rect;
        // Each piece starts where the previous one ended, while the right edge stays that of the
        // whole item.
        r.left = x;
        RollDrawTextPiece(dc, m_strText, p.start, p.length, &r, hot ? p.hot : p.normal);
        if (i + 1 < pieces.size())  // nothing follows the last piece
            x += RollTextWidth(dc, m_strText, p.start, p.length);
    }
    dc->SetTextColor(old_color);
    dc->SetBkMode(old_mode);
}

CSCollSubtitlesItem::_CSIBaseItem::~_CSIBaseItem() = default;

CSCollSubtitlesItem::_CSIStringItem::_CSIStringItem(const std::string& text, COLORREF normal, COLORREF hot)
    : m_crNormal(normal), m_crHot(hot), m_strText(text) {}

SIZE CSCollSubtitlesItem::_CSIStringItem::Measure(CDC* dc) {
    const CSize size = dc->GetTextExtent(m_strText);
    return SIZE{size.cx, size.cy};
}

void CSCollSubtitlesItem::_CSIStringItem::Draw(tagSSubtitlesItemDrawStr* draw) {
    CDC* dc = draw->pDC;
    const int old_mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF old_color = dc->GetTextColor();
    RECT r = draw->rect;
    RollDrawTextPiece(dc, m_strText, 0, static_cast<int>(m_strText.size()), &r,
                      (draw->flags & 1) ? m_crHot : m_crNormal);
    dc->SetTextColor(old_color);
    dc->SetBkMode(old_mode);
}

CSCollSubtitlesItem::_CSIBitmapItem::_CSIBitmapItem(CBitmap* normal, CBitmap* hot, DWORD value)
    : m_pNormal(normal), m_pHot(hot), m_dwValue(value) {}

CSCollSubtitlesItem::_CSIBitmapItem::~_CSIBitmapItem() {
    // The item owns both bitmaps, so a caller must not keep or share them.
    delete m_pNormal;
    delete m_pHot;
}

SIZE CSCollSubtitlesItem::_CSIBitmapItem::Measure(CDC*) {
    BITMAP bm{};
    // The normal bitmap alone sets the width, so the row does not shift when the hot one is shown.
    // Without a readable bitmap the piece takes no room.
    if (!m_pNormal || !m_pNormal->GetBitmap(&bm))
        return SIZE{0, 0};
    return SIZE{bm.bmWidth, bm.bmHeight};
}

void CSCollSubtitlesItem::_CSIBitmapItem::Draw(tagSSubtitlesItemDrawStr* draw) {
    // With no hot bitmap the normal one is shown in both states.
    CBitmap* bitmap = (draw->flags & 1) && m_pHot ? m_pHot : m_pNormal;
    BITMAP bm{};
    if (!bitmap || !bitmap->GetBitmap(&bm))
        return;
    HDC dest = draw->pDC->GetSafeHdc();
    HDC src = ::CreateCompatibleDC(dest);
    HGDIOBJ old = ::SelectObject(src, bitmap->m_hObject);
    // The top-left pixel's colour is the bitmap's transparent colour.
    const COLORREF key = ::GetPixel(src, 0, 0);
    // Centred vertically: a bitmap 20 high in a strip 30 high starts 5 below the top, and one 40
    // high starts 5 above it.
    const int y = draw->rect.top + (draw->rect.bottom - draw->rect.top - bm.bmHeight) / 2;
    ::TransparentBlt(dest, draw->rect.left, y, bm.bmWidth, bm.bmHeight, src, 0, 0, bm.bmWidth, bm.bmHeight, key);
    ::SelectObject(src, old);
    ::DeleteDC(src);
}

CSCollSubtitlesItem::CSCollSubtitlesItem(int id) {
    m_nItemID = id;
}

CSCollSubtitlesItem::~CSCollSubtitlesItem() = default;

void CSCollSubtitlesItem::AddString(const std::string& text, COLORREF normal, COLORREF hot) {
    // Pieces stand in the order they were added. They should all be in place before the item goes
    // to the roll, because AddItem takes the width then.
    m_pieces.push_back(std::make_unique<_CSIStringItem>(text, normal, hot));
}

void CSCollSubtitlesItem::AddBitmap(const char* normal_name, const char* hot_name, DWORD value) {
    auto normal = std::make_unique<CBitmap>();
    normal->LoadBitmap(normal_name);
    std::unique_ptr<CBitmap> hot;
    if (hot_name) {
        hot = std::make_unique<CBitmap>();
        if (!hot->LoadBitmap(hot_name))
            hot.reset();
    }
    // From here the piece owns the two raw pointers and deletes them.
    m_pieces.push_back(std::make_unique<_CSIBitmapItem>(normal.release(), hot.release(), value));
}

void CSCollSubtitlesItem::AddBitmap(UINT normal_id, UINT hot_id, DWORD value) {
    AddBitmap(MAKEINTRESOURCE(normal_id), hot_id ? MAKEINTRESOURCE(hot_id) : nullptr, value);
}

void CSCollSubtitlesItem::CalcSize(CDC* dc) {
    m_cx = 0;
    // The height stays 0: the roll uses the width alone and gives each item the full height of the
    // strip.
    m_cy = 0;
    for (auto& piece : m_pieces)
        m_cx += piece->Measure(dc).cx;
}

void CSCollSubtitlesItem::Draw(tagSSubtitlesItemDrawStr* draw) {
    int x = draw->rect.left;
    for (auto& piece : m_pieces) {
        // Pieces that start beyond the item's right edge cannot show, nor can the ones after them.
        if (x >= draw->rect.right)
            break;
        const SIZE size = piece->Measure(draw->pDC);
        // Pieces 40 and 25 wide in an item starting at 100 get the spans 100-140 and 140-165, each
        // over the full height.
        tagSSubtitlesItemDrawStr part{draw->pDC, RECT{x, draw->rect.top, x + size.cx, draw->rect.bottom}, draw->flags};
        if (size.cx > 0)
            piece->Draw(&part);
        x += size.cx;
    }
}

// ---------------------------------------------------------------------------------------------
// The roll
// ---------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSRollSubtitlesWnd, CWnd)

CSRollSubtitlesWnd::CSRollSubtitlesWnd(CObject* user_data)
    : m_crBack(GetSysColor(COLOR_BTNFACE)), m_crBorder(GetSysColor(COLOR_WINDOWFRAME)), m_pUserData(user_data) {}

CSRollSubtitlesWnd::~CSRollSubtitlesWnd() {
    // The window goes first, so that no paint, timer or mouse message can reach items or a memory
    // DC already freed.
    if (m_hWnd)
        DestroyWindow();
    ClearAllItems();
    FreeMemDC();
}

void CSRollSubtitlesWnd::FreeMemDC() {
    if (m_pMemDC) {
        ::SelectObject(m_pMemDC->GetSafeHdc(), m_hOldBitmap);
        // The DC's first bitmap has just been put back, because the roll's own bitmap cannot be
        // deleted while selected.
        delete m_pMemDC;
        m_pMemDC = nullptr;
    }
    delete m_pMemBitmap;
    m_pMemBitmap = nullptr;
}

BOOL CSRollSubtitlesWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(AfxRegisterWndClass(0), nullptr, style, rect, parent, id);
}

// The roll takes ownership and later deletes the item, so it must come from new and be added only
// once. A null item is ignored.
void CSRollSubtitlesWnd::AddItem(CSBaseSubtitlesItem* item) {
    if (!item)
        return;
    // A DC and a copy of the font of the calling thread's own: the window's DC and font belong
    // to the window's thread.
    HDC mem = ::CreateCompatibleDC(nullptr);
    CDC dc;
    dc.Attach(mem);
    CFont font;
    LOGFONTA lf{};
    HGDIOBJ old_font = nullptr;
    if (m_pFont && m_pFont->GetLogFont(&lf) && font.CreateFontIndirect(&lf))
        old_font = ::SelectObject(mem, font.m_hObject);
    // Measured before the lock is taken, so painting is not held up, and in a copy of the roll's
    // font, so the width fits what Draw will print.
    item->CalcSize(&dc);
    if (old_font)
        ::SelectObject(mem, old_font);
    // The wrapper lets go of the handle first, or its destructor would delete the DC a second
    // time.
    dc.Detach();
    ::DeleteDC(mem);
    qvp::ScopedLock guard(m_lock);
    m_nTotalWidth += item->GetSize().cx;
    m_items.push_back(item);
}

void CSRollSubtitlesWnd::ClearAllItems() {
    qvp::ScopedLock guard(m_lock);
    for (CSBaseSubtitlesItem* item : m_items)
        delete item;
    m_items.clear();
    // The hot pointer would otherwise name a deleted item. Pointers got earlier from GetHotItem
    // are no longer valid after this either.
    m_pHotItem = nullptr;
    m_nTotalWidth = 0;
    m_nOffset = 0;
}

int CSRollSubtitlesWnd::GetTotalWidth() const {
    qvp::ScopedLock guard(m_lock);
    return m_nTotalWidth;
}

size_t CSRollSubtitlesWnd::GetItemCount() const {
    qvp::ScopedLock guard(m_lock);
    return m_items.size();
}

CSBaseSubtitlesItem* CSRollSubtitlesWnd::GetHotItem() const {
    qvp::ScopedLock guard(m_lock);
    return m_pHotItem;
}

void CSRollSubtitlesWnd::StartTimer() {
    m_bRunning = true;
    // The interval is read only here, so a new time span from SetOption counts from the next
    // start.
    SetTimer(kRollTimer, static_cast<UINT>(m_nTimeSpan));
}

void CSRollSubtitlesWnd::Start() {
    // A running roll is left alone. Otherwise it goes on from the current offset, which Pause has
    // kept.
    if (m_bRunning)
        return;
    {
        qvp::ScopedLock guard(m_lock);
        m_pHotItem = nullptr;
    }
    StartTimer();
}

void CSRollSubtitlesWnd::Restart() {
    if (m_bRunning) {
        KillTimer(kRollTimer);
        // The flag must be cleared before Start, which returns at once while the roll is running.
        m_bRunning = false;
    }
    m_nOffset = 0;
    Start();
}

void CSRollSubtitlesWnd::Pause() {
    if (!m_bRunning)
        return;
    KillTimer(kRollTimer);
    m_bRunning = false;
}

void CSRollSubtitlesWnd::Stop() {
    Pause();
    // Rewinds without a repaint: the last picture stays until the window is next painted.
    m_nOffset = 0;
}

void CSRollSubtitlesWnd::SetOption(int time_span, int step, int separator) {
    m_nTimeSpan = time_span;
    m_nStep = step;
    m_nSeparator = separator;
}

void CSRollSubtitlesWnd::SetSpace(int left, int top, int right, int bottom) {
    m_nLeftSpace = left;
    m_nTopSpace = top;
    m_nRightSpace = right;
    m_nBottomSpace = bottom;
    ReCalcLayout();
}

void CSRollSubtitlesWnd::ReCalcLayout() {
    if (!m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    const int width = std::max(0, client.Width() - m_nLeftSpace - m_nRightSpace);
    const int height = std::max(0, client.Height() - m_nTopSpace - m_nBottomSpace);
    // The strip is in bitmap coordinates, from 0, and its twin is the same area in the client. A
    // client 300 by 40 with spaces 10, 5, 10, 5 gives a strip 280 by 30, shown from (10, 5) to
    // (290, 35).
    m_rcStrip = CRect(0, 0, width, height);
    m_rcStripOnScreen = CRect(client.left + m_nLeftSpace, client.top + m_nTopSpace,
                              client.left + m_nLeftSpace + width, client.top + m_nTopSpace + height);
    FreeMemDC();
    CClientDC window_dc(this);
    auto dc = std::make_unique<CDC>();
    auto bitmap = std::make_unique<CBitmap>();
    if (dc->CreateCompatibleDC(&window_dc) && bitmap->CreateCompatibleBitmap(&window_dc, width, height)) {
        // The DC's first bitmap is kept for FreeMemDC. If either object could not be made, both
        // pointers stay null and OnPaint draws nothing.
        m_hOldBitmap = ::SelectObject(dc->GetSafeHdc(), bitmap->m_hObject);
        m_pMemDC = dc.release();
        m_pMemBitmap = bitmap.release();
    }
    Invalidate(FALSE);
}

void CSRollSubtitlesWnd::Draw(CDC* dc) {
    dc->FillSolidRect(&m_rcStrip, m_crBack);
    CFont* old_font = m_pFont ? dc->SelectObject(m_pFont) : nullptr;
    {
        // Held while the items draw, so that ClearAllItems on another thread cannot delete one in
        // use.
        qvp::ScopedLock guard(m_lock);
        RollPlaceItems(m_items, m_rcStrip, m_nOffset, m_nSeparator, [&](CSBaseSubtitlesItem* item, int left) {
            const int right = left + item->GetSize().cx;
            // An item partly out at the left is still drawn, one wholly past the edge is not.
            // Answering false goes on to the next item.
            if (right > m_rcStrip.left) {
                tagSSubtitlesItemDrawStr draw{dc, RECT{left, m_rcStrip.top, right, m_rcStrip.bottom},
                                              static_cast<BYTE>(item == m_pHotItem ? 1 : 0)};
                item->Draw(&draw);
            }
            return false;
        });
    }
    if (old_font)
        dc->SelectObject(old_font);
}

void CSRollSubtitlesWnd::OnPaint() {
    // Made before the test below, since it validates the window: without it WM_PAINT would come
    // again and again.
    CPaintDC dc(this);
    if (!m_pMemDC)
        return;
    Draw(m_pMemDC);
    dc.BitBlt(m_rcStripOnScreen.left, m_rcStripOnScreen.top, m_rcStrip.Width(), m_rcStrip.Height(), m_pMemDC, 0, 0,
              SRCCOPY);
    CRect client;
    GetClientRect(&client);
    if (m_nLeftSpace > 0)
        dc.FillSolidRect(client.left, client.top, m_nLeftSpace, client.Height(), m_crBack);
    if (m_nRightSpace > 0)
        dc.FillSolidRect(client.right - m_nRightSpace, client.top, m_nRightSpace, client.Height(), m_crBack);
    if (m_nTopSpace > 0)
        dc.FillSolidRect(client.left, client.top, client.Width(), m_nTopSpace, m_crBack);
    if (m_nBottomSpace > 0)
        dc.FillSolidRect(client.left, client.bottom - m_nBottomSpace, client.Width(), m_nBottomSpace, m_crBack);
    // The frame comes last, as the margin fills run to the client's edges and would cover it.
    if (m_wStyleEx & kStyleFrame)
        dc.Draw3dRect(&client, m_crBorder, m_crBorder);
}

BOOL CSRollSubtitlesWnd::OnEraseBkgnd(CDC*) {
    // Says the background is done, which avoids a flicker between erasing and painting.
    return TRUE;
}

void CSRollSubtitlesWnd::OnTimer(UINT_PTR id) {
    if (id != kRollTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // A growing offset moves the row left. At offset 0 the first item stands exactly at the
    // strip's right edge and is not yet visible.
    m_nOffset += m_nStep;
    if (m_nOffset >= GetTotalWidth() + m_rcStrip.Width())
        m_nOffset = 0;
    InvalidateRect(&m_rcStripOnScreen, FALSE);
}

CSBaseSubtitlesItem* CSRollSubtitlesWnd::PtInItem(CPoint pt) {
    // From client to strip coordinates: with a left space of 10, x 25 becomes 15. The caller must
    // hold the lock, as the list is walked here without taking it. A point in the gap between two
    // items gives null.
    const CPoint p(pt.x - m_nLeftSpace, pt.y - m_nTopSpace);
    CSBaseSubtitlesItem* found = nullptr;
    RollPlaceItems(m_items, m_rcStrip, m_nOffset, m_nSeparator, [&](CSBaseSubtitlesItem* item, int left) {
        if (CRect(left, m_rcStrip.top, left + item->GetSize().cx, m_rcStrip.bottom).PtInRect(p))
            found = item;
        return found != nullptr;
    });
    return found;
}

void CSRollSubtitlesWnd::OnMouseMove(UINT flags, CPoint pt) {
    // The row stands still while the mouse is over the window, so that an item can be clicked.
    Pause();
    bool changed;
    {
        qvp::ScopedLock guard(m_lock);
        CSBaseSubtitlesItem* hot = PtInItem(pt);
        changed = hot != m_pHotItem;
        m_pHotItem = hot;
    }
    // Repainted only when another item becomes hot, not at each mouse move.
    if (changed)
        Invalidate(FALSE);
    if (!m_bTracking)
        m_bTracking = QvControlsTrackMouseLeave(m_hWnd);
    CWnd::OnMouseMove(flags, pt);
}

void CSRollSubtitlesWnd::OnMouseLeave() {
    // A leave request ends with its message, so the next mouse move has to make a new one.
    m_bTracking = false;
    {
        qvp::ScopedLock guard(m_lock);
        m_pHotItem = nullptr;
    }
    if (!m_bRunning)
        StartTimer();
    CWnd::OnMouseLeave();
}

void CSRollSubtitlesWnd::OnLButtonUp(UINT flags, CPoint pt) {
    int id = -1;
    {
        qvp::ScopedLock guard(m_lock);
        if (CSBaseSubtitlesItem* item = PtInItem(pt))
            id = item->GetItemID();
    }
    if (id >= 0) {
        NMHDR nm{};
        nm.hwndFrom = m_hWnd;
        nm.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
        // The parent finds the item's id in the notification code, and the control's own id in
        // idFrom.
        nm.code = static_cast<UINT>(id);
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
        // Read after the parent has returned, so its handler must not delete the roll.
        if (m_pfnClick)
            m_pfnClick(id, m_pUserData);
    }
    CWnd::OnLButtonUp(flags, pt);
}

void CSRollSubtitlesWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    ReCalcLayout();
}

void CSRollSubtitlesWnd::OnDestroy() {
    // The timer is stopped while the window handle is still valid. The items stay, until
    // ClearAllItems or the destructor.
    KillTimer(kRollTimer);
    m_bRunning = false;
    m_nOffset = 0;
    CWnd::OnDestroy();
}
