// The dBASE table engine: reading, appending, updating and deleting on tables written from
// readable rows, damaged headers, large tables and a delete whose replacement fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "feed/stores/dbf_table.h"
#include "feed/stores/dbf_table_internal.h"
#include "feed/tests/dbf_fixture.h"
#include "tests/support/install_tree.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using qvtest::DbfField;
using qvtest::DbfRow;
using qvtest::DbfTableRows;

// ReadAll returns its cells as one flat list, row after row, so every data.fields.size() cells
// make one row: 12 cells of 4 fields become the rows starting at 0, 4 and 8. Without the n > 0
// test a result with no fields would loop forever, as i would never advance. A trailing group
// shorter than n is dropped.
Rows ToRows(const DBFTableData& data) {
    Rows rows;
    const size_t n = data.fields.size();
    for (size_t i = 0; n > 0 && i + n <= data.cells.size(); i += n) {
        rows.emplace_back(data.cells.begin() + long(i), data.cells.begin() + long(i + n));
    }
    return rows;
}

// Opens the path with a table of its own, so the rows come from the file and not from the state of
// the table under test. Rows flagged as deleted are missing from the result. The checks are EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value; after a failed
// open the caller still gets rows to compare.
Rows ReadAllRows(const std::string& path) {
    CDBFTable table;
    DBFTableData data;
    EXPECT_TRUE(table.Open(path)) << path;
    EXPECT_TRUE(table.ReadAll(data));
    return ToRows(data);
}

// Number, name, code, price: a text, an integer and a real column.
DbfTableRows Sample() {
    DbfTableRows layout;
    // A record is 1 + 5 + 8 + 6 + 8 = 28 bytes and the header 32 + 4 * 32 + 1 = 161, so the file
    // has 161 + 4 * 28 + 1 = 274 bytes. The size checks and the damaged headers below depend on
    // these widths.
    layout.fields = {{"NO", 'N', 5}, {"NAME", 'C', 8}, {"CODE", 'C', 6}, {"PRICE", 'F', 8}};
    // The third row is flagged '1' and the fourth has a name of spaces only. The number 10 sorts
    // after 9 as a number but before it as text, which the comparison cases need. Changing a row
    // here changes the expected rows of most tests.
    layout.rows = {{' ', {"1", "alpha", "600001", "9.5"}},
                 {' ', {"2", "beta", "600002", "10.25"}},
                 {'1', {"3", "gamma", "000003", "100"}},
                 {' ', {"10", "  ", "300010", "-1"}}};
    return layout;
}

// Each test gets its own fixture object, and with it its own folder_. Tables are written there as
// raw bytes by the fixture code, not by CDBFTable, so a mistake in the engine's writing cannot
// hide one in its reading.
class DbfTableTest : public ::testing::Test {
protected:
    // Returns the full path for Open. Cases that keep the default name reuse the same file, so a
    // table must be done with before the next case is written.
    std::string Write(const DbfTableRows& layout, const std::string& name = "T.dbf") {
        const std::string path = folder_.path(name);
        qvtest::WriteFile(path, qvtest::DbfBytes(layout));
        return path;
    }
    qvtest::TempFolder folder_{"dbftable"};
};

