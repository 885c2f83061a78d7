// qvb::rsfile: files created, appended, edited, truncated and reopened; damaged files
// refused; the cursor rules; sharing modes within the process and across processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/qv_except.h"
#include "base/rsfile.h"
#include "base/tests/error_code.h"
#include "tests/support/end_with_parent.h"
#include "tests/support/install_tree.h"

namespace {

// Date (4 bytes), price (4) and a 6-byte text: records of 14 bytes, header of 32.
const qvb::fieldinfo kFields[] = {{144, 0, 4, IDT_XDATE}, {125, 0, 4, IDT_PRICE}, {7, 0, 6, IDT_TEXT}};
// 14 fixed bytes plus three field entries of 6 bytes.
constexpr uint32_t kHead = 32;
constexpr uint32_t kRec = 14;

// The test framework builds a new fixture for every test, so each test works in its own temporary
// folder and no file carries over to the next.
class RsFileTest : public ::testing::Test {
protected:
    void SetUp() override { path_ = dir_.path("data.rs"); }

    // A file of n records whose date field holds 20240101 + i.
    void make_file(unsigned n) {
        // The handle closes when the function returns, so callers can open the file in whatever
        // mode they need.
        qvb::rsfile f;
        ASSERT_TRUE(f.create(path_.c_str(), 3, kFields, 0));
        for (unsigned i = 0; i < n; ++i) {
            // begin_append supplies a record buffer, get_record points into it, and flush writes
            // it. Filling the buffer before begin_append or leaving out the flush would add
            // nothing to the file.
            f.begin_append();
            // The sum is plain integer arithmetic used as a serial number; for large n it is not a
            // calendar date.
            const uint32_t date = 20240101 + i;
            std::memcpy(f.get_record(), &date, 4);
            ASSERT_TRUE(f.flush());
        }
    }

    static uint32_t date_of(const uint8_t* rec) {
        uint32_t d;
        // Records are 14 bytes long, so a date need not lie on a 4-byte boundary; memcpy reads it
        // without relying on alignment.
        std::memcpy(&d, rec, 4);
        return d;
    }

