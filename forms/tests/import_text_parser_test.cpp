// The symbol text import's recognition over small tables: codes and names in running text, the
// rules of the tables, and outside text made GBK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/internal/block_text_file.h"
#include "forms/internal/import_text_parser.h"
#include "forms/tests/forms_fixture.h"

namespace formstest {
namespace {

struct Row {
    uint8_t service;
    const char* id;
    const char* name;
    bool index;
};

CQVImportTextTables Tables(const std::vector<Row>& rows) {
    CQVImportTextTables tables;
    for (uint8_t service : {uint8_t{26}, uint8_t{27}}) {
        std::vector<std::string> ids, names;
        std::vector<bool> index;
        for (const Row& r : rows)
            if (r.service == service) {
                ids.push_back(r.id);
                names.push_back(r.name);
                index.push_back(r.index);
            }
        tables.AddService(service, ids, names, index);
    }
    return tables;
}

std::string Found(const CQVImportTextTables& tables, std::string_view text) {
    std::string found;
    for (const CSymbolInfo& s : tables.Parse(text))
        found += std::to_string(s.service_id) + ":" + s.symbol_id + " ";
    return found;
}

const std::vector<Row> kRows = {
    {26, "000001", "平安银行", false}, {26, "000002", "万科A", false},   {26, "399001", "深证成指", true},
    {27, "600000", "浦发银行", false}, {27, "000001", "上证指数", true}, {27, "601318", "中国平安", false},
    {27, "601988", "中国银行", false}, {27, "ABC123", "字母代码", false}, {26, "00001", "短码", false},
};

TEST(ImportTextParser, FindsCodesAndNamesInTextOrder) {
    const CQVImportTextTables tables = Tables(kRows);
    struct Case {
        const char* what;
        std::string text;
        std::string found;
    };
    const Case cases[] = {
        {"two codes and a name", "600000,000002 万科A\n", "27:600000 26:000002 26:000002 "},
        {"seven digits", "6000001 x", "27:600000 "},
        {"an index code is never found", "399001 深证成指\n", ""},
        {"the index of one market leaves the other's stock", "000001\n", "26:000001 "},
        {"a repeat", "600000600000", "27:600000 27:600000 "},
        {"a name at the end with a line end", "x浦发银行\n", "27:600000 "},
        // A name is tried only with six bytes left from its start.
        {"a five-byte name at the very end", "x万科A", ""},
        {"a five-byte name and one more byte", "x万科A\n", "26:000002 "},
        {"a four-byte name and one more byte", "x短码\n", ""},
        {"a four-byte name and a two-byte line end", "x短码\r\n", "26:00001 "},
        {"a longer name ending the text", "x浦发银行", "27:600000 "},
        {"names sharing their first four bytes", "中国银行中国平安", "27:601988 27:601318 "},
        {"one byte", "6", ""},
        {"two bytes", "万", ""},
        {"letters and other scripts are skipped", "abc;.\xA4\xA2\xA4\xA4 600000", "27:600000 "},
        {"ids that are not six digits are found by name only", "ABC123 00001 短码 字母代码\n", "26:00001 27:ABC123 "},
        {"text ends at a zero byte", std::string("600000\0" "000002", 13), "27:600000 "},
        {"a code cut by the end", "60000", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Found(tables, c.text), c.found) << c.what;
}

TEST(ImportTextParser, LaterRowsWinCodesAndHeadTheirNameChain) {
    // The same code in both markets: the second market's row is the later one.
    EXPECT_EQ(Found(Tables({{26, "600000", "深圳那个", false}, {27, "600000", "上海这个", false}}), "600000\n"),
              "27:600000 ");
    // A short name added after a longer one with the same first four bytes is tried first.
    EXPECT_EQ(Found(Tables({{27, "601988", "中国银行", false}, {27, "601111", "中国", false}}), "中国银行\n"),
              "27:601111 ");
    EXPECT_EQ(Found(Tables({{27, "601111", "中国", false}, {27, "601988", "中国银行", false}}), "中国银行\n"),
              "27:601988 ");
    // Ids and names that do not pair up give nothing for that market.
    CQVImportTextTables tables;
    tables.AddService(27, {"600000", "601988"}, {"浦发银行"}, {false, false});
    EXPECT_EQ(Found(tables, "600000 浦发银行\n"), "");
}

TEST(ImportTextParser, TablesMadeAfterOthersKnowOnlyTheirOwnRows) {
    // Later tables take over the memory of earlier ones: nothing of the earlier rows may show.
    { EXPECT_EQ(Found(Tables(kRows), "600000 万科A\n"), "27:600000 26:000002 "); }
    const CQVImportTextTables small = Tables({{27, "601988", "中国银行", false}});
    EXPECT_EQ(Found(small, "600000 万科A 浦发银行 601988 中国银行\n"), "27:601988 27:601988 ");
    // Tables alive at once stay apart, and a moved-to object keeps its rows.
    CQVImportTextTables moved = Tables(kRows);
    EXPECT_EQ(Found(small, "600000 601988\n"), "27:601988 ");
    CQVImportTextTables other = std::move(moved);
    EXPECT_EQ(Found(other, "600000 601988\n"), "27:600000 27:601988 ");
    other = Tables({{26, "000002", "万科A", false}});
    EXPECT_EQ(Found(other, "600000 万科A\n"), "26:000002 ");
}

TEST(ImportTextParser, OutsideTextBecomesGbk) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"UTF-8 with Chinese", reinterpret_cast<const char*>(u8"浦发银行 600000"), "浦发银行 600000"},
        {"GBK stays", "浦发银行 600000", "浦发银行 600000"},
        {"bytes that are not GBK", "\x80" "A\xFF" "B\x81", "?A?B?"},
        {"a lead byte with a bad trail", "\x81\x7F" "A", "?\x7F" "A"},
        {"a zero byte ends the text", std::string("600000\0" "000002", 13), "600000"},
        {"plain ASCII", "600000", "600000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportTextAsGbk(c.bytes), c.text) << c.what;
}

TEST_F(FormsMarkets, ImportTablesComeFromBothMarketsWithoutIndexes) {
    CQVImportTextTables tables;
    tables.AddMarketDataServices();
    EXPECT_EQ(Found(tables, "000001 399001 万科A 浦发银行 600036\n"), "26:000001 26:000002 27:600000 27:600036 ");

    // A text file larger than the bound is left unread, like one that cannot be opened.
    const std::string big = tree_.path("big.txt");
    tree_.write(big, std::string(5u << 20, '6'));
    std::string text = "kept";
    EXPECT_FALSE(ReadBoundedFile(big, kImportTextMaxBytes, text));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(ReadBoundedFile(tree_.path("missing.txt"), kImportTextMaxBytes, text));
}

}  // namespace
}  // namespace formstest
