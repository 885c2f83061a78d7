// The price series: symbol and registration, cycle, real-time record, merging into the last bar
// and bars fed from outside.
#include "clientdata/series/ta_symbol_data.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "base/fstr.h"
#include "base/item_rw.h"
#include "base/le_bytes.h"
#include "base/price.h"
#include "feed/dm_api.h"
#include "feed/dm_intraday_api.h"
#include "feed/dm_memory_api.h"
#include "feed/dm_signal_api.h"
#include "feed/stores/dm_history_type.h"
#include "util/profile_helpers.h"

namespace {

// One row per cycle the series can show: the key passed to SetDataCycle, the history type sent
// with the data requests, and the fixed display name.
struct SeriesCycle {
    int key;
    history_t type;
    const char* name;
};

// Rows are found by key and not by position, so their order is free (4 stands before 3) but each
// key must be unique. A new type also needs a branch in _IsSameDateGroup and in the merge switch
// of UpdateLastData, or the real-time record is never merged into its last bar.
constexpr SeriesCycle kSeriesCycles[] = {
    {0, 'D', "日"},      {1, 'W', "周"},      {2, 'M', "月"},       {4, 'U', "多日"},
    {3, 'S', "季"},      {5, 'Y', "年"},      {6, '1', "1分钟"},   {7, '5', "5分钟"},
    {8, 'F', "15分钟"},  {9, '3', "30分钟"},  {10, '6', "60分钟"}, {11, 'V', "多分钟"},
};

const SeriesCycle* SeriesFindCycle(int key) {
    for (const SeriesCycle& c : kSeriesCycles) {
        if (c.key == key) {
            return &c;
        }
    }
    return nullptr;
}

// The real-time record's items, in the order they are asked for.
// The float shares (1469) too: the latest values keep a place for them, and the data box's 流通股 and
// 换手率 are nothing without them.
const std::vector<unsigned short> kSeriesMemoryItems = {2020, 144, 143, 125, 205, 126, 127, 130, 131, 401, 420,
                                                        1505, 1506, 129, 132, 133, 1504, 184, 185, 410, 190, 1469};

}  // namespace

CTASymbolData::CTASymbolData() = default;

// The copy takes the data but not the registration: _CopyFields leaves m_bRegistered false, so
// destroying the copy does not withdraw what the source registered.
CTASymbolData::CTASymbolData(const CTASymbolData& other) {
    _CopyFields(other);
}

CTASymbolData& CTASymbolData::operator=(const CTASymbolData& other) {
    if (this != &other) {
        // This must come before the copy, which overwrites m_vecRegSymbol, the list that the
        // withdrawal passes on.
        _WithdrawRegistration();
        _CopyFields(other);
    }
    return *this;
}

void CTASymbolData::_CopyFields(const CTASymbolData& other) {
    m_vecBaseData = other.m_vecBaseData;
    m_vecHisXdrData = other.m_vecHisXdrData;
    m_vecXdrData = other.m_vecXdrData;
    m_vecAllvoData = other.m_vecAllvoData;
    m_MemoryData = other.m_MemoryData;
    m_RealTimeData = other.m_RealTimeData;
    m_vecTradeSignal = other.m_vecTradeSignal;
    m_bFinished = other.m_bFinished;
    m_bRequest = other.m_bRequest;
    m_uTotalCount = other.m_uTotalCount;
    m_SymbolInfo = other.m_SymbolInfo;
    m_iCycle = other.m_iCycle;
    m_strCycleName = other.m_strCycleName;
    m_HistoryType = other.m_HistoryType;
    m_DividenMode = other.m_DividenMode;
    // The list is copied even though the copy is not registered, because _ReadMemoryData also uses
    // it to name the symbols whose latest values it asks for.
    m_vecRegSymbol = other.m_vecRegSymbol;
    m_bRegistered = false;
    m_fLastVolume = other.m_fLastVolume;
    m_fLastAmount = other.m_fLastAmount;
    m_MarketStatus = other.m_MarketStatus;
    m_bIndex = other.m_bIndex;
    m_iDotNum = other.m_iDotNum;
    m_iBaseUnit = other.m_iBaseUnit;
}

CTASymbolData::~CTASymbolData() {
    _WithdrawRegistration();
}

// DM_RegisterSymbol takes the symbols to add and then those to remove, so this call only removes.
// The flag is cleared afterwards, which makes a second call do nothing.
void CTASymbolData::_WithdrawRegistration() {
    if (m_bRegistered && !m_vecRegSymbol.empty()) {
        DM_RegisterSymbol({}, m_vecRegSymbol);
    }
    m_bRegistered = false;
}

