// Computed items and change rules of the quote memory. Values are worked out in single
// precision, step by step as the tables give them, so that the last bit matches what views of
// the same quotes showed before.
#include "feed/stores/dm_items.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "base/market_status.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_market_ids.h"
#include "feed/stores/dm_memory.h"
#include "feed/stores/dm_symbol.h"

namespace {

// Operands of the computed items, each read through the memory's item chain; an item nobody
// knows reads as 0.
class ItemOperands {
public:
    // Holds the memory by reference and copies nothing, so it must not outlive the memory; Compute
    // makes one for each call.
    explicit ItemOperands(CDMMemory& memory) : m_memory(memory) {}

    // The result code of the read is dropped, so a formula cannot tell an unknown item from one
    // that is really 0. That is why the tables test their divisors for 0 before dividing.
    float F(uint16_t item) const {
        float v = 0;
        m_memory.GetItemFloat(item, v);
        return v;
    }
    // A raw price: the scaled integer.
    qvb::tagSPRICE P(uint16_t item) const {
        qvb::tagSPRICE v = 0;
        m_memory.GetItemPrice(item, v);
        return v;
    }
    float Sum(std::initializer_list<uint16_t> items) const {
        float sum = 0;
        for (uint16_t item : items) {
            sum += F(item);
        }
        return sum;
    }
    // The order of the arguments matters: the first carries the weight 0.9 and the last 0.02. The
    // weights add up to 1.02, so this is no average: four operands of 100 give 102.
    float W(uint16_t a, uint16_t b, uint16_t c, uint16_t d) const {
        return F(a) * 0.9f + F(b) * 0.075f + F(c) * 0.025f + F(d) * 0.02f;
    }
    // Here the weights add up to 1.08: two operands of 100 give 108. Swapping the arguments
    // changes the result, so the formulas must keep their order.
    float V(uint16_t a, uint16_t b) const { return F(a) * 0.91f + F(b) * 0.17f; }

