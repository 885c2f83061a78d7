// CSTabbedPanel: a horizontal row of skinned tab buttons in its own window. Skins are bitmaps
// cut into five state cells with a transparent key colour that also decides where a click hits.
// When the buttons do not fit, two arrows shift the row a button at a time (repeating while
// held). Selection, insertion, removal, resizing and popup-button clicks go to the parent as
// WM_NOTIFY; for a popup button the parent answers through the notification block. UI thread
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/controls_export.h"
#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"

struct tagTPTABINFO {
    UINT nCmdID = 0;
    char szText[32] = {};  // always terminated: at most 31 bytes of whole characters
};

// Codes of the panel's notifications.
constexpr UINT TPN_SELCHANGE = 1, TPN_BUTTONADDED = 3, TPN_BUTTONDELETED = 4, TPN_RESIZED = 5, TPN_POPUP = 6;
// Style bits (low word of the window style).
constexpr DWORD TPS_BORDER = 0x0001, TPS_AUTOSIZE = 0x0002, TPS_DIVIDER = 0x0004, TPS_BOLDSELECTED = 0x0008,
                TPS_ARROWSLEFT = 0x0010, TPS_ARROWSRIGHT = 0x0020, TPS_FLIPSKINS = 0x0040, TPS_FITWIDTH = 0x0080,
                TPS_BOLDOTHERS = 0x0100;
// The hover index over the arrows.
constexpr int TP_HOVER_LEFTARROW = 32769, TP_HOVER_RIGHTARROW = 32770;

// Codes 1, 3 and 4: index, flag (0 old selection, 1 new selection, 2 added, 3 deleted), item.
struct tagTPNMITEM {
    NMHDR hdr;
    int nIndex = -1;
    int nFlag = 0;
    tagTPTABINFO item;
};

// Code 6: the button, its rectangle (client co-ordinates, overlaps included) and the answer the
// parent fills in (a non-zero command id selects that item for the button).
struct tagTPNMPOPUP {
    NMHDR hdr;
    int nIndex = -1;
    tagTPTABINFO item;
    RECT rcButton{};
    tagTPTABINFO answer;
};

class QV_CONTROLS_API CSTabbedPanel : public CWnd {
public:
    static const char* const CLASSNAME;
    static constexpr UINT_PTR kRepeatTimer = 49;

    CSTabbedPanel();
    ~CSTabbedPanel() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id, DWORD style);
    void PreSubclassWindow() override;

    // Skins: a resource name or a .bmp file (relative paths from the program folder). False,
    // and nothing changed, when the bitmap cannot be loaded.
    bool SetButtonBitmap(LPCSTR name, int left_overlap, int right_overlap, COLORREF mask);
    bool SetButtonBitmapFile(const char* path, int left_overlap, int right_overlap, COLORREF mask);
    bool SetArrowBitmap(LPCSTR name, COLORREF mask);
    bool SetArrowBitmapFile(const char* path, COLORREF mask);
    bool SetTabBkBitmap(LPCSTR name, int mode);
    bool SetTabBkBitmapFile(const char* path, int mode);
    bool SetButtonImages(LPCSTR name, int cx, int cy, COLORREF mask);
    bool SetButtonImagesFile(const char* path, int cx, int cy, COLORREF mask);
    bool SetPopflagBitmap(LPCSTR name, COLORREF mask);
    bool SetPopflagBitmapFile(const char* path, COLORREF mask);

    // Colours (stored; the caller repaints).
    void SetBackgroundColor(COLORREF c) { m_crBack = c; }
    void SetBorderColor(COLORREF c) { m_crBorder = c; }
    void SetActiveTextColor(COLORREF c) { m_crActiveText = c; }
    void SetActiveTextHoverColor(COLORREF c) { m_crActiveTextHover = c; }
    void SetActiveTextShadowColor(COLORREF c) { m_crActiveTextShadow = c; }
    void SetInactiveTextColor(COLORREF c) { m_crInactiveText = c; }
    void SetInactiveTextHoverColor(COLORREF c) { m_crInactiveTextHover = c; }
    void SetInactiveTextShadowColor(COLORREF c) { m_crInactiveTextShadow = c; }
    void SetDownBackgroundColor(COLORREF c) { m_crDownBack = c; }
    void SetArrowTagColor(COLORREF c) { m_crArrow = c; }
    void SetArrowTagHoverColor(COLORREF c) { m_crArrowHover = c; }
    void SetArrowTagDisabledColor(COLORREF c) { m_crArrowDisabled = c; }
    void SetBorderWidth(int width);
    int GetBorderWidth() const { return m_nBorderWidth; }
    void SetDividerWidth(int width);
    int GetDividerWidth() const { return m_nDividerWidth; }
    void SetHorzPadWidthOfButtonText(int left, int right);
    void EnableActiveTextShadow(BOOL enable);
    void EnableInactiveTextShadow(BOOL enable);
    void SetLeftMarginWidth(int width) { m_nLeftMargin = width; }
    int GetProperCtrlHeight() const;
    void SizeToContent();

    // Buttons, kept in command-id order.
    int AddButtonEx(const tagTPTABINFO& item, int image, int popup);
    int AddButtonEx(UINT id, const char* text, int image, int popup);
    int AddButton(const tagTPTABINFO& item, int image) { return AddButtonEx(item, image, 0); }
    int AddButton(UINT id, const char* text, int image) { return AddButtonEx(id, text, image, 0); }
    void DeleteButton(int index);
    int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
    bool GetButtonCmdId(int index, UINT& id) const;
    bool GetButtonInfo(int index, UINT& id, std::string& text) const;
    bool IsPopupButton(int index) const;
    int FindButtonIndex(int id) const;
    int GetSelectedIndex() const { return m_nSelected; }
    UINT GetSelectedCmdId() const;
    UINT GetSelectedPopupCmdId() const { return m_selPopupItem.nCmdID; }
    void GetSelectedPopupItemInfo(tagTPTABINFO& item) const { item = m_selPopupItem; }
    void SetSelectedIndex(int index, BOOL redraw);
    void SetSelectedPopupItem(int index, const tagTPTABINFO& item, BOOL redraw);
    bool EnsureVisible(int index, BOOL redraw);
    int HitTestItem(const CPoint& point) const;
    bool IsPtInButtonArea(const CPoint& point) const { return m_rectButtons.PtInRect(point) != 0; }

    // Layout, for the owner and tests.
    CRect GetButtonRect(int index) const;  // overlaps included
    int GetButtonWidth(int index) const;
    int GetFirstVisibleIndex() const { return m_nFirstVisible; }
    int GetLeftArrowState() const { return m_nLeftArrowState; }
    int GetRightArrowState() const { return m_nRightArrowState; }
    CRect GetButtonArea() const { return m_rectButtons; }
    CRect GetLeftArrowRect() const { return m_rectLeftArrow; }
    CRect GetRightArrowRect() const { return m_rectRightArrow; }
    int GetHoverIndex() const { return m_nHover; }

    // Cuts text to a terminated field: whole characters, at most 31 bytes.
    static void CopyItemText(char (&field)[32], const char* text);

