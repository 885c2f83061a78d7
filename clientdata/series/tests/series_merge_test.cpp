// The real-time bar merged into the last bar for every period, the reference price for missing
// prices, the backward adjustment, bars fed from outside and the decoding of bar records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "clientdata/series/tests/series_fixture.h"

namespace {

using seriestest::BarRow;
using seriestest::SeriesProbe;

// Turns a bar into one line of text, so a failed comparison prints the whole bar. Prices are
// rounded to two decimals and volume and amount to whole numbers, so smaller float differences do
// not fail a test. The bar's time is not part of the text.
std::string MergeText(const TABaseData& b) {
    char text[160];
    std::snprintf(text, sizeof text, "%u %.2f %.2f %.2f %.2f %.0f %.0f", b.date.get_date(), b.open, b.high, b.low,
                  b.close, b.volume, b.amount);
    return text;
}

// Keeps the series' order, so comparing two lists also checks the number of bars and their
// sequence.
std::vector<std::string> MergeTexts(const std::vector<TABaseData>& bars) {
    std::vector<std::string> out;
    for (const TABaseData& b : bars) {
        out.push_back(MergeText(b));
    }
    return out;
}

// The real-time record of one moment.
struct Moment {
    // 0 stands for a record without a date, which the merge declines.
    uint32_t date;
    double open, high, low, close, volume, amount;
    // Rows that leave this out pass 0, meaning no reference price to fall back on.
    double reference = 0;
};

// Maps the plain fields to the item numbers the series decodes. A missing price is passed as 0
// rather than left out, which is how the zero-price cases below are made.
qvb::recordset MomentRecord(const Moment& m) {
    return seriestest::Records({{144, static_cast<double>(m.date)},
                                {126, m.open},
                                {130, m.high},
                                {131, m.low},
                                {125, m.close},
                                {401, m.volume},
                                {420, m.amount},
                                {129, m.reference}},
                               2);
}

// Each case drives one series through its steps, so a step starts from the bars the previous one
// left. The whole list is compared after each step, which also catches a change to an older bar.
TEST(CTASymbolDataMerge, TheRealTimeBarJoinsTheLastBarOfItsPeriod) {
    struct Step {
        Moment now;
        // What UpdateLastData must return. When it is false the bars must stay as they were. A
        // zero high, low or close is filled from the reference price, but a zero open declines the
        // bar even when a reference of 10.5 is at hand.
        bool result;
        std::vector<std::string> bars;  // after the step
    };
    struct Case {
        const char* name;
        // Value for SetDataCycle: in these cases 0 is day, 1 week, 2 month, 3 quarter, 5 year and
        // 7 a minute period. The multi-day period, 4, needs stored history and is tested with the
        // stores.
        int cycle;
        // Rows hold date, open, high, low, close, volume, amount and, for minute bars, a time. An
        // empty list starts the series without bars.
        std::vector<BarRow> stored;
        std::vector<Step> steps;
    };
    // A day bar is replaced outright: low 9 becomes 9.9. A longer bar is combined: it keeps its
    // open, widens high and low, and takes the new close and date. In the week case the stored
    // volume 1000 plus the day's 300 gives 1300. The next record of that date carries a running
    // total of 500, so just 500 - 300 = 200 is added, giving 1500; the amount goes 13300 + (5500 -
    // 3300) = 15500 in the same way.
    const std::vector<Case> cases = {
        {"day: the same date replaces, a new date appends", 0, {{20240102, 10, 11, 9, 10.5f, 1000, 10000}},
         {{{20240102, 10.1, 11.5, 9.9, 11, 1500, 16000}, true, {"20240102 10.10 11.50 9.90 11.00 1500 16000"}},
          {{20240103, 11, 11.2, 10.8, 11.1, 200, 2200},
           true,
           {"20240102 10.10 11.50 9.90 11.00 1500 16000", "20240103 11.00 11.20 10.80 11.10 200 2200"}}}},
        {"week, Sunday to Saturday: the whole day's volume first, then only its increase", 1,
         {{20231229, 9, 10, 8, 9.5f, 700, 7000}, {20240102, 10, 11, 9.5f, 10.5f, 1000, 10000}},
         {{{20240103, 10.6, 11.5, 10.2, 11.2, 300, 3300},
           true,
           {"20231229 9.00 10.00 8.00 9.50 700 7000", "20240103 10.00 11.50 9.50 11.20 1300 13300"}},
          {{20240103, 10.6, 11.6, 9.4, 11.0, 500, 5500},
           true,
           {"20231229 9.00 10.00 8.00 9.50 700 7000", "20240103 10.00 11.60 9.40 11.00 1500 15500"}},
          {{20240107, 11, 11.1, 10.9, 11, 40, 440},
           true,
           {"20231229 9.00 10.00 8.00 9.50 700 7000", "20240103 10.00 11.60 9.40 11.00 1500 15500",
            "20240107 11.00 11.10 10.90 11.00 40 440"}},
          {{20240113, 11, 12, 10, 11.5, 90, 990},
           true,
           {"20231229 9.00 10.00 8.00 9.50 700 7000", "20240103 10.00 11.60 9.40 11.00 1500 15500",
            "20240113 11.00 12.00 10.00 11.50 90 990"}}}},
        {"month", 2, {{20240115, 10, 11, 9, 10, 100, 1000}},
         {{{20240131, 10, 12, 9.5, 11, 50, 500}, true, {"20240131 10.00 12.00 9.00 11.00 150 1500"}},
          {{20240201, 11, 11, 11, 11, 5, 55},
           true,
           {"20240131 10.00 12.00 9.00 11.00 150 1500", "20240201 11.00 11.00 11.00 11.00 5 55"}}}},
        {"quarter", 3, {{20240105, 10, 11, 9, 10, 100, 1000}},
         {{{20240331, 10, 10.5, 8.5, 9, 10, 100}, true, {"20240331 10.00 11.00 8.50 9.00 110 1100"}},
          {{20240401, 9, 9, 9, 9, 1, 9},
           true,
           {"20240331 10.00 11.00 8.50 9.00 110 1100", "20240401 9.00 9.00 9.00 9.00 1 9"}}}},
        {"year", 5, {{20230105, 10, 11, 9, 10, 100, 1000}},
         {{{20231231, 10, 13, 9, 12, 10, 100}, true, {"20231231 10.00 13.00 9.00 12.00 110 1100"}},
          {{20240101, 12, 12, 12, 12, 1, 12},
           true,
           {"20231231 10.00 13.00 9.00 12.00 110 1100", "20240101 12.00 12.00 12.00 12.00 1 12"}}}},
        {"minute bars only ever append", 7, {{20240102, 10, 10, 10, 10, 5, 50, 93500}},
         {{{20240102, 10, 10.2, 10, 10.1, 9, 90},
           true,
           {"20240102 10.00 10.00 10.00 10.00 5 50", "20240102 10.00 10.20 10.00 10.10 9 90"}}}},
        {"an empty series takes the real-time bar", 1, {},
         {{{20240103, 10, 11, 9, 10, 100, 1000}, true, {"20240103 10.00 11.00 9.00 10.00 100 1000"}}}},
        {"zero prices take the reference price", 0, {{20240102, 10, 11, 9, 10, 1000, 10000}},
         {{{20240103, 10.2, 0, 0, 0, 10, 100, 10.5},
           true,
           {"20240102 10.00 11.00 9.00 10.00 1000 10000", "20240103 10.20 10.50 10.50 10.50 10 100"}}}},
        {"no open price: declined", 0, {{20240102, 10, 11, 9, 10, 1000, 10000}},
         {{{20240103, 0, 11, 9, 10.5, 10, 100, 10.5}, false, {"20240102 10.00 11.00 9.00 10.00 1000 10000"}}}},
        {"no date: declined", 0, {{20240102, 10, 11, 9, 10, 1000, 10000}},
         {{{0, 10, 11, 9, 10.5, 10, 100}, false, {"20240102 10.00 11.00 9.00 10.00 1000 10000"}}}},
    };
    for (const Case& c : cases) {
        SeriesProbe s;
        // The merge needs a symbol; without one UpdateLastData declines, as the next test shows.
        s.adopt(CSymbolInfo(0x1A, "600001"));
        s.SetDataCycle(c.cycle);
        // The series is still empty here, so the list is taken whole. On a series that holds bars
        // the same call follows the length rules tested in BarsFedFromOutside.
        s.SetBaseDataVec(seriestest::Bars(c.stored));
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // The record has to be set first: UpdateLastData takes no argument and works from the
            // latest values the series holds.
            s.SetMemoryData(MomentRecord(c.steps[i].now));
            EXPECT_EQ(s.UpdateLastData(), c.steps[i].result) << c.name << ", step " << i;
            EXPECT_EQ(MergeTexts(s.GetBaseDataVec()), c.steps[i].bars) << c.name << ", step " << i;
        }
    }
}

