// xtl_BSearch in its four modes over record sets and record-set files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "base/dated_search.h"
#include "base/qv_except.h"
#include "tests/support/install_tree.h"

namespace {

// Records of a date (item 144) and a price (item 125).
const qvb::fieldinfo kDatedFields[] = {{144, 0, 4, IDT_XDATE}, {125, 0, 4, IDT_PRICE}};

// Builds a set with one record per date, in the order given. The binary search relies on ascending
// dates, so callers pass them sorted; the price field is not set.
qvb::recordset dated_set(const std::vector<uint32_t>& dates) {
    qvb::recordset set(2, kDatedFields, static_cast<unsigned>(dates.size()), 0);
    // The records must exist before set_fieldbyitem can fill them by index.
    set.set_reccount(static_cast<unsigned>(dates.size()));
    for (size_t i = 0; i < dates.size(); ++i) {
        set.set_fieldbyitem(static_cast<int>(i), 144, &dates[i]);
    }
    return set;
}

// One search and the index it must return. With last false the result is the first record on or
// after the key (equal true) or strictly after it (equal false), and the count when there is none.
// With last true it is the last record on or before the key, or strictly before it, and -1 when
// there is none.
struct Case {
    uint32_t key;
    bool last, equal;
    int expected;
};

// Dates 20240102, 20240103, 20240103, 20240105.
const Case kCases[] = {
    {20240103, false, true, 1},  {20240103, false, false, 3}, {20240103, true, true, 2},
    {20240103, true, false, 0},  {20240101, true, true, -1},  {20240101, false, true, 0},
    {20240106, false, true, 4},  {20240106, true, true, 3},   {20240106, true, false, 3},
    {20240101, false, false, 0}, {20240104, true, true, 2},   {20240104, false, true, 3},
};
// The repeated 20240103 makes the four modes differ, giving 1, 3, 2 and 0, and the missing
// 20240104 shows a key that falls between records.
const std::vector<uint32_t> kDates = {20240102, 20240103, 20240103, 20240105};

}  // namespace

TEST(DatedSearch, FourModesOverARecordSet) {
    const qvb::recordset set = dated_set(kDates);
    for (const Case& c : kCases) {
        const CBSearchDateForRecordSet search(&set, qvb::xdate(c.key), 144);
        EXPECT_EQ(xtl_BSearch(c.last, c.equal, &search), c.expected)
            << "key " << c.key << " last " << c.last << " equal " << c.equal;
    }
}

TEST(DatedSearch, FourModesOverAFileMoveItsCursor) {
    const qvtest::TempFolder dir("qvsearch");
    const std::string path = dir.path("d.rs");
    {
        // This writer lives in its own scope, so it is gone before the file is opened again for
        // searching.
        qvb::rsfile f;
        ASSERT_TRUE(f.create(path.c_str(), 2, kDatedFields, 0));
        for (uint32_t d : kDates) {
            f.begin_append();
            // The date is the first field, so its four bytes go to the start of the record. Each
            // record takes begin_append, the fill and then flush.
            std::memcpy(f.get_record(), &d, 4);
            ASSERT_TRUE(f.flush());
        }
    }
    qvb::rsfile f;
    ASSERT_TRUE(f.open(path.c_str()));
    for (const Case& c : kCases) {
        const CBSearchDateForRSFile search(&f, qvb::xdate(c.key), 144);
        EXPECT_EQ(search.GetCount(), 4);
        EXPECT_EQ(xtl_BSearch(c.last, c.equal, &search), c.expected)
            << "key " << c.key << " last " << c.last << " equal " << c.equal;
    }
    qvb::xdate d;
    const CBSearchDateForRSFile search(&f, qvb::xdate(1), 144);
    // Fetching a date moves the file's own cursor, as recno shows below, so code that needs its
    // place in the file must restore it after a search.
    ASSERT_TRUE(search.GetDateAtPos(3, d));
    EXPECT_EQ(d.get_date(), 20240105u);
    EXPECT_EQ(f.recno(), 3u);
    // Positions run from 0 to 3 here; 4 is refused.
    EXPECT_FALSE(search.GetDateAtPos(4, d));

    // Item 145 is not in the file, so no record compares and the lower bound stays at 0.
    const CBSearchDateForRSFile missing(&f, qvb::xdate(20240103), 145);
    EXPECT_EQ(xtl_BSearch(false, true, &missing), 0);
    f.close();
    const CBSearchDateForRSFile closed(&f, qvb::xdate(20240103), 144);
    EXPECT_EQ(closed.GetCount(), 0);
}