void CTASymbolData::ChangeSymbol(const CSymbolInfo& symbol, bool request) {
    // Setting the same symbol again keeps all data and the registration, and the request flag
    // given with it is not taken over either.
    if (symbol == m_SymbolInfo) {
        return;
    }
    m_SymbolInfo = symbol;
    m_bRequest = request;
    _ClearHisData();
    // The old latest values must go before the new symbol's record is read: decoding writes just
    // the fields a record carries, so a missing item would otherwise keep the previous symbol's
    // value.
    _ClearRealTime();
    m_vecTradeSignal.clear();

    // The old registration is withdrawn only when this series made it, the new one made only
    // with the request flag: one call does both when both apply.
    const std::vector<CSymbolInfo> old = m_bRegistered ? m_vecRegSymbol : std::vector<CSymbolInfo>{};
    m_vecRegSymbol.clear();
    if (HasSymbol()) {
        m_vecRegSymbol.push_back(m_SymbolInfo);
    }
    const std::vector<CSymbolInfo> add = m_bRequest ? m_vecRegSymbol : std::vector<CSymbolInfo>{};
    if (!add.empty() || !old.empty()) {
        DM_RegisterSymbol(add, old);
    }
    // Ownership follows what was added just now. Without the request flag the list is still filled
    // for reading, but nothing is there to withdraw later.
    m_bRegistered = !add.empty();

    if (HasSymbol()) {
        // The base info comes first because it sets m_iDotNum, the number of digits with which
        // _ReadMemoryData decodes the prices.
        _GetSymbolBaseInfo();
        _ReadMemoryData();
    }
}

// Changes the type and the name but leaves the bars as they are; the new cycle shows in them after
// the next ReadHistoryData. An unknown key is stored, while the type and name of the previous
// cycle stay.
void CTASymbolData::SetDataCycle(int key) {
    m_iCycle = key;
    const SeriesCycle* cycle = SeriesFindCycle(key);
    if (cycle == nullptr) {
        return;
    }
    m_HistoryType = cycle->type;
    if (cycle->type == 'U') {
        // The name is built from the setting at the time of this call: with a setting of 5 it
        // becomes "5日", where the static GetCycleName gives the plain table name.
        m_strCycleName = qvb::fstr_format("%d日", static_cast<int>(DM_wGetHistoryMultiDays()));
    } else if (cycle->type == 'V') {
        m_strCycleName = qvb::fstr_format("%d分钟", static_cast<int>(DM_wGetHistoryMultiMins()));
    } else {
        m_strCycleName = cycle->name;
    }
}

void CTASymbolData::SetDividend(const CDividenMode& mode) {
    m_DividenMode = mode;
}

// An unknown key falls back to 'D' here, unlike in SetDataCycle, which keeps the type it had.
history_t CTASymbolData::GetHistoryType(int key) {
    const SeriesCycle* cycle = SeriesFindCycle(key);
    return cycle != nullptr ? cycle->type : 'D';
}

std::string CTASymbolData::GetCycleName(int key) {
    const SeriesCycle* cycle = SeriesFindCycle(key);
    return cycle != nullptr ? cycle->name : "";
}

bool CTASymbolData::IsMinuteType(history_t type) {
    return bIsMinuteHistoryType(type);
}

// Services 8 and 26 take their index from service 27, while 14 and 27 take it from their own. For
// any other service the result is a default CSymbolInfo, which stands for no index.
CSymbolInfo CTASymbolData::GetMarketIndexSymbol(const CSymbolInfo& symbol) {
    switch (symbol.service_id) {
        case 8:
        case 26:
            return CSymbolInfo(27, "000001");
        case 14:
        case 27:
            return CSymbolInfo(symbol.service_id, "000001");
        default:
            return CSymbolInfo();
    }
}

// Refreshes what depends on the symbol alone. The section has to be looked up before the base
// unit, which is derived from it together with the digits.
void CTASymbolData::_GetSymbolBaseInfo() {
    const uint8_t service = m_SymbolInfo.service_id;
    const std::string& id = m_SymbolInfo.symbol_id;
    DM_bGetMarketStatus(service, id, m_MarketStatus);
    m_bIndex = DM_bSymbolIsIndex(service, id);
    unsigned char section = 0;
    DM_GetSectionIDBySymbolID(section, service, id);
    QV_GetBaseUnitBySectionID(service, section, m_iDotNum, m_iBaseUnit, id);
    // Both lists are emptied before the index check, so a series that changes from a stock to an
    // index does not keep the stock's records.
    m_vecXdrData.clear();
    m_vecAllvoData.clear();
    // An index has neither ex-rights nor share capital.
    if (m_bIndex) {
        return;
    }
    if (DM_GetDividenDataByDate(m_vecXdrData, m_SymbolInfo, qvb::xdate(), qvb::xdate()) != DM_OK) {
        m_vecXdrData.clear();
    }
    if (DM_GetAllvoData(m_vecAllvoData, m_SymbolInfo) != DM_OK) {
        m_vecAllvoData.clear();
    }
}

