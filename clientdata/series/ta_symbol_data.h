// CTASymbolData: the price series of one symbol in one period: bars, the latest real-time values
// merged into the last bar, ex-rights and share-capital records, trade signals and the market
// status. Charts, intraday views, the formula engine and the screener read it. A series takes no
// lock: each is used by one thread (views on the UI thread, engines on their workers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/market_status.h"
#include "base/recordset.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "clientdata/series/series_export.h"
#include "qv_feed_records.h"
#include "ta_base_data.h"

// Modes of CTASymbolData::FindIdxByDate.
inline constexpr int search_lower = -1;
inline constexpr int search_exact = 0;
inline constexpr int search_upper = 1;

class QV_SERIES_API CTASymbolData {
public:
    CTASymbolData();
    // A copy takes every field but not the registration: only the series that counted a symbol
    // withdraws it. Assignment first withdraws the target's own registration.
    CTASymbolData(const CTASymbolData& other);
    CTASymbolData& operator=(const CTASymbolData& other);
    // Withdraws the symbol's registration when this series made one.
    ~CTASymbolData();

    // A new symbol: clears the data, moves the registration and reads the base information and the
    // real-time record. The same symbol again changes nothing, the request flag included.
    void ChangeSymbol(const CSymbolInfo& symbol, bool request);
    // The period by cycle key; an unknown key only stores the key. Nothing is re-read.
    void SetDataCycle(int key);
    void SetDividend(const CDividenMode& mode);

    // The last count bars of the period, or those dated from..to, with the real-time record merged
    // in. False, with the bars empty, when the symbol is missing or the store refuses.
    bool ReadHistoryData(unsigned count);
    bool ReadHistoryData(const qvb::xdate& from, const qvb::xdate& to);
    // Brings the last bar up to date with the real-time record (appending a bar for a new period).
    bool UpdateLastData();
    // Appends today's bars of a minute period unless the last bar is already of the market date.
    bool UpdateTmkData();
    // Decodes the first record of a real-time record set into the real-time bar and latest values.
    void SetMemoryData(const qvb::recordset& record);
    void UpdateMemoryData();
    // Bars fed by their owner (intraday views): m = 0 empties, m > n appends the new tail, m = n
    // replaces the last bar, m < n changes nothing.
    void SetBaseDataVec(const std::vector<TABaseData>& bars);
    // The trade signals of "signal id:kind" for the symbol, asked of the server when missing; any
    // other text leaves the list empty.
    void ReadTradeSignal(const std::string& signal_key);
    // A new trading day of the market: the data is cleared and the base information read again.
    void ClearMarket(unsigned char service);

    const std::vector<TABaseData>& GetBaseDataVec() const { return m_vecBaseData; }
    const std::vector<XdrData>& GetXdrDataVec() const { return m_vecXdrData; }
    const std::vector<XdrData>& GetHisXdrDataVec() const { return m_vecHisXdrData; }
    const std::vector<AllvoData>& GetAllvoDataVec() const { return m_vecAllvoData; }
    const TAMemoryData& GetMemoryData() const { return m_MemoryData; }
    // The symbol's current values as one bar; its close is the latest price.
    const TABaseData& GetRealTimeData() const { return m_RealTimeData; }
    const CMarketStatus& GetMarketStatus() const { return m_MarketStatus; }
    const CSymbolInfo& GetSymbolInfo() const { return m_SymbolInfo; }
    const std::vector<_tag_TradeSignal>& GetTradeSignalVec() const { return m_vecTradeSignal; }
    const std::vector<CSymbolInfo>& GetRegisteredSymbols() const { return m_vecRegSymbol; }
    const std::string& GetCycleName() const { return m_strCycleName; }
    history_t GetHistoryType() const { return m_HistoryType; }
    const CDividenMode& GetDividend() const { return m_DividenMode; }
    std::string GetSymbolName() const { return m_MemoryData.name; }
    bool IsIndex() const { return m_bIndex; }
    bool IsFinished() const { return m_bFinished; }
    bool GetRequest() const { return m_bRequest; }
    unsigned GetTotalCount() const { return m_uTotalCount; }
    int GetDotNum() const { return m_iDotNum; }
    int GetBaseUnit() const { return m_iBaseUnit; }