    bool IsIndex() const { return m_memory.GetOwner()->IsIndex(); }
    CDMMarket& Market() const { return *m_memory.GetOwner()->GetMarket(); }
    CDMMemory& Memory() const { return m_memory; }

private:
    CDMMemory& m_memory;
};

// The writer receives the value in exactly the type T, so callers cast first: a raw price has to
// arrive as tagSPRICE, a ratio as float.
template <class T>
DMRESULT items_answer(CItemWriter& out, T value) {
    out.Write(value);
    return DM_OK;
}

// 401 from 32770 and back (likewise 420 and 32771): the other of the pair must be known, or
// this one is not either.
DMRESULT items_volume_pair(const ItemOperands& ops, CItemWriter& out, uint16_t from, bool toFloat) {
    double value = 0;
    // Read directly and not through F, because the result code is needed here: a volume of 0 that
    // is known must be passed on, while an unknown one must not turn into 0.
    const DMRESULT known = ops.Memory().GetItemDouble(from, value);
    if (known != DM_OK) {
        return DM_ITEM_NOT_HELD;
    }
    return toFloat ? items_answer(out, static_cast<float>(value)) : items_answer(out, value);
}

// Item 179 from a = 101, b = 102 and c = 125 (raw prices).
uint8_t items_179(qvb::tagSPRICE a, qvb::tagSPRICE b, qvb::tagSPRICE c) {
    if (c == 0) {
        return 0;
    }
    if (a == 0) {
        return b != 0 ? 1 : 0;
    }
    if (b == 0 || a >= c) {
        return 2;
    }
    return b <= c ? 1 : 0;
}

DMRESULT items_184(const ItemOperands& ops, CItemWriter& out) {
    const qvb::tagSPRICE last = ops.P(125);
    const qvb::tagSPRICE close = ops.P(129);
    // Without a 125 the difference is taken from 101 instead, but only while the market status has
    // state 1 and the symbol is no index. With 129 = 1000, a 125 of 1050 gives 50; with 125 still
    // 0 and 101 = 1020 the answer is 20.
    if (last == 0) {
        CMarketStatus status;
        if (ops.Market().dmGetMarketStatus(status) == DM_OK && status.state == 1 && !ops.IsIndex()) {
            const qvb::tagSPRICE open = ops.P(101);
            if (open == 0 || close == 0) {
                return DM_ZERO_DIVISOR;
            }
            return items_answer(out, static_cast<qvb::tagSPRICE>(open - close));
        }
        return DM_ZERO_DIVISOR;
    }
    if (close == 0) {
        return DM_ZERO_DIVISOR;
    }
    return items_answer(out, static_cast<qvb::tagSPRICE>(last - close));
}

// The integer part of 1480 without sign, divided by 1000.
int items_1480_k(float x) {
    // The cast cuts off the fraction and the integer division cuts off the rest: -2500.7 gives 2,
    // and anything strictly between -1000 and 1000 gives 0.
    return static_cast<int>(std::fabs(x)) / 1000;
}

DMRESULT items_table_a(const ItemOperands& ops, CItemWriter& out, uint16_t item) {
    switch (item) {
        case 125:
            // Only an index takes its 125 from 505. For other symbols nothing can stand in, and
            // the item is answered as not held.
            if (!ops.IsIndex()) {
                return DM_ITEM_NOT_HELD;
            }
            return items_answer(out, ops.P(505));
        case 127:
            return items_answer(out, ops.P(ops.IsIndex() ? 505 : 125));
        case 172: {
            const qvb::tagSPRICE high = ops.P(130);
            const qvb::tagSPRICE low = ops.P(131);
            const qvb::tagSPRICE close = ops.P(129);
            if (close == 0 || high == 0 || low == 0) {
                return DM_ZERO_DIVISOR;
            }
            // Both operands are raw prices, so their scale cancels out: 130 = 1050, 131 = 1000 and
            // 129 = 1000 give 5 percent.
            return items_answer(out, static_cast<float>(high - low) / static_cast<float>(close) * 100.0f);
        }
        case 179:
            return items_answer(out, items_179(ops.P(101), ops.P(102), ops.P(125)));
        case 181: {
            const qvb::tagSPRICE last = ops.P(125);
            const qvb::tagSPRICE close = ops.P(129);
            if (last == 0 || close == 0) {
                return DM_ZERO_DIVISOR;
            }
            const qvb::tagSPRICE p132 = ops.P(132);
            const qvb::tagSPRICE p133 = ops.P(133);
            uint8_t mark = 0;
            // The mark stays 0 unless both 132 and 133 are known and in order. When they are equal
            // and 125 matches them, 133 is tested first and the mark is 1. A price equal to 129 is
            // never marked.
            if (p132 != 0 && p133 != 0 && p132 >= p133) {
                if (last == p133 && last != close) {
                    mark = 1;
                } else if (last == p132 && last != close) {
                    mark = 2;
                }
            }
            return items_answer(out, mark);
        }
        case 184:
            return items_184(ops, out);
        case 185: {
            const qvb::tagSPRICE close = ops.P(129);
            if (close == 0) {
                return DM_ZERO_DIVISOR;
            }
            return items_answer(out, static_cast<float>(ops.P(184)) / static_cast<float>(close) * 100.0f);
        }
        case 190: {
            const float volume = ops.F(401);
            const float shares = ops.F(1469);
            if (shares == 0 || volume == 0) {
                return DM_ZERO_DIVISOR;
            }
            return items_answer(out, volume / shares / 100.0f);
        }
        case 401:
            return items_volume_pair(ops, out, 32770, true);
        case 420:
            return items_volume_pair(ops, out, 32771, true);
        case 470:
        case 472: {
            const float divisor = ops.F(501);
            if (divisor == 0) {
                return DM_ZERO_DIVISOR;
            }
            // Both items share the divisor 501: 470 divides the amount 420 by it, 472 the volume
            // 401.
            return items_answer(out, ops.F(item == 470 ? 420 : 401) / divisor);
        }
        case 471: {
            const float volume = ops.F(401);
            if (volume == 0) {
                return DM_ZERO_DIVISOR;
            }
            return items_answer(out, ops.F(420) / volume);
        }
        case 32770:
            return items_volume_pair(ops, out, 401, false);
        case 32771:
            return items_volume_pair(ops, out, 420, false);
        default:
            return DM_ITEM_NOT_HELD;
    }
}

// Buy and sell sides of the order book: five levels, or ten.
constexpr std::initializer_list<uint16_t> kItemsBuyFive = {113, 115, 117, 119, 121};
constexpr std::initializer_list<uint16_t> kItemsSellFive = {114, 116, 118, 120, 122};
// The parity changes sides within the ten levels: buy items are odd from 113 to 123 but even from
// 766 to 772. Extending a list by counting on in twos would mix the sides.
constexpr std::initializer_list<uint16_t> kItemsBuyTen = {113, 115, 117, 119, 121, 123, 766, 768, 770, 772};
constexpr std::initializer_list<uint16_t> kItemsSellTen = {114, 116, 118, 120, 122, 124, 767, 769, 771, 773};

DMRESULT items_balance(const ItemOperands& ops, CItemWriter& out, uint16_t item, float buy, float sell) {
    // Tested for both items, so 1503 has no value either when the book is empty, although it
    // divides by nothing. With buy = 300 and sell = 100, 1501 is 50 and 1503 is 200.
    if (buy + sell == 0) {
        return DM_ZERO_DIVISOR;
    }
    if (item == 1501) {
        return items_answer(out, (buy - sell) / (buy + sell) * 100.0f);
    }
    (void)ops;
    return items_answer(out, buy - sell);
}

DMRESULT items_table_b(const ItemOperands& ops, CItemWriter& out, uint16_t item) {
    switch (item) {
        case 577:
            return items_answer(out, ops.Sum(kItemsBuyFive));
        case 578:
            return items_answer(out, ops.Sum(kItemsSellFive));
        case 1501:
        case 1503:
            return items_balance(ops, out, item, ops.Sum(kItemsBuyFive), ops.Sum(kItemsSellFive));
        case 1502: {
            qvb::xtime time;
            ops.Memory().GetItemTime(143, time);
            const int x = time.get_hour() * 60 + time.get_minute();
            // x is the minute of the day. Up to 11:30 (690) the minutes count from 9:30 (570);
            // later ones leave out a further 90, so that 13:00 gives 120, the same as 11:30, and
            // 14:00 gives 180. The lower bound of 1 keeps times at or before 9:30 from producing a
            // zero or negative divisor.
            const int minutes = std::max(x <= 690 ? x - 570 : x - 660, 1);
            const float volume = ops.F(401);
            const float base = ops.F(446);
            if (base == 0 || volume == 0) {
                return DM_ZERO_DIVISOR;
            }
            const float total = static_cast<float>(ops.Market().iGetTotalMinCount());
            // Scales the volume so far up to a whole day and compares it with 446 times 100. At
            // 10:00 (30 minutes) with volume 3000, 446 = 10 and 240 minutes in total: 3000 / 30 *
            // 240 / 1000 = 24.
            return items_answer(out, volume / static_cast<float>(minutes) * total / (base * 100.0f));
        }
        case 1504: {
            const float x = ops.F(1480);
            const int k = items_1480_k(x);
            // A negative 1480 above -1000 leaves k at 0: no divisor at all.
            if (k == 0) {
                return DM_ZERO_DIVISOR;
            }
            const float scale = 4.0f / static_cast<float>(k);
            const float kilo = 1000.0f * static_cast<float>(k);
            // The whole thousands are taken off towards zero, so d keeps the sign of x. For x =
            // 2500, k is 2, scale is 2 and d = 500 * 2 = 1000; for x = -2500, d is -1000. An exact
            // multiple of 1000 leaves d at 0 and so has no value.
            const float d = x < 0 ? (x + kilo) * scale : (x - kilo) * scale;
            if (d == 0) {
                return DM_ZERO_DIVISOR;
            }
            return items_answer(out, ops.F(125) / d);
        }
        case 1507:
            // 1505 and 1506 have formulas in table C only, which the five-level group does not
            // use; there they must be held in the memory or they count as 0.
            return items_answer(out, ops.F(1505) - ops.F(1506));
        case 1776:
            if (ops.IsIndex()) {
                // Nothing is divided here: the code stands for "no value" and, unlike
                // DM_ITEM_NOT_HELD, ends the search through the tables.
                return DM_ZERO_DIVISOR;
            }
            return items_answer(out, ops.F(125) * ops.F(1469) * 10000.0f);
        case 1810: {
            const float v = ops.F(ops.IsIndex() ? 420 : 1776);
            // Written as a negated comparison so that a NaN is turned away together with zero,
            // tiny and negative values.
            if (!(v > 0.00001f)) {
                return DM_ZERO_DIVISOR;
            }
            return items_answer(out, ops.F(1507) / v * 100.0f);
        }
        default:
            return DM_ITEM_NOT_HELD;
    }
}

// Table C's items without a zero rule, each a formula over other items, one per line as the
// table reads.
using ItemsOps = const ItemOperands&;
// The formulas are lambdas without captures, which convert to plain function pointers and let the
// table be constexpr. The rows must stay in ascending order of item, because items_table_c finds
// them by binary search; a row out of place could be missed.
struct ItemsFormula {
    uint16_t item;
    float (*value)(ItemsOps);
};

// clang-format off
constexpr ItemsFormula kItemsTableC[] = {
    {1219, [](ItemsOps o) { return o.Sum({940, 1485, 1491, 1497}) - o.Sum({1201, 1207, 1213}); }},
    {1220, [](ItemsOps o) { return o.Sum({941, 1486, 1492, 1498}) - o.Sum({1202, 1208, 1214}); }},
    {1222, [](ItemsOps o) { return o.Sum({937, 1482, 1488, 1494}) - o.Sum({1204, 1210, 1216}); }},
    {1223, [](ItemsOps o) { return o.Sum({938, 1483, 1489, 1495}) - o.Sum({1205, 1211, 1217}); }},
    {1228, [](ItemsOps o) { return o.W(1483, 1489, 1495, 938); }},
    {1229, [](ItemsOps o) { return o.W(1486, 1492, 1498, 941); }},
    {1230, [](ItemsOps o) { return o.V(938, 1495); }},
    {1231, [](ItemsOps o) { return o.V(941, 1498); }},
    {1232, [](ItemsOps o) { return o.Sum({938, 1483, 1489, 1495}) - o.Sum({1228, 1230}); }},
    {1233, [](ItemsOps o) { return o.Sum({941, 1486, 1492, 1498}) - o.Sum({1229, 1231}); }},
    {1234, [](ItemsOps o) { return o.W(1482, 1488, 1494, 937); }},
    {1235, [](ItemsOps o) { return o.W(1485, 1491, 1497, 940); }},
    {1236, [](ItemsOps o) { return o.V(937, 1494); }},
    {1237, [](ItemsOps o) { return o.V(940, 1497); }},
    {1238, [](ItemsOps o) { return o.Sum({937, 1482, 1488, 1494}) - o.Sum({1234, 1236}); }},
    {1239, [](ItemsOps o) { return o.Sum({940, 1485, 1491, 1497}) - o.Sum({1235, 1237}); }},
    {1240, [](ItemsOps o) { return o.Sum({938, 1483, 1489, 1495}) - o.V(938, 1495); }},
    {1241, [](ItemsOps o) { return o.Sum({941, 1486, 1492, 1498}) - o.V(941, 1498); }},
    {1242, [](ItemsOps o) { return o.Sum({1202, 1208, 1214, 1220}) - o.V(1220, 1214); }},
    {1243, [](ItemsOps o) { return o.Sum({1205, 1211, 1217, 1223}) - o.V(1223, 1217); }},
    {1254, [](ItemsOps o) { return o.Sum({937, 1482, 1488, 1494}); }},
    {1255, [](ItemsOps o) { return o.Sum({940, 1485, 1491, 1497}); }},
    {1256, [](ItemsOps o) { return o.Sum({937, 1482, 1488, 1494}) - o.V(937, 1494); }},
    {1257, [](ItemsOps o) { return o.Sum({940, 1485, 1491, 1497}) - o.V(940, 1497); }},
    {1274, [](ItemsOps o) { return o.W(1202, 1208, 1214, 1220); }},
    {1275, [](ItemsOps o) { return o.W(1205, 1211, 1217, 1223); }},
    {1276, [](ItemsOps o) { return o.V(1220, 1214); }},
    {1277, [](ItemsOps o) { return o.V(1223, 1217); }},
    {1278, [](ItemsOps o) { return o.Sum({1202, 1208, 1214, 1220}) - o.Sum({1274, 1276}); }},
    {1279, [](ItemsOps o) { return o.Sum({1205, 1211, 1217, 1223}) - o.Sum({1275, 1277}); }},
    {1280, [](ItemsOps o) { return o.W(1201, 1207, 1213, 1219); }},
    {1281, [](ItemsOps o) { return o.W(1204, 1210, 1216, 1222); }},
    {1282, [](ItemsOps o) { return o.V(1219, 1213); }},
    {1283, [](ItemsOps o) { return o.V(1222, 1216); }},
    {1284, [](ItemsOps o) { return o.Sum({1201, 1207, 1213, 1219}) - o.Sum({1280, 1282}); }},
    {1285, [](ItemsOps o) { return o.Sum({1204, 1210, 1216, 1222}) - o.Sum({1281, 1283}); }},
    {1505, [](ItemsOps o) { return o.Sum({938, 1483, 1489, 1495}); }},
    {1506, [](ItemsOps o) { return o.Sum({941, 1486, 1492, 1498}); }},
};
// clang-format on

DMRESULT items_table_c(const ItemOperands& ops, CItemWriter& out, uint16_t item) {
    switch (item) {
        // 577 and 578 are answered here with ten levels, ahead of the five-level sums of table B.
        // 1501, 1503 and 1504 likewise take precedence over table B's versions.
        case 577:
            return items_answer(out, ops.Sum(kItemsBuyTen));
        case 578:
            return items_answer(out, ops.Sum(kItemsSellTen));
        case 776: {
            const float sell = ops.F(578);
            if (sell == 0) {
                return DM_ZERO_DIVISOR;
            }
            return items_answer(out, ops.F(577) / sell);
        }
        case 1501:
        case 1503:
            return items_balance(ops, out, item, ops.Sum(kItemsBuyTen), ops.Sum(kItemsSellTen));
        case 1504: {
            const float x = ops.F(1480);
            const int k = items_1480_k(x);
            // Differs from table B's divisor: the rest above the thousands is multiplied by 5 - k.
            // For x = 3200, k is 3 and the divisor is 200 * 2 = 400. A k of 0 is allowed here: x =
            // 500 gives 500 * 5 = 2500. From 5000 up to just below 6000 the second factor is 0 and
            // there is no value.
            const float divisor = (x - 1000.0f * static_cast<float>(k)) * static_cast<float>(5 - k);
            if (divisor == 0) {
                return DM_ZERO_DIVISOR;
            }
            return items_answer(out, ops.F(125) / divisor);
        }
        default:
            break;
    }
    const auto at = std::lower_bound(std::begin(kItemsTableC), std::end(kItemsTableC), item,
                                     [](const ItemsFormula& f, uint16_t wanted) { return f.item < wanted; });
    // lower_bound stops at the first row not below the wanted item, so a different item there
    // means there is no formula, just as reaching the end does.
    if (at == std::end(kItemsTableC) || at->item != item) {
        return DM_ITEM_NOT_HELD;
    }
    return items_answer(out, at->value(ops));
}

}  // namespace

