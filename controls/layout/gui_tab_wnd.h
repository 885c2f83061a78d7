// CGuiTabWnd: a strip of text tabs along one edge of its window (bottom, top, right or left),
// drawn as bevelled shapes with a solid or gradient fill, with icons, short titles when a title
// does not fit, a tip after the mouse rests 400 ms, and vertical strips writing their GBK titles
// one character under another. A selection change is sent to the owner given to Create as
// WM_NOTIFY TCN_SELCHANGE; a callback object sees every click first. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "controls/controls_export.h"
#include "controls/layout/tip_wnd.h"
#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"

// Sees the strip's clicks before the strip acts on them. Not owned by the strip.
class QV_CONTROLS_API CGuiTabWndCB {
public:
    virtual ~CGuiTabWndCB() = default;
    // At the end of every right-button press; index -1 off the tabs.
    virtual void OnTabRClick(int x, int y, int index) = 0;
    // On every left-button press; true: handled, the strip neither selects nor notifies.
    virtual bool OnTabClick(int x, int y, int index);
    // True: the strip skips its own right-button handling.
    virtual bool OnTabRButtonDown(int index);
};

// Reads the size of the library's drawing-layer bitmap and the thumb metric at construction.
class QV_CONTROLS_API GuiDrawLayer {
public:
    GuiDrawLayer();
    virtual ~GuiDrawLayer();
    CSize GetBitmapSize() const { return CSize(m_nWidth, m_nHeight); }

protected:
    CImageList m_img;
    int m_nWidth = 0, m_nHeight = 0, m_nThumb = 0;
};

class QV_CONTROLS_API CGuiTabWnd : public CWnd {
public:
    enum AlingTab { ALN_BOTTOM = 0, ALN_TOP = 1, ALN_RIGHT = 2, ALN_LEFT = 3 };
    enum Style { S_GRADIENT = 0, S_SOLID = 1 };
    static constexpr UINT_PTR kTipTimer = 1;
    static constexpr COLORREF kDefaultColour = 0xFF000000;

    struct Tab {
        UINT menu_id = 0;
        std::string title;
        std::string short_title;
        std::string tip;
        int image = -1;
        CRect rect;
    };

    CGuiTabWnd();
    ~CGuiTabWnd() override;

    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual void Drawtabs(CDC* dc);
    virtual void AjustTabs(CRect& band);
    virtual void StyleDispl(DWORD style);
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    // Tabs.
    void Addtab(const std::string& title, const std::string& short_title, const std::string& tip);
    void DeleteTab(int index);
    void DeleteAll();
    void SetTabsTitle(int index, const std::string& text);
    std::string GetTabsTitle(int index) const;
    void SetTabIcon(int index, UINT image);
    void SetTabMenu(int index, UINT id);
    int GetCount() const { return static_cast<int>(m_tabs.size()); }
    int GetCurtab() const { return m_nCurrent; }
    bool IsValid() const { return m_nCurrent >= 0 && m_nCurrent < GetCount(); }
    void SetCurtab(int index, bool quiet = false);
    bool GetTabRect(CRect& out, int index) const;
    CPoint GetLeftTopPoint(int index) const;
    const Tab* GetTab(int index) const;

    // Appearance.
    void SetALingTabs(AlingTab align);
    AlingTab GetALingTabs() const { return m_alnTab; }
    void SetStyle(Style style) { m_nStyle = style; }
    DWORD GetStyleDispl() const { return m_dwStyleDispl; }
    void SetBkGround(bool bitmap, COLORREF colour, UINT id1, UINT id2);
    void SetTabBkColor(COLORREF inactive, COLORREF active);
    void SetTabTextColor(COLORREF inactive, COLORREF active);
    void GetTabBkColor(COLORREF& inactive, COLORREF& active) const;
    void GetTabTextColor(COLORREF& inactive, COLORREF& active) const;
    BOOL SetImageList(UINT bitmap_id, int cx, int grow, COLORREF mask);
    int SetTabSpace(int space);
    void SetTipTitle(const std::string& title) { m_strTipTitle = title; }
    bool SetFontByLF(const LOGFONTA& lf);
    bool SetFontHeight(int height);
    bool SetFontByName(const std::string& face, BYTE charset);
    void FillWithBitmap(CDC* dc, UINT bitmap_id, const CRect& rect);
    void SetUserCB(CGuiTabWndCB* cb) { m_pCB = cb; }

    // Geometry.
    int GetFitHorW();
    CSize GetWindowWishSize();
    CRect GetTabArea() const { return m_rectTab; }
    void RecalLayout();
    void DrawTab(CDC* dc, int index);
    CXTipWnd& GetTip() { return m_tip; }

    // The leading whole GBK characters of text within max_bytes bytes.
    static std::string LeadingCharacters(const std::string& text, size_t max_bytes);

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnTimer(UINT_PTR id) override;
    void OnSysColorChange() override;

    CSize WishSizeOf(int index);
    int HitTab(CPoint point) const;
    void HideTip();
    // Hides the tip and drops the one a resting mouse was waiting for: a click, or the mouse
    // leaving the strip, ends the wait (a menu the click opens would otherwise see the tip come
    // up behind it and stay when the mouse leaves through the menu).
    void CancelTip();
    void NotifySelChange();
    bool IsVertical() const { return m_alnTab == ALN_RIGHT || m_alnTab == ALN_LEFT; }
    int AscentOf(CDC* dc) const;
    int VerticalTextHeight(CDC* dc, const std::string& text) const;
    void DrawVerticalText(CDC* dc, const std::string& text, const CRect& r, bool centre_x, bool centre_y);

    DWORD m_dwStyleDispl = 0x8001;
    std::vector<Tab*> m_tabs;  // owned
    int m_nImageWidth = 1;
    int m_nImageHeight = 1;
    int m_nCurrent = 0;
    CRect m_rectClient;
    CRect m_rectTab;
    CImageList m_images;
    Style m_nStyle = S_SOLID;
    GuiDrawLayer m_drawLayer;
    CWnd* m_pOwner = nullptr;
    AlingTab m_alnTab = ALN_LEFT;
    CXTipWnd m_tip;
    std::string m_strTipTitle;
    int m_nLastX = -1, m_nLastY = -1;
    bool m_bTracking = false;  // a WM_MOUSELEAVE is asked for
    CFont m_font;
    CFont m_fontBold;
    bool m_bBitmapBack = false;
    COLORREF m_crBack = 0;
    UINT m_nBackIds[2] = {0, 0};
    COLORREF m_crTabBack = 0x303030;
    COLORREF m_crTabActiveBack = 0x400000;
    COLORREF m_crText = 0xBCBCBC;
    COLORREF m_crActiveText = 0xE0E000;
    int m_nTabSpace = 0;
    CGuiTabWndCB* m_pCB = nullptr;
};
