// CTVData: everything an intraday chart shows for one symbol (market status, trade days, the
// minutes of each loaded day with their derived series, the latest quote, headline and limit-up
// signal marks), read from the market-data and news modules. A model: it draws nothing. Each
// intraday view owns one per shown symbol; the painter, the indicators and the range dialogs read
// it. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/market_status.h"
#include "base/recordset.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "minute/minute_export.h"

// One minute of a day; every field is 32 bits. The item each field is decoded from is noted.
struct TVMinuteData {
    uint32_t position = 0;   // 32769: minute position in the trading day (0 = first minute)
    float price = 0;         // 125 or 505
    float volume = 0;        // 401: cumulative volume of the day
    float openInterest = 0;  // 206
    float amount = 0;        // 420: cumulative amount of the day
    float bidVolume = 0;     // 577
    float askVolume = 0;     // 578
    float item169 = 0;       // kept, not read here
    uint32_t advancers = 0;  // 530 (indexes)
    uint32_t decliners = 0;  // 531 (indexes)
    uint32_t item532 = 0;    // kept, not read here
    float item1464 = 0;      // kept, not read here
    float averageRatio = 0;  // 1465: an index's average is (value + 1) x reference price
    float indexStrength = 0; // 1466
    float average = 0;       // derived
    float minuteVolume = 0;  // derived
    float minuteAmount = 0;  // derived
    float fundShare = 0;     // 1810
    float netInflow = 0;     // 1507
};

// The minutes of one day in position order, and the day's date.
struct TVDayData {
    std::vector<TVMinuteData> minutes;
    qvb::xdate date;
};

struct TVQuoteData {
    std::string name;          // 2020
    float referencePrice = 0;  // 129: the previous close
    float lastPrice = 0;       // 125
    float open = 0;            // 126
    float high = 0;            // 130
    float low = 0;             // 131
    float upperLimit = 0;      // 132
    float lowerLimit = 0;      // 133
    float referenceVolume = 0; // 446: daily volume the volume ratio compares with
    float change = 0;          // 184
    float changePercent = 0;   // 185
};

struct TVHeadlineMark {
    uint32_t sequence = 0;  // news item 2
    qvb::xtime time;        // news item 3
    std::string text;       // news item 8
};

struct TVSignalMark {
    uint8_t kind = 0;  // 1994
    qvb::xtime time;   // 143
    float price = 0;   // 125, stored as an integer of the symbol's decimals
};

struct TVTickData {
    qvb::xdate date;   // the date the tick was read for
    qvb::xtime time;   // 143
    float price = 0;   // 125 or 505
    float volume = 0;  // 410
    float item480 = 0;
    uint8_t side = 0;  // 179: 1 active buy, 2 active sell
};

class QV_MINUTE_API CTVData {
public:
    CTVData();
    // Withdraws the symbol's registration.
    ~CTVData();
    // A model holds a registration: a copy would withdraw it twice.
    CTVData(const CTVData&) = delete;
    CTVData& operator=(const CTVData&) = delete;

    // Registers the new symbol in place of the old one, then reloads the market information and
    // empties the data. Nothing happens for the current symbol.
    void SetSymbol(const CSymbolInfo& symbol);
    CSymbolInfo GetSymbol() const { return symbol; }
    // After a change of the market's state: fresh market information, empty data.
    void Reset();
    void LoadSymbolInfo();
    // A chart of a past day: the symbol and status given, nothing registered.
    void InitPastDay(const CSymbolInfo& symbol, const CMarketStatus& status);
    void LoadTradeDays();
    // False, the quote unchanged, when the market-data module refuses the read.
    bool LoadQuote();
    void ApplyQuoteRecord(const qvb::recordset& records);
    void LoadDayMinutes(int index);
    // Repeats the last minute up to the market's time; true when minutes were appended.
    bool OnMarketTime(const CMarketStatus& status);
    TVDayData* GetDay(unsigned index, qvb::xdate& date);
    const TVDayData* GetDay(unsigned index) const;
    TVDayData* GetOrCreateDay(int index);
    int GetMinuteCount() const;
    bool GetTradeTime(unsigned position, qvb::xtime& time) const;
    float GetPriceTick() const;
    bool IsMainIndex() const;
    void FormatPrice(double value, std::string& text) const;
    static void FormatVolume(double value, std::string& text);
    static void FormatAmount(double value, std::string& text);
    // One value of the cursor strip of a day (0 = the market date) at a minute position; kinds as
    // the strip's rows: 0 date, 1 time, 2 price, 3 average, 4 change, 5 change percent,
    // 6 volume, 7 amount, 8 minute volume, 9 minute amount, 10 open interest. sign compares
    // with the reference price.
    bool GetValueText(int day, int kind, int position, std::string& text, int& sign) const;
    bool LoadHeadlines();
    bool LoadSignals();
    // Empties the quote, every day's minutes and date, and the marks.
    void Clear();

    CSymbolInfo symbol;
    std::vector<CSymbolInfo> registered;
    CMarketStatus status;
    std::vector<TVDayData> days;
    TVQuoteData quote;
    bool quoteLoaded = false;
    bool isIndex = false;
    int decimals = 2;
    int volumeUnit = 100;
    std::vector<qvb::xdate> tradeDays;
    std::vector<TVHeadlineMark> headlines;
    std::vector<TVSignalMark> signals;

private:
    void LoadUnits();
    void ComputeDerived(int index);
    void DecodeMinute(const qvb::recordset& records, int row, TVMinuteData& minute) const;
};

// The headlines of a valid news record set in its order: number, time (HHMMSS) and text; a
// missing field leaves its part empty.
QV_MINUTE_API std::vector<TVHeadlineMark> ReadHeadlineMarks(const qvb::recordset& records);

// The ticks of a day between two times, decoded; false when the market-data module refuses.
QV_MINUTE_API bool GetTicks(const CSymbolInfo& symbol, std::vector<TVTickData>& ticks, const qvb::xtime& from,
                            const qvb::xdate& date, const qvb::xtime& to);
