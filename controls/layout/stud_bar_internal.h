// The small caption buttons of the docking bars (drawn in their owner's non-client area, not
// windows) and the caption painter the stud bar and the auto-hide window share. UI thread.
#pragma once

#include <string>

#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"

// A button drawn on its owner's caption; `m_rect` is in the owner's window co-ordinates.
class CSDrawButton {
public:
    enum State : int { kNormal = 0, kHover = 1, kPressed = 2 };

    virtual ~CSDrawButton() = default;
    // The owner, the tooltip the tip goes to (not owned; may be null) and the tip.
    virtual void SetOwner(CWnd* owner) { m_pOwner = owner; }
    // With a null DC the button's part of the owner's frame is invalidated; otherwise drawn.
    virtual void Redraw(CDC* dc);
    virtual void DrawFrame(CDC* dc);
    virtual void DrawFace(CDC* dc);

    void SetToolTip(HWND tooltip, const char* tip) {
        m_hToolTip = tooltip;
        m_strTip = tip ? tip : "";
    }

    CWnd* m_pOwner = nullptr;
    CRect m_rect;
    int m_nState = kNormal;
    std::string m_strTip;
    HWND m_hToolTip = nullptr;
    COLORREF m_crBack = 0xC8C8C8;
    COLORREF m_crGlyph = 0;
};

// A flat button: framed and lightened only under the pointer.
class CSIconDrawButton : public CSDrawButton {
public:
    void DrawFrame(CDC* dc) override;
    void DrawFace(CDC* dc) override;
    // Whether (x, y), in the owner's window co-ordinates, is on the button; entering or leaving
    // redraws it and shows or hides the owner's tip.
    bool UpdateHover(int x, int y);
};

class CSIconCloseDrawButton : public CSIconDrawButton {
public:
    void DrawFace(CDC* dc) override;
};

// The pin pointing down: the bar is docked and the pin hides it.
class CSIconVStudDrawButton : public CSIconDrawButton {
public:
    void DrawFace(CDC* dc) override;
};

// The pin pointing sideways: the bar is hidden and the pin docks it again.
class CSIconHStudDrawButton : public CSIconDrawButton {
public:
    void DrawFace(CDC* dc) override;
};

// Makes the caption's tooltip window (the caller owns it) and gives the close and pin buttons
// their owner and their tips on it.
HWND MakeCaptionButtonTips(CWnd* owner, CSIconDrawButton& close, CSIconDrawButton& pin);

// Fills `rect` with the caption colour (active or not), frames it when `framed`, draws the
// title shortened to fit and the pin and close buttons at its right end.
void DrawBarCaption(CDC* dc, const std::string& text, CFont* font, CSIconDrawButton* pin, CSIconDrawButton* close,
                    BOOL active, BOOL framed, CRect rect);

// The caption colours.
constexpr COLORREF kBarCaptionActive = 0x00D77435, kBarCaptionInactive = 0x00B9C8CD;

// A window point for a client point: the caption buttons live in window co-ordinates.
CPoint BarClientToWindow(CWnd* wnd, CPoint client);
