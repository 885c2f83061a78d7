// CQVMinute: the full intraday chart view of one symbol: 1 to 10 trade days, up to three overlaid
// symbols, a lower pane from the indicator table (one entry the study pane), the cursor and the
// user's drawn lines. It owns the painter (CTVChart) and the models (CTVData), feeds them from the
// data events, and turns keys, mouse and commands into model calls; painting happens only in
// OnDraw from its memory surface. UI thread only (window messages and the data events the frame's
// pump dispatches).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "clientdata/series/ta_data.h"
#include "clientdata/session/qv_session.h"
#include "include/ta_base_data.h"
#include "minute/minute_export.h"
#include "minute/tv_chart.h"
#include "minute/tv_data.h"
#include "pane/base_view.h"

class CCmdUI;
class CRegionDlg;

class QV_MINUTE_API CQVMinute : public CQVBaseView, public CQVSession {
    DECLARE_DYNCREATE(CQVMinute)
public:
    static constexpr size_t kMaxPrevious = 100;
    static constexpr size_t kMaxOverlays = 3;
    static constexpr UINT kMenu = 7000;

    CQVMinute();
    ~CQVMinute() override;

    void OnInitialUpdate() override;
    void ShowView(bool show) override;
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    void DeleteSelectLine() override;
    void RemoveAllDrawLine() override;
    ChartType GetViewType() override { return CHART_INTRADAY; }

    void vRecvNewMarketStatus(const CSymbolInfo& symbol, const CMarketStatus& status) override;
    void vRecvMarketStatusRecovery(const CSymbolInfo&, const CMarketStatus&) override {}
    void vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) override;
    void vRecvNewMemory(const CSymbolInfo&, const qvb::recordset&) override {}
    void vRecvMemoryRecovery(const CSymbolInfo& symbol) override;
    void vRecvTickRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const unsigned& count) override;
    void vRecvNewMin(const CSymbolInfo& symbol) override;
    void vRecvMinRecovery(const CSymbolInfo& symbol, const qvb::xdate& date) override;
    void vRecvHistoryRecovery(const CSymbolInfo& symbol, unsigned char type) override;
    void vReConnectServer() override;
    void vRecvNewHeadLine(const unsigned char& service, const qvb::xdate& date, const unsigned short& category,
                          const unsigned short& count, const CSymbolInfo& symbol) override;
    void vRecvHeadLineRecovery(const unsigned char& service, const qvb::xdate& date, const unsigned short& category,
                               const unsigned short& count, const CSymbolInfo& symbol) override;

    void OnSize(UINT type, int cx, int cy) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnSysKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;

    // indicator -1 keeps the current lower pane.
    void ShowSymbol(const CSymbolInfo& symbol, int indicator);
    void LoadDays(CTVData& model);
    void BuildStudyBars(const CTVData& model);
    // The one-minute bars of the shown days of a model, oldest day first, as the study pane reads
    // them: differences of the cumulative figures, restarting each day; every day before the last
    // a whole trading day of bars, so that each lies under its day's prices. Without fundShare the
    // money-flow floats stay 0.
    static std::vector<TABaseData> StudyBars(const CTVData& model, int days, bool fundShare = true);
    // The series settings every intraday study pane reads its bars under: one-minute cycle,
    // forward-adjusted.
    static void PrepareStudySeries(CTAData& data, const CSymbolInfo& symbol);
    // "%d:%s:%d:分时走势" of the symbol and the shown day count.
    std::string DrawLineKey() const;
    // The drawn-line manager's questions, answered from this view's main model.
    bool LineCallback(const int& op, unsigned long& value, unsigned long arg) const;

    // One key of the key table with its modifier mask (1 Ctrl, 2 Shift, 4 Alt); false passes it on.
    bool RunKey(UINT vk, int modifiers);
    // A command of the view; false when the view does not take it.
    bool RunCommand(UINT id);
    struct ItemMarks {
        bool handled = false;
        bool enabled = true;
        bool checked = false;
        bool radio = false;
    };
    ItemMarks UpdateMarks(UINT id) const;

    bool HideCursor();
    void SetShownDays(int n);
    void StepLowerPane(int step);
    void AddOverlay(const CSymbolInfo& symbol);
    void RemoveOverlays();
    void AutoOverlay();
    void PreviousSymbol();
    void RefillMinutes();
    // The modal range statistics of the market date's whole trading day; false without it.
    bool OpenRangeStatistics();
    // The range dialog while it runs, else null.
    CRegionDlg* RangeDialog() const { return rangeDialog; }

    // What the tests read.
    CTVChart& Painter() { return painter; }
    CTVData& MainModel() { return *mainModel; }
    const std::vector<std::unique_ptr<CTVData>>& Overlays() const { return overlays; }
    const std::deque<CSymbolInfo>& PreviousSymbols() const { return previousSymbols; }
    CTAData& StudyData() { return studyData; }
    bool IsAutoOverlay() const { return autoOverlay; }
    bool IsDirty() const { return dirty != 0; }
    void Redraw();

protected:
    void OnDraw(CDC* dc) override;
    LRESULT OnRedrawView(WPARAM wparam, LPARAM lparam);
    void OnMinuteCommand(UINT id);
    void OnUpdateMinuteCommand(CCmdUI* ui);

private:
    void InitSurface();
    void Recalc();
    bool HasSymbol() const;
    CTVData* FindModel(const CSymbolInfo& symbol);
    void LoadOverlay(CTVData& model, const CSymbolInfo& symbol);
    void OpenOverlayPicker();
    void ShowIndex(UINT id);
    void UnbindLines();

    CRect clientRect;
    int dirty = 1;
    CTVChart painter;
    CTAData studyData;
    std::unique_ptr<CTVData> mainModel;
    // Owned; the painter reads them through overlayViews.
    std::vector<std::unique_ptr<CTVData>> overlays;
    std::vector<CTVData*> overlayViews;
    bool autoOverlay = false;
    std::deque<CSymbolInfo> previousSymbols;
    bool initialised = false;
    CRegionDlg* rangeDialog = nullptr;  // the running dialog, owned by OpenRangeStatistics

    DECLARE_MESSAGE_MAP()
};

// The view of a class name: "CQVMinute", a name beginning with "CQVMiniTimeView",
// "CQVMulTimeView", "CQVHistoryTimeView" or "CXXDLView" one of the intraday views; any other name
// a plain base view; null when the view cannot be made.
extern "C" QV_MINUTE_API CQVBaseView* GetBaseViewPointer(const std::string& className);