// The record is the one that an empty series with a symbol accepts above, so the missing symbol is
// what makes the merge decline.
TEST(CTASymbolDataMerge, WithoutASymbolNothingIsMerged) {
    SeriesProbe s;
    s.SetMemoryData(MomentRecord({20240103, 10, 11, 9, 10, 100, 1000}));
    EXPECT_FALSE(s.UpdateLastData());
    EXPECT_TRUE(s.GetBaseDataVec().empty());
}

// same_group tells whether two dates fall into one bar of the given type. Type '5' answers false
// even for two equal dates, in line with minute bars being appended and not combined.
TEST(CTASymbolDataMerge, WeeksRunSundayToSaturday) {
    struct Case {
        history_t type;
        uint32_t a, b;
        bool same;
    };
    // Equal dates are not enough for a week: 19691332 does not match itself, because no day number
    // can be found for it. Months compare the year too, so January 2024 and January 2023 differ,
    // and quarters split between 30 September and 1 October.
    const std::vector<Case> cases = {
        {'W', 20240106, 20240107, false},  // Saturday, then Sunday
        {'W', 20240107, 20240113, true},   // Sunday to Saturday
        {'W', 20231231, 20240106, true},   // across the year
        {'W', 19691231, 19700101, true},   // 1969 converts while the date is valid
        {'W', 19691332, 19691332, false},  // an invalid date before 1970 has no day number
        {'D', 20240106, 20240106, true},
        {'M', 20240131, 20230131, false},
        {'S', 20240401, 20240630, true},
        {'S', 20240930, 20241001, false},
        {'Y', 20240101, 20241231, true},
        {'U', 20240105, 20240105, true},
        {'5', 20240105, 20240105, false},
    };
    SeriesProbe s;
    for (const Case& c : cases) {
        EXPECT_EQ(s.same_group(c.type, c.a, c.b), c.same) << c.type << " " << c.a << " " << c.b;
    }
}

