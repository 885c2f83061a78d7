// The alert engine's quote and cross checks (UI thread, from the data-event dispatch) and the
// making of results.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/item_rw.h"
#include "base/price.h"
#include "feed/dm_intraday_api.h"
#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "feed/session/messages/data_events.h"
#include "platform/sys/wall_time.h"
#include "screener/alert.h"
#include "util/profile_helpers.h"
#include "util/settings_functions.h"

namespace {

constexpr float kEpsilon = 0.00001f;
constexpr uint16_t kPrice = 125;
constexpr uint16_t kReference = 129;
constexpr uint16_t kPremium = 169;
constexpr uint16_t kTurnover = 190;
constexpr uint16_t kVolume = 410;
constexpr uint16_t kMinuteVolume = 401;
constexpr uint16_t kMinuteAmount = 420;
// Every item a check reads, in the order of tagPVAlert::looks; looked up at start.
constexpr uint16_t kLookedItems[] = {kPrice, kReference, kVolume, kTurnover, kPremium, kMinuteVolume, kMinuteAmount};

// The places 0 to 4 also address QuoteFields::at, which has five entries, so a quote item may not
// move behind them. Any item without a case gets place 6, that of kMinuteAmount.
int LookIndex(uint16_t item) {
    switch (item) {
        case kPrice: return 0;
        case kReference: return 1;
        case kVolume: return 2;
        case kTurnover: return 3;
        case kPremium: return 4;
        case kMinuteVolume: return 5;
        default: return 6;
    }
}

const char* TextOf(uint8_t kind) {
    switch (kind) {
        case 1: case 2: case 3: return "价位上破";
        case 4: case 5: case 6: return "价位下破";
        case 7: return "换手突破";
        case 8: return "折溢率突破";
        case 9: return "分时出现金叉";
        case 10: return "分时出现死叉";
        default: return "";
    }
}

// Keeps a break's kind in its own group: an up-break with hint 2 is 1 + 2 = 3, while an unknown
// hint 5 would give 6 and read as a down-break, so it counts as no hint.
uint8_t HintOffset(uint8_t hint) {
    return hint == 1 || hint == 2 ? hint : 0;
}

// A field as a float. The two types quotes carry are read directly, since every quote of the
// process passes here; any other type goes through the general reader.
float ReadFloat(const uint8_t* record, const qvb::fieldinfo& field, uint8_t digits) {
    const uint8_t* p = record + field.offset;
    if (field.type == IDT_FLOAT && field.length == 4) {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    if (field.type == IDT_PRICE && field.length == 4) {
        qvb::tagSPRICE v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(qvb::price_to_double(v, digits));
    }
    float v = 0;
    CItemReader(p, field.type, field.length, digits).Read(v);
    return v;
}

std::string Clock(int hour, int minute) {
    if (hour < 0 || hour > 99 || minute < 0 || minute > 99) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
        return text;
    }
    const char text[5] = {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10), ':',
                          static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)};
    return std::string(text, sizeof text);
}

// "%.*f" at a fraction of printf's cost, with the same digits: to_chars rounds as printf does.
std::string Fixed(double value, int decimals) {
    char text[320];  // the widest float with 255 decimals
    const std::to_chars_result end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return end.ec == std::errc() ? std::string(text, end.ptr) : std::string();
}

}  // namespace

const tagAlertItemLook& CQVAlert::Look(const tagPVAlert& record, uint16_t item) {
    return record.looks[LookIndex(item)];
}

tagAlertItemLook CQVAlert::LookUp(const tagPVAlert& record, uint16_t item) {
    tagItemNoAttr attr;
    // Stands when the look-up writes nothing: 0xF000 shifted right by 13 leaves 7, meaning the
    // record's own decimals, and bit 16 is clear, so no unit applies.
    attr.bits = 0xF000;
    QV_GetServiceItemNoAttribute(record.market, item, attr);
    tagAlertItemLook look;
    look.digits = static_cast<uint8_t>((attr.bits >> 13) & 0x7);
    look.useDecimals = look.digits == 7;
    uint8_t section = 0;
    // Bit 16 asks for division by the unit of the symbol's section. If the section is not found,
    // the unit stays 0 and QuoteCheckRecord leaves the volume as it is.
    if ((attr.bits >> 16) & 0x1 && DM_GetSectionIDBySymbolID(section, record.market, record.symbol)) {
        int decimals = 2;
        int unit = 0;
        QV_GetBaseUnitBySectionID(record.market, section, decimals, unit, record.symbol);
        look.unit = static_cast<float>(unit);
    }
    return look;
}