// The result of the request is not looked at: SetMemoryData ignores an invalid or empty set, so
// the values already held stay. The return value is true in either case.
bool CTASymbolData::_ReadMemoryData() {
    qvb::recordset record;
    DM_GetMemoryByItemNo(record, m_vecRegSymbol, kSeriesMemoryItems, m_bRequest);
    SetMemoryData(record);
    return true;
}

void CTASymbolData::SetMemoryData(const qvb::recordset& record) {
    if (!record.checkvalid() || record.get_reccount() == 0) {
        return;
    }
    // Only the first record is used, and it is laid over the held values: a record with just items
    // 125 and 401 changes close and volume and leaves the rest. The bars are not touched here;
    // UpdateLastData merges them.
    _GetItemData(record, 0, m_RealTimeData, &m_MemoryData);
}

void CTASymbolData::UpdateMemoryData() {
    if (!m_vecRegSymbol.empty()) {
        _ReadMemoryData();
    }
}

// Resets everything a history read fills. The last volume and amount go back to zero with the
// bars, so the first merge after a read adds the day's whole volume.
void CTASymbolData::_ClearHisData() {
    m_vecBaseData.clear();
    m_vecHisXdrData.clear();
    m_fLastVolume = 0;
    m_fLastAmount = 0;
    m_uTotalCount = 0;
    m_bFinished = false;
}

void CTASymbolData::_ClearRealTime() {
    m_MemoryData = TAMemoryData();
    m_RealTimeData = TABaseData();
}

// Drops the data of a series in this service and fetches base info and latest values again. The
// bars stay empty until the next ReadHistoryData; the registration and the trade signals are kept.
void CTASymbolData::ClearMarket(unsigned char service) {
    if (m_SymbolInfo.service_id != service) {
        return;
    }
    _ClearHisData();
    _ClearRealTime();
    if (HasSymbol()) {
        _GetSymbolBaseInfo();
        _ReadMemoryData();
    }
}