// Two ex-rights records, the later applied first: a 10-for-1 rights issue at 5.00 with 0.20 cash
// and 0.05 extra cash (d = 0.1, h = 0.2 - 5 x 0.1 + 0.05 = -0.25), then an earlier 3-for-10 bonus
// with 0.50 cash (d = 0.3, h = 0.5): P' = (P x 1.1 - 0.25) x 1.3 + 0.5.
TEST(CTASymbolDataMerge, BackwardAdjustmentAppliesTheLaterRecordFirst) {
    XdrData bonus;
    bonus.date = qvb::xdate(20230601);
    bonus.cashPerShare = 0.5f;
    bonus.sharesPerShareA = 0.3f;
    XdrData rights;
    rights.date = qvb::xdate(20231101);
    rights.cashPerShare = 0.2f;
    // These shares are paid for, so they raise d by 0.1 and also take 5 x 0.1 = 0.5 off h. The
    // bonus shares in sharesPerShareA raise d alone.
    rights.sharesPerShareB = 0.1f;
    rights.pricePerNewShare = 5.0f;
    rights.extraCashPerShare = 0.05f;

    TABaseData bar = seriestest::Bar({20240103, 10, 12, 8, 11, 100, 1000});
    // The records are passed oldest first, and the function has to work back from the newest. The
    // order matters: applying the bonus first would turn the open of 10 into (10 x 1.3 + 0.5) x
    // 1.1 - 0.25 = 14.6 instead of 14.475.
    SeriesProbe::price_forward(bar, {bonus, rights});
    EXPECT_NEAR(bar.open, 14.475, 1e-4);   // (10 x 1.1 - 0.25) x 1.3 + 0.5
    EXPECT_NEAR(bar.high, 17.335, 1e-4);   // (12 x 1.1 - 0.25) x 1.3 + 0.5
    EXPECT_NEAR(bar.low, 11.615, 1e-4);    // (8 x 1.1 - 0.25) x 1.3 + 0.5
    EXPECT_NEAR(bar.close, 15.905, 1e-4);  // (11 x 1.1 - 0.25) x 1.3 + 0.5
    // The adjustment changes prices and leaves the volume alone.
    EXPECT_EQ(bar.volume, 100);

    // The same real-time record merged into an empty series under a dividend mode.
    const auto mergeUnder = [&](char mode, SeriesProbe& s) {
        s.adopt(CSymbolInfo(0x1A, "600001"));
        CDividenMode dividend;
        dividend.mode = mode;
        // The mode and the ex-rights records must both be in place before UpdateLastData, which
        // adjusts the bar while merging it.
        s.SetDividend(dividend);
        s.set_his_xdr({bonus, rights});
        // These are the same raw prices as in the bar adjusted directly above, so the merge must
        // arrive at the same four results.
        s.SetMemoryData(MomentRecord({20240103, 10, 12, 8, 11, 100, 1000}));
        return s.UpdateLastData();
    };
    SeriesProbe s;
    ASSERT_TRUE(mergeUnder(2, s));  // backward
    // An assertion that ends the test, because the next line indexes the first bar.
    ASSERT_EQ(s.GetBaseDataVec().size(), 1u);
    const TABaseData& merged = s.GetBaseDataVec()[0];
    EXPECT_NEAR(merged.open, 14.475, 1e-4);
    EXPECT_NEAR(merged.high, 17.335, 1e-4);
    EXPECT_NEAR(merged.low, 11.615, 1e-4);
    EXPECT_NEAR(merged.close, 15.905, 1e-4);
    EXPECT_EQ(merged.volume, 100);
    // Forward mode leaves the real-time prices alone (the store adjusts the history).
    SeriesProbe f;
    // A fresh series, so the bar compared below cannot be left over from the backward merge.
    ASSERT_TRUE(mergeUnder(1, f));
    EXPECT_EQ(MergeTexts(f.GetBaseDataVec()), (std::vector<std::string>{"20240103 10.00 12.00 8.00 11.00 100 1000"}));
}

