// Data words: fields of the main bars, the period, the real-time bar and values, the share
// capital in lots, and the fields of the market-index bars matched by date and time.
#include <algorithm>

#include "study/saturate.h"
#include "study/study_functions.h"

namespace {

// Supplies the series behind the data words: PriceFunction turns an opcode into a function that
// writes one double per bar to out. Some functions copy a field of each main bar, through
// GatherBarField and this loop. Others work out a single number from the real-time or series data
// and repeat it for every bar. The index and capital words walk a second list beside the main bars
// with a cursor that never moves back, so both lists must be in ascending order.
template <class F>
void Gather(const TABaseData* bars, int count, double* out, F field) {
    for (int i = 0; i < count; ++i) {
        out[i] = field(bars[i]);
    }
}

void Fill(int n, double* out, double value) {
    std::fill(out, out + n, value);
}

// The opcode is a template argument, so each word gets its own function with the common signature
// and needs no opcode at run time.
template <int32_t Opcode>
QV_STUDY_FN(FnBar) {
    GatherBarField(Opcode, ctx.bars.data(), n, out);
    return true;
}

// OP_INDEXV has no case of its own and reads the volume through the default.
double IndexField(int32_t opcode, const TABaseData& bar) {
    switch (opcode) {
        case OP_INDEXA: return bar.amount;
        case OP_INDEXADV: return static_cast<int32_t>(bar.advance);
        case OP_INDEXDEC: return static_cast<int32_t>(bar.decline);
        case OP_INDEXC: return bar.close;
        case OP_INDEXH: return bar.high;
        case OP_INDEXL: return bar.low;
        case OP_INDEXO: return bar.open;
        default: return bar.volume;
    }
}

// A strict order: for two bars of the same date and time it is false both ways, which stops the
// walk in FnIndex on a match.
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
        // k is kept from one main bar to the next. With index bars at 9:35 and 9:45, the main bar
        // at 9:40 gets 0 and k waits at 9:45 for the next one. Once the index runs out, the
        // remaining bars get 0.
        while (k < index.size() && Earlier(index[k], bar)) {
            ++k;
        }
        const bool same = k < index.size() && index[k].date == bar.date && index[k].time == bar.time;
        out[j] = same ? IndexField(Opcode, index[k]) : 0.0;
    }
    return true;
}

// The type is a character, not a number: '5' gives 1, while 5 is the result for any type not
// listed.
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
    // 570 is 9:30 in minutes of the day, and the 90 taken off from 13:00 is the break since 11:30.
    // 10:15 gives 615 - 570 = 45, and 14:00 gives 840 - 570 - 90 = 180.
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
    // Only the argument's first value picks the field; its values at later bars are ignored.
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
        // A loop rather than a single test, as several records may fall between two bars and the
        // last one counts. Bars before the first record keep 0.
        while (k < records.size() && records[k].date <= date) {
            // The cast comes first so that the whole sum is done in floating point: a value of 500
            // with a unit of 100 gives 50000.
            value = unit == 0 ? 0.0 : static_cast<double>(records[k].value) * 10000.0 / unit;
            ++k;
        }
        out[i] = value;
    }
    return true;
}

}  // namespace

// Relies on the numbering from OP_OPEN to OP_OUTAMT. An opcode added inside that range also needs
// a case in GatherBarField, which otherwise writes nothing.
bool IsBarDataWord(int32_t opcode) {
    return opcode == OP_DATE || opcode == OP_TIME || (opcode >= OP_OPEN && opcode <= OP_OUTAMT);
}

// An opcode without a case leaves out as it was and reports nothing. ZigSource passes OP_OPEN + k
// for k from 0 to 3, so the opcodes following OP_OPEN cannot be renumbered freely.
void GatherBarField(int32_t opcode, const TABaseData* bars, int count, double* out) {
    switch (opcode) {
        case OP_DATE: Gather(bars, count, out, [](const TABaseData& b) { return double(b.date.get_date()); }); break;
        case OP_TIME: Gather(bars, count, out, [](const TABaseData& b) { return double(b.time.get_time()); }); break;
        case OP_OPEN: Gather(bars, count, out, [](const TABaseData& b) { return double(b.open); }); break;
        case OP_HIGH: Gather(bars, count, out, [](const TABaseData& b) { return double(b.high); }); break;
        case OP_LOW: Gather(bars, count, out, [](const TABaseData& b) { return double(b.low); }); break;
        case OP_CLOSE: Gather(bars, count, out, [](const TABaseData& b) { return double(b.close); }); break;
        case OP_VOL: Gather(bars, count, out, [](const TABaseData& b) { return double(b.volume); }); break;
        case OP_AMOUNT: Gather(bars, count, out, [](const TABaseData& b) { return double(b.amount); }); break;
        case OP_ADVANCE: Gather(bars, count, out, [](const TABaseData& b) { return double(b.advance); }); break;
        case OP_DECLINE: Gather(bars, count, out, [](const TABaseData& b) { return double(b.decline); }); break;
        case OP_INAMT: Gather(bars, count, out, [](const TABaseData& b) { return double(b.inamt); }); break;
        case OP_OUTAMT: Gather(bars, count, out, [](const TABaseData& b) { return double(b.outamt); }); break;
        default: break;
    }
}

// Null means that the opcode is not one of these words, so the result has to be tested before it
// is called.
StudyFunction PriceFunction(int32_t opcode) {
    switch (opcode) {
        case OP_DATE: return FnBar<OP_DATE>;
        case OP_TIME: return FnBar<OP_TIME>;
        case OP_FROMOPEN: return FnFromOpenImpl;
        case OP_PERIOD: return FnPeriodImpl;
        case OP_OPEN: return FnBar<OP_OPEN>;
        case OP_HIGH: return FnBar<OP_HIGH>;
        case OP_LOW: return FnBar<OP_LOW>;
        case OP_CLOSE: return FnBar<OP_CLOSE>;
        case OP_VOL: return FnBar<OP_VOL>;
        case OP_AMOUNT: return FnBar<OP_AMOUNT>;
        case OP_ADVANCE: return FnBar<OP_ADVANCE>;
        case OP_DECLINE: return FnBar<OP_DECLINE>;
        case OP_INAMT: return FnBar<OP_INAMT>;
        case OP_OUTAMT: return FnBar<OP_OUTAMT>;
        case OP_DYNAINFO: return FnDynaInfoImpl;
        case OP_CAPITAL: return FnCapitalImpl;
        case OP_INDEXA: return FnIndex<OP_INDEXA>;
        case OP_INDEXADV: return FnIndex<OP_INDEXADV>;
        case OP_INDEXDEC: return FnIndex<OP_INDEXDEC>;
        case OP_INDEXC: return FnIndex<OP_INDEXC>;
        case OP_INDEXH: return FnIndex<OP_INDEXH>;
        case OP_INDEXL: return FnIndex<OP_INDEXL>;
        case OP_INDEXO: return FnIndex<OP_INDEXO>;
        case OP_INDEXV: return FnIndex<OP_INDEXV>;
        default: return nullptr;
    }
}