// Goes from the most specific table to the most general: ten-level symbols try C, B and A,
// five-level ones B and A, plain ones A alone. Only DM_ITEM_NOT_HELD passes the question on;
// DM_ZERO_DIVISOR is a final answer. So a ten-level 1504 without a divisor in table C is not
// worked out again by table B's different formula, while 185 passes through C and B and is
// answered by A.
DMRESULT CDMComputedItems::Compute(CDMMemory& memory, CItemWriter& out, uint16_t item) {
    const ItemOperands ops(memory);
    DMRESULT result = DM_ITEM_NOT_HELD;
    switch (memory.GetQuoteGroup()) {
        case DMQuoteGroup::kTenLevel:
            result = items_table_c(ops, out, item);
            if (result != DM_ITEM_NOT_HELD) {
                return result;
            }
            [[fallthrough]];
        case DMQuoteGroup::kFiveLevel:
            result = items_table_b(ops, out, item);
            if (result != DM_ITEM_NOT_HELD) {
                return result;
            }
            [[fallthrough]];
        case DMQuoteGroup::kPlain:
            return items_table_a(ops, out, item);
    }
    return result;
}

DMRESULT CDMMemory::GetComputedItem(CItemWriter& out, uint16_t item) {
    return CDMComputedItems::Compute(*this, out, item);
}

