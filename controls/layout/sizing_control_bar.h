// CSSizingControlBar: a control bar docked on an edge of its frame whose free edge drags it
// thicker or thinner, sharing the length of its dock row with the other sizing bars there, and
// keeping a size of its own when floating. Its three sizes live in the application profile.
// UI thread of its frame.
#pragma once

#include <vector>

#include "controls/controls_export.h"
#include "platform/controls/control_bar.h"

class QV_CONTROLS_API CSSizingControlBar : public CControlBar {
    DECLARE_DYNAMIC(CSSizingControlBar)
public:
    // Sizing style: the edges that size the bar now (recomputed on every non-client size
    // calculation), whether they are painted, and whether the first child follows the client.
    static constexpr DWORD SCBS_EDGELEFT = 0x1, SCBS_EDGERIGHT = 0x2, SCBS_EDGETOP = 0x4, SCBS_EDGEBOTTOM = 0x8,
                           SCBS_EDGEALL = 0xF, SCBS_SHOWEDGES = 0x10, SCBS_SIZECHILD = 0x20;

    CSSizingControlBar();
    ~CSSizingControlBar() override;

    virtual BOOL Create(const char* title, CWnd* parent, UINT id,
                        DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_SIZE_DYNAMIC);
    // All three sizes start at `size`; the flag is not used.
    virtual BOOL Create(const char* title, CWnd* parent, CSize size, BOOL has_gripper, UINT id,
                        DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_SIZE_DYNAMIC);
    // The sizes from and to the section "<profile>-SCBar-<id>" of the application's profile;
    // values below the minimums load as the minimums.
    virtual void LoadState(const char* profile);
    virtual void SaveState(const char* profile);
    // LoadState / SaveState of every sizing bar of the frame.
    static void GlobalLoadState(CFrameWnd* frame, const char* profile);
    static void GlobalSaveState(CFrameWnd* frame, const char* profile);

    void SetSCBStyle(DWORD style) { m_dwSCBStyle = style & ~SCBS_EDGEALL; }
    DWORD GetSCBStyle() const { return m_dwSCBStyle; }
    // Docked means in a frame edge's dock bar; anything else floats.
    BOOL IsFloating() const;
    BOOL IsHorzDocked() const;
    BOOL IsVertDocked() const;
    // The tracked edge runs across the row (it moves length between the row's bars).
    BOOL IsSideTracking() const;

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    CSize CalcDynamicLayout(int length, DWORD mode) override;
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
    BOOL KeepsPlaceInRow() const override { return !IsFloating(); }

    CSize GetHorzSize() const { return m_szHorz; }
    CSize GetVertSize() const { return m_szVert; }
    CSize GetFloatSize() const { return m_szFloat; }
    UINT GetDockBarID() const { return m_nDockBarID; }

protected:
    virtual void StartTracking(UINT hit_test, CPoint screen);
    virtual void StopTracking();
    virtual void OnTrackUpdateSize(CPoint& screen);
    virtual void OnTrackInvertTracker();
    virtual void NcPaintBorder(CDC* dc, CRect client);
    virtual void NcPaintGripper(CDC*, CRect) {}
    virtual void NcCalcClient(RECT* rect, UINT dock_bar_id);
    virtual void AlignControlBars();

    UINT GetEdgeHTCode(int edge) const;
    BOOL GetEdgeRect(CRect window, UINT edge, CRect& out) const;
    // The run of this bar's row in the dock bar's list (between two null entries).
    void GetRowInfo(int& first, int& last, int& this_index) const;
    // The visible sizing bars of this bar's row, in order; this bar's index among them or -1.
    void GetRowSizingBars(std::vector<CSSizingControlBar*>& bars) const;
    void GetRowSizingBars(std::vector<CSSizingControlBar*>& bars, int& this_index) const;
    BOOL NegotiateSpace(int length, BOOL horz);

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSettingChange(UINT flags, const char* section) override;
    void OnNcPaint() override;
    void OnNcCalcSize(BOOL valid, NCCALCSIZE_PARAMS* params) override;
    LRESULT OnNcHitTest(CPoint pt) override;
    void OnNcLButtonDown(UINT hit, CPoint pt) override;
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void OnLButtonDblClk(UINT flags, CPoint pt) override;
    void OnLButtonUp(UINT flags, CPoint pt) override;
    void OnRButtonDown(UINT flags, CPoint pt) override;
    void OnMouseMove(UINT flags, CPoint pt) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;

    // The length along the row and the thickness across it, for the bar's dock orientation.
    int RowLength(BOOL horz) const { return horz ? m_szHorz.cx : m_szVert.cy; }
    int RowMinLength(BOOL horz) const { return horz ? m_szMinHorz.cx : m_szMinVert.cy; }
    int& RowLengthRef(BOOL horz) { return horz ? m_szHorz.cx : m_szVert.cy; }
    int& ThicknessRef(BOOL horz) { return horz ? m_szHorz.cy : m_szVert.cx; }
    int MinThickness(BOOL horz) const { return horz ? m_szMinHorz.cy : m_szMinVert.cx; }
    void RefreshDockBarID();

    DWORD m_dwSCBStyle = 0;
    UINT m_htEdge = 0;
    CSize m_szHorz{200, 200};
    CSize m_szVert{200, 200};
    CSize m_szFloat{200, 200};
    CSize m_szMinHorz{33, 32};
    CSize m_szMinVert{33, 32};
    CSize m_szMinFloat{37, 32};
    int m_nTrackPosMin = 0;
    int m_nTrackPosMax = 0;
    int m_nTrackPosOld = 0;
    int m_nTrackEdgeOfs = 0;
    BOOL m_bTracking = FALSE;
    BOOL m_bKeepSize = FALSE;
    BOOL m_bParentSizing = FALSE;
    BOOL m_bDragShowContent = FALSE;
    UINT m_nDockBarID = 0;
    int m_cxEdge = 5;
};