void CQVAlert::LoadLooks() {
    for (const auto& p : m_vecPVAlert)
        for (uint16_t item : kLookedItems)
            p->looks[LookIndex(item)] = LookUp(*p, item);
}

void CQVAlert::Publish(const tagPVAlert& record) {
    // Only a worker reads the copies: without one no quote pays for the lock.
    if (!m_pWorker)
        return;
    // The three values are written under one lock, so the worker cannot pair a new price with an
    // old volume.
    qvp::ScopedLock hold(m_QuoteLock);
    if (record.slot < m_vecQuoteCopy.size())
        m_vecQuoteCopy[record.slot] = {record.lastPrice, record.volume, record.decimals};
}

void CQVAlert::vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) {
    QuoteCheck({symbol}, record);
}

void CQVAlert::vRecvMemoryRecovery(const CSymbolInfo& symbol) {
    if (FindPVAlert(symbol) == nullptr)
        return;
    qvb::recordset records;
    if (DM_GetMemoryByItemNo(records, {symbol}, QuoteItems(), false) < 100)
        QuoteCheck({symbol}, records);
}

void CQVAlert::vRecvMultiMemoryRecovery(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records) {
    QuoteCheck(symbols, records);
}

void CQVAlert::vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) {
    if (!event.new_day)
        return;
    for (const auto& p : m_vecPVAlert) {
        if (p->market != event.service_id)
            continue;
        DM_bGetMarketStatus(p->market, p->symbol, p->status);
        // The day's minutes count from none again, and the turnover alert is once a day.
        p->minuteCount = 0;
        // The premium latch needs no reset here, since QuoteCheckRecord opens it when the rate
        // falls below its threshold.
        p->turnoverLatch = 0;
        if (p->cross)
            CrossCheck(*p);
    }
}

void CQVAlert::vRecvNewMin(const CSymbolInfo& symbol) {
    if (tagPVAlert* record = FindPVAlert(symbol))
        CrossCheck(*record);
}

void CQVAlert::vRecvMinRecovery(const CSymbolInfo& symbol, const qvb::xdate& date) {
    tagPVAlert* record = FindPVAlert(symbol);
    // CrossCheck reads the minutes of the record's market date, so a refill of another day has
    // nothing for it.
    if (record != nullptr && record->cross && date == record->status.market_date)
        CrossCheck(*record);
}

void CQVAlert::QuoteCheck(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records) {
    // A failed read reaches the observers with an empty set, whose header reads would throw.
    if (!records.checkvalid())
        return;
    const size_t rows = std::min<size_t>(symbols.size(), records.get_reccount());
    const QuoteFields* fields = nullptr;
    for (size_t r = 0; r < rows; ++r) {
        tagPVAlert* record = FindPVAlert(symbols[r]);
        if (record == nullptr)
            continue;
        // Searched at the first watched symbol and shared by the rows after it; a set without one
        // is left after the look-ups alone.
        if (fields == nullptr)
            fields = &FindQuoteFields(records);
        if (!fields->any)
            return;
        QuoteCheckRecord(*record, *fields, records.get_record(static_cast<int>(r)));
    }
}