// ---- change rules ----

CDMChangeRules::CDMChangeRules(CDMMemory& memory, const qvb::recordset& rec,
                               const std::vector<qvb::fieldinfo>& fields, std::vector<uint16_t>& marks,
                               bool& noTrade)
    : m_memory(memory),
      m_fields(fields),
      m_record(rec.get_record(0)),
      m_digits(memory.GetOwner()->GetPriceDigits()),
      m_marks(marks),
      m_noTrade(noTrade) {}

// Searches the fields of the incoming update, not the memory; null means that the update does not
// carry the item.
const qvb::fieldinfo* CDMChangeRules::FindField(uint16_t item) const {
    for (const qvb::fieldinfo& field : m_fields) {
        if (field.itemno == item) {
            return &field;
        }
    }
    return nullptr;
}

void CDMChangeRules::Mark(std::initializer_list<uint16_t> items) {
    // Duplicates are not removed: one update may mark 184 several times, so users of the list must
    // cope with repeats.
    m_marks.insert(m_marks.end(), items.begin(), items.end());
}

// Reads the incoming record, whereas OldValue reads the memory. The value starts at zero and the
// outcome of the read is not tested.
template <class T>
T CDMChangeRules::NewValue(const qvb::fieldinfo& field) const {
    T value{};
    F_ReadRecordItem(&field, m_digits, m_record, value);
    return value;
}

