// CTVData: the intraday model's reads from the market-data and news modules and the series it
// derives from them.
#include "minute/tv_data.h"

#include <cmath>
#include <cstdio>

#include "base/item_rw.h"
#include "feed/dm_api.h"
#include "feed/dm_intraday_api.h"
#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "feed/dm_signal_api.h"
#include "news/news_api.h"
#include "qv_feed_records.h"
#include "util/profile_helpers.h"

namespace {

// Where each minute item goes; an item not listed leaves the record unchanged.
struct MinuteField {
    uint16_t item;
    // Each row sets one of real and whole and leaves the other null; DecodeMinute tests real and
    // otherwise uses whole without a check.
    float TVMinuteData::*real;
    uint32_t TVMinuteData::*whole;
};

// Items 125 and 505 both go to price: when a record set carries both, the later field in the
// record is written last.
constexpr MinuteField kMinuteFields[] = {
    {32769, nullptr, &TVMinuteData::position},    {125, &TVMinuteData::price, nullptr},
    {505, &TVMinuteData::price, nullptr},         {401, &TVMinuteData::volume, nullptr},
    {206, &TVMinuteData::openInterest, nullptr},  {420, &TVMinuteData::amount, nullptr},
    {577, &TVMinuteData::bidVolume, nullptr},     {578, &TVMinuteData::askVolume, nullptr},
    {169, &TVMinuteData::item169, nullptr},       {530, nullptr, &TVMinuteData::advancers},
    {531, nullptr, &TVMinuteData::decliners},     {532, nullptr, &TVMinuteData::item532},
    {1464, &TVMinuteData::item1464, nullptr},     {1465, &TVMinuteData::averageRatio, nullptr},
    {1466, &TVMinuteData::indexStrength, nullptr}, {1810, &TVMinuteData::fundShare, nullptr},
    {1507, &TVMinuteData::netInflow, nullptr},
};

// The quote items in the order LoadQuote asks for them.
struct QuoteField {
    uint16_t item;
    float TVQuoteData::*value;
};

// The name, item 2020, is text and is read apart in ApplyQuoteRecord. An item added here must also
// join the request list in LoadQuote.
constexpr QuoteField kQuoteFields[] = {
    {125, &TVQuoteData::lastPrice},  {129, &TVQuoteData::referencePrice}, {126, &TVQuoteData::open},
    {130, &TVQuoteData::high},       {131, &TVQuoteData::low},            {446, &TVQuoteData::referenceVolume},
    {132, &TVQuoteData::upperLimit}, {133, &TVQuoteData::lowerLimit},     {184, &TVQuoteData::change},
    {185, &TVQuoteData::changePercent},
};

// Services whose average line is a running mean of prices rather than amount over volume.
bool AveragesPrices(uint8_t service) {
    switch (service) {
        case 9: case 40: case 49: case 59: case 60: case 61: case 64: case 99:
            return true;
        default:
            return false;
    }
}

// Decodes one item of one row. When the field or the row is missing it returns false before
// touching out, so callers keep their default or an earlier value; GetTicks uses the result to
// fall back to a second price item.
template <class T>
bool ReadField(const qvb::recordset& records, int row, uint16_t item, uint8_t digits, T& out) {
    const qvb::fieldinfo* field = records.get_fieldinfobyitem(item);
    const uint8_t* record = records.get_record(row);
    if (field == nullptr || record == nullptr)
        return false;
    return CItemReader(record + field->offset, field->type, field->length, digits).Read(out);
}

// Price decimals and volume unit of the symbol's section.
void SectionUnits(const CSymbolInfo& symbol, int& decimals, int& volumeUnit) {
    unsigned char section = 0;
    DM_GetSectionIDBySymbolID(section, symbol.service_id, symbol.symbol_id);
    QV_GetBaseUnitBySectionID(symbol.service_id, section, decimals, volumeUnit, symbol.symbol_id);
}

int SignOf(double value) {
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

// Divides by a hundred million or ten thousand; the suffix, empty when not divided.
const char* Shorten(double& value) {
    // Each threshold is ten times its divisor, so a shortened value has at least two digits before
    // the point: 99999 stays whole, 123456 becomes 12.3456 with 万, and 1200000000 becomes 12 with
    // 亿.
    if (value >= 1000000000.0) {
        value /= 100000000.0;
        return "亿";
    }
    if (value >= 100000.0) {
        value /= 10000.0;
        return "万";
    }
    return "";
}

std::string Printf(const char* format, int digits, double value) {
    // The format must take an int precision and then a double, as "%.*f" does; snprintf cuts
    // longer results at 63 characters.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, digits, value);
    return buffer;
}

}  // namespace

// Day 0 exists from the start, because OnMarketTime uses days[0] without a check.
CTVData::CTVData() : days(1) {}

CTVData::~CTVData() {
    // A past-day model registers nothing, and a refused registration leaves the list empty; in
    // both cases there is nothing to withdraw.
    const std::vector<CSymbolInfo> remove = std::move(registered);
    registered.clear();
    if (!remove.empty())
        DM_RegisterSymbol({}, remove);
}

void CTVData::SetSymbol(const CSymbolInfo& next) {
    if (next.service_id == symbol.service_id && next.symbol_id == symbol.symbol_id)
        return;
    symbol = next;
    // Cleared before the reload, so OnMarketTime appends nothing until a quote of the new symbol
    // has arrived.
    quoteLoaded = false;
    // The old registration is withdrawn in the same call that adds the new one, so it is moved
    // aside before registered is overwritten.
    const std::vector<CSymbolInfo> remove = std::move(registered);
    registered = {next};
    // A result of 100 or more counts as a refusal; registered is emptied so that the destructor or
    // the next SetSymbol does not withdraw a registration that was never made.
    if (DM_RegisterSymbol({next}, remove) >= 100)
        registered.clear();
    LoadSymbolInfo();
    Clear();
}

void CTVData::Reset() {
    quoteLoaded = false;
    LoadSymbolInfo();
    Clear();
}

// Kept apart from LoadSymbolInfo because InitPastDay needs the units but must keep the status it
// was given. Decimals and volume unit steer the decoding and the formatting, so this has to run
// before any records are read.
void CTVData::LoadUnits() {
    isIndex = DM_bSymbolIsIndex(symbol.service_id, symbol.symbol_id);
    SectionUnits(symbol, decimals, volumeUnit);
}

void CTVData::LoadSymbolInfo() {
    // The status comes first: LoadTradeDays puts its market_date at the head of the list.
    DM_bGetMarketStatus(symbol.service_id, symbol.symbol_id, status);
    LoadUnits();
    LoadTradeDays();
}

void CTVData::InitPastDay(const CSymbolInfo& day_symbol, const CMarketStatus& day_status) {
    quoteLoaded = false;
    symbol = day_symbol;
    status = day_status;
    LoadUnits();
    // Asks for up to the given day's date, not today's, so the list belongs to the past day.
    DM_bGetTradeDays(symbol.service_id, tradeDays, status.market_date, 10, true);
    Clear();
}

// Builds the list of days newest first from the last ten daily bars, with the market date at index
// 0. That index is the day number used by LoadDayMinutes and GetValueText. When the history can't
// be read, the list is the market date alone, so day 0 can still be loaded.
void CTVData::LoadTradeDays() {
    tradeDays.clear();
    const history_t daily = 'D';
    unsigned count = 0;
    if (DM_GetHistoryCount(count, symbol, daily, 10, true) != 0) {
        tradeDays = {status.market_date};
        return;
    }
    // With 250 bars reading starts at 240; with 7 it starts at 0.
    const unsigned start = count > 10 ? count - 10 : 0;
    qvb::recordset bars;
    std::vector<XdrData> exRights;
    if (DM_GetHistoryByPos(bars, exRights, symbol, daily, start, 10, CDividenMode{}, true) != 0 ||
        !bars.checkvalid()) {
        tradeDays = {status.market_date};
        return;
    }
    // Without this entry the call of front() below would act on an empty vector.
    if (bars.get_reccount() == 0)
        tradeDays.push_back(status.market_date);
    for (unsigned i = 0; i < bars.get_reccount(); ++i) {
        qvb::xdate date;
        ReadField(bars, static_cast<int>(i), 144, 2, date);
        // Inserting at the front reverses the bars, so the last one read ends up first.
        tradeDays.insert(tradeDays.begin(), date);
    }
    // The market date may have no daily bar yet; it then goes in front and the list can reach
    // eleven days.
    if (tradeDays.front() != status.market_date)
        tradeDays.insert(tradeDays.begin(), status.market_date);
}

bool CTVData::LoadQuote() {
    static const std::vector<unsigned short> items = {2020, 125, 129, 126, 130, 131, 446, 132, 133, 184, 185};
    qvb::recordset records;
    if (DM_GetMemoryByItemNo(records, {symbol}, items, true) != 0)
        return false;
    ApplyQuoteRecord(records);
    return true;
}

// Reads the first row and overwrites the fields it carries; items absent from the record keep
// their earlier values, so a partial update can be applied over a full quote.
void CTVData::ApplyQuoteRecord(const qvb::recordset& records) {
    if (!records.checkvalid() || records.get_reccount() == 0)
        return;
    const uint8_t digits = static_cast<uint8_t>(decimals);
    ReadField(records, 0, 2020, digits, quote.name);
    for (const QuoteField& f : kQuoteFields)
        ReadField(records, 0, f.item, digits, quote.*f.value);
    // The reference price is what marks a quote as usable: the index average, the signs and the
    // minutes filled in by OnMarketTime are built on it.
    if (quote.referencePrice > 0)
        quoteLoaded = true;
}

// Walks the fields the record set really has and looks each one up in kMinuteFields, so unknown
// items are skipped and absent ones leave the minute's defaults.
void CTVData::DecodeMinute(const qvb::recordset& records, int row, TVMinuteData& minute) const {
    const uint8_t* record = records.get_record(row);
    const uint8_t digits = static_cast<uint8_t>(decimals);
    for (int i = 0; record != nullptr && i < records.get_fieldcount(); ++i) {
        const qvb::fieldinfo* field = records.get_fieldinfo(i);
        for (const MinuteField& f : kMinuteFields) {
            if (f.item != field->itemno)
                continue;
            const CItemReader reader(record + field->offset, field->type, field->length, digits);
            if (f.real != nullptr)
                reader.Read(minute.*f.real);
            else
                reader.Read(minute.*f.whole);
        }
    }
}

// Replaces one day's minutes with those of the market-data module, then derives the average and
// the per-minute series. For an index the quote must be loaded first, since its average is scaled
// by the reference price. No minutes empties the day, while an invalid record set keeps what was
// there.
void CTVData::LoadDayMinutes(int index) {
    TVDayData* day = GetOrCreateDay(index);
    if (day == nullptr)
        return;
    day->date = tradeDays[static_cast<size_t>(index)];
    unsigned count = 0;
    DM_GetMinDataCount(count, symbol, day->date, true);
    if (count == 0) {
        day->minutes.clear();
        return;
    }
    qvb::recordset records;
    DM_GetMinDataByPos(records, symbol, day->date, 0, count, false, true);
    if (!records.checkvalid())
        return;
    // Fresh records, so that nothing of the previous load survives in fields the new record set
    // lacks.
    day->minutes.assign(records.get_reccount(), TVMinuteData{});
    for (unsigned i = 0; i < records.get_reccount(); ++i)
        DecodeMinute(records, static_cast<int>(i), day->minutes[i]);
    // Needs the whole day decoded, because each minute is compared with the one before it.
    ComputeDerived(index);
}

// Recomputes average, minuteVolume and minuteAmount for the whole day from the decoded fields. It
// can be repeated at will, as it changes none of its inputs. An index takes its average from a
// ratio, the services in AveragesPrices take a mean of prices, and the rest divide amount by
// volume.
void CTVData::ComputeDerived(int index) {
    std::vector<TVMinuteData>& minutes = days[static_cast<size_t>(index)].minutes;
    const float reference = quote.referencePrice;
    const bool meanOfPrices = !isIndex && AveragesPrices(symbol.service_id);
    size_t begin = 0;
    float sum = 0;
    for (size_t i = 0; i < minutes.size(); ++i) {
        TVMinuteData& m = minutes[i];
        if (isIndex) {
            // With a ratio of 0.01 and a reference price of 3000 the average is 3030.
            m.average = (m.averageRatio + 1.0f) * reference;
        } else if (meanOfPrices) {
            // An untraded opening at the reference price does not start the mean.
            if (i == begin + 1 && m.price == reference && m.volume == 0) {
                // begin can move on minute by minute while the opening stays untraded. Once a
                // price has been added to sum, i is past begin + 1 and this branch is closed, so
                // sum is still 0 whenever begin moves.
                m.average = m.price;
                begin = i;
            } else if (i == begin) {
                m.average = m.price;
            } else {
                // The price at begin is shown as its own average but is not part of the sum:
                // prices 10, 11 and 12 give averages 10, 11 and 11.5.
                sum += m.price;
                m.average = sum / static_cast<float>(i - begin);
            }
        } else {
            // Both values are cumulative, so this is the average price of the day so far: 1050000
            // / 100000 = 10.5. Before the first trade the price stands in and avoids a division by
            // zero.
            m.average = m.volume != 0 ? m.amount / m.volume : m.price;
        }
        // The feed's totals become per-minute figures: totals of 1200 and then 1500 give 300. The
        // first minute keeps its own total.
        m.minuteVolume = i == 0 ? m.volume : m.volume - minutes[i - 1].volume;
        m.minuteAmount = i == 0 ? m.amount : m.amount - minutes[i - 1].amount;
    }
}

// Keeps the line moving while no trades arrive. It needs a loaded quote and a status of the same
// market date, and works on day 0 alone.
bool CTVData::OnMarketTime(const CMarketStatus& now) {
    if (!quoteLoaded || now.market_date != status.market_date)
        return false;
    const int last = DM_iGetMinPosByTradeTime(now.time, symbol.service_id, symbol.symbol_id);
    if (last < 0)
        return false;
    std::vector<TVMinuteData>& minutes = days[0].minutes;
    bool changed = false;
    if (minutes.empty()) {
        // A day without minutes starts at position 0 with the reference price and no volume.
        TVMinuteData first;
        first.price = quote.referencePrice;
        minutes.push_back(first);
        changed = true;
    }
    TVMinuteData carried = minutes.back();
    // With the last minute at 30 and the market at 33, positions 31, 32 and 33 are appended. The
    // copies carry the cumulative totals along, so their minute volume and amount come out as 0.
    while (static_cast<int64_t>(carried.position) < last) {
        ++carried.position;
        minutes.push_back(carried);
        changed = true;
    }
    // The copies also carry the derived fields of the minute they repeat, so these are worked out
    // again.
    if (changed)
        ComputeDerived(0);
    return changed;
}

// The pointer goes into the days vector and is invalid once GetOrCreateDay enlarges it. On null,
// date is left alone.
TVDayData* CTVData::GetDay(unsigned index, qvb::xdate& date) {
    if (index >= days.size())
        return nullptr;
    date = days[index].date;
    return &days[index];
}

const TVDayData* CTVData::GetDay(unsigned index) const {
    return index < days.size() ? &days[index] : nullptr;
}

// Accepts indexes within tradeDays and grows days to fit: asking for day 3 when one day exists
// also creates days 1 and 2, empty and undated. Growing can move the elements, so fetch pointers
// to days again afterwards.
TVDayData* CTVData::GetOrCreateDay(int index) {
    if (index < 0 || static_cast<size_t>(index) >= tradeDays.size())
        return nullptr;
    if (days.size() < static_cast<size_t>(index) + 1)
        days.resize(static_cast<size_t>(index) + 1);
    return &days[static_cast<size_t>(index)];
}

int CTVData::GetMinuteCount() const {
    return days.empty() ? 0 : static_cast<int>(days[0].minutes.size());
}

bool CTVData::GetTradeTime(unsigned position, qvb::xtime& time) const {
    // Looked up into a local, so the caller's time keeps its value when the position has none.
    qvb::xtime found;
    if (DM_bGetMinTradeTimeByPos(found, position, symbol.service_id, symbol.symbol_id))
        time = found;
    return true;
}

float CTVData::GetPriceTick() const {
    // Two decimals give 0.01.
    return static_cast<float>(std::pow(10.0, -decimals));
}

bool CTVData::IsMainIndex() const {
    if (!isIndex)
        return false;
    const uint8_t s = symbol.service_id;
    // Service and code must both match, as a code alone does not identify a symbol across
    // services.
    return ((s == 8 || s == 26) && symbol.symbol_id == "399001") ||
           ((s == 14 || s == 27) && symbol.symbol_id == "000001");
}

void CTVData::FormatPrice(double value, std::string& text) const {
    text = Printf("%.*f", decimals, value);
}

void CTVData::FormatVolume(double value, std::string& text) {
    const char* suffix = Shorten(value);
    // One decimal is kept for a shortened value below 100: 123456 gives 12.3万, 1234567 gives 123万,
    // and an undivided 50 stays 50.
    const int digits = value != 0 && value < 100 && *suffix != '\0' ? 1 : 0;
    text = Printf("%.*f", digits, value) + suffix;
}

void CTVData::FormatAmount(double value, std::string& text) {
    const char* suffix = Shorten(value);
    // Unlike volumes, amounts below 100 keep two decimals even when not divided: 50 gives 50.00
    // and 123456 gives 12.35万.
    const int digits = value != 0 && value < 100 ? 2 : 0;
    text = Printf("%.*f", digits, value) + suffix;
}

// Text and sign are reset first, so a false result leaves them empty and 0. True can also come
// with empty text, when the row exists but has no value to show. Date and time need no minute data
// and are answered before the position is checked against the minutes.
bool CTVData::GetValueText(int day, int kind, int position, std::string& text, int& sign) const {
    text.clear();
    sign = 0;
    const TVDayData* d = day >= 0 ? GetDay(static_cast<unsigned>(day)) : nullptr;
    if (d == nullptr)
        return false;
    if (kind == 0) {
        if (d->date.isvalid())
            text = std::to_string(d->date.get_month()) + "/" + std::to_string(d->date.get_day());
        return true;
    }
    if (kind == 1) {
        qvb::xtime time;
        if (position >= 0 && DM_bGetMinTradeTimeByPos(time, static_cast<unsigned>(position), symbol.service_id,
                                                      symbol.symbol_id)) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%02d:%02d", time.get_hour(), time.get_minute());
            text = buffer;
        }
        return true;
    }
    if (position < 0 || static_cast<size_t>(position) >= d->minutes.size())
        return false;
    // position is used as the index into the vector, which holds the minutes in position order.
    const TVMinuteData& m = d->minutes[static_cast<size_t>(position)];
    const double reference = quote.referencePrice;
    switch (kind) {
        case 2:
            FormatPrice(m.price, text);
            sign = SignOf(m.price - reference);
            break;
        case 3:
            FormatPrice(m.average, text);
            sign = SignOf(m.average - reference);
            break;
        case 4:
            sign = SignOf(m.price - reference);
            // Without a reference price the change and its percentage stay blank; for the
            // percentage this also avoids dividing by zero.
            if (reference != 0)
                FormatPrice(m.price - reference, text);
            break;
        case 5:
            sign = SignOf(m.price - reference);
            // A price of 10.5 against a reference of 10 gives 5.00%.
            if (reference != 0)
                text = Printf("%.*f%%", 2, (m.price - reference) / reference * 100);
            break;
        case 6:
            // Shown in the section's volume unit: 12300 with a unit of 100 gives 123.
            FormatVolume(m.volume / volumeUnit, text);
            break;
        case 7:
            FormatAmount(m.amount, text);
            break;
        case 8:
            FormatVolume(m.minuteVolume / volumeUnit, text);
            break;
        case 9:
            FormatAmount(m.minuteAmount, text);
            break;
        case 10:
            FormatVolume(m.openInterest, text);
            break;
        default:
            return false;
    }
    return true;
}

