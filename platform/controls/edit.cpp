// The edit control on GBK text: caret and selection move by whole characters, typing replaces the
// selection, one level of undo, the limit in bytes, and the styles the dialogs use (password,
// read-only, number, upper case, multi-line).
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/controls/control_base.h"
#include "platform/controls/list_box_internal.h"
#include "platform/controls/text_cut.h"
#include "platform/ui/input_method.h"

namespace qvp {

namespace {

// The state behind one edit window, which HandleEditMessage and its helpers read and change. The
// text is held as GBK bytes with CR LF between lines, and positions are byte offsets into it
// rather than character counts. Most user edits pass through Replace, caret keys through Move, and
// both then call EditFitView. PaintEdit draws from the same state and sets scroll_x as it goes.
struct EditState {
    std::string text;
    // The selection runs between these two in either order: the anchor stays put while shift moves
    // the caret. Equal values mean no selection.
    size_t anchor = 0, caret = 0;
    size_t limit = 30000;
    // A copy of the whole text from before the last undoable change. EM_UNDO swaps it with the
    // live text.
    std::string undo_text;
    size_t undo_caret = 0;
    bool can_undo = false;
    bool modified = false;
    // Zero turns the masking off even when the window has ES_PASSWORD.
    char password = '*';
    // Pixels a single-line edit is shifted left; multi-line edits paint without it.
    int scroll_x = 0;
    HFONT font = nullptr;
    int goal_x = -1;  // the caret's pixel column kept across up and down keys, -1 when unset
    int pending_lead = -1;  // the lead byte of a double-byte character arriving as two WM_CHARs
    int first_line = 0;     // a multi-line edit's topmost shown line
    bool own_bar = false;   // made with WS_VSCROLL: the bar follows the lines and the first shown
    HWND combo = nullptr;   // the combo box whose field this edit is
};


// The caret may lie before the anchor, so code that needs an ordered range takes it from here and
// from SelEnd.
size_t SelStart(const EditState& s) {
    return std::min(s.anchor, s.caret);
}

size_t SelEnd(const EditState& s) {
    return std::max(s.anchor, s.caret);
}

// Keeps the window text (what GetWindowText answers) equal to the edit's text.
void StoreText(HWND hwnd, const EditState& s) {
    // Goes straight to the default procedure. Sending WM_SETTEXT to the window would come back to
    // HandleEditMessage, which resets the caret and the undo state and notifies the parent.
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
}

// Applies the edit's styles to text on its way in. It walks by whole characters and tests or
// converts only single bytes: the trail byte of a GBK pair can equal an ASCII letter, and changing
// its case would turn the pair into another character.
std::string Filtered(HWND hwnd, std::string in) {
    DWORD style = StyleOf(hwnd);
    std::string out;
    for (size_t i = 0; i < in.size(); i = GbkNext(in, i)) {
        size_t n = GbkNext(in, i) - i;
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (n == 1 && (style & ES_NUMBER) && !(c >= '0' && c <= '9'))
            continue;
        // A single-line edit drops line breaks, so pasted lines run together: "a", CR, LF, "b"
        // becomes "ab".
        if (n == 1 && !(style & ES_MULTILINE) && (c == '\r' || c == '\n'))
            continue;
        if (n == 1 && (style & ES_UPPERCASE))
            c = static_cast<unsigned char>(toupper(c));
        if (n == 1 && (style & ES_LOWERCASE))
            c = static_cast<unsigned char>(tolower(c));
        if (n == 1)
            out.push_back(static_cast<char>(c));
        else
            out.append(in, i, n);
    }
    return out;
}

bool EditIsMulti(HWND hwnd) {
    return (StyleOf(hwnd) & ES_MULTILINE) != 0;
}

// One more than the number of CR LF pairs, so empty text has one line and text ending in CR LF has
// an empty last line.
int EditLineCount(const std::string& text) {
    int n = 1;
    for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2))
        ++n;
    return n;
}

