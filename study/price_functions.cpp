// Data words: fields of the main bars, the period, the real-time bar and values, the share
// capital in lots, and the fields of the market-index bars matched by date and time.
#include <algorithm>

#include "study/saturate.h"
#include "study/study_functions.h"

namespace {

template <class F>
void Gather(const TABaseData* bars, int count, double* out, F field) {
    for (int i = 0; i < count; ++i) {
        out[i] = field(bars[i]);
    }
}

void Fill(int n, double* out, double value) {
    std::fill(out, out + n, value);
}

template <int32_t Opcode>
QV_STUDY_FN(FnBar) {
    GatherBarField(Opcode, ctx.bars.data(), n, out);
    return true;
}

double IndexField(int32_t opcode, const TABaseData& bar) {
    switch (opcode) {
        case 1117: return bar.amount;
        case 1118: return static_cast<int32_t>(bar.advance);
        case 1119: return static_cast<int32_t>(bar.decline);
        case 1120: return bar.close;
        case 1121: return bar.high;
        case 1122: return bar.low;
        case 1123: return bar.open;
        default: return bar.volume;
    }
}

bool Earlier(const TABaseData& a, const TABaseData& b) {
    return a.date < b.date || (a.date == b.date && a.time < b.time);
}

// Both series walk forward together; a main bar without an index bar of the same date and
// time gets 0.
template <int32_t Opcode>
QV_STUDY_FN(FnIndex) {
    const std::vector<TABaseData>& index = ctx.series.GetMIBaseDataVec();
    size_t k = 0;
    for (int j = 0; j < n; ++j) {
        const TABaseData& bar = ctx.bars[static_cast<size_t>(j)];
        while (k < index.size() && Earlier(index[k], bar)) {
            ++k;
        }
        const bool same = k < index.size() && index[k].date == bar.date && index[k].time == bar.time;
        out[j] = same ? IndexField(Opcode, index[k]) : 0.0;
    }
    return true;
}

double PeriodCode(char type) {
    switch (type) {
        case '1': return 0;
        case '5': return 1;
        case 'F': return 2;
        case '3': return 3;
        case '6': return 4;
        case 'W': return 6;
        case 'M': return 7;
        case 'V': return 8;
        case 'U': return 9;
        case 'S': return 10;
        case 'Y': return 11;
        default: return 5;
    }
}

QV_STUDY_FN(FnPeriodImpl) {
    Fill(n, out, PeriodCode(ctx.series.GetHistoryType()));
    return true;
}

QV_STUDY_FN(FnFromOpenImpl) {
    const qvb::xtime t = ctx.series.GetRealTimeData().time;
    const int h = t.get_hour();
    int minutes = h * 60 + t.get_minute() - 570;
    if (h >= 13) {
        minutes -= 90;
    }
    Fill(n, out, minutes);
    return true;
}

// A code outside the table gives 0.
QV_STUDY_FN(FnDynaInfoImpl) {
    const TABaseData& rt = ctx.series.GetRealTimeData();
    const TAMemoryData& mem = ctx.series.GetMemoryData();
    double value = 0;
    switch (TruncToInt64(args[0][0])) {
        case 3: value = mem.refPrice; break;
        case 4: value = rt.open; break;
        case 5: value = rt.high; break;
        case 6: value = rt.low; break;
        case 7: value = rt.close; break;
        case 8: value = rt.volume; break;
        case 9: value = mem.curVolume; break;
        case 10: value = rt.amount; break;
        case 39: value = mem.item1504; break;
        default: break;
    }
    Fill(n, out, value);
    return true;
}

// The last record dated on or before each bar, in lots; a volume unit of 0 gives 0 like "/".
QV_STUDY_FN(FnCapitalImpl) {
    const std::vector<AllvoData>& records = ctx.series.GetAllvoDataVec();
    const int unit = ctx.series.GetBaseUnit();
    size_t k = 0;
    double value = 0;
    for (int i = 0; i < n; ++i) {
        const qvb::xdate date = ctx.bars[static_cast<size_t>(i)].date;
        while (k < records.size() && records[k].date <= date) {
            value = unit == 0 ? 0.0 : static_cast<double>(records[k].value) * 10000.0 / unit;
            ++k;
        }
        out[i] = value;
    }
    return true;
}

}  // namespace

bool IsBarDataWord(int32_t opcode) {
    return opcode == 1026 || opcode == 1027 || (opcode >= 1030 && opcode <= 1039);
}

void GatherBarField(int32_t opcode, const TABaseData* bars, int count, double* out) {
    switch (opcode) {
        case 1026: Gather(bars, count, out, [](const TABaseData& b) { return double(b.date.get_date()); }); break;
        case 1027: Gather(bars, count, out, [](const TABaseData& b) { return double(b.time.get_time()); }); break;
        case 1030: Gather(bars, count, out, [](const TABaseData& b) { return double(b.open); }); break;
        case 1031: Gather(bars, count, out, [](const TABaseData& b) { return double(b.high); }); break;
        case 1032: Gather(bars, count, out, [](const TABaseData& b) { return double(b.low); }); break;
        case 1033: Gather(bars, count, out, [](const TABaseData& b) { return double(b.close); }); break;
        case 1034: Gather(bars, count, out, [](const TABaseData& b) { return double(b.volume); }); break;
        case 1035: Gather(bars, count, out, [](const TABaseData& b) { return double(b.amount); }); break;
        case 1036: Gather(bars, count, out, [](const TABaseData& b) { return double(b.advance); }); break;
        case 1037: Gather(bars, count, out, [](const TABaseData& b) { return double(b.decline); }); break;
        case 1038: Gather(bars, count, out, [](const TABaseData& b) { return double(b.inamt); }); break;
        case 1039: Gather(bars, count, out, [](const TABaseData& b) { return double(b.outamt); }); break;
        default: break;
    }
}

StudyFunction PriceFunction(int32_t opcode) {
    switch (opcode) {
        case 1026: return FnBar<1026>;
        case 1027: return FnBar<1027>;
        case 1028: return FnFromOpenImpl;
        case 1029: return FnPeriodImpl;
        case 1030: return FnBar<1030>;
        case 1031: return FnBar<1031>;
        case 1032: return FnBar<1032>;
        case 1033: return FnBar<1033>;
        case 1034: return FnBar<1034>;
        case 1035: return FnBar<1035>;
        case 1036: return FnBar<1036>;
        case 1037: return FnBar<1037>;
        case 1038: return FnBar<1038>;
        case 1039: return FnBar<1039>;
        case 1040: return FnDynaInfoImpl;
        case 1041: return FnCapitalImpl;
        case 1117: return FnIndex<1117>;
        case 1118: return FnIndex<1118>;
        case 1119: return FnIndex<1119>;
        case 1120: return FnIndex<1120>;
        case 1121: return FnIndex<1121>;
        case 1122: return FnIndex<1122>;
        case 1123: return FnIndex<1123>;
        case 1124: return FnIndex<1124>;
        default: return nullptr;
    }
}
