// Clipping record sets and copying records between sets and files, with equal and with
// different layouts, and copying past the end of either side.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/item_rw.h"
#include "base/qv_except.h"
#include "base/record_copy.h"
#include "tests/support/install_tree.h"

namespace {

// {date, open, close} and {date, close, volume}.
const qvb::fieldinfo kDOC[] = {{144, 0, 4, IDT_XDATE}, {102, 0, 4, IDT_PRICE}, {125, 0, 4, IDT_PRICE}};
// Close is the second field here and the third in kDOC, so copying the bytes as they stand would
// put an open price in its place and the tests would notice.
const qvb::fieldinfo kDCV[] = {{144, 0, 4, IDT_XDATE}, {125, 0, 4, IDT_PRICE}, {3, 0, 4, IDT_DWORD}};

uint32_t u32_at(const uint8_t* p) {
    uint32_t v;
    // Copies the bytes out because a field inside a record need not be aligned for a direct 32-bit
    // read.
    std::memcpy(&v, p, 4);
    return v;
}

// n records: date 20240101 + i, open 1000 + i, close 2000 + i.
qvb::recordset doc_set(unsigned n) {
    qvb::recordset set(3, kDOC, n, 0);
    set.set_reccount(n);
    for (unsigned i = 0; i < n; ++i) {
        const uint32_t rec[3] = {20240101 + i, 1000 + i, 2000 + i};
        set.set_record(static_cast<int>(i), rec);
    }
    return set;
}

class RecordCopyTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return dir_.path(name); }

    qvtest::TempFolder dir_{"qvcopy"};
};

}  // namespace

TEST(RecordClip, KeepsAWindowAndTheCapacity) {
    // The window is cut to what exists: from position 8 of 10 records, a request for 5 leaves 2,
    // starting at 20240109. A start at or past the count leaves an empty set.
    struct Case {
        unsigned pos, n, count;
        uint32_t first_date;
    } cases[] = {
        {2, 3, 3, 20240103}, {12, 3, 0, 0}, {8, 5, 2, 20240109}, {0, 10, 10, 20240101}, {10, 1, 0, 0}};
    for (const Case& c : cases) {
        qvb::recordset set = doc_set(10);
        xtl_ClipRecordSetByPos(set, c.pos, c.n);
        EXPECT_EQ(set.get_reccount(), c.count) << c.pos << "," << c.n;
        EXPECT_EQ(set.get_capacity(), 10u);
        if (c.count != 0) {
            EXPECT_EQ(u32_at(set.get_record(0)), c.first_date) << c.pos << "," << c.n;
            // The last date has to follow from the first and the count, so a window of the right
            // size with the wrong records at its end is noticed.
            EXPECT_EQ(u32_at(set.get_record(static_cast<int>(c.count) - 1)), c.first_date + c.count - 1);
        }
    }
    // A set without a layout is an error, unlike a window that merely comes out empty.
    qvb::recordset empty;
    EXPECT_THROW(xtl_ClipRecordSetByPos(empty, 0, 1), qvb::qv_except);
}

TEST(RecordCopy, SameLayoutCopiesWholeRecords) {
    const qvb::recordset source = doc_set(5);
    qvb::recordset dest(3, kDOC, 4, 0);
    dest.set_reccount(4);
    // Source records 2, 3 and 4 go to positions 1, 2 and 3. Record 0 stays as it was, which is all
    // zero.
    EXPECT_TRUE(xtl_CopyRecordSet(dest, 1, source, 2, 3, 2));
    EXPECT_EQ(u32_at(dest.get_record(0)), 0u);
    EXPECT_EQ(std::memcmp(dest.get_record(1), source.get_record(2), 12), 0);
    EXPECT_EQ(std::memcmp(dest.get_record(3), source.get_record(4), 12), 0);
    EXPECT_TRUE(xtl_CopyRecordSet(dest, 0, source, 0, 0, 2));  // nothing to copy
}

