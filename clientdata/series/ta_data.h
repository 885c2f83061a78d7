// CTAData: the set of price series behind one chart or one screening condition: the main symbol,
// its market index and any number of overlaid symbols, kept in one cycle and dividend mode. It
// is the StudySeries the formula engine reads. Used by one thread, like its series.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clientdata/series/series_export.h"
#include "clientdata/series/ta_symbol_data.h"
#include "study_series.h"

class QV_SERIES_API CTAData : public StudySeries {
public:
    // With request set the series register their symbols and ask the server for what is missing
    // (views); without it they read only what is stored (screening).
    explicit CTAData(bool request = true);
    // A bundle owns its overlay series, so it is never copied.
    CTAData(const CTAData&) = delete;
    CTAData& operator=(const CTAData&) = delete;
    // Deletes the overlay series (each withdraws its registration), then the index and main ones.
    ~CTAData() override;

    // For the series whose symbol is set from now on.
    void SetRequest(bool request) { m_bRequest = request; }
    // The main series takes the symbol, the index series the symbol's market index.
    void SetSymbolInfo(const CSymbolInfo& symbol);
    void SetDataCycle(int key);
    void SetDividend(const CDividenMode& mode);
    // The main series reads first; only when it succeeds do the index and the overlays read with
    // the same arguments (their failures leave them empty and are not reported).
    bool ReadHistoryData(int count);
    bool ReadHistoryData(const qvb::xdate& from, const qvb::xdate& to);
    // Every series of the symbol (present twice: both) takes the real-time record.
    void SetMemoryData(const CSymbolInfo& symbol, const qvb::recordset& record);
    void UpdateMemoryData();
    // Empties the bars of the main and the index series.
    void Clear();
    void ClearMarket(unsigned char service);
    bool IsFinished() const { return m_MainData.IsFinished(); }
    void SetBaseDataVec(const std::vector<TABaseData>& bars) { m_MainData.SetBaseDataVec(bars); }

    CTASymbolData* GetSymbolDataPtr() { return &m_MainData; }
    const CTASymbolData* GetSymbolDataPtr() const { return &m_MainData; }
    CTASymbolData* GetMISymbolDataPtr() { return &m_MIData; }
    const CTASymbolData* GetMISymbolDataPtr() const { return &m_MIData; }
    // Null when i is negative or not below the count.
    CTASymbolData* GetOverlapSymbolDataPtr(int i);
    std::vector<CTASymbolData*> GetOverlapSymbolVec() const;
    // The main series, else the index series, else the first overlay of the symbol; null if none.
    CTASymbolData* FindSymbolDataPtr(const CSymbolInfo& symbol);
    const CTASymbolData* FindSymbolDataPtr(const CSymbolInfo& symbol) const;
    // A new overlay in the bundle's cycle and dividend mode; nothing is read yet.
    CTASymbolData* AddOverlapSymbol(const CSymbolInfo& symbol);
    void DelOverlapSymbol();
    // The main series' trade signals of "signal id:kind".
    void GetTradeSignal(const std::string& signal_key) { m_MainData.ReadTradeSignal(signal_key); }

    int GetCycle() const { return m_iCycle; }
    bool GetRequest() const { return m_bRequest; }

    // StudySeries: the main series with the index bars beside it.
    int GetRecCount() const override { return static_cast<int>(m_MainData.GetBaseDataVec().size()); }
    const std::vector<TABaseData>& GetBaseDataVec() const override { return m_MainData.GetBaseDataVec(); }
    const std::vector<TABaseData>& GetMIBaseDataVec() const override { return m_MIData.GetBaseDataVec(); }
    const TABaseData& GetRealTimeData() const override { return m_MainData.GetRealTimeData(); }
    const TAMemoryData& GetMemoryData() const override { return m_MainData.GetMemoryData(); }
    const std::vector<AllvoData>& GetAllvoDataVec() const override { return m_MainData.GetAllvoDataVec(); }
    int GetBaseUnit() const override { return m_MainData.GetBaseUnit(); }
    char GetHistoryType() const override { return static_cast<char>(m_MainData.GetHistoryType()); }
    int FindIdxByDate(const qvb::xdate& date, int mode) const override { return m_MainData.FindIdxByDate(date, mode); }

private:
    CTASymbolData m_MainData;
    CTASymbolData m_MIData;
    std::vector<std::unique_ptr<CTASymbolData>> m_vecOverlap;
    int m_iCycle = 0;
    CDividenMode m_DividenMode;
    bool m_bRequest;
};