namespace {

// Where a decoded field goes.
enum class SeriesSlot : uint8_t {
    // The order matters: the slots of the bar come first and those of the latest values start at
    // kName, because SeriesBuildPlan tells the two apart with slot >= kName.
    kDate, kTime, kDate2, kOpen, kHigh, kLow, kClose, k205, kVolume, kAmount, kInAmt, kOutAmt,
    kAdvance, kDecline, k532,
    // latest values: real-time records only
    kName, kRef, kShareBase, kChange, kChangeRatio, kCurVolume, kTurnover, k132, k133, k1504,
};

// How it is read: the stored forms the history layouts use are read directly, anything else
// through the general field reader.
enum class SeriesRead : uint8_t { kReader, kDay, kFloat, kPrice };

struct SeriesPlanStep {
    uint16_t offset;
    uint8_t type;
    uint8_t length;
    // Needed at decoding time just for the general reader, which picks the member's type by it;
    // the direct reads get by with the target offset.
    SeriesSlot slot;
    SeriesRead read;
    bool memory;      // the target is in the latest values, not the bar
    uint16_t target;  // byte offset of the target in its record
};

// The fields of one record set that the series takes, worked out once for all its records. More
// fields than any layout holds are not planned (a set repeating items beyond that is malformed).
struct SeriesFieldPlan {
    std::array<SeriesPlanStep, 64> steps;
    size_t count = 0;
    double priceScale = 0;  // 10 to the digits; 0 sends prices through the field reader
};

// SeriesApply copies four raw bytes over these members, which is valid only while both types are
// trivially copyable and exactly that size.
static_assert(sizeof(qvb::xdate) == 4 && std::is_trivially_copyable_v<qvb::xdate>, "a date is its 32-bit value");
static_assert(sizeof(qvb::xtime) == 4 && std::is_trivially_copyable_v<qvb::xtime>, "a time is its 32-bit value");

bool SeriesSlotOf(uint16_t item, bool memory, SeriesSlot& slot) {
    switch (item) {
        case 144: slot = SeriesSlot::kDate; return true;
        case 143: slot = SeriesSlot::kTime; return true;
        case 145: slot = SeriesSlot::kDate2; return true;
        case 126: slot = SeriesSlot::kOpen; return true;
        case 130: slot = SeriesSlot::kHigh; return true;
        case 131: slot = SeriesSlot::kLow; return true;
        // Two items feed the close. When a set carries both, the one that stands later in its
        // field list is applied last.
        case 125:
        case 127: slot = SeriesSlot::kClose; return true;
        case 205: slot = SeriesSlot::k205; return true;
        case 401: slot = SeriesSlot::kVolume; return true;
        case 420: slot = SeriesSlot::kAmount; return true;
        case 1505: slot = SeriesSlot::kInAmt; return true;
        case 1506: slot = SeriesSlot::kOutAmt; return true;
        case 530: slot = SeriesSlot::kAdvance; return true;
        case 531: slot = SeriesSlot::kDecline; return true;
        case 532: slot = SeriesSlot::k532; return true;
        default: break;
    }
    // Without a target for the latest values their items are refused here, so a plan for bars
    // holds no step that would need the memory pointer. SeriesAppendBars relies on this when it
    // passes null.
    if (!memory) {
        return false;
    }
    switch (item) {
        case 2020: slot = SeriesSlot::kName; return true;
        case 129: slot = SeriesSlot::kRef; return true;
        case 1469: slot = SeriesSlot::kShareBase; return true;
        case 184: slot = SeriesSlot::kChange; return true;
        case 185: slot = SeriesSlot::kChangeRatio; return true;
        case 410: slot = SeriesSlot::kCurVolume; return true;
        case 190: slot = SeriesSlot::kTurnover; return true;
        case 132: slot = SeriesSlot::k132; return true;
        case 133: slot = SeriesSlot::k133; return true;
        case 1504: slot = SeriesSlot::k1504; return true;
        default: return false;
    }
}

bool SeriesIsDaySlot(SeriesSlot slot) {
    return slot == SeriesSlot::kDate || slot == SeriesSlot::kTime || slot == SeriesSlot::kDate2;
}

// These members are not written through a float pointer like the prices and amounts: the general
// reader fills them by their own type, so the direct float and price reads must not be planned for
// them.
bool SeriesIsWholeSlot(SeriesSlot slot) {
    return slot == SeriesSlot::kAdvance || slot == SeriesSlot::kDecline || slot == SeriesSlot::k532;
}

// The offset counts from TABaseData or from TAMemoryData, depending on the slot, and is meaningful
// only together with the step's memory flag.
uint16_t SeriesTargetOf(SeriesSlot slot) {
    switch (slot) {
        case SeriesSlot::kDate: return offsetof(TABaseData, date);
        case SeriesSlot::kTime: return offsetof(TABaseData, time);
        case SeriesSlot::kDate2: return offsetof(TABaseData, date2);
        case SeriesSlot::kOpen: return offsetof(TABaseData, open);
        case SeriesSlot::kHigh: return offsetof(TABaseData, high);
        case SeriesSlot::kLow: return offsetof(TABaseData, low);
        case SeriesSlot::kClose: return offsetof(TABaseData, close);
        case SeriesSlot::k205: return offsetof(TABaseData, item205);
        case SeriesSlot::kVolume: return offsetof(TABaseData, volume);
        case SeriesSlot::kAmount: return offsetof(TABaseData, amount);
        case SeriesSlot::kInAmt: return offsetof(TABaseData, inamt);
        case SeriesSlot::kOutAmt: return offsetof(TABaseData, outamt);
        case SeriesSlot::kAdvance: return offsetof(TABaseData, advance);
        case SeriesSlot::kDecline: return offsetof(TABaseData, decline);
        case SeriesSlot::k532: return offsetof(TABaseData, item532);
        case SeriesSlot::kName: return offsetof(TAMemoryData, name);
        case SeriesSlot::kRef: return offsetof(TAMemoryData, refPrice);
        case SeriesSlot::kShareBase: return offsetof(TAMemoryData, shareBase);
        case SeriesSlot::kChange: return offsetof(TAMemoryData, change);
        case SeriesSlot::kChangeRatio: return offsetof(TAMemoryData, changeRatio);
        case SeriesSlot::kCurVolume: return offsetof(TAMemoryData, curVolume);
        case SeriesSlot::kTurnover: return offsetof(TAMemoryData, turnover);
        case SeriesSlot::k132: return offsetof(TAMemoryData, item132);
        case SeriesSlot::k133: return offsetof(TAMemoryData, item133);
        case SeriesSlot::k1504: return offsetof(TAMemoryData, item1504);
    }
    return 0;
}

// 10 to the digits when dividing by it gives exactly what the price conversion gives; else 0.
double SeriesPriceScale(uint8_t digits) {
    double scale = 1;
    for (int i = 0; i < digits && i < 20; ++i) {
        scale *= 10;
    }
    // The probes cover a small, a negative, a large and the largest 32-bit value. With 2 digits
    // the scale is 100, and 123456789 must give exactly 123456789 / 100; one mismatch returns 0
    // and leaves the prices to the field reader.
    for (qvb::tagSPRICE probe : {1, -7, 123456789, 2147483647}) {
        if (qvb::price_to_double(probe, digits) != probe / scale) {
            return 0;
        }
    }
    return scale;
}

// Matches the set's fields with the slots once, so that the loop over the records has no lookups
// left to do. Fields that no slot takes are left out, and their targets keep their value.
void SeriesBuildPlan(const qvb::recordset& records, bool memory, uint8_t digits, SeriesFieldPlan& plan) {
    plan.count = 0;
    plan.priceScale = SeriesPriceScale(digits);
    const int fields = records.get_fieldcount();
    const uint32_t recsize = records.get_recsize();
    for (int f = 0; f < fields && plan.count < plan.steps.size(); ++f) {
        const qvb::fieldinfo* info = records.get_fieldinfo(f);
        SeriesSlot slot;
        // The fit is checked here for the whole set, because SeriesApply reads at the planned
        // offset without checking again.
        if (info == nullptr || !F_FieldFitsRecord(*info, recsize) || !SeriesSlotOf(info->itemno, memory, slot)) {
            continue;
        }
        SeriesRead read = SeriesRead::kReader;
        // The direct reads take exactly four bytes, so a field of any other length goes through
        // the general reader.
        if (info->length == 4) {
            if (SeriesIsDaySlot(slot)) {
                // The stored type must match the slot as well: a time stored in another form is
                // left to the reader, which converts it.
                const bool day = slot == SeriesSlot::kTime ? info->type == IDT_XTIME : info->type == IDT_XDATE;
                read = day ? SeriesRead::kDay : SeriesRead::kReader;
            } else if (slot != SeriesSlot::kName && !SeriesIsWholeSlot(slot)) {
                read = info->type == IDT_FLOAT                              ? SeriesRead::kFloat
                       : info->type == IDT_PRICE && plan.priceScale != 0 ? SeriesRead::kPrice
                                                                         : SeriesRead::kReader;
            }
        }
        plan.steps[plan.count++] = {info->offset, info->type,         info->length,          slot,
                                    read,         slot >= SeriesSlot::kName, SeriesTargetOf(slot)};
    }
}

// One field of one record into its slot, converted as the field reader converts it.
inline void SeriesApply(const SeriesPlanStep& step, const SeriesFieldPlan& plan, const uint8_t* record,
                        uint8_t digits, TABaseData& bar, TAMemoryData* memory) {
    const uint8_t* field = record + step.offset;
    // A memory step needs a non-null memory pointer; the plan must have been built with the same
    // choice of target as this call.
    uint8_t* target = (step.memory ? reinterpret_cast<uint8_t*>(memory) : reinterpret_cast<uint8_t*>(&bar)) + step.target;
    switch (step.read) {
        case SeriesRead::kDay: {
            const uint32_t value = qvb::le_get32(field);  // a date or time is held as its value
            std::memcpy(target, &value, sizeof value);
            return;
        }
        case SeriesRead::kFloat:
            std::memcpy(target, field, sizeof(float));
            return;
        case SeriesRead::kPrice: {
            // The raw value is made signed before the division, so negative prices keep their
            // sign, and it is narrowed to float only after dividing in double. With 2 digits, 1234
            // becomes 12.34 and -7 becomes -0.07.
            const float value =
                static_cast<float>(static_cast<qvb::tagSPRICE>(qvb::le_get32(field)) / plan.priceScale);
            std::memcpy(target, &value, sizeof value);
            return;
        }
        case SeriesRead::kReader:
            break;
    }
    const CItemReader reader(field, step.type, step.length, digits);
    switch (step.slot) {
        case SeriesSlot::kDate: reader.Read(bar.date); return;
        case SeriesSlot::kTime: reader.Read(bar.time); return;
        case SeriesSlot::kDate2: reader.Read(bar.date2); return;
        case SeriesSlot::kAdvance: reader.Read(bar.advance); return;
        case SeriesSlot::kDecline: reader.Read(bar.decline); return;
        case SeriesSlot::k532: reader.Read(bar.item532); return;
        case SeriesSlot::kName: reader.Read(memory->name); return;
        // The slots not named above are all floats, so one call through the target address serves
        // them.
        default: reader.Read(*reinterpret_cast<float*>(target)); return;
    }
}

// Appends records [from, count) of a valid set as bars (bar items only), each decoded into a
// zeroed bar with one field plan for the whole set.
void SeriesAppendBars(const qvb::recordset& records, unsigned from, uint8_t digits, std::vector<TABaseData>& bars) {
    const unsigned count = records.get_reccount();
    // This also keeps count - from from wrapping around when the caller skips as many records as
    // there are.
    if (from >= count) {
        return;
    }
    SeriesFieldPlan plan;
    SeriesBuildPlan(records, false, digits, plan);
    const size_t first = bars.size();
    // All new bars are made at once and zeroed, so an item missing from the set reads as 0, and no
    // reallocation moves the bars while the loop fills them.
    bars.resize(first + (count - from));
    // A valid set holds its records whole and one after another: one lookup, then steps.
    const uint8_t* record = records.get_record(static_cast<int>(from));
    const size_t recsize = records.get_recsize();
    for (unsigned r = from; r < count; ++r, record += recsize) {
        TABaseData& bar = bars[first + (r - from)];
        for (size_t i = 0; i < plan.count; ++i) {
            SeriesApply(plan.steps[i], plan, record, digits, bar, nullptr);
        }
    }
}

}  // namespace

