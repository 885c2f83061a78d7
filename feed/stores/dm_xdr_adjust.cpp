// Ex-rights adjustment of history bars. Every named value is a float, as the series that read the
// same records compute them; a step (P - h) / (1 + s) is kept as the pair A, B of P x A + B.
#include "feed/stores/dm_xdr_adjust.h"

#include "base/item_rw.h"
#include "base/price.h"
#include "feed/stores/dm_log.h"

namespace {

// Rescales the prices of history bars around ex-rights records. XdrStepOf reduces a record to a
// step; XdrPriceForward applies the steps to bars before each record, XdrPriceBackward applies
// their inverse to bars from the record on, and both gather them into one pair a, b as they walk.
// XdrRestoreBars instead handles bars that themselves span records, using XdrPriceRestore for one
// price. Bars and records must be in ascending date order. The arithmetic is split into named
// floats, and merging statements can change the rounding.
constexpr uint16_t kXdrPriceItems[] = {126, 127, 130, 131};

// Field descriptors of the adjusted items that a bar holds.
struct XdrBarFields {
    const qvb::fieldinfo* date = nullptr;
    std::vector<const qvb::fieldinfo*> prices;

    // Price items missing from the layout are left out, so such bars are adjusted in the items
    // they do have. The pointers belong to bars, which must outlive this object.
    explicit XdrBarFields(const qvb::recordset& bars) {
        date = bars.get_fieldinfobyitem(144);
        for (uint16_t item : kXdrPriceItems) {
            const qvb::fieldinfo* f = bars.get_fieldinfobyitem(item);
            if (f != nullptr) {
                prices.push_back(f);
            }
        }
    }
};

qvb::xdate xdr_bar_date(const qvb::recordset& bars, const qvb::fieldinfo* date, unsigned i, uint8_t digits) {
    qvb::xdate d;
    if (date != nullptr) {
        CItemReader(bars.get_record(static_cast<int>(i)) + date->offset, date->type, date->length, digits).Read(d);
    }
    return d;
}

// rec is the caller's scratch, reused from bar to bar.
void xdr_scale_bar(qvb::recordset& bars, const XdrBarFields& fields, unsigned i, float a, float b, uint8_t digits,
                   std::vector<uint8_t>& rec) {
    // Works on a copy of the record, so items other than the prices return unchanged when it is
    // written back.
    rec.assign(bars.get_record(static_cast<int>(i)), bars.get_record(static_cast<int>(i)) + bars.get_recsize());
    for (const qvb::fieldinfo* f : fields.prices) {
        float p = 0;
        CItemReader(rec.data() + f->offset, f->type, f->length, digits).Read(p);
        const float scaled = p * a;
        CItemWriter(rec.data() + f->offset, f->type, f->length, digits).Write(static_cast<float>(scaled + b));
    }
    bars.set_record(static_cast<int>(i), rec.data());
}

}  // namespace

// A price of 4 for 0.5 new shares and 0.2 cash give s = 0.5, paid = 2 and h = -1.8; a price of 12
// then steps to (12 + 1.8) / 1.5 = 9.2.
XdrStep XdrStepOf(const XdrData& r) {
    const float s1 = r.sharesPerShareB + r.sharesPerShareA;
    const float s = s1 + r.extraSharesPerShare;
    const float paid = r.pricePerNewShare * s;
    const float h1 = r.cashPerShare - paid;
    const float h = h1 + r.extraCashPerShare;
    return {s, h};
}

bool bXdrStepUsable(const XdrStep& step, const XdrData& record) {
    // With a factor of zero the forward step would divide by zero, and the inverse would wipe out
    // the price, so callers pass over the record.
    if (1.0f + step.s != 0.0f) {
        return true;
    }
    DMMainLog().Warn("ex-rights record of %08u skipped: its share sum is -1", record.date.get_date());
    return false;
}

// Walks from the newest bar to the oldest, taking up records as it passes them; bars from the last
// record's day on keep their prices.
void XdrPriceForward(qvb::recordset& bars, const std::vector<XdrData>& records, uint8_t digits) {
    const XdrBarFields fields(bars);
    float a = 1;
    float b = 0;
    bool taken = false;
    size_t next = records.size();  // records above `next` are taken
    std::vector<uint8_t> rec;
    for (unsigned i = bars.get_reccount(); i-- > 0;) {
        // With every record taken a bar's date changes nothing; with none taken either, no bar
        // is scaled any more (a history read without ex-rights records stops here at once).
        if (next == 0 && !taken) {
            break;
        }
        // Once the records are used up the date no longer matters, so it is not read.
        const qvb::xdate day = next > 0 ? xdr_bar_date(bars, fields.date, i, digits) : qvb::xdate();
        // Strictly later: a bar on the record's own day already trades at the new price and is not
        // scaled for it.
        while (next > 0 && records[next - 1].date > day) {
            const XdrData& r = records[--next];
            const XdrStep step = XdrStepOf(r);
            if (!bXdrStepUsable(step, r)) {
                continue;
            }
            const float divisor = 1.0f + step.s;
            // The older step acts on the price before those already gathered, so its shift is
            // multiplied by the old a, and a may change only afterwards. After s = 1, h = 0 (a =
            // 0.5, b = 0), an older s = 0, h = 1 gives b = -0.5: 10 becomes 4.5, the same as (10 -
            // 1) / 2.
            const float shift = -step.h / divisor;
            const float moved = shift * a;
            b = moved + b;
            const float factor = 1.0f / divisor;
            a = a * factor;
            taken = true;
        }
        if (taken) {
            xdr_scale_bar(bars, fields, i, a, b, digits, rec);
        }
    }
}