// SetBaseDataVec goes by the number of bars given against the number held: a longer list adds its
// tail, an equal one renews the last bar, a shorter one is ignored and an empty one clears the
// series.
TEST(CTASymbolDataMerge, BarsFedFromOutside) {
    const std::vector<TABaseData> three = seriestest::Bars(
        {{20240102, 1, 1, 1, 1, 1, 1}, {20240103, 2, 2, 2, 2, 2, 2}, {20240104, 3, 3, 3, 3, 3, 3}});
    struct Case {
        const char* name;
        size_t held;        // first bars of `three` held before
        size_t given;       // first bars of the changed list given
        std::vector<uint32_t> dates;  // after
        // Shows where the last bar came from: given closes are ten times the held ones, so 30 is
        // the given third bar and 3 the held one. It is not looked at when the series ends up
        // empty.
        float last_close;
    };
    const std::vector<Case> cases = {
        {"more bars append the new tail", 1, 3, {20240102, 20240103, 20240104}, 30},
        {"as many replace the last", 2, 2, {20240102, 20240103}, 20},
        {"fewer change nothing", 3, 2, {20240102, 20240103, 20240104}, 3},
        {"none empties", 2, 0, {}, 0},
        {"into an empty series", 0, 2, {20240102, 20240103}, 20},
    };
    for (const Case& c : cases) {
        SeriesProbe s;
        s.SetBaseDataVec(std::vector<TABaseData>(three.begin(), three.begin() + static_cast<long>(c.held)));
        // The given list carries changed prices, so that what was taken from it shows.
        std::vector<TABaseData> given(three.begin(), three.begin() + static_cast<long>(c.given));
        for (TABaseData& b : given) {
            b.close *= 10;
        }
        // The second call is the one under test; the first just filled the empty series with the
        // held bars.
        s.SetBaseDataVec(given);
        std::vector<uint32_t> dates;
        for (const TABaseData& b : s.GetBaseDataVec()) {
            dates.push_back(b.date.get_date());
        }
        EXPECT_EQ(dates, c.dates) << c.name;
        // The case that empties the series has no last bar, and back() must not be called on an
        // empty vector.
        if (!s.GetBaseDataVec().empty()) {
            EXPECT_EQ(s.GetBaseDataVec().back().close, c.last_close) << c.name;
        }
    }
}