std::vector<TVHeadlineMark> ReadHeadlineMarks(const qvb::recordset& records) {
    std::vector<TVHeadlineMark> marks;
    for (unsigned i = 0; i < records.get_reccount(); ++i) {
        const int row = static_cast<int>(i);
        TVHeadlineMark mark;
        uint32_t hhmmss = 0;
        ReadField(records, row, 2, 0, mark.sequence);
        ReadField(records, row, 8, 0, mark.text);
        ReadField(records, row, 3, 0, hhmmss);
        // Splits HHMMSS by its digits: 93005 becomes 9, 30 and 5.
        mark.time = qvb::xtime(static_cast<uint8_t>(hhmmss / 10000), static_cast<uint8_t>(hhmmss / 100 % 100),
                               static_cast<uint8_t>(hhmmss % 100));
        marks.push_back(mark);
    }
    return marks;
}

bool CTVData::LoadHeadlines() {
    qvb::recordset records;
    NEWSAPI_bGetHeadline(records, symbol.service_id, symbol, status.market_date, true);
    // Cleared before the check, so a failed read leaves no headlines of an earlier symbol or day.
    headlines.clear();
    if (!records.checkvalid())
        return false;
    headlines = ReadHeadlineMarks(records);
    return true;
}

// Signals are asked for by service and date, not by symbol, so the rows of other symbols are
// dropped here. With no signals or no record set yet, the list is left empty and the result is
// still true.
bool CTVData::LoadSignals() {
    signals.clear();
    const std::string name = "SIGNAL_UPSTOP";
    const signal_t every = kSignalAllKinds;
    unsigned count = 0;
    DM_GetSignalCount(count, symbol.service_id, name, every, status.market_date, true);
    if (count == 0)
        return true;
    qvb::recordset records;
    // Marks being fetched come back as no record set: they come with their event.
    if (!DM_SUCCEEDED(DM_GetSignalByPos(records, symbol.service_id, name, every, status.market_date, 0, count,
                                        true)) ||
        !records.checkvalid())
        return true;
    for (unsigned i = 0; i < records.get_reccount(); ++i) {
        const int row = static_cast<int>(i);
        std::string id;
        if (!ReadField(records, row, 1018, 0, id) || id != symbol.symbol_id)
            continue;
        TVSignalMark mark;
        ReadField(records, row, 1994, 0, mark.kind);
        ReadField(records, row, 143, 0, mark.time);
        ReadField(records, row, 125, 0, mark.price);
        // The price was read with 0 digits as a plain integer: with two decimals 1234 becomes
        // 12.34.
        for (int d = 0; d < decimals; ++d)
            mark.price /= 10;
        signals.push_back(mark);
    }
    return true;
}