// The line that holds byte `pos`.
int EditLineOf(const std::string& text, size_t pos) {
    int n = 0;
    for (size_t p = text.find("\r\n"); p != std::string::npos && p + 2 <= pos; p = text.find("\r\n", p + 2))
        ++n;
    return n;
}

constexpr int kEditPad = 2;

int EditLineHeight(HWND hwnd, const EditState& s) {
    const int text_height = FontHeightIn(hwnd, s.font ? s.font : GetDialogFont());
    // At least 1, because EditVisibleLines divides by it.
    return std::max(1, text_height);
}

// Whole lines the client area shows, at least one.
int EditVisibleLines(HWND hwnd, const EditState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    // A client area 100 pixels high with 16-pixel lines shows (100 - 4) / 16 = 6 lines.
    return std::max(1, (static_cast<int>(r.bottom) - 2 * kEditPad) / EditLineHeight(hwnd, s));
}

// Clamps the first shown line (the last line may come up to the view's bottom, no further),
// brings the caret's line into view when asked, and fits the own bar to the result.
void EditFitView(HWND hwnd, EditState& s, bool show_caret) {
    if (!EditIsMulti(hwnd))
        return;
    int lines = EditLineCount(s.text);
    int visible = EditVisibleLines(hwnd, s);
    int first = s.first_line;
    if (show_caret) {
        int caret_line = EditLineOf(s.text, s.caret);
        if (caret_line < first)
            first = caret_line;
        else if (caret_line >= first + visible)
            first = caret_line - visible + 1;
    }
    // Runs even when the caret isn't followed, since a taller window or shorter text can leave the
    // old first line beyond the last useful one. When everything fits, the upper bound is 0.
    first = std::clamp(first, 0, std::max(0, lines - visible));
    if (first != s.first_line) {
        s.first_line = first;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    if (s.own_bar) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        // The range is inclusive. With the page set, the thumb stops at nMax - nPage + 1, which is
        // lines - visible, the same bound as the clamp above.
        si.nMax = lines - 1;
        si.nPage = static_cast<UINT>(visible);
        si.nPos = s.first_line;
        SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    }
}

// Scrolls by `lines` (negative: up); answers the lines actually scrolled.
int EditScrollLines(HWND hwnd, EditState& s, int lines) {
    // The distance is measured after clamping: with 10 lines, 4 visible and first 2, a request for
    // 10 ends at first 6 and answers 4.
    int before = s.first_line;
    s.first_line += lines;
    EditFitView(hwnd, s, false);
    return s.first_line - before;
}

// The scroll codes of WM_VSCROLL and EM_SCROLL; -1 for a code that does not scroll.
int EditScrollCode(HWND hwnd, EditState& s, int code) {
    int page = EditVisibleLines(hwnd, s);
    switch (code) {
        case SB_LINEUP: return EditScrollLines(hwnd, s, -1);
        case SB_LINEDOWN: return EditScrollLines(hwnd, s, 1);
        case SB_PAGEUP: return EditScrollLines(hwnd, s, -page);
        case SB_PAGEDOWN: return EditScrollLines(hwnd, s, page);
        case SB_TOP: return EditScrollLines(hwnd, s, -s.first_line);
        // Deliberately overshoots by asking for as many lines as the text has; EditFitView cuts it
        // back to the last full view.
        case SB_BOTTOM: return EditScrollLines(hwnd, s, EditLineCount(s.text));
        default: return -1;
    }
}