// A bar record decodes every item of the bar layout; the close comes from whichever of items
// 125 and 127 stands later, real-time items are left out, and the read is finished when the
// records reach the stored total.
TEST(CTASymbolDataMerge, BarRecordsDecodeEveryBarItem) {
    // The values differ from item to item, so a value decoded into the wrong field shows. Item 127
    // follows 125 in this layout, which is why the close must be 10.35 and not 10.24.
    const qvb::recordset records = seriestest::Records(
        {{144, 20240103},
         {143, 93500},
         {145, 20240102},
         {126, 10.01},
         {130, 10.52},
         {131, 9.83},
         {125, 10.24},
         {127, 10.35},
         {205, 7.5},
         {401, 123456},
         {420, 9876543},
         {1505, 11},
         {1506, 12},
         {530, 530},
         {531, 531},
         {532, 532},
         {129, 99},
         {2020, 0, "Alpha"}},
        2, 3);
    // Three records are parsed each time: they reach a stored total of 3 or 2, but not 4.
    struct Case {
        unsigned total;
        bool finished;
    };
    for (const Case& c : std::vector<Case>{{3, true}, {2, true}, {4, false}}) {
        SeriesProbe s;
        s.set_total(c.total);
        s.parse(records);
        EXPECT_EQ(s.IsFinished(), c.finished) << c.total;
        // Ends the test before the third bar is indexed if fewer were decoded.
        ASSERT_EQ(s.GetBaseDataVec().size(), 3u);
        const TABaseData& b = s.GetBaseDataVec()[2];
        EXPECT_EQ(b.date.get_date(), 20240103u);
        EXPECT_EQ(b.time.get_time(), 93500u);
        EXPECT_EQ(b.date2.get_date(), 20240102u);
        EXPECT_FLOAT_EQ(b.open, 10.01f);
        EXPECT_FLOAT_EQ(b.high, 10.52f);
        EXPECT_FLOAT_EQ(b.low, 9.83f);
        EXPECT_FLOAT_EQ(b.close, 10.35f);
        EXPECT_FLOAT_EQ(b.item205, 7.5f);
        EXPECT_FLOAT_EQ(b.volume, 123456);
        EXPECT_FLOAT_EQ(b.amount, 9876543);
        EXPECT_FLOAT_EQ(b.inamt, 11);
        EXPECT_FLOAT_EQ(b.outamt, 12);
        EXPECT_EQ(b.advance, 530u);
        EXPECT_EQ(b.decline, 531u);
        EXPECT_EQ(b.item532, 532u);
        EXPECT_EQ(s.GetMemoryData().refPrice, 0) << "a bar read leaves the latest values alone";
        EXPECT_EQ(s.GetMemoryData().name, "");
    }
}