// Old only as seen from Pre, whose rules compare it with NewValue. The rules under Post read the
// item just changed through this same method and rely on finding the new value. So Pre has to run
// before a field is stored in the memory and Post after it.
template <class T>
T CDMChangeRules::OldValue(uint16_t item) const {
    T value{};
    m_memory.ReadActive(item, value);
    return value;
}

void CDMChangeRules::Pre(const qvb::fieldinfo& field) {
    // The field itself is marked first, whether or not a rule knows it. The rules then add the
    // items they write and those computed from them.
    m_marks.push_back(field.itemno);
    // P2 holds the rules only ten-level symbols have; an item it handles does not reach P1.
    if (m_memory.GetQuoteGroup() == DMQuoteGroup::kTenLevel && P2(field)) {
        return;
    }
    P1(field);
}

// The group's own rules come first, and an item they handle does not reach Q1. That is why Q2 and
// Q3 repeat the whole treatment of 125, price extremes included, while an item they do not list,
// such as 401, still gets its common rule from Q1.
void CDMChangeRules::Post(const qvb::fieldinfo& field) {
    const uint16_t item = field.itemno;
    switch (m_memory.GetQuoteGroup()) {
        case DMQuoteGroup::kTenLevel:
            if (Q2(item)) {
                return;
            }
            break;
        case DMQuoteGroup::kFiveLevel:
            if (Q3(item)) {
                return;
            }
            break;
        case DMQuoteGroup::kPlain:
            break;
    }
    Q1(item);
}