// Replaces the selection; `by_user` sends EN_UPDATE and EN_CHANGE and keeps the undo copy.
void Replace(HWND hwnd, EditState& s, const std::string& raw, bool by_user, bool keep_undo = true) {
    // Filtering comes first, so characters the styles reject use up none of the room computed
    // below.
    std::string in = Filtered(hwnd, raw);
    size_t a = SelStart(s), b = SelEnd(s);
    // The selected bytes are about to go and count as free: limit 10, 8 bytes of text and 3
    // selected leave 10 - 5 = 5. The comparison keeps the unsigned subtraction from wrapping when
    // EM_LIMITTEXT has set a limit below the current length.
    size_t room = s.limit > s.text.size() - (b - a) ? s.limit - (s.text.size() - (b - a)) : 0;
    size_t fit = GbkFitLength(in, room);
    // The parent hears of the overflow before the text changes; the part that fits, cut between
    // characters, still goes in.
    if (fit < in.size() && by_user)
        NotifyParent(hwnd, EN_MAXTEXT);
    // Nothing to insert and nothing to remove, so the undo copy and the modified flag stay as they
    // are. Empty input over a selection goes on and deletes it, which is what the delete and
    // backspace keys rely on.
    if (fit == 0 && a == b)
        return;
    // Must run before the text changes, since it saves the old text and caret.
    if (keep_undo) {
        s.undo_text = s.text;
        s.undo_caret = s.caret;
        s.can_undo = true;
    }
    s.text.replace(a, b - a, in, 0, fit);
    s.anchor = s.caret = a + fit;
    s.goal_x = -1;
    s.modified = true;
    StoreText(hwnd, s);
    EditFitView(hwnd, s, true);
    // EN_UPDATE goes out before the repaint is requested and EN_CHANGE after it. Both come once
    // the state and the window text are already new, so a parent that reads the text gets the
    // result.
    if (by_user)
        NotifyParent(hwnd, EN_UPDATE);
    InvalidateRect(hwnd, nullptr, TRUE);
    if (by_user)
        NotifyParent(hwnd, EN_CHANGE);
}

// The string that is drawn. A password gives one mark per character rather than per byte, so
// offsets into the text don't fit it and must go through ShownOffset.
std::string Shown(HWND hwnd, const EditState& s) {
    if (!(StyleOf(hwnd) & ES_PASSWORD) || !s.password)
        return s.text;
    size_t chars = 0;
    for (size_t i = 0; i < s.text.size(); i = GbkNext(s.text, i))
        ++chars;
    return std::string(chars, s.password);
}

// The shown text's offset of a byte offset of the text (passwords show one mark per character).
size_t ShownOffset(HWND hwnd, const EditState& s, size_t pos) {
    if (!(StyleOf(hwnd) & ES_PASSWORD) || !s.password)
        return pos;
    size_t chars = 0;
    // With a double-byte character followed by "a", offset 2 becomes 1 and offset 3 becomes 2.
    for (size_t i = 0; i < pos; i = GbkNext(s.text, i))
        ++chars;
    return chars;
}

int TextWidth(HDC dc, const std::string& text, size_t n) {
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(n), &size);
    return size.cx;
}

// The input method composes at the caret and keeps its candidate list clear of the caret's line.
void EditPlaceInputMethod(HWND hwnd, const RECT& caret) {
    HIMC context = ImmGetContext(hwnd);
    if (!context)
        return;
    COMPOSITIONFORM composition;
    composition.dwStyle = CFS_POINT;
    composition.ptCurrentPos = POINT{caret.left, caret.top};
    ImmSetCompositionWindow(context, &composition);
    CANDIDATEFORM candidate;
    // The point offers the place just under the caret, while the excluded rectangle keeps the list
    // off the caret itself.
    candidate.dwStyle = CFS_EXCLUDE;
    candidate.ptCurrentPos = POINT{caret.left, caret.bottom};
    candidate.rcArea = caret;
    ImmSetCandidateWindow(context, &candidate);
    ImmReleaseContext(hwnd, context);
}