const CQVAlert::QuoteFields& CQVAlert::FindQuoteFields(const qvb::recordset& records) {
    static const QuoteFields none;
    const int count = records.get_fieldcount();
    // The table is read in place: its last entry in bounds puts every earlier one in bounds too.
    if (count == 0 || records.get_fieldinfo(count - 1) == nullptr)
        return none;
    const qvb::fieldinfo* table = records.get_fieldinfo(0);
    const uint16_t size = records.get_recsize();
    // The kept table carries one extra entry whose offset is the record size. The size is part of
    // the match because it decides which fields fit: a field ending at byte 40 is good in a record
    // of 40 bytes and dropped in one of 36.
    if (m_vecLastTable.size() == static_cast<size_t>(count) + 1 && m_vecLastTable.back().offset == size &&
        std::memcmp(m_vecLastTable.data(), table, sizeof *table * count) == 0)
        return m_LastFields;
    m_vecLastTable.assign(table, table + count);
    m_vecLastTable.push_back({0, size, 0, 0});
    m_LastFields = QuoteFields();
    for (int f = 0; f < count; ++f) {
        const qvb::fieldinfo& field = table[f];
        const uint16_t item = field.itemno;
        if (item != kPrice && item != kReference && item != kPremium && item != kTurnover && item != kVolume)
            continue;
        // A descriptor reaching past the record would have every row read outside it.
        if (!F_FieldFitsRecord(field, size))
            continue;
        m_LastFields.at[LookIndex(item)] = field;
        m_LastFields.any = true;
    }
    return m_LastFields;
}

// Updates the record from one row, publishes it, then tests the thresholds. Partial rows work too:
// an item the set lacks reads as 0, which fires nothing and leaves the stored value as it was.
void CQVAlert::QuoteCheckRecord(tagPVAlert& record, const QuoteFields& fields, const uint8_t* bytes) {
    if (bytes == nullptr)
        return;
    float values[kQuoteFieldCount] = {};
    for (int k = 0; k < kQuoteFieldCount; ++k) {
        const qvb::fieldinfo& field = fields.at[k];
        if (field.length != 0) {
            const tagAlertItemLook& look = record.looks[k];
            values[k] = ReadFloat(bytes, field, look.useDecimals ? record.decimals : look.digits);
        }
    }
    const float price = values[LookIndex(kPrice)];
    const float turnover = values[LookIndex(kTurnover)];
    const float premium = values[LookIndex(kPremium)];
    if (fields.at[LookIndex(kReference)].length != 0)
        record.referencePrice = values[LookIndex(kReference)];
    if (fields.at[LookIndex(kVolume)].length != 0) {
        // A volume of 12300 with unit 100 is kept as 123; unit 0 means undivided.
        const float unit = record.looks[LookIndex(kVolume)].unit;
        const float volume = values[LookIndex(kVolume)];
        record.volume = unit > 0 ? volume / unit : volume;
    }
    // Taken before the update, as the break checks need the price on both sides of the move.
    const float old = record.lastPrice;
    const bool moved = price > kEpsilon && price != old;
    if (moved)
        record.lastPrice = price;
    Publish(record);
    if (moved) {
        // Fires on the step across the level: with 10, a move from 9.9 to 10.1 fires and one from
        // 10.1 to 10.2 does not. Standing exactly at 10 is not yet a break, so 10 to 10.1 fires as
        // well.
        if (record.upPrice > kEpsilon && record.upPrice >= old && record.upPrice < price)
            Fire(record, kAlertUpBreak + HintOffset(record.upHint), TextOf(kAlertUpBreak));
        // Before the first quote old is 0, which would fail old >= downPrice, so it has its own
        // case: a first price of 8.9 under a level of 9 fires. The up check lets 0 pass by itself.
        if (record.downPrice > kEpsilon && (old == 0 || old >= record.downPrice) && record.downPrice > price)
            Fire(record, kAlertDownBreak + HintOffset(record.downHint), TextOf(kAlertDownBreak));
    }
    // Both rates fire when they reach their threshold, as the editor's labels say.
    if (turnover > 0 && record.turnover > kEpsilon && turnover >= record.turnover) {
        // At a threshold of 5 the rates 4.9, 5.0, 5.1 fire once, at 5.0; the latch then holds
        // until vRecvUpdateMarketStatus opens it.
        if (!record.turnoverLatch)
            Fire(record, kAlertTurnover, TextOf(kAlertTurnover));
        record.turnoverLatch = 1;
    }
    if (premium > 0 && record.premium > kEpsilon) {
        // This latch opens again when the rate falls below: with 2, the rates 2.1, 1.9, 2.0 fire
        // twice.
        if (premium >= record.premium) {
            if (!record.premiumLatch)
                Fire(record, kAlertPremium, TextOf(kAlertPremium));
            record.premiumLatch = 1;
        } else {
            record.premiumLatch = 0;
        }
    }
}

