// The price series: symbol and registration, cycle, real-time record, merging into the last bar
// and bars fed from outside.
#include "clientdata/series/ta_symbol_data.h"

#include <algorithm>

#include "base/fstr.h"
#include "base/item_rw.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "util/profile_helpers.h"

namespace {

struct SeriesCycle {
    int key;
    history_t type;
    const char* name;
};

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
const std::vector<unsigned short> kSeriesMemoryItems = {2020, 144, 143, 125, 205, 126, 127, 130, 131, 401, 420,
                                                        1505, 1506, 129, 132, 133, 1504, 184, 185, 410, 190};

}  // namespace

CTASymbolData::CTASymbolData() = default;

CTASymbolData::CTASymbolData(const CTASymbolData& other) {
    _CopyFields(other);
}

CTASymbolData& CTASymbolData::operator=(const CTASymbolData& other) {
    if (this != &other) {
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

void CTASymbolData::_WithdrawRegistration() {
    if (m_bRegistered && !m_vecRegSymbol.empty()) {
        DM_RegisterSymbol({}, m_vecRegSymbol);
    }
    m_bRegistered = false;
}

void CTASymbolData::ChangeSymbol(const CSymbolInfo& symbol, bool request) {
    if (symbol == m_SymbolInfo) {
        return;
    }
    m_SymbolInfo = symbol;
    m_bRequest = request;
    _ClearHisData();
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
    m_bRegistered = !add.empty();

    if (HasSymbol()) {
        _GetSymbolBaseInfo();
        _ReadMemoryData();
    }
}

void CTASymbolData::SetDataCycle(int key) {
    m_iCycle = key;
    const SeriesCycle* cycle = SeriesFindCycle(key);
    if (cycle == nullptr) {
        return;
    }
    m_HistoryType = cycle->type;
    if (cycle->type == 'U') {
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

history_t CTASymbolData::GetHistoryType(int key) {
    const SeriesCycle* cycle = SeriesFindCycle(key);
    return cycle != nullptr ? cycle->type : 'D';
}

std::string CTASymbolData::GetCycleName(int key) {
    const SeriesCycle* cycle = SeriesFindCycle(key);
    return cycle != nullptr ? cycle->name : "";
}

bool CTASymbolData::IsMinuteType(history_t type) {
    switch (type) {
        case '1':
        case '3':
        case '5':
        case '6':
        case 'F':
        case 'V':
            return true;
        default:
            return false;
    }
}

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

void CTASymbolData::_GetSymbolBaseInfo() {
    const uint8_t service = m_SymbolInfo.service_id;
    const std::string& id = m_SymbolInfo.symbol_id;
    DM_bGetMarketStatus(service, id, m_MarketStatus);
    m_bIndex = DM_bSymbolIsIndex(service, id);
    unsigned char section = 0;
    DM_GetSectionIDBySymbolID(section, service, id);
    QV_GetBaseUnitBySectionID(service, section, m_iDotNum, m_iBaseUnit, id);
    m_vecXdrData.clear();
    m_vecAllvoData.clear();
}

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
    _GetItemData(record, 0, m_RealTimeData, &m_MemoryData);
}

void CTASymbolData::UpdateMemoryData() {
    if (!m_vecRegSymbol.empty()) {
        _ReadMemoryData();
    }
}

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

void CTASymbolData::_GetItemData(const qvb::recordset& records, int index, TABaseData& bar,
                                 TAMemoryData* memory) const {
    const uint8_t* record = records.get_record(index);
    if (record == nullptr) {
        return;
    }
    const uint8_t digits = static_cast<uint8_t>(m_iDotNum);
    const int fields = records.get_fieldcount();
    for (int f = 0; f < fields; ++f) {
        const qvb::fieldinfo* info = records.get_fieldinfo(f);
        if (info == nullptr || info->offset + info->length > records.get_recsize()) {
            continue;
        }
        const CItemReader reader(record + info->offset, info->type, info->length, digits);
        switch (info->itemno) {
            case 144: reader.Read(bar.date); break;
            case 143: reader.Read(bar.time); break;
            case 145: reader.Read(bar.date2); break;
            case 126: reader.Read(bar.open); break;
            case 130: reader.Read(bar.high); break;
            case 131: reader.Read(bar.low); break;
            case 125:
            case 127: reader.Read(bar.close); break;
            case 205: reader.Read(bar.item205); break;
            case 401: reader.Read(bar.volume); break;
            case 420: reader.Read(bar.amount); break;
            case 1505: reader.Read(bar.inamt); break;
            case 1506: reader.Read(bar.outamt); break;
            case 530: reader.Read(bar.advance); break;
            case 531: reader.Read(bar.decline); break;
            case 532: reader.Read(bar.item532); break;
            default:
                if (memory != nullptr) {
                    switch (info->itemno) {
                        case 2020: reader.Read(memory->name); break;
                        case 129: reader.Read(memory->refPrice); break;
                        case 1469: reader.Read(memory->shareBase); break;
                        case 184: reader.Read(memory->change); break;
                        case 185: reader.Read(memory->changeRatio); break;
                        case 410: reader.Read(memory->curVolume); break;
                        case 190: reader.Read(memory->turnover); break;
                        case 132: reader.Read(memory->item132); break;
                        case 133: reader.Read(memory->item133); break;
                        case 1504: reader.Read(memory->item1504); break;
                        default: break;
                    }
                }
                break;
        }
    }
}

void CTASymbolData::_ParseRecordSet(const qvb::recordset& records) {
    const unsigned count = records.get_reccount();
    m_bFinished = count >= m_uTotalCount;
    m_vecBaseData.reserve(m_vecBaseData.size() + count);
    for (unsigned i = 0; i < count; ++i) {
        TABaseData bar;
        _GetItemData(records, static_cast<int>(i), bar, nullptr);
        m_vecBaseData.push_back(bar);
    }
}

void CTASymbolData::_AdjustRawData(TABaseData& bar) const {
    const float reference = m_MemoryData.refPrice;
    for (float* price : {&bar.open, &bar.high, &bar.low, &bar.close}) {
        if (*price == 0) {
            *price = reference;
        }
    }
}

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

bool CTASymbolData::_IsSameDateGroup(history_t type, const qvb::xdate& a, const qvb::xdate& b) const {
    switch (type) {
        case 'D':
            return a == b;
        case 'W': {
            int da = 0, db = 0;
            if (!qvb::xdate::Jul_fromDate(da, a) || !qvb::xdate::Jul_fromDate(db, b)) {
                return false;
            }
            return qvb::xdate::Jul_getWeek(da) == qvb::xdate::Jul_getWeek(db);
        }
        case 'M':
            return a.get_year() == b.get_year() && a.get_month() == b.get_month();
        case 'S':
            return a.get_year() == b.get_year() && (a.get_month() - 1) / 3 == (b.get_month() - 1) / 3;
        case 'Y':
            return a.get_year() == b.get_year();
        case 'U':
            return a == b;
        default:
            return false;  // minute bars come from the TMK data, never from the real-time record
    }
}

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
                last = now;
                return true;
            case 'W':
            case 'M':
            case 'S':
            case 'U':
            case 'Y':
                last.date = now.date;
                last.close = now.close;
                last.high = std::max(last.high, now.high);
                last.low = std::min(last.low, now.low);
                last.volume += now.volume - m_fLastVolume;
                last.amount += now.amount - m_fLastAmount;
                break;
            default:
                break;
        }
    }
    m_fLastVolume = now.volume;
    m_fLastAmount = now.amount;
    return true;
}

void CTASymbolData::SetBaseDataVec(const std::vector<TABaseData>& bars) {
    const size_t held = m_vecBaseData.size();
    const size_t given = bars.size();
    if (given == 0) {
        m_vecBaseData.clear();
    } else if (given > held) {
        m_vecBaseData.insert(m_vecBaseData.end(), bars.begin() + static_cast<std::ptrdiff_t>(held), bars.end());
    } else if (given == held) {
        m_vecBaseData.back() = bars.back();
    }
}