// Keeps the number of days and empties each one. quoteLoaded is not touched here; SetSymbol, Reset
// and InitPastDay set it to false themselves.
void CTVData::Clear() {
    quote = TVQuoteData{};
    for (TVDayData& day : days) {
        day.minutes.clear();
        day.date.clear();
    }
    headlines.clear();
    signals.clear();
}

bool GetTicks(const CSymbolInfo& symbol, std::vector<TVTickData>& ticks, const qvb::xtime& from,
              const qvb::xdate& date, const qvb::xtime& to) {
    qvb::recordset records;
    // Returns before ticks is assigned, so the caller's vector is unchanged on failure.
    if (DM_GetTickByTime(records, symbol, date, from, to, true) >= 100 || !records.checkvalid())
        return false;
    // A free function with no model behind it, so it fetches the symbol's decimals itself.
    int decimals = 2, volumeUnit = 1;
    SectionUnits(symbol, decimals, volumeUnit);
    const uint8_t digits = static_cast<uint8_t>(decimals);
    ticks.assign(records.get_reccount(), TVTickData{});
    for (unsigned i = 0; i < records.get_reccount(); ++i) {
        const int row = static_cast<int>(i);
        TVTickData& tick = ticks[i];
        // Taken from the request, since the date is not among the items read.
        tick.date = date;
        // Item 505 is tried when the record has no readable 125.
        if (!ReadField(records, row, 125, digits, tick.price))
            ReadField(records, row, 505, digits, tick.price);
        ReadField(records, row, 143, digits, tick.time);
        ReadField(records, row, 410, digits, tick.volume);
        ReadField(records, row, 480, digits, tick.item480);
        ReadField(records, row, 179, digits, tick.side);
    }
    return true;
}