// One record feeds two places: the close goes to GetRealTimeData, the reference price, share base
// and similar values to GetMemoryData. No symbol is set, so filling these values does not depend
// on one, unlike merging them.
TEST(CTASymbolDataMerge, ARealTimeRecordFillsTheLatestValues) {
    SeriesProbe s;
    s.SetMemoryData(seriestest::Records({{2020, 0, "Alpha"},
                                         {129, 10.5},
                                         {1469, 5000},
                                         {184, 0.3},
                                         {185, 2.9},
                                         {410, 77},
                                         {190, 1.25},
                                         {132, 10.4},
                                         {133, 10.6},
                                         {1504, 8},
                                         {125, 10.8}},
                                        2));
    const TAMemoryData& m = s.GetMemoryData();
    EXPECT_EQ(m.name, "Alpha");
    // The symbol's name is taken from the record as well.
    EXPECT_EQ(s.GetSymbolName(), "Alpha");
    EXPECT_FLOAT_EQ(m.refPrice, 10.5f);
    EXPECT_FLOAT_EQ(m.shareBase, 5000);
    EXPECT_FLOAT_EQ(m.change, 0.3f);
    EXPECT_FLOAT_EQ(m.changeRatio, 2.9f);
    EXPECT_FLOAT_EQ(m.curVolume, 77);
    EXPECT_FLOAT_EQ(m.turnover, 1.25f);
    EXPECT_FLOAT_EQ(m.item132, 10.4f);
    EXPECT_FLOAT_EQ(m.item133, 10.6f);
    EXPECT_FLOAT_EQ(m.item1504, 8);
    EXPECT_FLOAT_EQ(s.GetRealTimeData().close, 10.8f);
    // An empty set changes nothing.
    s.SetMemoryData(qvb::recordset());
    EXPECT_EQ(s.GetMemoryData().name, "Alpha");
}

}  // namespace