// Walks from the oldest bar to the newest and undoes each step as P x (1 + s) + h, so the bars
// before the first record keep their prices.
void XdrPriceBackward(qvb::recordset& bars, const std::vector<XdrData>& records, uint8_t digits) {
    const XdrBarFields fields(bars);
    float a = 1;
    float b = 0;
    bool taken = false;
    size_t next = 0;
    std::vector<uint8_t> rec;
    for (unsigned i = 0; i < bars.get_reccount(); ++i) {
        if (next == records.size() && !taken) {
            break;
        }
        const qvb::xdate day = next < records.size() ? xdr_bar_date(bars, fields.date, i, digits) : qvb::xdate();
        // Includes the record's own day, the counterpart of the strict test in XdrPriceForward.
        while (next < records.size() && records[next].date <= day) {
            const XdrData& r = records[next++];
            const XdrStep step = XdrStepOf(r);
            if (!bXdrStepUsable(step, r)) {
                continue;
            }
            // The newer step is undone first, so its h is scaled by the old a. After s = 0, h = 1
            // (a = 1, b = 1), a newer s = 1, h = 0 gives a = 2, b = 1: 5 becomes 11.
            const float moved = step.h * a;
            b = moved + b;
            const float factor = 1.0f + step.s;
            a = a * factor;
            taken = true;
        }
        if (taken) {
            xdr_scale_bar(bars, fields, i, a, b, digits, rec);
        }
    }
}

// Undoes the steps from the last record to the first, so records must be in ascending order. With
// the steps s = 0, h = 1 and then s = 1, h = 0, 5 becomes 10 and then 11; an empty list returns x
// as it is.
float XdrPriceRestore(const std::vector<const XdrData*>& records, float x) {
    for (size_t k = records.size(); k-- > 0;) {
        const XdrStep step = XdrStepOf(*records[k]);
        if (!bXdrStepUsable(step, *records[k])) {
            continue;
        }
        const float factor = 1.0f + step.s;
        const float grown = x * factor;
        x = step.h + grown;
    }
    return x;
}

void XdrRestoreBars(qvb::recordset& bars, const std::vector<XdrData>& records, uint8_t digits) {
    const qvb::fieldinfo* f[8];
    // The positions matter below: 0 is the bar's date, 7 its first day, and the corrections at 5
    // and 6 belong to the prices at 3 and 4. If one item is missing, no bar is touched.
    const uint16_t items[8] = {144, 126, 127, 130, 131, 32772, 32773, 32774};
    for (int k = 0; k < 8; ++k) {
        f[k] = bars.get_fieldinfobyitem(items[k]);
        if (f[k] == nullptr) {
            return;
        }
    }
    std::vector<const XdrData*> within;
    for (unsigned i = 0; i < bars.get_reccount(); ++i) {
        std::vector<uint8_t> rec(bars.get_record(static_cast<int>(i)),
                                 bars.get_record(static_cast<int>(i)) + bars.get_recsize());
        auto field = [&](int k) { return rec.data() + f[k]->offset; };
        qvb::xdate day;
        qvb::xdate first;
        CItemReader(field(0), f[0]->type, f[0]->length, digits).Read(day);
        CItemReader(field(7), f[7]->type, f[7]->length, digits).Read(first);
        within.clear();
        for (const XdrData& r : records) {
            // The early end relies on ascending dates.
            if (r.date > day) {
                break;
            }
            // A record on the first day is already in all of the bar's prices. A bar running from
            // the 1st to the 5th takes records of the 2nd to the 5th.
            if (r.date > first) {
                within.push_back(&r);
            }
        }
        if (within.empty()) {
            continue;
        }
        float open = 0;
        CItemReader(field(1), f[1]->type, f[1]->length, digits).Read(open);
        // The open comes from the bar's first day, before each record in the list, so all their
        // steps are undone.
        CItemWriter(field(1), f[1]->type, f[1]->length, digits).Write(XdrPriceRestore(within, open));
        for (int k : {3, 4}) {
            qvb::tagSPRICE price = 0;
            qvb::tagSPRICE correction = 0;
            CItemReader(field(k), f[k]->type, f[k]->length, digits).Read(price);
            // These two prices are restored by adding a correction stored in the bar, found two
            // places further on in items, and not through the steps.
            CItemReader(field(k + 2), f[k + 2]->type, f[k + 2]->length, digits).Read(correction);
            CItemWriter(field(k), f[k]->type, f[k]->length, digits).Write(static_cast<qvb::tagSPRICE>(price + correction));
        }
        bars.set_record(static_cast<int>(i), rec.data());
    }
}
