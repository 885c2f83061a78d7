// The period chart's side dialogs: the fixed-date ex-rights setting (CDividendSetDlg), the length
// of the multi-minute and multi-day cycles (CMultiCycleSetDlg) and the day detail
// (CHistoryTimeDialog), which hosts an intraday view and a tick view of one past day made by
// class name through the chart's view manager. The day's title and quote record are built by
// window-free functions the tests call. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/recordset.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "chart/chart_export.h"
#include "clientdata/series/ta_symbol_data.h"
#include "clientdata/session/qv_session.h"
#include "platform/controls/dialog.h"

class CQVChart;
class CQVBaseView;
class CTAState;

class QV_CHART_API CDividendSetDlg : public CDialog {
public:
    explicit CDividendSetDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    qvb::xdate date;   // in: the chart's fixed date; out: the chosen date
    int radio = 0;     // 0 forward, 1 backward
    bool refused = false;  // the last OK found no valid date
};

class QV_CHART_API CMultiCycleSetDlg : public CDialog {
public:
    explicit CMultiCycleSetDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // The range the market-data module keeps for the mode: minutes 1 to 600, days 1 to 300.
    static int MaxLength(int mode) { return mode == 11 ? 600 : 300; }
    // Hands the length to the module; false (with a message) for a refused one.
    static bool Apply(int mode, int length);

    int16_t length = 0;
    int mode = 11;  // 11 multi-minute, 4 multi-day
};

// The day detail's title for a day: name, code, date and weekday.
QV_CHART_API std::string DayDetailTitle(const std::string& name, const std::string& code, const qvb::xdate& day);
// The day's quote record (items 2020, 125, 129, 126, 130, 131, 184, 185) of one bar.
QV_CHART_API qvb::recordset DayQuoteRecord(const std::string& name, const TABaseData& bar, double previousClose,
                                           int decimals);

class QV_CHART_API CHistoryTimeDialog : public CDialog, public CQVSession {
public:
    CHistoryTimeDialog(CQVChart* owner, const std::vector<TABaseData>* bars);
    ~CHistoryTimeDialog() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnSetFocus(CWnd* old) override;
    void OnKillFocus(CWnd* next) override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;

    void vRecvTickRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const unsigned& count) override;
    void vRecvNewMin(const CSymbolInfo& symbol) override;
    void vRecvMinRecovery(const CSymbolInfo& symbol, const qvb::xdate& date) override;
    void vRecvHeadLineRecovery(const unsigned char& service, const qvb::xdate& date, const unsigned short& category,
                               const unsigned short& business, const CSymbolInfo& symbol) override;

    // Shows day i of the own series (i below its bar count).
    void ShowDay(int i);

    int dayIndex = -1;
    std::string titleName;
    CSymbolInfo symbol;
    qvb::xdate dayShown;
    CTAState* chartState = nullptr;  // borrowed
    CTASymbolData daily;
    int decimals = 2;
    int volumeUnit = 100;
    CQVBaseView* timeView = nullptr;  // made and destroyed through the chart's view manager
    CQVBaseView* tickView = nullptr;

private:
    qvb::recordset BuildRecord(int i) const;
    double PreviousClose(int i) const;
    void LayoutViews();
    // Gives the keys to the intraday view (to the tick view without one).
    void FocusHostedView();
    bool Mine(const CSymbolInfo& s) const { return s.service_id == symbol.service_id && s.symbol_id == symbol.symbol_id; }

    CQVChart* m_owner;
    const std::vector<TABaseData>* m_bars;
    bool m_registered = false;
};