TEST_F(DbfTableTest, OperationsFollowTheTable) {
    struct Case {
        const char* name;
        DbfTableRows layout;
        // Runs on the open table. Its answer is not the same as having changed something:
        // conditions that match no row still answer true, while an unknown target field or too
        // many values answer false.
        std::function<bool(CDBFTable&)> op;
        bool answer;
        // Deleted rows never show up here, so the cases about the '1' row must check it inside op.
        Rows after;  // ReadAll after the operation, on a fresh open
    };
    DbfTableRows header_only = Sample();
    header_only.rows.clear();
    DbfTableRows zero_length = Sample();
    // The descriptor adds nothing to the record length, so the records keep the layout of Sample()
    // and only the header grows by 32 bytes.
    zero_length.fields.insert(zero_length.fields.begin() + 1, DbfField{"GONE", 'C', 0});
    for (DbfRow& row : zero_length.rows) {
        // DbfBytes pairs cells with fields by position. Without this empty cell "alpha" would fall
        // to the zero-length field and be lost, and the code would land in NAME.
        row.cells.insert(row.cells.begin() + 1, "");
    }
    // A condition is a field name, an operator, flags and a value. One that names an unknown field
    // counts as not met rather than being ignored; otherwise the NOPE delete would empty the
    // table. NO > 9 removes the row numbered 10 when compared as numbers, but nothing with
    // DBF_TEXT, because "10" sorts before "9". PRICE < 10 removes 9.5 and -1 and keeps 10.25.
    const Case cases[] = {
        {"header only reads no cells", header_only, [](CDBFTable&) { return true; }, true, {}},
        {"a cell of spaces reads empty, a '1' row is left out", Sample(), [](CDBFTable&) { return true; }, true,
         {{"1", "alpha", "600001", "9.5"}, {"2", "beta", "600002", "10.25"}, {"10", "", "300010", "-1"}}},
        {"a zero-length descriptor is skipped", zero_length, [](CDBFTable&) { return true; }, true,
         {{"1", "alpha", "600001", "9.5"}, {"2", "beta", "600002", "10.25"}, {"10", "", "300010", "-1"}}},
        {"an appended value is cut to its field", header_only,
         [](CDBFTable& t) { return t.AppendRecord({"7", "abcdefghijk", "12"}); }, true, {{"7", "abcdefgh", "12", ""}}},
        {"more values than fields append nothing", header_only,
         [](CDBFTable& t) { return t.AppendRecord({"1", "2", "3", "4", "5"}); }, false, {}},
        {"an updated value is cut to its field", Sample(),
         [](CDBFTable& t) { return t.UpdateRecords({{"NO", DBF_EQUAL, 0, "2"}}, "NAME", "0123456789"); }, true,
         {{"1", "alpha", "600001", "9.5"}, {"2", "01234567", "600002", "10.25"}, {"10", "", "300010", "-1"}}},
        {"conditions on unknown fields update nothing", Sample(),
         [](CDBFTable& t) { return t.UpdateRecords({{"NOPE", DBF_EQUAL, 0, "2"}}, "NAME", "x"); }, true,
         {{"1", "alpha", "600001", "9.5"}, {"2", "beta", "600002", "10.25"}, {"10", "", "300010", "-1"}}},
        {"an unknown target field fails", Sample(),
         [](CDBFTable& t) { return t.UpdateRecords({{"NO", DBF_EQUAL, 0, "2"}}, "NOPE", "x"); }, false,
         {{"1", "alpha", "600001", "9.5"}, {"2", "beta", "600002", "10.25"}, {"10", "", "300010", "-1"}}},
        {"conditions on unknown fields delete nothing", Sample(),
         [](CDBFTable& t) { return t.DeleteRecords({{"NOPE", DBF_NOT_EMPTY, 0, ""}}); }, true,
         {{"1", "alpha", "600001", "9.5"}, {"2", "beta", "600002", "10.25"}, {"10", "", "300010", "-1"}}},
        {"a '1' row is updated like the others", Sample(),
         [](CDBFTable& t) {
             DBFTableData one;
             // Index 2 is the third record in the file, counted from 0 with deleted rows included.
             // It is the '1' row, whose new CODE the rows in after cannot show.
             return t.UpdateRecords({{"NO", DBF_GREATER_EQUAL, 0, "1"}}, "CODE", "X") && t.ReadRecord(2, one) &&
                    one.cells[2] == "X";
         },
         true, {{"1", "alpha", "X", "9.5"}, {"2", "beta", "X", "10.25"}, {"10", "", "X", "-1"}}},
        {"a '1' row is read by index and deleted", Sample(),
         [](CDBFTable& t) {
             DBFTableData one;
             // The count must fall from 4 to 3: the record is taken out of the file, not merely
             // flagged. The rows in after would look the same if the delete had done nothing.
             return t.ReadRecord(2, one) && one.cells[1] == "gamma" && t.DeleteRecords({{"NAME", DBF_EQUAL, 0, "gamma"}}) &&
                    t.GetRecordCount() == 3;
         },
         true, {{"1", "alpha", "600001", "9.5"}, {"2", "beta", "600002", "10.25"}, {"10", "", "300010", "-1"}}},
        {"numbers compare as numbers on a numeric field", Sample(),
         [](CDBFTable& t) { return t.DeleteRecords({{"NO", DBF_GREATER, 0, "9"}}); }, true,
         {{"1", "alpha", "600001", "9.5"}, {"2", "beta", "600002", "10.25"}}},
        {"the same values compare as text when asked", Sample(),
         [](CDBFTable& t) { return t.DeleteRecords({{"NO", DBF_GREATER, DBF_TEXT, "9"}}); }, true,
         {{"1", "alpha", "600001", "9.5"}, {"2", "beta", "600002", "10.25"}, {"10", "", "300010", "-1"}}},
        {"reals compare as reals", Sample(),
         [](CDBFTable& t) { return t.DeleteRecords({{"PRICE", DBF_LESS, 0, "10"}}); }, true,
         {{"2", "beta", "600002", "10.25"}}},
        {"all conditions must hold; begins and ends with", Sample(),
         [](CDBFTable& t) {
             return t.DeleteRecords({{"CODE", DBF_BEGINS_WITH, 0, "600"}, {"NAME", DBF_ENDS_WITH, 0, "ta"}});
         },
         true, {{"1", "alpha", "600001", "9.5"}, {"10", "", "300010", "-1"}}},
        {"empty and not empty", Sample(),
         [](CDBFTable& t) { return t.UpdateRecords({{"NAME", DBF_EMPTY, 0, ""}}, "NAME", "filled"); }, true,
         {{"1", "alpha", "600001", "9.5"}, {"2", "beta", "600002", "10.25"}, {"10", "filled", "300010", "-1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.layout);
        {
            // The block ends the table's life before the file is read again, so the comparison
            // sees what reached the file.
            CDBFTable table;
            ASSERT_TRUE(table.Open(path));
            EXPECT_EQ(c.op(table), c.answer);
        }
        EXPECT_EQ(ReadAllRows(path), c.after);
    }
}

TEST_F(DbfTableTest, FieldsAreListedByNameWithTheirDefinitions) {
    DbfTableRows layout = Sample();
    // Placed between NAME and CODE, so a skipped descriptor that still took up an index would move
    // CODE from 2 to 3.
    layout.fields.insert(layout.fields.begin() + 2, DbfField{"EMPTY", 'C', 0});
    CDBFTable table;
    ASSERT_TRUE(table.Open(Write(layout)));
    DBFTableData defs;
    table.GetFieldDefs(defs);
    ASSERT_EQ(defs.fields.size(), 4u);
    EXPECT_EQ(defs.fields[3].name, "PRICE");
    EXPECT_EQ(defs.fields[3].type, 'F');
    EXPECT_EQ(defs.fields[3].length, 8);
    EXPECT_EQ(table.GetFieldIndex("CODE"), 2);
    // Field names are matched with their case, and -1 stands for not found. A zero-length field is
    // not found either.
    EXPECT_EQ(table.GetFieldIndex("code"), -1);
    EXPECT_EQ(table.GetFieldIndex("EMPTY"), -1);
    // The answer comes from the NO column, where the last row holds 10, and not from the record
    // count, which is 4.
    EXPECT_EQ(table.GetLastRecordNumber(), 10);
}

// A table made from its fields alone opens as one written by another program and takes rows.
TEST_F(DbfTableTest, AnEmptyTableIsMadeFromItsFields) {
    const std::vector<DBFFieldDef> fields = {{"NO", 'N', 5, 0}, {"NAME", 'C', 8, 0}, {"PRICE", 'F', 8, 2}};
    const std::string bytes = CDBFTable::EmptyTableBytes(fields);
    DbfTableRows layout;
    layout.fields = {{"NO", 'N', 5}, {"NAME", 'C', 8}, {"PRICE", 'F', 8}};
    std::string written = qvtest::DbfBytes(layout);
    // DbfField has no decimals, so the byte is patched in. The third descriptor starts at 32 + 2 *
    // 32 = 96, which is 32 * 3, and its decimals are at offset 17, byte 113 of the file.
    written[32 * 3 + 17] = 2;  // PRICE's decimals
    ASSERT_EQ(bytes.size(), written.size());
    // The first four bytes are the version and the three date bytes; the fixture's date is fixed.
    // The rest covers the count, both lengths, the descriptors, the 0x0D terminator and the end
    // mark.
    EXPECT_EQ(bytes.substr(4), written.substr(4)) << "as other programs write it, the date aside";
    const std::string path = folder_.path("made.dbf");
    qvtest::WriteFile(path, bytes);
    CDBFTable table;
    ASSERT_TRUE(table.Open(path));
    DBFTableData defs;
    table.GetFieldDefs(defs);
    ASSERT_EQ(defs.fields.size(), 3u);
    EXPECT_EQ(defs.fields[2].decimals, 2);
    EXPECT_EQ(table.GetLastRecordNumber(), 0);
    EXPECT_TRUE(table.AppendRecord({"1", "alpha", "9.50"}));
    table.Close();
    EXPECT_EQ(ReadAllRows(path), (Rows{{"1", "alpha", "9.50"}}));

    // Reading skips a zero-length field, but making a table with one is refused. The last list
    // gives a record of 258 * 255 + 1 = 65791 bytes, too large for the header's 16-bit record
    // length, while its header of 32 + 258 * 32 + 1 = 8289 bytes would still fit.
    const std::vector<std::vector<DBFFieldDef>> refused = {
        {},
        {{"NO", 'N', 5, 0}, {"NONE", 'C', 0, 0}},
        std::vector<DBFFieldDef>(258, DBFFieldDef{"WIDE", 'C', 255, 0}),  // a record past 65535 bytes
    };
    for (const std::vector<DBFFieldDef>& f : refused)
        EXPECT_EQ(CDBFTable::EmptyTableBytes(f), "") << f.size() << " fields";
}

TEST_F(DbfTableTest, OtherProgramsDeletionsAndEndMarkAreKept) {
    DbfTableRows layout = Sample();
    // With the '1' row of Sample() the table now holds both kinds of deletion flag, leaving beta
    // and the row numbered 10 as the live ones.
    layout.rows[0].flag = '*';
    const std::string path = Write(layout);
    const uint16_t rl = qvtest::DbfRecordLength(layout.fields);
    const size_t hl = 32 + 32 * layout.fields.size() + 1;
    {
        CDBFTable table;
        ASSERT_TRUE(table.Open(path));
        DBFTableData data;
        ASSERT_TRUE(table.ReadAll(data));
        EXPECT_EQ(ToRows(data).size(), 2u) << "'*' and '1' rows both count as deleted";
        ASSERT_TRUE(table.AppendRecords({{"11", "delta"}, {"12", "eps"}}));
    }
    const std::string bytes = qvtest::ReadFile(path);
    // Four old and two new records give 161 + 6 * 28 + 1 = 330 bytes. The exact size shows that
    // the old end mark was overwritten and a single new one written.
    ASSERT_EQ(bytes.size(), hl + 6 * rl + 1);
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_EQ(uint8_t(bytes[4]), 6);
    // Offset 161 + 4 * 28 = 273 is where the old end mark stood. An appended row starts with a
    // zero flag byte, which reads as live, followed by its first cell. The literal is split
    // because "\011" would be one octal escape, and the length 3 is needed because the string
    // starts with a NUL.
    EXPECT_EQ(bytes.substr(hl + 4 * rl, 3), std::string("\0" "11", 3)) << "the first new row follows the counted ones";
    EXPECT_EQ(bytes.substr(0, 4), qvtest::DbfBytes(layout).substr(0, 4)) << "version and date unchanged";
    // A row with fewer values than fields is accepted, and the fields left over read back empty.
    EXPECT_EQ(ReadAllRows(path).back(), (std::vector<std::string>{"12", "eps", "", ""}));

    CDBFTable table;
    ASSERT_TRUE(table.Open(path));
    ASSERT_TRUE(table.DeleteRecords({{"NO", DBF_EQUAL, 0, "11"}}));
    const std::string after = qvtest::ReadFile(path);
    // Only the matching record goes. The '*' and '1' rows do not match and stay in the file, so 5
    // of the 6 records remain.
    EXPECT_EQ(after.size(), hl + 5 * rl + 1);
    EXPECT_EQ(after.back(), '\x1A');
    EXPECT_EQ(uint8_t(after[4]), 5);
}

TEST_F(DbfTableTest, DamagedHeadersAreRefused) {
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
    };
    // Turns a change to the layout into a generator of damaged bytes. The inner lambda copies
    // change, as the parameter is gone once with returns. Each call starts from a new Sample(), so
    // the two calls per case below give equal bytes.
    const auto with = [](std::function<void(DbfTableRows&)> change) {
        return [change] {
            DbfTableRows layout = Sample();
            change(layout);
            return qvtest::DbfBytes(layout);
        };
    };
    // Each damage breaks one size rule. A count of 5 needs 161 + 5 * 28 = 301 bytes where the file
    // has 274, and a record length of 20 is less than the 28 its fields take. For the count near
    // 2^32 the size must be computed in more than 32 bits: 0xFFFFFFF0 * 28 wraps to -448 as a
    // signed 32-bit value and would seem to fit.
    const Case cases[] = {
        {"shorter than a header", [] { return qvtest::DbfBytes(Sample()).substr(0, 31); }},
        {"header length below 32", with([](DbfTableRows& s) { s.header_length = 31; })},
        {"header length past the file", with([](DbfTableRows& s) { s.header_length = 0xFFF0; })},
        {"record length 0", with([](DbfTableRows& s) { s.record_length = 0; })},
        {"fields past the record", with([](DbfTableRows& s) { s.record_length = 20; })},
        {"more records than the file holds", with([](DbfTableRows& s) { s.count = 5; })},
        {"a count near 2^32", with([](DbfTableRows& s) { s.count = 0xFFFFFFF0u; })},
        {"records cut short", [] {
             std::string b = qvtest::DbfBytes(Sample());
             return b.substr(0, b.size() - 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.path("bad.dbf");
        qvtest::WriteFile(path, c.bytes());
        CDBFTable table;
        EXPECT_FALSE(table.Open(path));
        DBFTableData data;
        EXPECT_FALSE(table.ReadAll(data));
        // One value is fewer than the fields and would be accepted by an open table, so the
        // refusal comes from the failed Open.
        EXPECT_FALSE(table.AppendRecord({"1"}));
        EXPECT_EQ(qvtest::ReadFile(path), c.bytes()) << "a refused table is left alone";
    }
    CDBFTable table;
    EXPECT_FALSE(table.Open(""));
    EXPECT_FALSE(table.Open(folder_.path("missing.dbf")));
    EXPECT_FALSE(table.Open(folder_.path()));
}

TEST_F(DbfTableTest, TablesBeyondSixteenBitCountsAreWhole) {
    DbfTableRows layout;
    layout.fields = {{"NO", 'N', 6}, {"NAME", 'C', 4}};
    constexpr int kRows = 70000;
    for (int i = 1; i <= kRows; ++i) {
        // The deleted row is number 65537, the first whose zero-based index, 65536, no longer fits
        // in 16 bits.
        layout.rows.push_back({i == 65537 ? '*' : ' ', {std::to_string(i), "r"}});
    }
    const std::string path = Write(layout);
    CDBFTable table;
    ASSERT_TRUE(table.Open(path));
    DBFTableData data;
    ASSERT_TRUE(table.ReadAll(data));
    EXPECT_EQ(data.cells.size(), 2u * (kRows - 1));
    EXPECT_EQ(table.GetLastRecordNumber(), kRows);
    DBFTableData one;
    ASSERT_TRUE(table.ReadRecord(65536, one));
    // ReadRecord also returns the deleted row. An index cut to 16 bits would be 0 and give "1".
    EXPECT_EQ(one.cells[0], "65537") << "no index taken modulo 65536";
    ASSERT_TRUE(table.UpdateRecords({{"NO", DBF_EQUAL, 0, "69999"}}, "NAME", "upd"));
    ASSERT_TRUE(table.DeleteRecords({{"NO", DBF_EQUAL, 0, "5"}}));
    ASSERT_TRUE(table.AppendRecord({"70001", "new"}));
    table.Close();

    const Rows rows = ReadAllRows(path);
    // There were 69999 live rows; one was deleted and one appended, so the number is the same
    // again.
    ASSERT_EQ(rows.size(), size_t(kRows - 1));
    EXPECT_EQ(rows[4][0], "6");
    // The last three rows are 69999, 70000 and 70001, so the updated one is third from the end.
    EXPECT_EQ(rows[rows.size() - 3], (std::vector<std::string>{"69999", "upd"}));
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"70001", "new"}));
}

TEST_F(DbfTableTest, PartialAppendCountsTheRowsWritten) {
    DbfTableRows layout = Sample();
    const std::string path = Write(layout);
    CDBFTable table;
    ASSERT_TRUE(table.Open(path));
    // A start value that no outcome of this call could produce, so a count that was never stored
    // would show.
    size_t written = 99;
    // The second row has five values for four fields and stops the append. The first row stays in
    // the file and the third is not tried, so a false answer does not mean that nothing was
    // written.
    EXPECT_FALSE(table.AppendRecords({{"20", "ok"}, {"21", "too", "many", "values", "here"}, {"22", "never"}}, &written));
    EXPECT_EQ(written, 1u);
    table.Close();
    const Rows rows = ReadAllRows(path);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.back()[1], "ok");
    EXPECT_EQ(qvtest::ReadFile(path).back(), '\x1A');
}

TEST_F(DbfTableTest, FailedReplacementLeavesTheTableAsItWas) {
    const std::string path = Write(Sample());
    ::chmod(path.c_str(), 0640);
    const std::string before = qvtest::ReadFile(path);
    CDBFTable table;
    ASSERT_TRUE(table.Open(path));
    // A delete writes a new file and renames it over the old one. The replacement function makes
    // that last step fail with EIO.
    dbf_internal::SetRenameForTests([](const char*, const char*) {
        errno = EIO;
        return -1;
    });
    const bool deleted = table.DeleteRecords({{"NAME", DBF_EQUAL, 0, "beta"}});
    // The hook is not part of the table and would outlive this test, so it is reset before the
    // result is checked.
    dbf_internal::SetRenameForTests(nullptr);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(qvtest::ReadFile(path), before);
    // The folder may hold the table alone; a second entry would be a leftover of the failed
    // replacement.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1)
        << "the new file is removed";
    EXPECT_EQ(table.GetRecordCount(), 4u);

    // The table stays usable, and a successful delete keeps the file's permissions.
    ASSERT_TRUE(table.DeleteRecords({{"NAME", DBF_EQUAL, 0, "beta"}}));
    // The append uses the same open table after its file was replaced. It must reach the new file,
    // or the row would be missing from the read below.
    ASSERT_TRUE(table.AppendRecord({"30", "after"}));
    table.Close();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    const Rows rows = ReadAllRows(path);
    ASSERT_EQ(rows.size(), 3u);
    // With beta gone, the row numbered 10 with its empty name moves up to index 1.
    EXPECT_EQ(rows[1][1], "");
    EXPECT_EQ(rows[2][1], "after");
}

TEST_F(DbfTableTest, ReadOnlyTablesAreReadAndNeverChanged) {
    const std::string path = Write(Sample());
    ::chmod(path.c_str(), 0444);
    const std::string before = qvtest::ReadFile(path);
    CDBFTable table;
    ASSERT_TRUE(table.Open(path, true));
    EXPECT_TRUE(table.IsReadOnly());
    DBFTableData data;
    EXPECT_TRUE(table.ReadAll(data));
    EXPECT_FALSE(table.AppendRecord({"1"}));
    // The condition matches a live row, and a condition without a match would answer true, so
    // false can only mean that the change was refused.
    EXPECT_FALSE(table.UpdateRecords({{"NO", DBF_EQUAL, 0, "1"}}, "NAME", "x"));
    EXPECT_FALSE(table.DeleteRecords({{"NO", DBF_EQUAL, 0, "1"}}));
    table.Close();
    // A file without write permission must also open when read-only access is not asked for, and
    // opening it must not add that permission.
    ASSERT_TRUE(table.Open(path));
    table.Close();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u) << "opening never changes permissions";
    EXPECT_EQ(qvtest::ReadFile(path), before);
}

TEST_F(DbfTableTest, ClosedTablesAnswerFalse) {
    CDBFTable table;
    DBFTableData data;
    EXPECT_FALSE(table.ReadAll(data));
    EXPECT_FALSE(table.ReadRecord(0, data));
    EXPECT_FALSE(table.AppendRecord({"1"}));
    // The one call here that succeeds without an open table, as there is no row to write.
    EXPECT_TRUE(table.AppendRecords({})) << "an empty list is done at once";
    EXPECT_FALSE(table.UpdateRecords({}, "NO", "1"));
    EXPECT_FALSE(table.DeleteRecords({}));
    EXPECT_EQ(table.GetLastRecordNumber(), 0);
    ASSERT_TRUE(table.Open(Write(Sample())));
    EXPECT_FALSE(table.ReadRecord(-1, data));
    // Valid indexes run from 0 to 3; the '1' row counts, so the first index past the end is 4.
    EXPECT_FALSE(table.ReadRecord(4, data));
}

}  // namespace