void CTASymbolData::_GetItemData(const qvb::recordset& records, int index, TABaseData& bar,
                                 TAMemoryData* memory) const {
    // An index without a record leaves both targets as they were.
    const uint8_t* record = records.get_record(index);
    if (record == nullptr) {
        return;
    }
    const uint8_t digits = static_cast<uint8_t>(m_iDotNum);
    SeriesFieldPlan plan;
    SeriesBuildPlan(records, memory != nullptr, digits, plan);
    for (size_t i = 0; i < plan.count; ++i) {
        SeriesApply(plan.steps[i], plan, record, digits, bar, memory);
    }
}

void CTASymbolData::_ParseRecordSet(const qvb::recordset& records) {
    // A set whose header claims more records than its block holds is refused whole: sizing the
    // bars from its count would append blank bars (or ask for any amount of memory).
    if (!records.checkvalid()) {
        return;
    }
    // Finished means that the read brought the whole stored history: 200 records of 500 leave it
    // false, 100 of 100 set it. m_uTotalCount must therefore be read before this call.
    m_bFinished = records.get_reccount() >= m_uTotalCount;
    SeriesAppendBars(records, 0, static_cast<uint8_t>(m_iDotNum), m_vecBaseData);
}

// Fills prices that are still zero with the reference price. With a reference of 10, a bar with
// open 10.2 and low 0 gets a low of 10, so the zero cannot win the std::min in UpdateLastData.
void CTASymbolData::_AdjustRawData(TABaseData& bar) const {
    const float reference = m_MemoryData.refPrice;
    for (float* price : {&bar.open, &bar.high, &bar.low, &bar.close}) {
        if (*price == 0) {
            *price = reference;
        }
    }
}