void CQVAlert::CrossCheck(tagPVAlert& record) {
    if (!record.cross)
        return;
    const CSymbolInfo symbol = record.Symbol();
    unsigned count = 0;
    if (DM_GetMinDataCount(count, symbol, record.status.market_date, true) >= 100)
        return;
    // Fewer than 3 would wrap the unsigned count - 3 below. An unchanged count has been handled
    // already.
    if (count < 3 || count == record.minuteCount)
        return;
    record.minuteCount = count;
    qvb::recordset records;
    // Takes two minutes and leaves out the newest: with 10 minutes the positions 7 and 8, not 9.
    if (DM_GetMinDataByPos(records, symbol, record.status.market_date, count - 3, 2, false, true) >= 100 ||
        !records.checkvalid() || records.get_reccount() != 2)
        return;
    bool above = false;
    uint8_t kind = 0;
    for (int row = 0; row < 2; ++row) {
        const uint8_t* bytes = records.get_record(row);
        float values[3] = {};
        const uint16_t items[3] = {kPrice, kMinuteVolume, kMinuteAmount};
        for (int k = 0; k < 3 && bytes != nullptr; ++k) {
            const qvb::fieldinfo* field = records.get_fieldinfobyitem(items[k]);
            if (field == nullptr)
                continue;
            const tagAlertItemLook& look = Look(record, items[k]);
            values[k] = ReadFloat(bytes, *field, look.useDecimals ? record.decimals : look.digits);
        }
        // A missing field reads as 0 as well; without all three there is no average, and a zero
        // volume must not reach the division.
        if (values[0] == 0 || values[1] == 0 || values[2] == 0)
            return;
        const float average = values[2] / values[1];
        // The older minute sets the side, the newer one shows a change. Level with the average
        // counts as above: 10.2 then 10.3 against an average of 10.3 is a golden cross, 10.3 then
        // 10.2 a dead one.
        if (row == 0)
            above = values[0] >= average;
        else if (values[0] < average && above)
            kind = kAlertDeadCross;
        else if (values[0] >= average && !above)
            kind = kAlertGoldenCross;
    }
    if (kind == 0)
        return;
    qvb::xtime time;
    // Position count - 2 is the newer of the two minutes, so the result bears the time of the
    // cross; its price is the last quote's.
    DM_bGetMinTradeTimeByPos(time, count - 2, record.market, record.symbol);
    QuoteCopy quote{record.lastPrice, record.volume, record.decimals};
    FireWith(record, quote, kind, TextOf(kind), Clock(time.get_hour(), time.get_minute()));
}

void CQVAlert::Fire(const tagPVAlert& record, uint8_t kind, const std::string& text) {
    // Reads price and volume straight from the record, so it belongs to the UI thread; the worker
    // goes to FireWith with a copy.
    FireWith(record, {record.lastPrice, record.volume, record.decimals}, kind, text);
}

void CQVAlert::FireWith(const tagPVAlert& record, const QuoteCopy& quote, uint8_t kind, const std::string& text,
                        const std::string& time) {
    // Without a sink the alert is dropped, yet a latch still closes as if it had fired.
    if (!m_pSink)
        return;
    tagAlertResult result;
    result.kind = kind;
    result.market = record.market;
    result.symbol = record.symbol;
    result.name = record.name;
    if (time.empty()) {
        const std::tm now = qvp::LocalNow();
        result.time = Clock(now.tm_hour, now.tm_min);
    } else {
        result.time = time;
    }
    result.price = Fixed(quote.lastPrice, quote.decimals);
    result.volume = Fixed(quote.volume, 0);
    result.text = text;
    // Runs on the caller's thread. The result lives until this call returns, so a sink that keeps
    // it must copy it.
    m_pSink->OnAlert(result);
}