bool CDMChangeRules::P1(const qvb::fieldinfo& field) {
    switch (field.itemno) {
        case 125:
        case 505: {
            // With no earlier price known the new one stands in: 0 would read as a trade at 0.
            const qvb::tagSPRICE before = OldValue<qvb::tagSPRICE>(field.itemno);
            // 182 keeps the price before this update and has to be taken now, while the memory
            // still holds it. If 125 goes from 1000 to 1010, 182 becomes 1000. A change of 505
            // uses the same item.
            m_memory.WriteActive(182, before != 0 ? before : NewValue<qvb::tagSPRICE>(field));
            Mark({182});
            return true;
        }
        case 401:
            VolumeStep<float>(field);
            return true;
        case 32770:
            VolumeStep<double>(field);
            return true;
        case 420:
            AmountStep<float>(field);
            return true;
        case 32771:
            AmountStep<double>(field);
            return true;
        default:
            return false;
    }
}

// The volume of the last trade from the change of the day's volume, in the volume's own type.
template <class T>
void CDMChangeRules::VolumeStep(const qvb::fieldinfo& field) {
    const T now = NewValue<T>(field);
    const T before = OldValue<T>(field.itemno);
    // An unchanged volume counts as no trade only if the update brings no 125 or one equal to the
    // price in memory. Then 410 keeps its value and nothing more is marked. With a changed price
    // the step goes on and 410 becomes 0. The flag is only ever set here, so whoever owns it must
    // clear it beforehand.
    if (now == before) {
        const qvb::fieldinfo* last = FindField(125);
        if (last == nullptr || NewValue<qvb::tagSPRICE>(*last) == OldValue<qvb::tagSPRICE>(125)) {
            m_noTrade = true;
            return;
        }
    }
    // A volume that went down is a correction, not a trade of negative size.
    const T traded = now - before;
    // A volume going from 5000 to 5300 gives 410 = 300, and going down to 4900 gives 0. The
    // subtraction is done in T and only its result is narrowed, so 32770 keeps steps that two
    // large floats would lose.
    m_memory.WriteActive(410, static_cast<float>(traded < 0 ? T{0} : traded));
    Mark({410, 472, 190});
}