protected:
    virtual void OnDraw(CDC* dc);

    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    struct Skin {
        CBitmap bitmap;
        std::vector<uint8_t> opaque;  // 1 where the pixel is not the key colour
        int width = 0, height = 0;
        bool keyed = false;
        COLORREF key = 0;
        bool Loaded() const { return bitmap.m_hObject != nullptr; }
        void Reset();
    };
    struct Button {
        UINT id = 0;
        std::string text;
        int width = 0;
        int image = -1;
        int popup = 0;
        CRect rect;  // overlaps included
    };

    bool TakeSkin(Skin& skin, HBITMAP bitmap, COLORREF mask);
    void MirrorCells(Skin& skin, int cells);
    bool TakeButtonSkin(HBITMAP bm, int left_overlap, int right_overlap, COLORREF mask);
    bool TakeArrowSkin(HBITMAP bm, COLORREF mask);
    bool TakeRowBack(HBITMAP bm, int mode);
    bool TakeButtonImages(HBITMAP loaded, int cx, int cy, COLORREF mask);
    bool TakePopflagSkin(HBITMAP bm, COLORREF mask);
    void RecalcLayout();
    void RecalcPosition();
    void FitWidths();
    bool ScrollIntoView(int index);
    void UpdateLRArrowState(bool redraw);
    void Repaint();
    void FullLayoutAfterSkin(bool notify_resize);
    HFONT FontFor(bool selected) const;
    void Notify(UINT code, int index, int flag, const tagTPTABINFO& item);
    tagTPTABINFO InfoOf(int index) const;
    void DrawFrame(CDC* dc);
    void DrawArrow(CDC* dc, bool left);
    void DrawButton(CDC* dc, int index);
    void DrawSkinPart(CDC* dc, Skin& skin, const CRect& src, const CRect& dst);
    void ApplyStyleWord(WORD style, bool initial);

    WORD m_wStyle = 0;
    Skin m_skinButton;
    int m_nCellWidth = 0, m_nCellHeight = 0;
    int m_nLeftOverlap = 0, m_nRightOverlap = 0;
    int m_nLeftMargin = 0;
    Skin m_skinArrow;
    int m_nArrowCellWidth = 0, m_nArrowCellHeight = 0;
    int m_nArrowWidth = 16;
    std::vector<Button> m_buttons;
    CBitmap m_bmpRowBack;
    int m_nRowBackWidth = 0, m_nRowBackHeight = 0, m_nRowBackMode = 0;
    CImageList m_icons;
    int m_nIconWidth = 0, m_nIconHeight = 0;
    Skin m_popMark;
    tagTPTABINFO m_selPopupItem;
    int m_nSelected = -1;
    int m_nFirstVisible = 0;
    int m_nHover = -1;
    bool m_bTracking = false;
    bool m_bButtonDown = false;
    int m_nLeftArrowState = 0, m_nRightArrowState = 0;  // 0 normal, 1 pressed, 2 disabled
    UINT_PTR m_nRepeatTimer = 0;
    CRect m_rectButtons, m_rectLeftArrow, m_rectRightArrow;
    HFONT m_hFont = nullptr;  // WM_SETFONT, not owned
    CFont m_fontBold;
    COLORREF m_crBack = 0x606060;
    COLORREF m_crBorder = 0xC0C0C0;
    COLORREF m_crActiveText = 0x303030;
    COLORREF m_crActiveTextHover = 0x000000;
    COLORREF m_crActiveTextShadow = 0xFFFFFF;
    COLORREF m_crInactiveText = 0xC8C8C8;
    COLORREF m_crInactiveTextHover = 0xE8E8E8;
    COLORREF m_crInactiveTextShadow = 0x808080;
    COLORREF m_crDownBack = 0xA0A0A0;
    COLORREF m_crArrow = 0xE0E0E0;
    COLORREF m_crArrowHover = 0xFFFFFF;
    COLORREF m_crArrowDisabled = 0x707070;
    int m_nBorderWidth = 1;
    int m_nDividerWidth = 1;
    int m_nPadLeft = 12, m_nPadRight = 12;
    bool m_bActiveShadow = true, m_bInactiveShadow = false;
};
