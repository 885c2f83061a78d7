// The SQL news source against SQLite fixture tables reached through the ODBC driver: the eight
// query shapes, NULL columns, the row limit, bound symbol ids, connection-string quoting and a
// database that goes away and comes back.
#include <gtest/gtest.h>

#include <filesystem>

#include "news/internal/news_db_handler.h"
#include "news/internal/news_module.h"
#include "news/tests/news_fixture.h"
#include "platform/sql/ado_database.h"

namespace {

using newstest::keys_of;
using newstest::NewsRoot;

#ifdef QV_SQLITE_ODBC_DRIVER
// Set by the build. When it is null the NewsSql tests fail in SetUp, while the NewsSqlText tests
// still run, as they only build strings.
const char* const kDriver = QV_SQLITE_ODBC_DRIVER;
#else
const char* const kDriver = nullptr;
#endif

using newstest::kDay;
constexpr uint32_t kNextDay = 20080302;
constexpr uint32_t kBusyDay = 20080303;  // 120 headlines of category 9

// Runs statements on the database file through a connection of its own.
void execute(const std::string& file, const std::vector<std::string>& statements) {
    // A failed ASSERT returns from this function only: the test is marked as failed, but its
    // caller carries on with the next line.
    CADODatabase db;
    ASSERT_TRUE(db.Open(NewsConnectionString(kDriver, "local", file, "u", "p"))) << db.GetLastErrorString();
    for (const std::string& sql : statements) {
        CADORecordset rs(&db);
        ASSERT_TRUE(rs.Open(sql)) << sql << ": " << rs.GetLastErrorString();
    }
}

long count_rows(const std::string& file, const std::string& table) {
    CADODatabase db;
    // EXPECT is needed here because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(db.Open(NewsConnectionString(kDriver, "local", file, "u", "p")));
    CADORecordset rs(&db);
    EXPECT_TRUE(rs.Open("select count(*) from " + table)) << rs.GetLastErrorString();
    // No count can be -1, so a read that leaves n untouched fails the caller's comparison.
    long n = -1;
    rs.GetFieldValue(0, n);
    return n;
}

// Creates the tables of service 1. On 20080301 each headline lacks something else: 1 has a
// category, symbol and business, 2 has no symbol, 3 has no business, 4 has a NULL category and 5
// has no category row at all. The expected keys and counts in the tests below depend on these
// rows.
void make_news_database(const std::string& file) {
    std::vector<std::string> sql = {
        "create table NewsHeadLine0001 ([Date] int, SequenceNo int, Headline text)",
        "create table NewsHeadLineCat0001 ([Date] int, SequenceNo int, [Time] int, CategoryId int)",
        "create table NewsHeadLineSym0001 ([Date] int, SequenceNo int, [Time] int, ServiceId int, SymbolId "
        "text)",
        "create table NewsHeadlineBusiness0001 ([Date] int, SequenceNo int, NewsBusiness int)",
        "insert into NewsHeadLine0001 values (20080301,1,'浦发银行公告'),(20080301,2,'h2'),(20080301,3,'h3'),"
        "(20080301,4,'h4'),(20080301,5,'h5'),(20080302,1,'next')",
        "insert into NewsHeadLineCat0001 values "
        "(20080301,1,93000,3),(20080301,2,93100,5),(20080301,3,93200,3),"
        "(20080302,1,90000,3),(20080301,4,93300,NULL)",
        "insert into NewsHeadLineSym0001 values (20080301,1,93000,1,'600000'),(20080301,3,93200,1,'600001'),"
        "(20080302,1,90000,1,'600000'),(20080301,5,93400,1,'600000')",
        "insert into NewsHeadlineBusiness0001 values (20080301,1,7)",
    };
    std::string headlines = "insert into NewsHeadLine0001 values ";
    std::string categories = "insert into NewsHeadLineCat0001 values ";
    // 120 rows are 20 more than the limit of 100, so the busy day shows which end of a list is
    // cut.
    for (int i = 1; i <= 120; ++i) {
        const std::string sep = i == 1 ? "" : ",";
        headlines += sep + "(20080303," + std::to_string(i) + ",'busy')";
        categories += sep + "(20080303," + std::to_string(i) + ",0,9)";
    }
    sql.push_back(headlines);
    sql.push_back(categories);
    execute(file, sql);
}

// SetUp only builds the database. Each test calls initialise itself, so it can first move the
// files away or choose another password.
class NewsSql : public ::testing::Test {
protected:
    void SetUp() override {
        if (kDriver == nullptr) {
            // scripts/deps installs it: a missing driver is a broken machine, not a reason to skip.
            GTEST_FAIL()
                << "the SQLite ODBC driver (libsqliteodbc) was not found when the build was configured";
        }
        // A directory of its own lets a test take the database away by renaming the directory.
        std::filesystem::create_directories(root_.path("db"));
        db_file_ = root_.path("db/news.sqlite");
        make_news_database(db_file_);
    }
    // The module configured on the fixture database with this password.
    bool initialise(const std::string& password = "pw") {
        // The settings have to be written before NEWSAPI_bInitialize runs. Appending a null
        // kDriver would be undefined behaviour; the failure in SetUp stops the test before it gets
        // here.
        root_.qvdm("1", std::string("DATA_FROM=1\nNEWS_Provider=") + kDriver + "\nNEWS_DataSource=local\n" +
                            "NEWS_Catalog=" + db_file_ + "\nNEWS_UserID=reader\nNEWS_Password=" + password +
                            "\n");
        return NEWSAPI_bInitialize();
    }
    // The call is expected to succeed even when the database is down or the query fails; the list
    // is then just empty. With request set, a list that is not there is also asked of the server,
    // which take_requests shows.
    qvb::recordset category(int id, uint32_t date, bool request = false) {
        qvb::recordset out;
        EXPECT_TRUE(NEWSAPI_bGetHeadline(out, 1, id, qvb::xdate(date), request));
        return out;
    }
    qvb::recordset symbol(const CSymbolInfo& s, uint32_t date) {
        qvb::recordset out;
        EXPECT_TRUE(NEWSAPI_bGetHeadline(out, 1, s, qvb::xdate(date), false));
        return out;
    }
    // Fetched anew from the module at each use, so the tests keep no handler of their own.
    std::shared_ptr<CNewsDBHandler> handler() { return CNewsModule::GetOrCreate()->GetDBHandler(); }