template <class T>
void CDMChangeRules::AmountStep(const qvb::fieldinfo& field) {
    const T now = NewValue<T>(field);
    const T before = OldValue<T>(field.itemno);
    // Unlike the volume, an unchanged amount leaves the earlier 480 standing but still marks it,
    // and it never sets the no-trade flag.
    if (now != before) {
        const T traded = now - before;
        m_memory.WriteActive(480, static_cast<float>(traded < 0 ? T{0} : traded));
    }
    Mark({480});
}

bool CDMChangeRules::P2(const qvb::fieldinfo& field) {
    switch (field.itemno) {
        case 756:
            m_memory.WriteActive(115, NewValue<float>(field));
            Mark({115});
            return true;
        case 757:
            m_memory.WriteActive(116, NewValue<float>(field));
            Mark({116});
            return true;
        case 816: {
            // 816 is a running total and 815 its last step: from 700 to 760 gives 60. With no
            // earlier 816 the old value is 0 and the whole total counts as the step.
            const float traded = NewValue<float>(field) - OldValue<float>(816);
            m_memory.WriteActive(815, traded < 0 ? 0.0f : traded);
            Mark({815, 1477});
            return true;
        }
        case 1991: {
            const qvb::tagSPRICE price = NewValue<qvb::tagSPRICE>(field);
            // One price fills 125, 101 and 102 together. They are written straight to the memory,
            // so the rules for a 125 of its own do not run: 182 and the extremes 130, 131 and 126
            // stay as they are.
            for (uint16_t item : {125, 101, 102}) {
                m_memory.WriteActive(item, price);
            }
            Mark({125, 101, 102, 184, 185});
            return true;
        }
        case 1992: {
            const float volume = NewValue<float>(field);
            m_memory.WriteActive(113, volume);
            m_memory.WriteActive(114, volume);
            Mark({113, 114});
            return true;
        }
        default:
            return false;
    }
}

// Runs after the price is stored, so the value read here is the new one. A 0 in 130, 131 or 126
// means none yet: a first price of 1020 fills all three. With 130 = 1050 and 131 = 1000, a price
// of 1060 changes and marks only 130.
void CDMChangeRules::PriceExtremes(uint16_t priceItem) {
    const qvb::tagSPRICE price = OldValue<qvb::tagSPRICE>(priceItem);
    const qvb::tagSPRICE high = OldValue<qvb::tagSPRICE>(130);
    if (high == 0 || high < price) {
        m_memory.WriteActive(130, price);
        Mark({130});
    }
    const qvb::tagSPRICE low = OldValue<qvb::tagSPRICE>(131);
    if (low == 0 || low > price) {
        m_memory.WriteActive(131, price);
        Mark({131});
    }
    // 126 takes the first price seen while it is empty and is not touched again by later ones.
    if (OldValue<qvb::tagSPRICE>(126) == 0) {
        m_memory.WriteActive(126, price);
        Mark({126});
    }
}

bool CDMChangeRules::Q1(uint16_t item) {
    switch (item) {
        case 125:
            PriceExtremes(125);
            Mark({181, 184, 185});
            return true;
        case 505:
            PriceExtremes(505);
            Mark({184, 185});
            return true;
        case 129:
            Mark({184, 185});
            return true;
        case 401:
            // 401 and 32770 hold the same volume as float and double, and whichever arrives brings
            // the other along; 420 and 32771 work the same way. The partner is written directly,
            // not through another Pre or Post, so the two rules cannot trigger each other.
            m_memory.WriteActive(32770, static_cast<double>(OldValue<float>(401)));
            Mark({32770, 190, 1502});
            return true;
        case 32770:
            m_memory.WriteActive(401, static_cast<float>(OldValue<double>(32770)));
            Mark({401, 190, 1502});
            return true;
        case 420:
            m_memory.WriteActive(32771, static_cast<double>(OldValue<float>(420)));
            Mark({32771, 470, 471});
            return true;
        case 32771:
            m_memory.WriteActive(420, static_cast<float>(OldValue<double>(32771)));
            Mark({420, 470, 471});
            return true;
        case 501:
            Mark({470});
            return true;
        default:
            return false;
    }
}