    // Reads the whole file as it is on disk, independently of the class under test.
    std::vector<uint8_t> file_bytes() const {
        std::ifstream in(path_, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void write_bytes(const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary that closes at the end of the statement, so the bytes have
        // left its buffer before a test opens the file.
        std::ofstream(path_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    qvtest::TempFolder dir_{"qvrsfile"};
    std::string path_;
};

using basetest::code_of;

// Overwrites two bytes in place in the machine's byte order. The vector must already reach past at
// + 2.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

}  // namespace

TEST_F(RsFileTest, CreateAppendAndReopen) {
    make_file(3);
    // 32 + 3 x 14 = 74 bytes: appending leaves no spare room at the end of the file.
    EXPECT_EQ(std::filesystem::file_size(path_), kHead + 3 * kRec);

    qvb::rsfile f;
    ASSERT_TRUE(f.open(path_.c_str()));
    EXPECT_EQ(f.get_filepath(), path_);
    EXPECT_EQ(f.get_reccount(), 3u);
    EXPECT_EQ(f.get_recsize(), kRec);
    EXPECT_EQ(f.get_fieldcount(), 3);
    EXPECT_EQ(f.get_fieldinfo(2)->offset, 8);
    EXPECT_EQ(f.get_fieldindex(7), 2);
    EXPECT_EQ(f.get_fieldinfobyitem(145), nullptr);
    // The count derived from the length, (74 - 32) / 14 = 3, has to agree with the count in the
    // header.
    EXPECT_EQ(f.get_reccount_byfilelen(), 3u);
    // A newly opened file stands before its first record, so a reader has to call first, next or
    // moveto before it uses get_record.
    EXPECT_TRUE(f.bof());

    std::vector<uint32_t> dates;
    // This is the usual scan: eof is tested before every read, which also covers a file without
    // records.
    for (f.first(); !f.eof(); f.next()) {
        dates.push_back(date_of(f.get_record()));
    }
    EXPECT_EQ(dates, (std::vector<uint32_t>{20240101, 20240102, 20240103}));
}

TEST_F(RsFileTest, EmptyFileAppendAndCursor) {
    qvb::rsfile f;
    ASSERT_TRUE(f.create(path_.c_str(), 3, kFields, 0));
    // first succeeds on an empty file and leaves the cursor at the end, so its result does not
    // tell whether there is a record; eof does.
    EXPECT_TRUE(f.first());
    EXPECT_TRUE(f.eof());
    EXPECT_EQ(f.get_record(), nullptr);
    f.begin_append();
    // During an append get_record gives the buffer of the new record, although the file has no
    // record yet.
    ASSERT_NE(f.get_record(), nullptr);
    f.get_record()[0] = 42;
    ASSERT_TRUE(f.flush());
    EXPECT_EQ(f.get_reccount(), 1u);
    // The flush leaves the cursor on the record just added.
    EXPECT_EQ(f.recno(), 0u);
    // Moving from the last record to the end counts as a successful step. Only a step from the end
    // itself fails.
    EXPECT_TRUE(f.next());
    EXPECT_TRUE(f.eof());
    EXPECT_FALSE(f.next());  // at the end: false and the cursor stays
    EXPECT_EQ(f.recno(), 1u);
}

TEST_F(RsFileTest, NavigationRules) {
    make_file(10);
    qvb::rsfile f;
    ASSERT_TRUE(f.open(path_.c_str()));
    // A target beyond the end is cut to the record count, 10, and still reported as success, so
    // callers must check eof.
    EXPECT_TRUE(f.moveto(1000));
    EXPECT_EQ(f.recno(), 10u);
    EXPECT_TRUE(f.eof());
    EXPECT_EQ(f.get_record(), nullptr);
    EXPECT_TRUE(f.prev());  // from past the end to the last record
    EXPECT_EQ(f.recno(), 9u);
    EXPECT_EQ(date_of(f.get_record()), 20240110u);
    EXPECT_TRUE(f.last());
    EXPECT_EQ(f.recno(), 9u);
    EXPECT_TRUE(f.first());
    // Stepping back from the first record succeeds and lands before it; a second prev fails and
    // leaves the cursor there.
    EXPECT_TRUE(f.prev());  // from 0 to before the first record
    EXPECT_TRUE(f.bof());
    EXPECT_FALSE(f.eof());
    EXPECT_FALSE(f.prev());
    // next from before the first record goes to record 0, not to record 1.
    EXPECT_TRUE(f.next());
    EXPECT_EQ(f.recno(), 0u);
    // The constant is a valid target for moveto and names the position before the first record.
    EXPECT_TRUE(f.moveto(qvb::rsfile::kBeforeFirst));
    EXPECT_TRUE(f.bof());
}

// Makes three changes in one session and reopens the file to see which of them reached it.
TEST_F(RsFileTest, EditsReachTheFileOnlyThroughFlush) {
    make_file(4);
    {
        qvb::rsfile f;
        ASSERT_TRUE(f.open(path_.c_str()));
        ASSERT_TRUE(f.moveto(1));
        // begin_edit comes after the move and before the write, since moving discards a pending
        // edit.
        f.begin_edit();
        const uint32_t date = 20991231;
        std::memcpy(f.get_record(), &date, 4);
        ASSERT_TRUE(f.flush());

        ASSERT_TRUE(f.moveto(2));
        f.begin_edit();
        std::memcpy(f.get_record(), &date, 4);
        ASSERT_TRUE(f.next());  // navigating drops the pending edit
        // With nothing pending, flush still succeeds; its result says that no write failed, not
        // that a record was written.
        ASSERT_TRUE(f.flush());

        ASSERT_TRUE(f.moveto(3));
        // make_blank needs no begin_edit: it prepares the zeroed record itself, and the flush
        // writes it.
        f.make_blank();
        ASSERT_TRUE(f.flush());
    }
    qvb::rsfile f;
    ASSERT_TRUE(f.open(path_.c_str()));
    ASSERT_TRUE(f.moveto(1));
    EXPECT_EQ(date_of(f.get_record()), 20991231u);
    ASSERT_TRUE(f.moveto(2));
    // Record 2 keeps its first value, 20240101 + 2, because its edit was dropped by the move.
    EXPECT_EQ(date_of(f.get_record()), 20240103u);
    ASSERT_TRUE(f.moveto(3));
    EXPECT_EQ(date_of(f.get_record()), 0u);
}

namespace {

// Read system calls (read, pread) this process has made so far.
uint64_t read_calls() {
    // Linux lists this process's counters here as pairs of key and value. Reading the list costs
    // read calls too, so the difference between two results is slightly more than the measured
    // work.
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "syscr:") {
            return value;
        }
    }
    return 0;
}

}  // namespace

// Adds a quick way to make files with thousands of records, which would be slow if each record
// were appended and flushed.
class RsFileBlockTest : public RsFileTest {
protected:
    // A file of n records dated 20240101 + i, written in one go: far more than one read-ahead
    // block when n is large.
    void make_big_file(unsigned n) {
        // An empty file created by the class supplies a valid header; the code below only patches
        // the count and adds the records.
        make_file(0);
        std::vector<uint8_t> bytes = file_bytes();
        // The new length matches the count exactly, as open requires: 32 + 50000 x 14 = 700032
        // bytes for 50000 records.
        bytes.resize(kHead + size_t{n} * kRec, 0);
        // The 32-bit record count is at byte 6 of the header.
        put32(bytes, 6, n);
        for (unsigned i = 0; i < n; ++i) {
            put32(bytes, kHead + size_t{i} * kRec, 20240101 + i);
        }
        write_bytes(bytes);
    }
};

TEST_F(RsFileBlockTest, AWholeScanReadsBlocksNotRecords) {
    constexpr unsigned kCount = 50000;  // 700 KB of records
    make_big_file(kCount);
    // The three arguments are readonly, denywrite and denyread, so this handle reads only and lets
    // others do both.
    qvb::rsfile f(true, false, false);
    ASSERT_TRUE(f.open(path_.c_str()));
    const uint64_t before = read_calls();
    unsigned seen = 0;
    for (f.first(); !f.eof(); f.next()) {
        ASSERT_EQ(date_of(f.get_record()), 20240101 + seen) << "record " << seen;
        ++seen;
    }
    const uint64_t calls = read_calls() - before;
    EXPECT_EQ(seen, kCount);
    // One read per record would take 50000 calls. The limit of 8 leaves room for a few large
    // blocks and for reading the counters.
    EXPECT_LE(calls, 8u) << "a scan of " << kCount << " records made " << calls << " read calls";
}

TEST_F(RsFileBlockTest, RecordsAroundBlockEdgesAndRunsInPlace) {
    constexpr unsigned kCount = 50000;
    make_big_file(kCount);
    qvb::rsfile f(true, false, false);
    ASSERT_TRUE(f.open(path_.c_str()));
    // Jumps back and forth over the edges of the read-ahead blocks, as a binary search does.
    for (unsigned k : {25000u, 0u, 18724u, 18723u, 49999u, 37448u, 37447u, 1u, 49998u}) {
        ASSERT_TRUE(f.moveto(k));
        EXPECT_EQ(date_of(f.get_record()), 20240101 + k) << "record " << k;
    }
    unsigned got = 0;
    // A run may be shorter than requested, so the loop advances by what it got. The assertion on
    // got also keeps the loop from standing still.
    for (unsigned first = 0; first < kCount; first += got) {
        const uint8_t* run = f.get_records(first, kCount - first, got);
        ASSERT_NE(run, nullptr) << "from " << first;
        ASSERT_GT(got, 0u);
        for (unsigned i = 0; i < got; ++i) {
            ASSERT_EQ(date_of(run + size_t{i} * kRec), 20240101 + first + i);
        }
    }
    EXPECT_EQ(f.recno(), 49998u) << "runs leave the cursor alone";
    // A start equal to the record count gives null and sets got to 0, as does any run without
    // records.
    EXPECT_EQ(f.get_records(kCount, 1, got), nullptr);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(f.get_records(0, 0, got), nullptr);
}

TEST_F(RsFileBlockTest, ReadsSeeTheFilesOwnWrites) {
    make_file(6);
    qvb::rsfile f;
    ASSERT_TRUE(f.open(path_.c_str()));
    ASSERT_TRUE(f.moveto(0));  // the whole file is read ahead now
    const uint32_t edited = 20991231;
    ASSERT_TRUE(f.moveto(4));
    // The edit changes a record that was already read ahead, so a later read must not return the
    // old bytes from memory.
    f.begin_edit();
    std::memcpy(f.get_record(), &edited, 4);
    ASSERT_TRUE(f.flush());
    f.begin_append();
    const uint32_t appended = 20300101;
    std::memcpy(f.get_record(), &appended, 4);
    ASSERT_TRUE(f.flush());
    struct Case {
        unsigned k;
        uint32_t date;
    } cases[] = {{3, 20240104}, {4, edited}, {5, 20240106}, {6, appended}};
    // Records 3 and 5 surround the edited one and must be unchanged; record 6 did not exist when
    // the block was read.
    for (const Case& c : cases) {
        ASSERT_TRUE(f.moveto(c.k));
        EXPECT_EQ(date_of(f.get_record()), c.date) << "record " << c.k;
    }
    unsigned got = 0;
    // A run has to show the file's own writes just as single reads do; record 4 is its first
    // record.
    const uint8_t* run = f.get_records(4, 3, got);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(date_of(run), edited);
    // The truncation leaves records 0 and 1, so the appended record takes position 2, which held
    // 20240103 before.
    ASSERT_TRUE(f.truncate(2));
    f.begin_append();
    std::memcpy(f.get_record(), &appended, 4);
    ASSERT_TRUE(f.flush());
    ASSERT_TRUE(f.moveto(2));
    EXPECT_EQ(date_of(f.get_record()), appended) << "the truncated records are not read from memory";
}

TEST_F(RsFileBlockTest, AFileCutShortAfterOpeningFailsTheMissingRecords) {
    make_file(8);
    qvb::rsfile f(true, false, false);
    ASSERT_TRUE(f.open(path_.c_str()));
    // The file is shortened without the handle's knowledge: the header still counts 8 records but
    // only 3 are present, 74 bytes in all.
    std::filesystem::resize_file(path_, kHead + 3 * kRec);
    // Record 2 ends at byte 74, exactly where the file now ends, so it can still be read.
    ASSERT_TRUE(f.moveto(2));
    EXPECT_EQ(date_of(f.get_record()), 20240103u);
    // Record 5 lies within the count of 8 but would start at byte 102. The move reports the failed
    // read instead of giving stale or zero data.
    EXPECT_FALSE(f.moveto(5));
    unsigned got = 0;
    EXPECT_EQ(f.get_records(5, 2, got), nullptr);
    EXPECT_EQ(got, 0u);
}

TEST_F(RsFileTest, HeaderChangesAndExtraHeaderAreWrittenBack) {
    {
        qvb::rsfile f;
        ASSERT_TRUE(f.create(path_.c_str(), 3, kFields, 4));
        EXPECT_EQ(f.get_exheadlen(), 4);
        // The extra header is written through its pointer, exactly the 4 bytes asked for in
        // create, with no terminating zero.
        std::memcpy(f.get_exheadptr(), "XHDR", 4);
        f.set_flag(7);
        f.set_version(2);
        // No record is pending here; flush writes the changed header on its own.
        ASSERT_TRUE(f.flush());
    }
    qvb::rsfile f;
    ASSERT_TRUE(f.open(path_.c_str()));
    EXPECT_EQ(f.get_flag(), 7);
    EXPECT_EQ(f.get_version(), 2);
    EXPECT_EQ(std::memcmp(f.get_exheadptr(), "XHDR", 4), 0);
}

TEST_F(RsFileTest, TruncateSetsLengthAndCount) {
    make_file(5);
    qvb::rsfile f;
    ASSERT_TRUE(f.open(path_.c_str()));
    ASSERT_TRUE(f.truncate(2));
    EXPECT_EQ(f.get_reccount(), 2u);
    // Truncating puts the cursor before the first record, so a position held earlier has to be set
    // again.
    EXPECT_TRUE(f.bof());
    EXPECT_EQ(std::filesystem::file_size(path_), kHead + 2 * kRec);
    ASSERT_TRUE(f.truncate(0));
    EXPECT_EQ(std::filesystem::file_size(path_), kHead);
    ASSERT_TRUE(f.truncate(3));  // lengthens with zero records
    EXPECT_EQ(std::filesystem::file_size(path_), kHead + 3 * kRec);
    // kBeforeFirst marks a cursor position and is not accepted as a record count.
    EXPECT_FALSE(f.truncate(qvb::rsfile::kBeforeFirst));
    // The handle must be closed first, because open on a handle that is already open answers
    // false.
    f.close();

    ASSERT_TRUE(f.open(path_.c_str()));
    EXPECT_EQ(f.get_reccount(), 3u);
    ASSERT_TRUE(f.moveto(2));
    EXPECT_EQ(date_of(f.get_record()), 0u);
}

TEST_F(RsFileTest, DamagedFilesAreRefused) {
    make_file(2);
    // Every case starts from a copy of these bytes, so one damage cannot hide or cause another.
    const std::vector<uint8_t> good = file_bytes();
    // The edits rely on this layout: header length at byte 0, record count at 6, record size at
    // 10, field count at 12, and the field table from 14. A 6-byte table entry has its item at 0,
    // offset at 2, length at 4 and type at 5. A third field moved to offset 10, for example, would
    // end at 16 in a record of 14 bytes.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"empty file", [](auto& b) { b.clear(); }},
        {"shorter than the fixed header", [](auto& b) { b.resize(10); }},
        {"shorter than its header", [](auto& b) { b.resize(20); }},
        {"header length below 14", [](auto& b) { put16(b, 0, 8); }},
        {"header shorter than its field table", [](auto& b) { put16(b, 0, 26); }},
        {"more records claimed than held", [](auto& b) { put32(b, 6, 3); }},
        {"one byte short of the last record", [](auto& b) { b.pop_back(); }},
        // Records of 16 bytes: 16 x 2^28 wraps to 0 in 32 bits, so only 64-bit arithmetic sees it.
        {"record count wrapping 32 bits",
         [](auto& b) { put32(b, 6, 0x10000000u), put16(b, 10, 16), b[14 + 12 + 4] = 8; }},
        {"record size not the sum of lengths", [](auto& b) { put16(b, 10, 15); }},
        {"record size 0", [](auto& b) { put16(b, 10, 0); }},
        {"raw block",
         [](auto& b) { put16(b, 12, 0), put16(b, 0, 14), b.erase(b.begin() + 14, b.begin() + 32); }},
        {"field beyond the record", [](auto& b) { put16(b, 14 + 12 + 2, 10); }},
        // A reader takes a date-time's 8 bytes from the field's offset whatever its length says.
        {"field shorter than its type", [](auto& b) { b[14 + 5] = IDT_XDATETIME; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        write_bytes(bytes);
        qvb::rsfile f;
        EXPECT_FALSE(f.open(path_.c_str())) << c.what;
        // A refused file must also leave the handle closed, not half open with a header that
        // failed its checks.
        EXPECT_FALSE(f.isopened()) << c.what;
    }
    write_bytes(good);
    qvb::rsfile f;
    // The undamaged bytes open, so the refusals above come from the damage and not from the way
    // the test writes files.
    EXPECT_TRUE(f.open(path_.c_str()));
    EXPECT_FALSE(f.open(path_.c_str()));  // already open
}

TEST_F(RsFileTest, CreateRefusals) {
    // 258 x 255 = 65790 bytes per record, more than the 16-bit record size can hold.
    std::vector<qvb::fieldinfo> wide(258, qvb::fieldinfo{8, 0, 255, IDT_TEXT});
    const qvb::fieldinfo zero[] = {{1, 0, 0, IDT_DWORD}};
    qvb::rsfile readonly(true, false, false);
    // A handle set to read only cannot create a file, even with valid fields.
    EXPECT_FALSE(readonly.create(path_.c_str(), 3, kFields, 0));
    qvb::rsfile f;
    EXPECT_FALSE(f.create(path_.c_str(), 0, kFields, 0));
    EXPECT_FALSE(f.create(path_.c_str(), 3, nullptr, 0));
    EXPECT_FALSE(f.create(path_.c_str(), 1, zero, 0));
    EXPECT_FALSE(f.create(path_.c_str(), 258, wide.data(), 0));
    // create does not make the missing folder; it simply fails.
    EXPECT_FALSE(f.create((dir_.path("missing/x.rs")).c_str(), 3, kFields, 0));
    EXPECT_FALSE(f.isopened());
    // The same handle succeeds after five refusals, so a failed create leaves nothing behind that
    // blocks the next one. The second create below fails only because the handle is open.
    ASSERT_TRUE(f.create(path_.c_str(), 3, kFields, 0));
    EXPECT_FALSE(f.create(path_.c_str(), 3, kFields, 0));
}

TEST_F(RsFileTest, ClosedFileThrowsOrAnswersFalse) {
    qvb::rsfile f;
    // Without an open file the accessors and the calls that prepare a record throw, because they
    // have no return value for failure or no sensible one. Navigation, flush and truncate answer
    // false instead.
    EXPECT_EQ(code_of([&] { f.get_reccount(); }), qvb::QVE_EMPTY);
    EXPECT_EQ(code_of([&] { f.get_record(); }), qvb::QVE_EMPTY);
    EXPECT_EQ(code_of([&] { f.begin_append(); }), qvb::QVE_EMPTY);
    EXPECT_EQ(code_of([&] { f.begin_edit(); }), qvb::QVE_EMPTY);
    EXPECT_EQ(code_of([&] { f.make_blank(); }), qvb::QVE_EMPTY);
    EXPECT_EQ(code_of([&] { f.eof(); }), qvb::QVE_EMPTY);
    EXPECT_EQ(code_of([&] { f.bof(); }), qvb::QVE_EMPTY);
    EXPECT_EQ(code_of([&] { f.set_flag(1); }), qvb::QVE_EMPTY);
    EXPECT_FALSE(f.first());
    EXPECT_FALSE(f.next());
    EXPECT_FALSE(f.moveto(0));
    EXPECT_FALSE(f.flush());
    EXPECT_FALSE(f.truncate(0));
    EXPECT_FALSE(f.open((dir_.path("none.rs")).c_str()));
}

TEST_F(RsFileTest, ReadOnlyFileRefusesWrites) {
    make_file(2);
    qvb::rsfile f(true, false, false);
    ASSERT_TRUE(f.open(path_.c_str()));
    // begin_append itself does not complain on a read-only handle. The refusal comes at the flush,
    // so the result of flush has to be checked.
    f.begin_append();
    EXPECT_FALSE(f.flush());
    EXPECT_EQ(std::filesystem::file_size(path_), kHead + 2 * kRec);
}

namespace {

// Holds the three constructor flags of rsfile in the same order.
struct Mode {
    bool readonly, denywrite, denyread;
};

}  // namespace

TEST_F(RsFileTest, SharingModesWithinTheProcess) {
    make_file(1);
    const Mode rw{false, false, false}, ro{true, false, false}, ro_dw{true, true, false},
        ro_dr{true, false, true}, rw_dw{false, true, false}, rw_both{false, true, true};
    // The second open succeeds only if neither handle denies what the other does, whichever opened
    // first. A reader that denies writes is therefore refused while a writer is open, but two such
    // readers can share the file.
    struct Case {
        const char* what;
        Mode first, second;
        bool second_opens;
    } cases[] = {
        {"two writers sharing everything", rw, rw, true},
        {"reader denying writes, then a reader", ro_dw, ro, true},
        {"reader denying writes, then a writer", ro_dw, rw, false},
        {"writer, then a reader denying writes", rw, ro_dw, false},
        {"two readers denying writes", ro_dw, ro_dw, true},
        {"writer denying writes, then a reader", rw_dw, ro, true},
        {"reader denying reads, then a reader", ro_dr, ro, false},
        {"reader, then a reader denying reads", ro, ro_dr, false},
        {"exclusive writer, then a reader", rw_both, ro, false},
    };
    for (const Case& c : cases) {
        qvb::rsfile a(c.first.readonly, c.first.denywrite, c.first.denyread);
        qvb::rsfile b(c.second.readonly, c.second.denywrite, c.second.denyread);
        ASSERT_TRUE(a.open(path_.c_str())) << c.what;
        EXPECT_EQ(b.open(path_.c_str()), c.second_opens) << c.what;
        // b is closed before a, so that the next open meets no handle at all and shows that a's
        // close gave up its hold on the file.
        b.close();
        a.close();
        EXPECT_TRUE(b.open(path_.c_str())) << c.what << ": refused after the first closed";
    }

    // A refused create must not empty the file it could not open.
    qvb::rsfile holder(true, true, false);
    ASSERT_TRUE(holder.open(path_.c_str()));
    qvb::rsfile creator;
    EXPECT_FALSE(creator.create(path_.c_str(), 3, kFields, 0));
    // The one record is still there, 32 + 14 = 46 bytes. If create emptied the file before it had
    // checked the sharing modes, the holder would lose its data.
    EXPECT_EQ(std::filesystem::file_size(path_), kHead + kRec);
}

TEST_F(RsFileTest, SharingModesAcrossProcesses) {
    make_file(1);
    // The holder reads only and denies writing, and it stays open in the parent while the child
    // tries the file.
    qvb::rsfile holder(true, true, false);
    ASSERT_TRUE(holder.open(path_.c_str()));
    // The number is taken before the fork, so the child receives its parent's process id and not
    // its own.
    const pid_t self = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child ends with _exit, which skips destructors and exit handlers. It therefore neither
    // runs the fixture's cleanup, which belongs to the parent, nor continues with the remaining
    // tests.
    if (child == 0) {
        qvtest::EndWithParent(self);
        qvb::rsfile writer;
        qvb::rsfile reader(true, false, false);
        // The child cannot report through test assertions, since failures recorded in its memory
        // never reach the parent. It reduces both results to an exit code, 0 only if writing was
        // refused and reading allowed.
        const bool writer_refused = !writer.open(path_.c_str());
        const bool reader_opened = reader.open(path_.c_str());
        ::_exit(writer_refused && reader_opened ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended normally and was not killed by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another process must be kept from writing, not from reading";
}