TEST(DatedSearch, EmptyAndFieldlessSearches) {
    const qvb::recordset empty = dated_set({});
    const CBSearchDateForRecordSet none(&empty, qvb::xdate(20240101), 144);
    EXPECT_EQ(xtl_BSearch(false, true, &none), 0);
    EXPECT_EQ(xtl_BSearch(false, false, &none), 0);
    // With no records, "the last one before" has nothing to point at and gives -1, while the two
    // modes above give 0, which is also the count.
    EXPECT_EQ(xtl_BSearch(true, true, &none), -1);
    EXPECT_EQ(xtl_BSearch(true, false, &none), -1);

    // Without the date item no record compares: lower bound 0, upper bound the count.
    const qvb::recordset set = dated_set(kDates);
    const CBSearchDateForRecordSet fieldless(&set, qvb::xdate(20240103), 145);
    EXPECT_EQ(xtl_BSearch(false, true, &fieldless), 0);
    EXPECT_EQ(xtl_BSearch(false, false, &fieldless), 4);

    const qvb::recordset nothing;
    const qvb::recordset raw(uint16_t{4}, 1);
    try {
        // The constructor itself must throw, before any search is run. The try block is there to
        // check the code carried by the exception, and ADD_FAILURE is reached only if nothing was
        // thrown.
        CBSearchDateForRecordSet s(&nothing, qvb::xdate(1), 144);
        ADD_FAILURE() << "an empty handle must throw";
    } catch (const qvb::qv_except& e) {
        EXPECT_EQ(e.code(), qvb::QVE_EMPTY);
    }
    try {
        CBSearchDateForRecordSet s(&raw, qvb::xdate(1), 144);
        ADD_FAILURE() << "a raw set must throw";
    } catch (const qvb::qv_except& e) {
        EXPECT_EQ(e.code(), qvb::QVE_NOFIELDTABLE);
    }
}

TEST(DatedSearch, DateFieldsOfOtherTypes) {
    // A u32 field holds the number, a text field its digits, a date-time its date.
    const qvb::fieldinfo fields[] = {
        {1, 0, 4, IDT_DWORD}, {1018, 0, 12, IDT_TEXT}, {50, 0, 8, IDT_XDATETIME}, {125, 0, 4, IDT_PRICE}};
    qvb::recordset set(4, fields, 1, 0);
    set.set_reccount(1);
    const uint32_t num = 20240103;
    // Eight digits, with the rest of the 12-byte field filled with zeros.
    const char text[12] = "20240104";
    // A date-time is two 32-bit numbers, the date first and the time second.
    const uint32_t dt[2] = {20240105, 93000};
    // The number would pass for a date, so the refusal below must come from the field's type and
    // not from its value.
    const int32_t price = 20240106;
    set.set_field(0, 0, &num);
    set.set_field(0, 1, text);
    set.set_field(0, 2, dt);
    set.set_field(0, 3, &price);
    const struct {
        uint16_t item;
        bool ok;
        uint32_t date;
    } cases[] = {{1, true, 20240103}, {1018, true, 20240104}, {50, true, 20240105}, {125, false, 0}};
    for (const auto& c : cases) {
        const CBSearchDateForRecordSet search(&set, qvb::xdate(1), c.item);
        // Starts at 7 to show that a refused field sets the date to 0 and does not leave it alone.
        qvb::xdate d(7);
        EXPECT_EQ(search.GetDateAtPos(0, d), c.ok) << c.item;
        EXPECT_EQ(d.get_date(), c.date) << c.item;
    }
}

namespace {

// A time predicate over a plain vector, as the stores build on CBSearchTime.
class VectorTimes : public CBSearchTime {
public:
    // The base class takes the count once, here, and the times are copied, so the caller's vector
    // may go away.
    VectorTimes(const qvb::xtime& key, const std::vector<uint32_t>& times)
        : CBSearchTime(key, static_cast<int>(times.size())), m_times(times) {}
    // Expects a position from 0 up to the count given to the base class, and reports success for
    // each one.
    bool GetTimeAtPos(int position, qvb::xtime& time) const override {
        time = qvb::xtime(m_times[static_cast<size_t>(position)]);
        return true;
    }

private:
    std::vector<uint32_t> m_times;
};

}  // namespace

TEST(DatedSearch, TimePredicatesFollowTheSameRules) {
    // The braced list is a temporary that ends with this statement; the search uses the copy it
    // took. The repeated 93100 again sets the four modes apart: 1, 3, 2 and 0.
    const VectorTimes search(qvb::xtime(93100), {93000, 93100, 93100, 93200});
    EXPECT_EQ(xtl_BSearch(false, true, &search), 1);
    EXPECT_EQ(xtl_BSearch(false, false, &search), 3);
    EXPECT_EQ(xtl_BSearch(true, true, &search), 2);
    EXPECT_EQ(xtl_BSearch(true, false, &search), 0);
}