TEST(RecordCopy, DifferentLayoutsPairFieldsByItemAndConvert) {
    const qvb::recordset source = doc_set(5);
    qvb::recordset dest(3, kDCV, 5, 0);
    dest.set_reccount(5);
    for (int i = 0; i < 5; ++i) {
        // Fills the destination first, so the zero volume expected below shows that the copy
        // clears a field without a source and does not leave the old value.
        const uint32_t junk[3] = {1, 2, 3};
        dest.set_record(i, junk);
    }
    EXPECT_TRUE(xtl_CopyRecordSet(dest, 0, source, 0, 5, 2));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(u32_at(dest.get_record(i)), 20240101u + i);
        EXPECT_EQ(u32_at(dest.get_record(i) + 4), 2000u + i);
        EXPECT_EQ(u32_at(dest.get_record(i) + 8), 0u) << "volume has no source and stays zero";
    }

    // Conversion uses the digits: a price of 2000 at two digits into a float of 20.
    const qvb::fieldinfo as_float[] = {{125, 0, 4, IDT_FLOAT}};
    qvb::recordset floats(1, as_float, 1, 0);
    floats.set_reccount(1);
    EXPECT_TRUE(xtl_CopyRecordSet(floats, 0, source, 0, 1, 2));
    float f = 0;
    std::memcpy(&f, floats.get_record(0), 4);
    EXPECT_FLOAT_EQ(f, 20.0f);
}

TEST(RecordCopy, PastTheEndIsSkippedAndReported) {
    const qvb::recordset source = doc_set(3);
    // A pair of positions is skipped if either side does not exist, and the rest is still copied.
    // With source -1 and count 2, the first pair is dropped and source 0 goes to destination 1, so
    // one record arrives and the call returns false.
    struct Case {
        const char* what;
        int dp, sp, count;
        unsigned copied;  // records of the destination that received data
    } cases[] = {
        {"source runs out", 0, 1, 3, 2},
        {"destination runs out", 2, 0, 3, 2},
        {"negative source", 0, -1, 2, 1},
        {"negative destination", -1, 0, 2, 1},
    };
    for (const Case& c : cases) {
        // The same bounds have to hold for whole-record copies (kDOC) and for copies converted
        // field by field (kDCV).
        for (const qvb::fieldinfo* layout : {kDOC, kDCV}) {
            qvb::recordset dest(3, layout, 4, 0);
            dest.set_reccount(4);
            EXPECT_FALSE(xtl_CopyRecordSet(dest, c.dp, source, c.sp, c.count, 2)) << c.what;
            unsigned filled = 0;
            for (int i = 0; i < 4; ++i) {
                // The date comes first in both layouts and is not zero in the source, so a nonzero
                // value marks a record that was filled.
                filled += u32_at(dest.get_record(i)) != 0;
            }
            EXPECT_EQ(filled, c.copied) << c.what;
        }
    }
}

TEST(RecordCopy, LayoutsMustExist) {
    qvb::recordset empty;
    // This set knows its record size of 12 bytes but has no field table, which gives another error
    // than a set with nothing in it.
    const qvb::recordset raw(uint16_t{12}, 1);
    qvb::recordset set = doc_set(1);
    // Turns the outcome into a number: the code of the exception, or 0 if none was thrown.
    auto code = [](auto fn) {
        try {
            fn();
        } catch (const qvb::qv_except& e) {
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { xtl_CopyRecordSet(empty, 0, set, 0, 1, 2); }), qvb::QVE_EMPTY);
    EXPECT_EQ(code([&] { xtl_CopyRecordSet(set, 0, empty, 0, 1, 2); }), qvb::QVE_EMPTY);
    EXPECT_EQ(code([&] { xtl_CopyRecordSet(set, 0, raw, 0, 1, 2); }), qvb::QVE_NOFIELDTABLE);
    // A file that was not opened counts as empty, both as the source and as the destination.
    qvb::rsfile closed;
    EXPECT_EQ(code([&] { xtl_CopyRecordSet(set, 0, closed, 0, 1, 2); }), qvb::QVE_EMPTY);
    EXPECT_EQ(code([&] { xtl_CopyRecordSet(closed, 0, set, 0, 1, 2); }), qvb::QVE_EMPTY);
}