// Draws the background, then each line as plain text, then the selected part again over it in
// highlight colours, and last the caret as a one-pixel bar. The selection and caret show only with
// the focus. The state isn't const because the sideways scroll is settled here, where a device
// context with the font is at hand to measure text.
void PaintEdit(HWND hwnd, HDC dc, EditState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    bool readonly = (StyleOf(hwnd) & ES_READONLY) != 0;
    HBRUSH back = ControlColors(hwnd, dc, readonly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                readonly || !IsWindowEnabled(hwnd) ? COLOR_BTNFACE : COLOR_WINDOW);
    FillRect(dc, &r, back);
    if ((StyleOf(hwnd) & WS_BORDER) || (GetWindowLongPtr(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    HGDIOBJ old = SelectObject(dc, s.font ? s.font : GetDialogFont());
    SetBkMode(dc, 1);
    std::string shown = Shown(hwnd, s);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const int pad = kEditPad;
    // From here on offsets refer to the shown string, which for a password is shorter than the
    // text whenever it holds double-byte characters.
    size_t a = ShownOffset(hwnd, s, SelStart(s)), b = ShownOffset(hwnd, s, SelEnd(s));
    size_t caret = ShownOffset(hwnd, s, s.caret);
    bool focused = GetFocus() == hwnd;
    // Lines: one for a single-line edit, split at CR LF otherwise, from the first shown.
    int y = pad - s.first_line * static_cast<int>(tm.tmHeight);
    size_t start = 0;
    bool multi = (StyleOf(hwnd) & ES_MULTILINE) != 0;
    if (!multi) {
        int caret_x = TextWidth(dc, shown, caret);
        int visible = r.right - 2 * pad;
        // Shifts just enough to keep the caret inside: at pixel 250 with 196 visible, scroll_x
        // becomes 54. The second test handles a caret that has moved left of the view.
        if (caret_x - s.scroll_x > visible)
            s.scroll_x = caret_x - visible;
        if (caret_x < s.scroll_x)
            s.scroll_x = caret_x;
        y = (r.bottom - static_cast<int>(tm.tmHeight)) / 2;
    }
    while (true) {
        size_t end = multi ? shown.find("\r\n", start) : std::string::npos;
        size_t line_end = end == std::string::npos ? shown.size() : end;
        std::string line = shown.substr(start, line_end - start);
        int x0 = pad - (multi ? 0 : s.scroll_x);
        // Lines above the first shown would bleed into the top margin.
        if (!multi || y >= pad) {
            TextOut(dc, x0, y, line.c_str(), static_cast<int>(line.size()));
            // Cuts the selection to this line. A line outside it gets two equal ends, and the test
            // below skips it.
            size_t sa = std::clamp(a, start, line_end), sb = std::clamp(b, start, line_end);
            if (focused && sa < sb) {
                int xa = x0 + TextWidth(dc, line, sa - start), xb = x0 + TextWidth(dc, line, sb - start);
                RECT sel{xa, y, xb, y + static_cast<int>(tm.tmHeight)};
                FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                std::string part = line.substr(sa - start, sb - sa);
                TextOut(dc, xa, y, part.c_str(), static_cast<int>(part.size()));
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            }
            // The end is included so that the caret shows behind the last character. The next line
            // starts two bytes later, so the caret is never drawn on both.
            if (focused && caret >= start && caret <= line_end) {
                int xc = x0 + TextWidth(dc, line, caret - start);
                RECT bar{xc, y, xc + 1, y + static_cast<int>(tm.tmHeight)};
                FillRect(dc, &bar, GetSysColorBrush(COLOR_WINDOWTEXT));
                EditPlaceInputMethod(hwnd, bar);
            }
        }
        if (end == std::string::npos)
            break;
        start = end + 2;
        y += static_cast<int>(tm.tmHeight);
        if (y >= r.bottom)
            break;
    }
    SelectObject(dc, old);
}

// Puts the caret at `to`, which must lie on a character boundary. With `extend` the anchor stays
// and the selection grows or shrinks; without it the selection collapses.
void Move(HWND hwnd, EditState& s, size_t to, bool extend) {
    s.caret = to;
    if (!extend)
        s.anchor = to;
    EditFitView(hwnd, s, true);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Start and end (before its CR LF) of the line holding byte `pos`.
void LineAround(const std::string& text, size_t pos, size_t& start, size_t& end) {
    // Searching back from pos - 2 finds only breaks that end at or before `pos`. Below 2 no break
    // can fit in front, and the subtraction would wrap.
    size_t before = pos >= 2 ? text.rfind("\r\n", pos - 2) : std::string::npos;
    start = before == std::string::npos ? 0 : before + 2;
    end = text.find("\r\n", start);
    if (end == std::string::npos)
        end = text.size();
}

// The caret one line up or down in a multi-line edit, at the character nearest the column the
// caret had when the up and down keys began.
size_t LineStep(HWND hwnd, EditState& s, bool down) {
    size_t start, end;
    LineAround(s.text, s.caret, start, end);
    if (!down && start == 0)
        return s.caret;
    if (down && end == s.text.size())
        return s.caret;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, s.font ? s.font : GetDialogFont());
    std::string line = s.text.substr(start, end - start);
    // Measured only on the first of a run of up and down keys, so passing through a short line
    // doesn't lose the column. KeyDown and Replace reset it to -1.
    if (s.goal_x < 0)
        s.goal_x = TextWidth(dc, line, s.caret - start);
    size_t to_start, to_end;
    // end + 2 is the first byte of the next line; start - 2 is where the previous line ends.
    LineAround(s.text, down ? end + 2 : start - 2, to_start, to_end);
    std::string target = s.text.substr(to_start, to_end - to_start);
    // Starts with column 0, whose distance from the goal is the goal itself. With 8-pixel
    // single-byte characters and goal 20, the gaps are 20, 12, 4, 4; the strict comparison keeps
    // the earlier of equals, so offset 2 wins.
    size_t best = 0;
    int best_gap = s.goal_x;
    for (size_t i = GbkNext(target, 0); i <= target.size() && i > 0; i = GbkNext(target, i)) {
        int gap = std::abs(TextWidth(dc, target, i) - s.goal_x);
        if (gap < best_gap)
            best = i, best_gap = gap;
        if (i == target.size())
            break;
    }
    // The old font goes back in before the device context is released.
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return to_start + best;
}

void KeyDown(HWND hwnd, EditState& s, int vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool readonly = (StyleOf(hwnd) & ES_READONLY) != 0;
    bool multi = (StyleOf(hwnd) & ES_MULTILINE) != 0;
    // Handled before the reset below, since these two keys are the ones that need goal_x kept.
    if (multi && (vk == VK_UP || vk == VK_DOWN)) {
        Move(hwnd, s, LineStep(hwnd, s, vk == VK_DOWN), shift);
        return;
    }
    s.goal_x = -1;
    switch (vk) {
        case VK_LEFT:
            // Without shift, a selection collapses to its left end and the caret moves no further;
            // the right key does the same with the right end.
            Move(hwnd, s, (!shift && s.anchor != s.caret) ? SelStart(s) : GbkPrev(s.text, s.caret), shift);
            break;
        case VK_RIGHT:
            Move(hwnd, s, (!shift && s.anchor != s.caret) ? SelEnd(s) : GbkNext(s.text, s.caret), shift);
            break;
        case VK_HOME:
            Move(hwnd, s, 0, shift);
            break;
        case VK_END:
            Move(hwnd, s, s.text.size(), shift);
            break;
        case VK_DELETE:
            if (readonly)
                break;
            // With no selection, the caret steps over the next character while the anchor stays,
            // which selects that character for Replace to delete.
            if (s.anchor == s.caret)
                s.caret = GbkNext(s.text, s.caret);
            Replace(hwnd, s, "", true);
            break;
        default:
            // The order matters: Move sets both ends to the end of the text, and only then does
            // the anchor go to 0 to select everything.
            if (control && vk == 'A')
                Move(hwnd, s, s.text.size(), false), s.anchor = 0;
            else if (control && vk == 'Z' && !readonly)
                SendMessage(hwnd, EM_UNDO, 0, 0);
            break;
    }
}

// A GBK lead byte waits for its trail byte: windows that pass WM_IME_CHAR on get the
// character as two WM_CHARs, lead first. A byte that cannot follow drops the lead.
bool TakeDoubleByteHalf(EditState& s, WPARAM& ch, bool& ime) {
    // The character already came whole, so there is nothing to join.
    if (ime)
        return false;
    auto byte = static_cast<unsigned>(ch & 0xFF);
    if (s.pending_lead >= 0) {
        auto lead = static_cast<unsigned>(s.pending_lead);
        // Cleared before the byte is judged, so a lead is used for one attempt only.
        s.pending_lead = -1;
        // The range a GBK trail byte can have. Lead 0xC4 followed by 0xE3 gives 0xC4E3, and
        // setting `ime` tells Char to insert both bytes.
        if (byte >= 0x40 && byte <= 0xFE && byte != 0x7F) {
            ch = static_cast<WPARAM>(lead << 8 | byte);
            ime = true;
            return false;
        }
    }
    // True means the byte was kept back and Char must insert nothing yet. A byte that failed as a
    // trail falls through to here and is treated as an ordinary character.
    if (ch <= 0xFF && byte >= 0x81 && byte <= 0xFE) {
        s.pending_lead = static_cast<int>(byte);
        return true;
    }
    return false;
}

void Char(HWND hwnd, EditState& s, WPARAM ch, bool ime) {
    if (StyleOf(hwnd) & ES_READONLY)
        return;
    if (TakeDoubleByteHalf(s, ch, ime))
        return;
    if (ime) {
        // The lead byte sits in the high half and must come first in the text.
        std::string two{static_cast<char>((ch >> 8) & 0xFF), static_cast<char>(ch & 0xFF)};
        Replace(hwnd, s, two, true);
        return;
    }
    if (ch == VK_BACK) {
        // Selects the previous character when nothing is selected, so that one Replace serves both
        // cases.
        if (s.anchor == s.caret)
            s.anchor = GbkPrev(s.text, s.caret);
        Replace(hwnd, s, "", true);
        return;
    }
    if (ch == '\r') {
        if (StyleOf(hwnd) & ES_MULTILINE)
            Replace(hwnd, s, "\r\n", true);
        return;
    }
    // Drops the remaining control characters. Backspace and enter are also below the space, so
    // they have to be handled before this.
    if (ch < ' ')
        return;
    // Checked ahead of Replace: the filter there would drop the character without a beep, and the
    // empty input would still delete a selection.
    if ((StyleOf(hwnd) & ES_NUMBER) && !(ch >= '0' && ch <= '9')) {
        MessageBeep(0);
        return;
    }
    Replace(hwnd, s, std::string(1, static_cast<char>(ch)), true);
}

LRESULT HandleEditMessage(HWND hwnd, EditState& state, UINT message, WPARAM wparam, LPARAM lparam) {
    EditState* s = &state;
    switch (message) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCT*>(lparam);
            if (cs && cs->lpszName)
                s->text = cs->lpszName;
            return DefWindowProc(hwnd, message, wparam, lparam);
        }
        case WM_CREATE:
            // Settled once at creation; EditFitView touches the scroll bar only when this is set.
            s->own_bar = EditIsMulti(hwnd) && (StyleOf(hwnd) & WS_VSCROLL);
            EditFitView(hwnd, *s, false);
            return 0;
        case WM_SIZE:
            EditFitView(hwnd, *s, false);
            return 0;
        case WM_VSCROLL:
            // A non-zero lparam means the message comes from a separate scroll bar control, not
            // the window's own bar.
            if (lparam != 0 || !EditIsMulti(hwnd))
                return 0;
            if (LOWORD(wparam) == SB_THUMBTRACK || LOWORD(wparam) == SB_THUMBPOSITION) {
                // The message carries only 16 bits of the thumb position, so the full value is
                // asked for. It is absolute, hence the subtraction of first_line below.
                SCROLLINFO si;
                si.fMask = SIF_TRACKPOS;
                GetScrollInfo(hwnd, SB_VERT, &si);
                EditScrollLines(hwnd, *s, si.nTrackPos - s->first_line);
            } else {
                EditScrollCode(hwnd, *s, LOWORD(wparam));
            }
            return 0;
        case WM_MOUSEWHEEL:
            if (EditIsMulti(hwnd))
                EditScrollLines(hwnd, *s, -static_cast<int16_t>(HIWORD(wparam)) / WHEEL_DELTA * 3);
            return 0;
        case EM_LINESCROLL:
            // Lines only: the multi-line edit does not scroll sideways.
            if (!EditIsMulti(hwnd))
                return FALSE;
            EditScrollLines(hwnd, *s, static_cast<int>(lparam));
            return TRUE;
        case EM_SCROLL: {
            if (!EditIsMulti(hwnd))
                return FALSE;
            // Lines and pages only; the top and bottom codes are WM_VSCROLL's.
            if (wparam != SB_LINEUP && wparam != SB_LINEDOWN && wparam != SB_PAGEUP && wparam != SB_PAGEDOWN)
                return FALSE;
            int moved = EditScrollCode(hwnd, *s, static_cast<int>(wparam));
            // The low word is the signed line count and the high word TRUE: two lines up gives
            // 0x1FFFE.
            return MAKELONG(static_cast<uintptr_t>(static_cast<uint16_t>(moved)), TRUE);
        }
        case EM_SCROLLCARET:
            EditFitView(hwnd, *s, true);
            return TRUE;
        case EM_GETFIRSTVISIBLELINE:
            return EditIsMulti(hwnd) ? s->first_line : 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintEdit(hwnd, dc, *s);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Reports the background as done, since PaintEdit fills the whole client area itself.
            return 1;
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wparam);
            EditFitView(hwnd, *s, false);
            if (lparam)
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s->font);
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lparam);
            s->anchor = 0;
            s->caret = s->text.size();
            std::string in = Filtered(hwnd, text ? text : "");
            s->text.clear();
            // The limit holds for text set by the program too, cut between characters.
            s->text = in.substr(0, GbkFitLength(in, s->limit));
            s->anchor = s->caret = 0;
            s->can_undo = false;
            s->modified = false;
            s->scroll_x = 0;
            s->first_line = 0;
            StoreText(hwnd, *s);
            EditFitView(hwnd, *s, false);
            InvalidateRect(hwnd, nullptr, TRUE);
            // Sent here although no user typed, whereas EM_REPLACESEL sends neither notification.
            NotifyParent(hwnd, EN_UPDATE);
            NotifyParent(hwnd, EN_CHANGE);
            return TRUE;
        }
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            auto* msg = reinterpret_cast<const MSG*>(lparam);
            // Claims enter only when both styles are set and the question is about that very key;
            // otherwise enter stays with the dialog.
            if ((StyleOf(hwnd) & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN) && msg &&
                msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
                code |= DLGC_WANTALLKEYS;
            // A combo's field wants what its combo wants: the keys that close a dropped list.
            if (s->combo && IsWindow(s->combo))
                code |= SendMessage(s->combo, WM_GETDLGCODE, wparam, lparam) & DLGC_WANTALLKEYS;
            return code;
        }
        case kEditSetComboMessage:
            s->combo = reinterpret_cast<HWND>(wparam);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(hwnd);
            return 0;
        case WM_SETFOCUS:
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // The combo gets first choice of the keys ComboTakesFieldKey names. IsWindow guards
            // against a handle whose window is already gone.
            if (s->combo && ComboTakesFieldKey(message, wparam) && IsWindow(s->combo))
                return SendMessage(s->combo, message, wparam, lparam);
            if (message == WM_SYSKEYDOWN)
                return DefWindowProc(hwnd, message, wparam, lparam);
            KeyDown(hwnd, *s, static_cast<int>(wparam));
            return 0;
        case WM_CHAR:
            Char(hwnd, *s, wparam, false);
            return 0;
        case WM_IME_CHAR:
            // A value above 0xFF holds both bytes; a smaller one takes the same path as WM_CHAR
            // and may be half of a pair.
            Char(hwnd, *s, wparam, wparam > 0xFF);
            return 0;
        case EM_GETSEL: {
            auto a = static_cast<DWORD>(SelStart(*s)), b = static_cast<DWORD>(SelEnd(*s));
            // The pointers receive full 32-bit offsets, while the packed result has only 16 bits
            // for each.
            if (wparam)
                *reinterpret_cast<DWORD*>(wparam) = a;
            if (lparam)
                *reinterpret_cast<DWORD*>(lparam) = b;
            return MAKELONG(a, b);
        }
        case EM_SETSEL: {
            // A negative position means the end of the text, so 0 and -1 select everything.
            // Stepping back and forward again returns to `p` only on a boundary: offset 1 in a
            // double-byte character at the start becomes 0.
            auto clamp_pos = [s](intptr_t v) {
                size_t p = v < 0 ? s->text.size() : std::min(static_cast<size_t>(v), s->text.size());
                // Never inside a double-byte character.
                return GbkNext(s->text, GbkPrev(s->text, p)) == p || p == 0 ? p : GbkPrev(s->text, p);
            };
            intptr_t from = static_cast<intptr_t>(wparam), to = lparam;
            // A negative start drops the selection and leaves the caret where it is.
            if (from < 0) {
                s->anchor = s->caret;
            } else {
                s->anchor = clamp_pos(from);
                s->caret = clamp_pos(to);
            }
            // The view doesn't follow the new caret; a caller who wants that sends EM_SCROLLCARET.
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case EM_REPLACESEL:
            Replace(hwnd, *s, lparam ? reinterpret_cast<const char*>(lparam) : "", false, wparam != 0);
            return 0;
        case EM_LIMITTEXT:
            // Zero asks for the largest limit. Text already longer than a new limit is kept; only
            // later input is held to it.
            s->limit = wparam ? static_cast<size_t>(wparam) : 0x7FFFFFFE;
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(s->limit);
        case EM_CANUNDO:
            return s->can_undo;
        case EM_UNDO:
        case WM_UNDO: {
            if (!s->can_undo)
                return FALSE;
            // Undo swaps, so a second undo redoes.
            std::swap(s->text, s->undo_text);
            // The carets change places like the texts, so each undo returns to the position that
            // belongs to its text. can_undo stays set, which lets the next call swap back.
            size_t caret = s->caret;
            s->anchor = s->caret = std::min(s->undo_caret, s->text.size());
            s->undo_caret = caret;
            StoreText(hwnd, *s);
            EditFitView(hwnd, *s, true);
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, EN_UPDATE);
            NotifyParent(hwnd, EN_CHANGE);
            return TRUE;
        }
        case EM_EMPTYUNDOBUFFER:
            s->can_undo = false;
            return 0;
        case EM_GETMODIFY:
            return s->modified;
        case EM_SETMODIFY:
            s->modified = wparam != 0;
            return 0;
        case EM_SETREADONLY: {
            LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
            // Read-only lives in the window style, not in EditState; KeyDown, Char and PaintEdit
            // look it up each time. EM_REPLACESEL doesn't check it, so a program can still change
            // the text.
            SetWindowLongPtr(hwnd, GWL_STYLE, wparam ? (style | ES_READONLY) : (style & ~static_cast<LONG_PTR>(ES_READONLY)));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case EM_SETPASSWORDCHAR:
            s->password = static_cast<char>(wparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case EM_GETPASSWORDCHAR:
            // The cast keeps a mark of 0x80 or above from coming back negative.
            return static_cast<unsigned char>(s->password);
        case EM_GETLINECOUNT: {
            LRESULT n = 1;
            for (size_t p = s->text.find("\r\n"); p != std::string::npos; p = s->text.find("\r\n", p + 2))
                ++n;
            return (StyleOf(hwnd) & ES_MULTILINE) ? n : 1;
        }
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace

// The window procedure of the edit control. The state type and the handler are template arguments,
// so HandleEditMessage receives its EditState by reference and doesn't look it up.
LRESULT EditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<EditState, HandleEditMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp
