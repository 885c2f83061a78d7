// Values and display texts of a series' bars, price, volume and amount formatting with the
// magnitude words, date texts with the weekday, the date search and the dividend-mode suffix.
#include <algorithm>
#include <cmath>

#include "base/fstr.h"
#include "clientdata/series/ta_symbol_data.h"

namespace {

// Reads a series' bars as numbers or display texts by a field type from 0 to 13, and finds bars by
// date. GetBaseDataVal and GetBaseDataStr refuse the same indexes and types, and both measure
// changes against the close of the bar before. The text side goes on through the price, share,
// amount and date formatters, which take decimals and base unit from the series. Nothing here
// changes the series.
bool SeriesTextTypeKnown(int type) {
    return type >= 0 && type <= 13;
}

// The value with its magnitude word: divided by 1e8 from `big` up, by 1e4 from `small` up; written
// without decimals once the divided value reaches `whole`, else with two.
void SeriesFormatMagnitude(std::string& text, double value, double big, double small, double whole) {
    const char* suffix = "";
    // The thresholds apply to the undivided value, so the larger one must be tested first.
    if (value >= big) {
        value /= 1e8;
        suffix = "亿";
    } else if (value >= small) {
        value /= 1e4;
        suffix = "万";
    }
    // The value is already divided here, so `whole` counts in the chosen magnitude word, not in
    // the original units.
    text = qvb::fstr_format("%.*f", value >= whole ? 0 : 2, value);
    text += suffix;
}

int SeriesSignOf(double field, double previous) {
    return field > previous ? 1 : (field < previous ? -1 : 0);
}

}  // namespace

double CTASymbolData::GetBaseDataVal(int type, int index) const {
    // An unusable index or type gives 0, which a caller cannot tell from a real 0.
    if (index < 0 || static_cast<size_t>(index) >= m_vecBaseData.size() || !SeriesTextTypeKnown(type)) {
        return 0;
    }
    const TABaseData& bar = m_vecBaseData[static_cast<size_t>(index)];
    // The first bar has no predecessor; its 0 makes types 9 to 11 return 0 instead of dividing by
    // it.
    const double previous = index > 0 ? m_vecBaseData[static_cast<size_t>(index) - 1].close : 0.0;
    const double shareBase = m_MemoryData.shareBase;
    switch (type) {
        case 0:
        case 1:
        case 2:
            return bar.date.get_date();
        case 3:
            return bar.open;
        case 4:
            return bar.high;
        case 5:
            return bar.low;
        case 6:
            return bar.close;
        case 7:
            // The cast keeps fractions of a unit: a volume of 250 with a base unit of 100 gives
            // 2.5.
            return bar.volume / static_cast<double>(m_iBaseUnit);
        case 8:
            return bar.amount;
        case 9:
            return previous == 0 ? 0 : bar.close - previous;
        case 10:
            // A fraction, not a percentage: 10 to 10.5 gives 0.05, where GetBaseDataStr writes
            // 5.00%.
            return previous == 0 ? 0 : (bar.close - previous) / previous;
        case 11:
            return previous == 0 ? 0 : (static_cast<double>(bar.high) - bar.low) / previous;
        case 12:
            return shareBase * 10000 / m_iBaseUnit;
        default:  // 13
            // shareBase counts in ten-thousands: a volume of 1,000,000 over a shareBase of 5000
            // gives 0.02.
            return shareBase == 0 ? 0 : bar.volume / shareBase / 10000;
    }
}

// On false the text is empty and sign is left as the caller had it. True can still come with an
// empty text: for type 0, for a change without a usable previous close, or for type 13 without a
// shareBase.
bool CTASymbolData::GetBaseDataStr(int type, int index, std::string& text, int& sign) const {
    text.clear();
    if (index < 0 || static_cast<size_t>(index) >= m_vecBaseData.size() || !SeriesTextTypeKnown(type)) {
        return false;
    }
    sign = 0;
    const TABaseData& bar = m_vecBaseData[static_cast<size_t>(index)];
    const bool hasPrevious = index > 0;
    const double previous = hasPrevious ? m_vecBaseData[static_cast<size_t>(index) - 1].close : 0.0;
    const double shareBase = m_MemoryData.shareBase;
    switch (type) {
        case 0:
            break;
        case 1:
            if (IsMinuteType(m_HistoryType)) {
                // Minute bars show date2 when they carry one and fall back to date; type 2 below
                // shows date in every period.
                FormatStrDateTime(text, bar.date2.isempty() ? bar.date : bar.date2, bar.time);
            } else {
                FormatStrDate(text, bar.date);
            }
            break;
        case 2:
            FormatStrDate(text, bar.date);
            break;
        case 3:
        case 4:
        case 5:
        case 6: {
            const float field = type == 3 ? bar.open : type == 4 ? bar.high : type == 5 ? bar.low : bar.close;
            FormatPrice(text, field);
            if (hasPrevious) {
                // Open, high and low are also compared with the previous bar's close, not with
                // their own earlier values.
                sign = SeriesSignOf(field, previous);
            }
            break;
        }
        case 7:
            FormatShare(text, bar.volume / static_cast<double>(m_iBaseUnit));
            break;
        case 8:
            FormatAmount(text, bar.amount);
            break;
        case 9:
        case 10:
            if (hasPrevious && previous != 0) {
                const double change = bar.close - previous;
                // With two decimals, a close of 10.5 after 10 gives "0.50(5.00%)" and sign 1.
                text = qvb::fstr_format("%.*f(%.2f%%)", m_iDotNum, change, change / previous * 100);
                sign = SeriesSignOf(bar.close, previous);
            }
            break;
        case 11:
            if (hasPrevious && previous != 0) {
                text = qvb::fstr_format("%.2f%%", (static_cast<double>(bar.high) - bar.low) / previous * 100);
            }
            break;
        case 12:
            FormatShare(text, shareBase * 10000 / m_iBaseUnit);
            break;
        default:  // 13
            if (shareBase != 0) {
                // Dividing by 100 instead of 10000 turns the fraction of GetBaseDataVal into a
                // percentage: 0.02 becomes "2.00%".
                text = qvb::fstr_format("%.2f%%", bar.volume / shareBase / 100);
            }
            break;
    }
    return true;
}

bool CTASymbolData::GetBaseDataDate(int index, qvb::xdate& date) const {
    if (index < 0 || static_cast<size_t>(index) >= m_vecBaseData.size()) {
        return false;
    }
    date = m_vecBaseData[static_cast<size_t>(index)].date;
    return true;
}

void CTASymbolData::FormatPrice(std::string& text, double value) const {
    text = qvb::fstr_format("%.*f", m_iDotNum, value);
}

void CTASymbolData::FormatShare(std::string& text, double value) {
    // 250000 becomes "25.00万", and 500 million is still "50000.00万" because 亿 starts at 1e9.
    // Decimals go only from 1e13 up, where the divided value reaches 100000.
    SeriesFormatMagnitude(text, value, 1e9, 1e5, 100000);
}

void CTASymbolData::FormatAmount(std::string& text, double value) {
    // 亿 starts earlier than for shares: 250 million becomes "2.50亿". Decimals go from 1e12 up.
    SeriesFormatMagnitude(text, value, 1e8, 1e4, 10000);
}

void CTASymbolData::FormatStrDate(std::string& text, qvb::xdate date) {
    static const char* const kWeekDays[] = {"日", "一", "二", "三", "四", "五", "六"};
    int day = 0;
    const char* weekday = kWeekDays[0];
    if (qvb::xdate::Jul_fromDate(day, date)) {
        // The table starts at Sunday, and the modulo lets a weekday of 7 land there as 0 does. A
        // date that cannot be converted keeps the Sunday text set above.
        weekday = kWeekDays[qvb::xdate::Jul_getWeekDay(day) % 7];
    }
    text = qvb::fstr_format("%d/%02d/%02d/%s", date.get_year(), date.get_month(), date.get_day(), weekday);
}

void CTASymbolData::FormatStrDateTime(std::string& text, qvb::xdate date, qvb::xtime time) {
    text = qvb::fstr_format("%02d/%02d/%02d:%02d", date.get_month(), date.get_day(), time.get_hour(),
                            time.get_minute());
}

bool CTASymbolData::SearchOpByDate(const TABaseData& a, const TABaseData& b) {
    return a.date < b.date;
}

// Both searches are binary and need the bars in ascending date order. Only the date is compared,
// so among minute bars of one day the first is found. With bars of 20240102 and 20240104, the date
// 20240103 gives 1 for lower and upper but -1 for exact.
int CTASymbolData::FindIdxByDate(const qvb::xdate& date, int mode) const {
    if (!date.isvalid()) {
        return -1;
    }
    TABaseData key;
    key.date = date;
    const auto found = mode == search_upper
                           ? std::upper_bound(m_vecBaseData.begin(), m_vecBaseData.end(), key, SearchOpByDate)
                           : std::lower_bound(m_vecBaseData.begin(), m_vecBaseData.end(), key, SearchOpByDate);
    if (found == m_vecBaseData.end()) {
        return -1;
    }
    if (mode == search_exact && !(found->date == date)) {
        return -1;
    }
    return static_cast<int>(found - m_vecBaseData.begin());
}

std::string CTASymbolData::GetDivedendName(const CDividenMode& mode) {
    if (mode.mode == 0) {
        return "";
    }
    // A fixed date takes precedence over the direction, so modes 1 and 2 share this suffix once
    // one is set.
    if (!mode.fixedDate.isempty()) {
        return ".定点复权";
    }
    return mode.mode == 1 ? ".前复权" : mode.mode == 2 ? ".后复权" : "";
}

float CTASymbolData::GetPriceUnit() const {
    // Two decimals give 0.01, three give 0.001.
    return static_cast<float>(1.0 / std::pow(10.0, m_iDotNum));
}