namespace {

// Whatever type a layout stores a bar item in, the series reads it as the field reader does.
TEST(CTASymbolDataMerge, EveryStoredTypeDecodesAsTheFieldReaderReadsIt) {
    struct Case {
        uint8_t type;
        uint8_t length;
        double value;
    };
    // 123456789 has more digits than a float can hold, so the series can match it just as closely
    // as the field reader does, not exactly.
    const std::vector<Case> cases = {
        {IDT_PRICE, 4, 12.34}, {IDT_FLOAT, 4, 12.5},   {IDT_DOUBLE, 8, 12.345}, {IDT_DWORD, 4, 1234},
        {IDT_WORD, 2, 77},     {IDT_CURRENCY, 8, 9.87}, {IDT_TEXT, 8, 3.25},     {IDT_INT64, 8, 123456789},
    };
    for (const Case& c : cases) {
        // The offsets are passed as 0, and the writes below use those the set reports. Open and
        // volume share the type under test, so it is checked for a price and for a quantity.
        const qvb::fieldinfo fields[] = {{144, 0, 4, IDT_XDATE}, {126, 0, c.length, c.type}, {401, 0, c.length, c.type}};
        qvb::recordset records(3, fields, 1, 0);
        records.set_reccount(1);
        // Blanking comes before the writes; done afterwards it would wipe the values.
        records.set_record_blank(0);
        uint8_t* record = const_cast<uint8_t*>(records.get_record(0));
        CItemWriter(record + records.get_fieldinfo(0)->offset, IDT_XDATE, 4, 3).Write(qvb::xdate(20240103));
        for (int f : {1, 2}) {
            const qvb::fieldinfo* info = records.get_fieldinfo(f);
            CItemWriter writer(record + info->offset, info->type, info->length, 3);
            if (c.type == IDT_TEXT) {
                // 3.25 becomes "3.250000", eight characters, which exactly fill the text field.
                writer.Write(std::to_string(c.value));
            } else {
                writer.Write(c.value);
            }
        }
        float want = 0;
        const qvb::fieldinfo* open = records.get_fieldinfo(1);
        // The expected value comes from the field reader on the same bytes, not from the number in
        // the table.
        CItemReader(record + open->offset, open->type, open->length, 3).Read(want);

        SeriesProbe s;
        // Must be the 3 given to the writers and the reader, or the two decodings would not be
        // comparable.
        s.set_digits(3);
        s.parse(records);
        // The type is a uint8_t, which a stream would print as a character, hence the conversion
        // to int.
        ASSERT_EQ(s.GetBaseDataVec().size(), 1u) << int(c.type);
        EXPECT_EQ(s.GetBaseDataVec()[0].date.get_date(), 20240103u) << int(c.type);
        // Compared exactly on purpose: both readings must give the same float, rounding included.
        EXPECT_EQ(s.GetBaseDataVec()[0].open, want) << int(c.type);
        EXPECT_EQ(s.GetBaseDataVec()[0].volume, want) << int(c.type);
        // Checks the reader itself, since two readings could agree on a wrong value. The tolerance
        // is a thousandth of the value, about 1.2 for 1234.
        EXPECT_NEAR(want, c.value, 1e-3 * c.value) << int(c.type);
    }
}

}  // namespace

namespace {

// tmk_skip gives the number of leading bars to drop: 120 minutes divided by the bar length, on
// Mondays, for the listed markets, and no more than there are records.
TEST(CTASymbolDataMerge, TheMondaySkipOfTodaysMinuteBarsIsBoundedByTheRecords) {
    struct Case {
        unsigned char service;
        uint32_t date;
        // 0 has to be ruled out before 120 is divided by it.
        int minutes;
        unsigned records;
        unsigned skip;
    };
    // With 5-minute bars 120 / 5 = 24 are skipped, with 45-minute bars 120 / 45 = 2. When just 10
    // records exist, the 24 is cut to 10, so the skip cannot run past the end.
    const std::vector<Case> cases = {
        {0x31, 20240108, 5, 48, 24},   // Monday, 5-minute bars
        {0x3B, 20240108, 1, 240, 120}, {0x3C, 20240108, 15, 16, 8}, {0x3D, 20240108, 60, 4, 2},
        {0x31, 20240108, 30, 8, 4},    {0x31, 20240108, 45, 8, 2},  // integer division
        {0x31, 20240108, 5, 10, 10},   // fewer records than the skip: all of them, no further
        {0x31, 20240108, 5, 0, 0},
        {0x31, 20240109, 5, 48, 0},    // Tuesday
        {0x31, 20240107, 5, 48, 0},    // Sunday
        {0x21, 20240108, 5, 48, 0},    // another market
        {0x31, 20240108, 0, 48, 0},    // a day-based period
        {0x31, 20240108, 121, 48, 0},  // longer bars than two hours
        {0x31, 0, 5, 48, 0},           // no market date
    };
    for (const Case& c : cases) {
        // The service is printed in hex, as in the table; std::dec then switches back, because the
        // stream would otherwise print the date and the counts in hex too.
        EXPECT_EQ(SeriesProbe::tmk_skip(c.service, c.date, c.minutes, c.records), c.skip)
            << std::hex << int(c.service) << std::dec << " " << c.date << " " << c.minutes << " " << c.records;
    }
}

}  // namespace