bool CDMChangeRules::Q2(uint16_t item) {
    // These two ranges are exactly the items of the ten-level buy and sell lists, so any change in
    // the book affects both balance items.
    if ((item >= 113 && item <= 124) || (item >= 766 && item <= 773)) {
        Mark({1501, 1503});
        return true;
    }
    switch (item) {
        case 125:
            PriceExtremes(125);
            // Q1's marks for 125 plus the items that tables B and C compute from the price; 1810
            // is included because it divides by 1776.
            Mark({181, 184, 185, 1776, 1810, 1504, 179});
            return true;
        case 577:
        case 578:
            Mark({776});
            return true;
        case 938:
        case 1495:
            // Marks are not followed from item to item, so a list must name the whole chain: 938
            // enters 1223, which enters 1275, which enters 1279. A new formula in table C has to
            // be added to the lists of its operands. This list is longer than the one for 1483 and
            // 1489, for instance by 1230, which is computed from 938 and 1495 alone.
            Mark({1223, 1222, 1505, 1228, 1234, 1230, 1236, 1232, 1238, 1275, 1281, 1277, 1283, 1279, 1285,
                  1240, 1242, 1254, 1256});
            return true;
        case 941:
        case 1498:
            Mark({1220, 1219, 1506, 1229, 1235, 1231, 1237, 1233, 1239, 1274, 1280, 1276, 1282, 1278, 1284,
                  1241, 1243, 1255, 1257});
            return true;
        case 1202:
        case 1208:
        case 1214:
            // These three are subtracted in 1220, and 1220 in turn enters 1274 and 1276, from
            // which 1278 is made.
            Mark({1220, 1219, 1242, 1243, 1274, 1280, 1276, 1282, 1278, 1284});
            return true;
        case 1205:
        case 1211:
        case 1217:
            Mark({1223, 1222, 1243, 1242, 1275, 1281, 1277, 1283, 1279, 1285});
            return true;
        case 1469:
            Mark({1776, 1810});
            return true;
        case 1480:
            Mark({1504});
            return true;
        case 1483:
        case 1489:
            Mark({1223, 1222, 1505, 1228, 1234, 1232, 1238, 1275, 1281, 1279, 1285, 1240, 1242, 1254, 1256});
            return true;
        case 1486:
        case 1492:
            Mark({1220, 1219, 1506, 1229, 1235, 1233, 1239, 1274, 1280, 1278, 1284, 1241, 1243, 1255, 1257});
            return true;
        default:
            return false;
    }
}

bool CDMChangeRules::Q3(uint16_t item) {
    const bool index = m_memory.GetOwner()->IsIndex();
    // Stops at 122, as the five-level sums do not contain 123 and 124.
    if (item >= 113 && item <= 122) {
        Mark({1501, 1503});
        return true;
    }
    switch (item) {
        case 101:
            // 101 stands in for a missing 125 in 184, and 185 is computed from 184.
            Mark({184, 185});
            return true;
        case 125:
            PriceExtremes(125);
            Mark({181, 184, 185, 1776, 1810, 1504, 179});
            return true;
        // These move computed items of index symbols only; an ordinary symbol passes them over.
        case 937:
        case 1482:
        case 1488:
        case 1494:
            if (index) {
                Mark({1254, 1256});
            }
            // True for ordinary symbols as well: the item counts as handled and Q1 is not asked,
            // and the only mark left is the one Pre made for the field itself.
            return true;
        case 938:
        case 1483:
        case 1489:
        case 1495:
            if (index) {
                Mark({1505, 1507, 1810, 1240});
            }
            return true;
        case 940:
        case 1485:
        case 1491:
        case 1497:
            if (index) {
                Mark({1255, 1257});
            }
            return true;
        case 941:
        case 1486:
        case 1492:
        case 1498:
            if (index) {
                Mark({1506, 1507, 1810, 1241});
            }
            return true;
        case 1469:
            Mark({1776, 1810});
            return true;
        case 1505:
        case 1506:
            // 1507 is the difference of these two, and 1810 is 1507 as a percentage.
            Mark({1507, 1810});
            return true;
        default:
            return false;
    }
}