    // The market index of a symbol's market; no symbol for a market without one.
    static CSymbolInfo GetMarketIndexSymbol(const CSymbolInfo& symbol);
    // The cycle table: 'D' and "" for an unknown key; "多日" and "多分钟" unformatted.
    static history_t GetHistoryType(int key);
    static std::string GetCycleName(int key);
    static bool IsMinuteType(history_t type);

    // Values and texts of the bars (field types 0 to 13).
    double GetBaseDataVal(int type, int index) const;
    bool GetBaseDataStr(int type, int index, std::string& text, int& sign) const;
    bool GetBaseDataDate(int index, qvb::xdate& date) const;
    void FormatPrice(std::string& text, double value) const;
    static void FormatShare(std::string& text, double value);
    static void FormatAmount(std::string& text, double value);
    static void FormatStrDate(std::string& text, qvb::xdate date);
    static void FormatStrDateTime(std::string& text, qvb::xdate date, qvb::xtime time);
    // The bar by date: search_upper the first later, otherwise the first not earlier (search_exact
    // only that date); -1 when none or the date is not valid.
    int FindIdxByDate(const qvb::xdate& date, int mode) const;
    static bool SearchOpByDate(const TABaseData& a, const TABaseData& b);
    static std::string GetDivedendName(const CDividenMode& mode);
    float GetPriceUnit() const;

protected:
    bool HasSymbol() const { return m_SymbolInfo.service_id != 0 || !m_SymbolInfo.symbol_id.empty(); }
    bool _ReadMemoryData();
    // Appends one bar per record; finished when the records reach the stored total.
    void _ParseRecordSet(const qvb::recordset& records);
    // Decodes one record; the memory target only for real-time records.
    void _GetItemData(const qvb::recordset& records, int index, TABaseData& bar, TAMemoryData* memory) const;
    void _GetSymbolBaseInfo();
    void _ClearHisData();
    void _AdjustRawData(TABaseData& bar) const;
    bool _IsSameDateGroup(history_t type, const qvb::xdate& a, const qvb::xdate& b) const;
    static void _Xdr_PriceForward(TABaseData& bar, const std::vector<XdrData>& records);
    // Today's minute bars of services 0x31, 0x3B, 0x3C and 0x3D skip the first two hours' bars on
    // a Monday (120 / minutes per bar), never more than there are records.
    static unsigned _TmkSkipCount(unsigned char service, const qvb::xdate& marketDate, int minutesPerBar,
                                  unsigned records);
    void _ClearRealTime();
    void _WithdrawRegistration();
    void _CopyFields(const CTASymbolData& other);

    std::vector<TABaseData> m_vecBaseData;     // oldest first
    std::vector<XdrData> m_vecHisXdrData;      // returned with the last history read
    std::vector<XdrData> m_vecXdrData;         // every record of the symbol
    std::vector<AllvoData> m_vecAllvoData;
    TAMemoryData m_MemoryData;
    TABaseData m_RealTimeData;
    std::vector<_tag_TradeSignal> m_vecTradeSignal;
    bool m_bFinished = false;
    bool m_bRequest = true;
    unsigned m_uTotalCount = 0;
    CSymbolInfo m_SymbolInfo;
    int m_iCycle = 0;
    std::string m_strCycleName;
    history_t m_HistoryType = 'D';
    CDividenMode m_DividenMode;
    // The symbol as registered; m_bRegistered says whether this series counted it with the
    // market-data module, so that it is withdrawn exactly as it was made whatever the request
    // flag is later.
    std::vector<CSymbolInfo> m_vecRegSymbol;
    bool m_bRegistered = false;
    float m_fLastVolume = 0;
    float m_fLastAmount = 0;
    CMarketStatus m_MarketStatus;
    bool m_bIndex = false;
    int m_iDotNum = 2;
    int m_iBaseUnit = 100;
};