// Each record maps a price p to h + (1 + d) * p. With cash 0.5, d 0.1 and the other terms 0, 10
// becomes 11.5. The records run from last to first, and the order counts: for a record with cash 1
// followed by one with d 1, 10 goes to 20 and then 21, while the other direction would give 22.
void CTASymbolData::_Xdr_PriceForward(TABaseData& bar, const std::vector<XdrData>& records) {
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        const float d = r->sharesPerShareB + r->sharesPerShareA + r->extraSharesPerShare;
        const float h = static_cast<float>(static_cast<double>(r->cashPerShare) -
                                           static_cast<double>(r->pricePerNewShare) * d + r->extraCashPerShare);
        for (float* price : {&bar.open, &bar.high, &bar.low, &bar.close}) {
            *price = static_cast<float>(h + (1.0 + d) * static_cast<double>(*price));
        }
    }
}

// Tells how many leading records of the day UpdateTmkData leaves out. It is not zero only for
// these four services, on a date whose Jul_getWeekDay is 1.
unsigned CTASymbolData::_TmkSkipCount(unsigned char service, const qvb::xdate& marketDate, int minutesPerBar,
                                      unsigned records) {
    if (service != 0x31 && service != 0x3B && service != 0x3C && service != 0x3D) {
        return 0;
    }
    int day = 0;
    if (minutesPerBar <= 0 || !qvb::xdate::Jul_fromDate(day, marketDate) || qvb::xdate::Jul_getWeekDay(day) != 1) {
        return 0;
    }
    // The skip covers 120 minutes of bars: 24 for 5-minute bars, 2 for 60-minute bars. It is
    // capped at the record count, so a short set is skipped whole.
    return std::min(records, static_cast<unsigned>(120 / minutesPerBar));
}

