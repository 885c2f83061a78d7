// A pie chart window: weighted slices under a legend (a line per slice: its label, a colon and
// its share in per cent, with a colour swatch at the right), the title in the legend's first
// line, the pie below, optionally as a 3D disc and with percentages printed inside the slices
// wide enough for them. Painted through a memory bitmap of the client size. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "controls/controls_export.h"
#include "platform/afx/runtime_class.h"
#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"

class QV_CONTROLS_API CSPieWnd : public CWnd {
    DECLARE_DYNAMIC(CSPieWnd)
public:
    // Style bits (SetStyleEx).
    static constexpr DWORD kStyle3D = 0x20, kStylePercent = 0x40;

    struct PieItem {
        double value = 0;
        double share = 0;  // 0..1, computed
        std::string label;
        COLORREF fill = 0;  // top face and legend swatch
        COLORREF side = 0;  // sides of the 3D disc
    };

    CSPieWnd();
    ~CSPieWnd() override;

    // A child of the registered class without a title.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Appends a slice, recomputes shares and layout and invalidates (no erase); the new index.
    int AddPieItem(double value, const std::string& label, COLORREF fill, COLORREF side);
    void RemoveAllItems();
    // Removes the slice at the index (when there is one), then recomputes and invalidates.
    void RemoveItem(int index);
    int GetPieItemCount() const { return static_cast<int>(m_items.size()); }
    const PieItem& GetPieItem(int index) const { return m_items.at(static_cast<size_t>(index)); }

    // These store only: nothing is redrawn until the next layout or paint.
    void SetTitle(const std::string& title) { m_strTitle = title; }
    std::string GetTitle() const { return m_strTitle; }
    void SetTitleFont(const LOGFONTA* font);
    void SetLabelFont(const LOGFONTA* font);
    void SetBkColor(COLORREF c) { m_crBack = c; }
    COLORREF GetBkColor() const { return m_crBack; }
    void SetTitleTextColor(COLORREF c) { m_crTitleText = c; }
    COLORREF GetTitleTextColor() const { return m_crTitleText; }
    void SetLabelTextColor(COLORREF c) { m_crLabelText = c; }
    COLORREF GetLabelTextColor() const { return m_crLabelText; }
    void SetPieRatioTextColor(COLORREF c) { m_crRatioText = c; }
    COLORREF GetPieRatioTextColor() const { return m_crRatioText; }
    void SetStyleEx(DWORD style) { m_dwStyleEx = style; }
    DWORD GetStyleEx() const { return m_dwStyleEx; }
    void SetSolidHeight(int height) { m_nSolidHeight = height; }

    // The legend text of a slice: "label:25.0%", or with a space after the colon under 10%.
    static std::string LegendText(const std::string& label, double share);
    // Whether a percentage text of this width fits a slice of this share in a pie this wide.
    static bool PercentFits(int text_width, int pie_width, double share);

    const CRect& LegendRect() const { return m_rcLabel; }
    const CRect& TitleRect() const { return m_rcTitle; }
    const CRect& PieAreaRect() const { return m_rcPie; }
    CRect GetPieRect() const;
    // The slice under a client point: -1 outside the pie square, at its exact centre, with no
    // slices, or where no slice is drawn (every share 0).
    int HitTest(CPoint point) const;

protected:
    virtual void InitMemDC(const CRect& rect);
    virtual void ClearMemDC();
    virtual void CalcClient();
    virtual void CalcPieItem();
    virtual void Draw(CDC* dc);
    virtual void DrawTitle(CDC* dc);
    virtual void DrawLabel(CDC* dc);
    virtual void DrawPie(CDC* dc);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(CREATESTRUCT* cs) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

    DWORD m_dwStyleEx = 0;
    CRect m_rcClient;
    CRect m_rcTitle;
    CRect m_rcLabel;
    CRect m_rcPie;
    int m_nSolidHeight = 0;
    std::string m_strTitle;
    CDC* m_pMemDC = nullptr;
    CBitmap* m_pMemBitmap = nullptr;
    CFont m_fontTitle;
    CFont m_fontLabel;
    COLORREF m_crBack;
    COLORREF m_crTitleText;
    COLORREF m_crLabelText;
    COLORREF m_crRatioText = RGB(255, 255, 255);
    std::vector<PieItem> m_items;
};