    NewsRoot root_;
    std::string db_file_;
};

TEST(NewsSqlText, TheEightQueryShapesBindTheirValues) {
    // The texts are compared character by character, so a change to the white space of the queries
    // has to be made here too.
    const std::string gap = " \t\t\t\t\t\t\t\t ";
    // The left joins keep rows without a symbol or business, but the final where compares with B
    // and so drops rows that have no headline. The two case expressions turn a NULL category or
    // business into 0 in SQL; ServiceId and SymbolId can still arrive as NULL.
    const std::string category_head =
        "select top 100 A.[Date],A.[SequenceNo],A.[Time],case when A.CategoryId IS null then 0 else "
        "A.CategoryId end as CategoryID,case when D.NewsBusiness IS null then 0 else D.NewsBusiness end as "
        "NewsBusiness,C.ServiceId,C.SymbolId,B.[Headline]" +
        gap + "from NewsHeadLineCat00A1 A" + gap + "left join NewsHeadLine00A1 B" + gap +
        "ON B.[Date]=A.[Date] and B.[SequenceNo]=A.[SequenceNo]" + gap + "left join NewsHeadLineSym00A1 C" +
        gap + "ON C.[Date]=A.[Date] and C.[SequenceNo]=A.[SequenceNo]" + gap +
        "left join NewsHeadlineBusiness00A1 D" + gap +
        "ON D.[Date]=A.[Date] and D.[SequenceNo]=A.[SequenceNo]" + gap +
        "where A.[Date]=B.[Date] and A.[SequenceNo]=B.[SequenceNo]";
    // DESC applies to SequenceNo alone. Dates run upwards, so a list without a date starts with
    // the oldest day and, within it, the highest sequence number.
    const std::string order = "order by A.[Date],A.[SequenceNo] DESC";
    struct Case {
        bool by_symbol;
        int category;
        CSymbolInfo symbol;
        uint32_t date;
        std::string condition;
        std::vector<std::string> params;
    };
    // A category or date of 0 and a default symbol drop their condition. A symbol with service 0
    // and an id still counts as one and binds 0. The parameters must follow the order of the
    // question marks: category before date, but date before service and symbol id.
    const Case cases[] = {
        {false, 3, {}, kDay, "and A.CategoryId=? and A.[Date]=?", {"3", "20080301"}},
        {false, 0, {}, kDay, "and A.[Date]=?", {"20080301"}},
        {false, 3, {}, 0, "and A.CategoryId=?", {"3"}},
        {false, 0, {}, 0, "", {}},
        {true,
         0,
         {1, "600000"},
         kDay,
         "and A.[Date]=? and A.ServiceId=? and A.SymbolId=?",
         {"20080301", "1", "'600000'"}},
        {true, 0, {}, kDay, "and A.[Date]=?", {"20080301"}},
        {true, 0, {0, "600000"}, 0, "and A.ServiceId=? and A.SymbolId=?", {"0", "'600000'"}},
        {true, 0, {}, 0, "", {}},
    };
    for (const Case& c : cases) {
        // Service 0xA1 becomes the table suffix 00A1: four hexadecimal digits in upper case.
        const CNewsQuery q = c.by_symbol
                                 ? NewsSymbolQuery(0xA1, c.symbol, c.date, 100, NewsSqlDialect::Top)
                                 : NewsCategoryQuery(0xA1, c.category, c.date, 100, NewsSqlDialect::Top);
        SCOPED_TRACE(q.sql);
        // Without a condition its leading gap goes too, otherwise two gaps would stand before the
        // order clause.
        const std::string tail = (c.condition.empty() ? "" : gap + c.condition) + gap + order;
        if (!c.by_symbol) {
            EXPECT_EQ(q.sql, category_head + tail);
        } else {
            // The symbol query is checked in parts. find gives the start of the gap before the
            // first from, and adding the gap's length gives the from itself, which must name the
            // symbol table. The category table is joined as C instead.
            EXPECT_EQ(q.sql.find("from NewsHeadLineSym00A1 A"), q.sql.find(gap + "from") + gap.size());
            EXPECT_NE(q.sql.find(",A.ServiceId,A.SymbolId,B.[Headline]"), std::string::npos);
            EXPECT_NE(q.sql.find("left join NewsHeadLineCat00A1 C"), std::string::npos);
            EXPECT_EQ(q.sql.substr(q.sql.size() - tail.size()), tail);
        }
        std::vector<std::string> params;
        for (const CADOParameter& p : q.params) {
            // Quotes mark text parameters, so a number bound as text would not pass for an
            // integer.
            params.push_back(p.is_text() ? "'" + p.text() + "'" : std::to_string(p.integer()));
        }
        EXPECT_EQ(params, c.params);
    }
    // SQLite writes the limit last.
    const CNewsQuery limited = NewsCategoryQuery(1, 0, 0, 100, NewsSqlDialect::Limit);
    // rfind from position 0 tests the start of the text: no top clause may follow select.
    EXPECT_EQ(limited.sql.rfind("select A.[Date]", 0), 0u);
    // 9 is the length of "limit 100", so the substring is exactly the order clause, the gap and
    // the limit.
    EXPECT_EQ(limited.sql.substr(limited.sql.size() - order.size() - gap.size() - 9),
              order + gap + "limit 100");
}

TEST(NewsSqlText, ConnectionStringValuesCannotAddAttributes) {
    struct Case {
        std::string value;
        std::string attribute;
    };
    // A semicolon, a brace or a leading space puts the value in braces, and a closing brace inside
    // is doubled: a}b becomes {a}}b}. An opening brace stays single, and an empty value gets no
    // braces.
    const Case cases[] = {
        {"plain", "PWD=plain;"},       {"a;DATABASE=/x", "PWD={a;DATABASE=/x};"},
        {"a}b", "PWD={a}}b};"},        {"{braced}", "PWD={{braced}}};"},
        {" padded", "PWD={ padded};"}, {"", "PWD=;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CADODatabase::ConnectionAttribute("PWD", c.value), c.attribute) << c.value;
    }
    EXPECT_EQ(NewsConnectionString("SQLite3", "srv", "/d/news.db", "me", "p;w"),
              "DRIVER=SQLite3;DATABASE=/d/news.db;SERVER=srv;UID=me;PWD={p;w};");
}

TEST_F(NewsSql, ListsLoadTheJoinedRowsOfEachQueryShape) {
    ASSERT_TRUE(initialise());
    struct Case {
        const char* name;
        bool by_symbol;
        int category;
        CSymbolInfo symbol;
        uint32_t date;
        std::vector<std::string> keys;
    };
    // Keys are date.sequence in list order. Category lists start from the category table, so
    // 20080301.5 is absent from "date only"; symbol lists start from the symbol table, so 2 and 4
    // are absent there. "symbol, no date" shows the mixed order: 5 and 1 of the first day, then
    // the next day.
    const Case cases[] = {
        {"category and date", false, 3, {}, kDay, {"20080301.3", "20080301.1"}},
        {"date only", false, 0, {}, kDay, {"20080301.4", "20080301.3", "20080301.2", "20080301.1"}},
        {"category only", false, 5, {}, 0, {"20080301.2"}},
        {"neither", false, 0, {}, 0, {}},  // the busy day's 120 rows come after the cut at 100
        {"symbol and date", true, 0, {1, "600000"}, kDay, {"20080301.5", "20080301.1"}},
        {"date, no symbol", true, 0, {}, kDay, {"20080301.5", "20080301.3", "20080301.1"}},
        {"symbol, no date", true, 0, {1, "600000"}, 0, {"20080301.5", "20080301.1", "20080302.1"}},
        {"no symbol, no date", true, 0, {}, 0, {"20080301.5", "20080301.3", "20080301.1", "20080302.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qvb::recordset list = c.by_symbol ? symbol(c.symbol, c.date) : category(c.category, c.date);
        EXPECT_EQ(list.get_recsize(), 278u);
        // The category table has 4 rows for the first day, 1 for the second and 120 for the busy
        // day. The list therefore holds those 5 and then 95 busy rows, too many to spell out, so
        // only the count and first key are checked.
        if (std::string(c.name) == "neither") {
            ASSERT_EQ(list.get_reccount(), 100u);
            EXPECT_EQ(keys_of(list)[0], "20080301.4");
            continue;
        }
        EXPECT_EQ(keys_of(list), c.keys);
    }
    // The row limit with a date: the 100 highest sequence numbers.
    const qvb::recordset busy = category(9, kBusyDay);
    ASSERT_EQ(busy.get_reccount(), 100u);
    // 120 down to 21 makes 100 rows; 20 to 1 are cut.
    EXPECT_EQ(keys_of(busy).front(), "20080303.120");
    EXPECT_EQ(keys_of(busy).back(), "20080303.21");
}

TEST_F(NewsSql, NullColumnsGiveZeroAndEmptyTexts) {
    ASSERT_TRUE(initialise());
    const qvb::recordset list = category(0, kDay);
    // Fatal because the indexes below need four rows. They run from the highest sequence number
    // down: index 0 is 20080301.4 and index 3 is 20080301.1.
    ASSERT_EQ(list.get_reccount(), 4u);
    const newstest::Headline with_all = newstest::headline_at(list, 3);  // 20080301.1
    EXPECT_EQ(with_all.time, 93000u);
    EXPECT_EQ(with_all.category, 3);
    EXPECT_EQ(with_all.business, 7);
    EXPECT_EQ(with_all.symbol_service, 1);
    EXPECT_EQ(with_all.symbol, "600000");
    // Text outside ASCII must come back byte for byte as it was inserted.
    EXPECT_EQ(with_all.text, "浦发银行公告");
    const newstest::Headline no_symbol = newstest::headline_at(list, 2);  // 20080301.2
    EXPECT_EQ(no_symbol.category, 5);
    EXPECT_EQ(no_symbol.business, 0);
    // The query passes these two columns on as NULL, so the 0 and the empty text come from reading
    // the row, not from SQL.
    EXPECT_EQ(no_symbol.symbol_service, 0);
    EXPECT_EQ(no_symbol.symbol, "");
    EXPECT_EQ(newstest::headline_at(list, 0).category, 0);  // 20080301.4: NULL CategoryId
    // Symbol lists: no category row gives category 0.
    EXPECT_EQ(newstest::headline_at(symbol(CSymbolInfo(1, "600000"), kDay), 0).category, 0);
}

// Cells are read in a first small step and then the rest at once: every length around the
// step and a cell of megabytes come back whole, byte for byte; NULL reads as empty.
TEST_F(NewsSql, CellsOfEveryLengthReadBackWhole) {
    // The lengths lie on both sides of 512 and 1024, where joining pieces could lose or repeat a
    // byte. The last one is 3145728 bytes.
    const size_t lengths[] = {0, 1, 510, 511, 512, 513, 1022, 1023, 1024, 4097, size_t{3} << 20};
    execute(db_file_, {"create table Cells (n int, v text)", "insert into Cells values (-1, NULL)"});
    CADODatabase db;
    ASSERT_TRUE(db.Open(NewsConnectionString(kDriver, "local", db_file_, "u", "p")));
    std::vector<std::string> texts;
    for (size_t length : lengths) {
        std::string text(length, '\0');
        for (size_t i = 0; i < length; ++i) {
            // Steps of 7 through 26 letters repeat only after 26 bytes, so a lost or doubled byte
            // shifts all that follows. Adding the length makes the start vary: length 1 gives "b",
            // length 510 starts with "q".
            text[i] = static_cast<char>('a' + (i * 7 + length) % 26);
        }
        CADORecordset insert(&db);
        // The row number is the index the text is about to get in texts, so ordering by n later
        // returns the cells in the same order. The NULL row has -1 and comes first.
        ASSERT_TRUE(insert.Open("insert into Cells values (?, ?)",
                                {CADOParameter::Integer(static_cast<int64_t>(texts.size())), CADOParameter::Text(text)}))
            << length << ": " << insert.GetLastErrorString();
        texts.push_back(std::move(text));
    }
    CADORecordset rs(&db);
    ASSERT_TRUE(rs.Open("select n, v from Cells order by n")) << rs.GetLastErrorString();
    // One more than the texts, for the NULL row.
    ASSERT_EQ(rs.GetRecordCount(), static_cast<long>(texts.size() + 1));
    // Filled beforehand, so a NULL read that leaves the string alone is noticed.
    std::string cell = "stale";
    EXPECT_TRUE(rs.GetFieldValue(1, cell));
    EXPECT_EQ(cell, "") << "NULL";
    for (size_t i = 0; i < texts.size(); ++i) {
        // The cursor still stands on the NULL row, so it moves before each read.
        rs.MoveNext();
        ASSERT_TRUE(rs.GetFieldValue(1, cell));
        EXPECT_EQ(cell.size(), texts[i].size()) << "length " << lengths[i];
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
        EXPECT_TRUE(cell == texts[i]) << "length " << lengths[i];
    }
}

TEST_F(NewsSql, SymbolIdsWithQuotesMatchNothingAndChangeNothing) {
    ASSERT_TRUE(initialise());
    // Pasted into the SQL text, the first id would match every row, the second would drop a table
    // and the third would leave a quote open. As bound values they are just ids that no row has.
    for (const char* id : {"600000' or '1'='1", "x'; drop table NewsHeadLine0001; --", "'"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(symbol(CSymbolInfo(1, id), kDay).get_reccount(), 0u);
        EXPECT_EQ(symbol(CSymbolInfo(1, id), 0).get_reccount(), 0u);
    }
    // 5 headlines of the first day, 1 of the next and 120 of the busy day.
    EXPECT_EQ(count_rows(db_file_, "NewsHeadLine0001"), 126);
    // A failed query would also give empty lists. This list was not asked for before, so its row
    // shows that the connection still works.
    EXPECT_EQ(keys_of(symbol(CSymbolInfo(1, "600000"), kNextDay)), (std::vector<std::string>{"20080302.1"}));
}

TEST_F(NewsSql, APasswordIsQuotedAndNeverLogged) {
    const std::string evil = root_.path("db/evil.sqlite");
    // Unquoted, the password would end at the semicolon and the rest would name another database
    // file.
    ASSERT_TRUE(initialise("s3cret;DATABASE=" + evil));
    // Both rows come from the fixture file, so the DATABASE in the password had no effect.
    EXPECT_EQ(category(3, kDay).get_reccount(), 2u);
    EXPECT_FALSE(std::filesystem::exists(evil));
    const std::string log = newstest::read_file(
        root_.path("Log/NEWSMAIN-" + std::to_string(qvb::xdate::get_currdate().get_date()) + ".LOG"));
    // Finding the user first shows that this is the right log and that the connection was written
    // to it; without that, the missing password would prove nothing.
    EXPECT_NE(log.find("user [reader]"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

TEST_F(NewsSql, ADatabaseThatIsDownIsNotCachedAndIsReconnected) {
    // The whole directory moves because SQLite by default creates a missing file on opening, but
    // cannot create one in a missing directory.
    std::filesystem::rename(root_.path("db"), root_.path("db.away"));
    ASSERT_TRUE(initialise());  // a failed open does not fail initialisation
    ASSERT_TRUE(handler());
    EXPECT_EQ(category(3, kDay, true).get_reccount(), 0u);
    // The query above found no connection and started the reconnect thread; initialisation alone
    // is not what is tested here.
    EXPECT_TRUE(handler()->ReconnectThreadStarted());
    EXPECT_EQ(category(3, kDay, true).get_reccount(), 0u);
    EXPECT_EQ(newstest::take_requests().size(), 1u);  // the server is still asked once

    std::filesystem::rename(root_.path("db.away"), root_.path("db"));
    // Reconnecting happens on another thread, so the test waits for its count before it queries
    // again.
    ASSERT_TRUE(newstest::wait_until([&] { return handler()->ReconnectCount() >= 1; }, 8000));
    // The same list came back empty twice above. Two rows now show that the empty result was not
    // kept.
    EXPECT_EQ(keys_of(category(3, kDay)), (std::vector<std::string>{"20080301.3", "20080301.1"}));
    EXPECT_EQ(keys_of(category(3, kNextDay)), (std::vector<std::string>{"20080302.1"}));
    // The earlier call already took the one request, and the later lists were read without the
    // request flag.
    EXPECT_TRUE(newstest::take_requests().empty());
}

TEST_F(NewsSql, AFailedQueryClosesTheConnectionForTheReconnectPath) {
    ASSERT_TRUE(initialise());
    // Loads this list while the database works; the last check of the test relies on it.
    EXPECT_EQ(category(3, kDay).get_reccount(), 2u);
    // Every query joins this table, so renaming it makes them fail while the file itself can still
    // be opened.
    execute(db_file_, {"alter table NewsHeadlineBusiness0001 rename to Away"});
    // Uses a day not loaded yet: the cached kDay would be answered without a query and nothing
    // would fail.
    EXPECT_EQ(category(3, kNextDay).get_reccount(), 0u);  // fails: the connection is closed
    EXPECT_FALSE(handler()->ReconnectThreadStarted());
    EXPECT_EQ(category(3, kNextDay).get_reccount(), 0u);  // finds it closed: reconnects
    EXPECT_TRUE(handler()->ReconnectThreadStarted());
    // The table is back before the wait, so the first query on the new connection can succeed.
    execute(db_file_, {"alter table Away rename to NewsHeadlineBusiness0001"});
    ASSERT_TRUE(newstest::wait_until([&] { return handler()->ReconnectCount() >= 1; }, 8000));
    // The two empty answers for this day were not cached, so it is queried again.
    EXPECT_EQ(keys_of(category(3, kNextDay)), (std::vector<std::string>{"20080302.1"}));
    EXPECT_EQ(category(3, kDay).get_reccount(), 2u);  // cached before the failure
}

}  // namespace