// Decides whether the real-time record belongs to the last bar (true) or opens a new one (false).
bool CTASymbolData::_IsSameDateGroup(history_t type, const qvb::xdate& a, const qvb::xdate& b) const {
    switch (type) {
        case 'D':
            return a == b;
        case 'W': {
            int da = 0, db = 0;
            // A date that cannot be converted counts as a different week, so the record gets a bar
            // of its own.
            if (!qvb::xdate::Jul_fromDate(da, a) || !qvb::xdate::Jul_fromDate(db, b)) {
                return false;
            }
            return qvb::xdate::Jul_getWeek(da) == qvb::xdate::Jul_getWeek(db);
        }
        case 'M':
            return a.get_year() == b.get_year() && a.get_month() == b.get_month();
        case 'S':
            // Months 1 to 3 give 0 and 4 to 6 give 1, so February and March share a bar while
            // March and April do not.
            return a.get_year() == b.get_year() && (a.get_month() - 1) / 3 == (b.get_month() - 1) / 3;
        case 'Y':
            return a.get_year() == b.get_year();
        case 'U':
            // The last multi-day bar takes today while it still lacks days.
            return a == b || !DM_bIsMultiDaysLastComplete(m_SymbolInfo);
        default:
            return false;  // minute bars come from the TMK data, never from the real-time record
    }
}

// Reads the last count stored bars and then adds today's from the live data. The result tells
// about the stored part alone: failing to add today's bars still returns true.
bool CTASymbolData::ReadHistoryData(unsigned count) {
    if (!HasSymbol()) {
        return false;
    }
    _ClearHisData();
    if (DM_GetHistoryCount(m_uTotalCount, m_SymbolInfo, m_HistoryType, count, m_bRequest) != DM_OK) {
        // Cleared once more because the failed call may already have written the total.
        _ClearHisData();
        return false;
    }
    // With 500 bars stored and 200 asked for, the read starts at 300; with only 100 stored it
    // starts at 0.
    const unsigned start = m_uTotalCount > count ? m_uTotalCount - count : 0;
    qvb::recordset records;
    if (DM_GetHistoryByPos(records, m_vecHisXdrData, m_SymbolInfo, m_HistoryType, start, count, m_DividenMode,
                           m_bRequest) != DM_OK ||
        !records.checkvalid()) {
        _ClearHisData();
        return false;
    }
    // The stored bars must be in place before today's are added, since both update methods look at
    // the last bar to see whether the day is already there.
    _ParseRecordSet(records);
    _ReadMemoryData();
    if (IsMinuteType(m_HistoryType) && m_RealTimeData.open > 0) {
        UpdateTmkData();
    } else {
        UpdateLastData();
    }
    return true;
}

// Reads by date range. The total is still fetched, because _ParseRecordSet compares the records
// with it to set the finished flag.
bool CTASymbolData::ReadHistoryData(const qvb::xdate& from, const qvb::xdate& to) {
    if (!HasSymbol()) {
        return false;
    }
    _ClearHisData();
    const unsigned wanted = 0;
    if (DM_GetHistoryCount(m_uTotalCount, m_SymbolInfo, m_HistoryType, wanted, m_bRequest) != DM_OK) {
        _ClearHisData();
        return false;
    }
    qvb::recordset records;
    if (DM_GetHistoryByDate(records, m_vecHisXdrData, m_SymbolInfo, m_HistoryType, from, to, m_DividenMode,
                            m_bRequest) != DM_OK) {
        _ClearHisData();
        return false;
    }
    // Unlike the read by count, an invalid set is no failure here: the stored part stays empty and
    // today's bars may still be added.
    if (records.checkvalid()) {
        _ParseRecordSet(records);
    }
    _ReadMemoryData();
    // A range that ends before today takes no real-time bar.
    if (m_RealTimeData.date <= to && m_RealTimeData.open > 0) {
        if (IsMinuteType(m_HistoryType)) {
            UpdateTmkData();
        } else {
            UpdateLastData();
        }
    }
    return true;
}

