// CSMainToolBar: the main frame's tool bar. All its buttons form one check group (one command
// shown active; clicking the active one turns it off and reports it again), with normal and hot
// image strips, an optional background bitmap behind the transparent buttons, and "extra"
// buttons (CSLiteToolButton) at its right or left end, hidden when they would cover the tool
// buttons. Clicks reach the bar's parent as WM_COMMAND. UI thread only.
#pragma once

#include <vector>

#include "controls/controls_export.h"
#include "platform/controls/control_bar.h"
#include "platform/controls/tool_bar.h"
#include "platform/gfx/gdi.h"

// A small flat button drawn from a four-cell image strip (normal, checked or pushed, hover,
// disabled) or, without one, as a rounded frame with its caption.
class QV_CONTROLS_API CSLiteToolButton : public CWnd {
public:
    static const char* const CLASSNAME;
    enum StateBits { ST_CHECKED = 0x1, ST_PUSHED = 0x2, ST_DISABLED = 0x4, ST_HOVER = 0x8 };

    CSLiteToolButton();
    ~CSLiteToolButton() override;

    BOOL Create(const char* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Takes the bitmap as a strip of four cells; false when it cannot be cut.
    bool SetImageStrip(HBITMAP bitmap);
    void SizeToContent();
    void SetCheckMode(int mode) { m_nCheckMode = mode; }
    int GetCheckMode() const { return m_nCheckMode; }
    int GetStateBits() const { return m_nState; }
    bool IsChecked() const { return (m_nState & ST_CHECKED) != 0; }
    void SetChecked(bool checked);

protected:
    virtual void OnDraw(CDC* dc);

    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void SetBits(int bits, bool on);

    HFONT m_hFont = nullptr;  // not owned
    CImageList m_images;
    int m_nImageWidth = 0, m_nImageHeight = 0;
    bool m_bPressing = false;
    bool m_bTracking = false;
    int m_nState = 0;
    int m_nCheckMode = 0;
};

class QV_CONTROLS_API CSMainToolBar : public CToolBar {
public:
    CSMainToolBar();
    ~CSMainToolBar() override;

    BOOL Create(CWnd* parent, UINT id);
    BOOL InitToolButtons(const UINT* ids, int count);
    BOOL SetButtonImages(CBitmap* normal, CBitmap* hot, int count);
    // The bitmap is not owned and must outlive the bar.
    BOOL SetBkBitmap(CBitmap* bitmap, int mode);
    BOOL IsButtonChecked(UINT id) const;
    BOOL SetButtonChecked(UINT id, BOOL check);
    BOOL SetButtonCheckGroup(UINT id, BOOL group);
    BOOL SetButtonImageIndex(UINT id, int image);
    int GetAllCommandID(UINT* out) const;
    void SetExtraBarParam(int alignment, int margin, int spacing);
    // bitmap_file: a four-cell strip, relative paths from the program folder; empty or
    // unreadable gives a caption-only button.
    BOOL AddExtraButton(UINT id, const std::string& caption, const std::string& bitmap_file);
    BOOL IsExtraButton(UINT id) const { return FindExtra(id) != nullptr; }
    CSLiteToolButton* GetExtraButton(UINT id) const { return FindExtra(id); }
    void DeleteAllExtraButtons();
    void ArrangeExtraButtons();

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    CSize CalcDynamicLayout(int length, DWORD mode) override;
    int GetBarHeight() const { return m_nBarHeight; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void PaintWithBackground();
    void UncheckGroupBesides(UINT command);
    CSLiteToolButton* FindExtra(UINT id) const;

    CBitmap* m_pBkBitmap = nullptr;
    int m_nBkMode = 0;
    int m_nBkWidth = 0, m_nBkHeight = 0;
    bool m_bPressed = false;
    int m_nPressedIndex = -1;
    int m_nExtraAlign = 1;
    int m_nExtraMargin = 100;
    int m_nExtraSpacing = 5;
    CImageList m_imgNormal, m_imgHot;
    std::vector<CSLiteToolButton*> m_extras;  // owned
    int m_nBarHeight = 0;                     // raised by a taller background, 0: the buttons'
};