TEST_F(RecordCopyTest, FileToSetAcrossLayouts) {
    qvb::rsfile file;
    ASSERT_TRUE(file.create(path("doc.rs").c_str(), 3, kDOC, 0));
    // The file starts without records, so this copy appends all five, in the file's own layout.
    // The conversion happens on the way back.
    ASSERT_TRUE(xtl_CopyRecordSet(file, 0, doc_set(5), 0, 5, 2));
    qvb::recordset dest(3, kDCV, 5, 0);
    dest.set_reccount(5);
    EXPECT_TRUE(xtl_CopyRecordSet(dest, 0, file, 0, 5, 2));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(u32_at(dest.get_record(i)), 20240101u + i);
        EXPECT_EQ(u32_at(dest.get_record(i) + 4), 2000u + i);
        EXPECT_EQ(u32_at(dest.get_record(i) + 8), 0u);
    }
    EXPECT_FALSE(xtl_CopyRecordSet(dest, 0, file, 3, 3, 2)) << "records 5 and 6 are not in the file";
}

TEST_F(RecordCopyTest, SetToFileEditsThenAppends) {
    qvb::rsfile file;
    ASSERT_TRUE(file.create(path("dcv.rs").c_str(), 3, kDCV, 0));
    ASSERT_TRUE(xtl_CopyRecordSet(file, 0, doc_set(2), 0, 2, 2));
    EXPECT_EQ(file.get_reccount(), 2u);
    // Positions 1 and 2: one record edited in place, one appended at the count.
    const qvb::recordset later = doc_set(5);
    // Source records 3 and 4 go to file positions 1 and 2. The file held two records, so the first
    // replaces one and the second makes the count 3.
    ASSERT_TRUE(xtl_CopyRecordSet(file, 1, later, 3, 2, 2));
    EXPECT_EQ(file.get_reccount(), 3u);
    // A position beyond the count appends too.
    ASSERT_TRUE(xtl_CopyRecordSet(file, 9, later, 0, 1, 2));
    // The result is read back through a second object, so it is checked as stored in the file and
    // not as held by the writer.
    file.close();

    qvb::rsfile check;
    ASSERT_TRUE(check.open(path("dcv.rs").c_str()));
    std::vector<uint32_t> dates;
    for (check.first(); !check.eof(); check.next()) {
        dates.push_back(u32_at(check.get_record()));
        // Date and close were built from the same index, so close has to be 2000 plus the days
        // past 20240101. Records whose fields were mixed up would fail.
        EXPECT_EQ(u32_at(check.get_record() + 4), u32_at(check.get_record()) - 20240101 + 2000);
    }
    // The record sent to position 9 follows directly as the fourth: appending leaves no gap.
    EXPECT_EQ(dates, (std::vector<uint32_t>{20240101, 20240104, 20240105, 20240101}));
}

TEST_F(RecordCopyTest, SetToFileStopsAtAFailingFlush) {
    {
        // The inner scope ends the life of this object before the same file is opened again below.
        qvb::rsfile file;
        ASSERT_TRUE(file.create(path("ro.rs").c_str(), 3, kDOC, 0));
    }
    qvb::rsfile readonly(true, false, false);
    ASSERT_TRUE(readonly.open(path("ro.rs").c_str()));
    // The copy reports the failure, and the count stays 0, so a record that could not be written
    // is not counted.
    EXPECT_FALSE(xtl_CopyRecordSet(readonly, 0, doc_set(2), 0, 2, 2));
    EXPECT_EQ(readonly.get_reccount(), 0u);
}