// Appends today's minute bars behind the stored ones, which works once per day: when the last bar
// already has the market date it returns without reading, so calling it again neither doubles the
// bars nor refreshes them.
bool CTASymbolData::UpdateTmkData() {
    if (!HasSymbol()) {
        return false;
    }
    const qvb::xdate& today = m_MarketStatus.market_date;
    if (!m_vecBaseData.empty() && m_vecBaseData.back().date == today) {
        return true;  // today's bars are already there
    }
    unsigned count = 0;
    if (!DM_SUCCEEDED(DM_GetTmkDataCount(count, m_SymbolInfo, m_HistoryType, today, m_bRequest))) {
        return false;
    }
    qvb::recordset records;
    const DMRESULT read = DM_GetTmkDataByPos(records, m_SymbolInfo, m_HistoryType, today, 0, count, m_bRequest);
    const bool valid = records.checkvalid();
    // A set that is valid is used even if the read did not succeed. A successful read with an
    // invalid set returns true and adds nothing.
    if (!DM_SUCCEEDED(read) && !valid) {
        return false;
    }
    if (valid) {
        const unsigned skip = _TmkSkipCount(m_SymbolInfo.service_id, today, DM_GetMinBaseOfHistoryType(m_HistoryType),
                                            records.get_reccount());
        SeriesAppendBars(records, skip, static_cast<uint8_t>(m_iDotNum), m_vecBaseData);
    }
    return true;
}

// Brings the latest values into the last bar, or appends them as a new one. Returns false when
// there is no symbol or the record has no date or no open above zero.
bool CTASymbolData::UpdateLastData() {
    if (!HasSymbol()) {
        return false;
    }
    if (!m_vecRegSymbol.empty()) {
        _ReadMemoryData();
    }
    if (m_RealTimeData.date.isempty() || !(m_RealTimeData.open > 0)) {
        return false;
    }
    TABaseData now = m_RealTimeData;
    // Works on a copy, so the latest values stay unadjusted. Zero prices must be filled before the
    // dividend step, which would turn a 0 into h and so hide it from the check.
    _AdjustRawData(now);
    if (m_DividenMode.mode == 2) {
        _Xdr_PriceForward(now, m_vecHisXdrData);
    }
    if (m_vecBaseData.empty() || !_IsSameDateGroup(m_HistoryType, m_vecBaseData.back().date, now.date)) {
        m_vecBaseData.push_back(now);
    } else {
        TABaseData& last = m_vecBaseData.back();
        switch (m_HistoryType) {
            case 'D':
                // The real-time record covers the whole day, so it replaces a daily bar outright.
                // Nothing is accumulated, which is why this case can leave the last volume and
                // amount alone.
                last = now;
                return true;
            case 'W':
            case 'M':
            case 'S':
            case 'U':
            case 'Y':
                // The bar's open stays, since it belongs to the first day of the period.
                last.date = now.date;
                last.close = now.close;
                last.high = std::max(last.high, now.high);
                last.low = std::min(last.low, now.low);
                // The record's volume is the day's running total, so only the growth since the
                // last merge is added. A weekly bar of 1000 becomes 1300 when the record says 300,
                // and 1350 when it next says 350.
                last.volume += now.volume - m_fLastVolume;
                last.amount += now.amount - m_fLastAmount;
                break;
            default:
                break;
        }
    }
    // Also set after a new bar was appended: that bar already holds the day's volume so far, and
    // the next merge must not add it again.
    m_fLastVolume = now.volume;
    m_fLastAmount = now.amount;
    return true;
}

// Splits a key such as "12:3" into id "12" and kind 3. The old signals are cleared first, so a key
// without exactly two parts, or a series without a symbol, ends with none.
void CTASymbolData::ReadTradeSignal(const std::string& signal_key) {
    m_vecTradeSignal.clear();
    const std::vector<std::string> parts = QV_StringSplitWith(signal_key, ":");
    if (parts.size() != 2 || !HasSymbol()) {
        return;
    }
    const signal_t kind = static_cast<signal_t>(std::atoi(parts[1].c_str()));
    // A request sent answers with what is held now; only a refusal leaves nothing.
    if (!DM_SUCCEEDED(DM_GetTradeSignalBySymbolInfo(m_vecTradeSignal, m_SymbolInfo.service_id, parts[0], kind,
                                                    m_SymbolInfo, true))) {
        m_vecTradeSignal.clear();
    }
}

// Takes a caller's full list but copies only what is new, judged by size alone. With 100 bars
// held, a list of 103 appends its last 3, a list of 100 replaces the last bar, a shorter one
// changes nothing and an empty one clears the series.
void CTASymbolData::SetBaseDataVec(const std::vector<TABaseData>& bars) {
    const size_t held = m_vecBaseData.size();
    const size_t given = bars.size();
    if (given == 0) {
        m_vecBaseData.clear();
    } else if (given > held) {
        m_vecBaseData.insert(m_vecBaseData.end(), bars.begin() + static_cast<std::ptrdiff_t>(held), bars.end());
    } else if (given == held) {
        // Zero was handled above, so both lists have a last bar here.
        m_vecBaseData.back() = bars.back();
    }
}
