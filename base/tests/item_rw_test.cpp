// CItemReader / CItemWriter conversions between every stored type and every caller type,
// their failures, and F_CopyItemBuffer.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/fstr.h"
#include "base/item_rw.h"
#include "base/qv_except.h"

namespace {

// Wide enough for the longest sample text, the 14 characters of "20240105093000", with zeros after
// it.
constexpr uint8_t kTextWidth = 20;
// Decimal places of a price: with 2, a stored 2345 means 23.45.
constexpr uint8_t kDigits = 2;

// The twelve types in the order of the tables' rows and columns.
const uint8_t kTypes[12] = {IDT_XDATETIME, IDT_XDATE, IDT_XTIME, IDT_FLOAT, IDT_DOUBLE,   IDT_BYTE,
                            IDT_WORD,      IDT_DWORD, IDT_INT64, IDT_PRICE, IDT_CURRENCY, IDT_TEXT};

// Text has no size of its own, F_GetItemTypeSize gives 0 for it, so the tests supply a width.
uint8_t width_of(uint8_t type) {
    return type == IDT_TEXT ? kTextWidth : F_GetItemTypeSize(type);
}

// Copies at most the field's width and leaves any remaining bytes zero, so neither the value nor
// the vector is overrun.
template <class T>
std::vector<uint8_t> bytes_of(const T& v, uint8_t width) {
    std::vector<uint8_t> b(width, 0);
    std::memcpy(b.data(), &v, sizeof v < width ? sizeof v : width);
    return b;
}

// One stored sample per type: the field bytes the read table starts from.
std::vector<uint8_t> stored_sample(uint8_t type) {
    const uint8_t w = width_of(type);
    switch (type) {
        case IDT_XDATETIME: {
            // Date first, then time, four bytes each; render_field takes them apart in the same
            // order.
            const uint32_t dt[2] = {20240105, 93000};
            return bytes_of(dt, w);
        }
        case IDT_XDATE:
            return bytes_of(uint32_t{20240105}, w);
        case IDT_XTIME:
            return bytes_of(uint32_t{93000}, w);
        case IDT_FLOAT:
            return bytes_of(-12.5f, w);
        case IDT_DOUBLE:
            return bytes_of(2345.625, w);
        case IDT_BYTE:
            return bytes_of(uint8_t{200}, w);
        case IDT_WORD:
            return bytes_of(uint16_t{60000}, w);
        case IDT_DWORD:
            return bytes_of(uint32_t{3000000000u}, w);
        case IDT_INT64:
            return bytes_of(int64_t{-5}, w);
        case IDT_PRICE:
            return bytes_of(int32_t{-2345}, w);
        case IDT_CURRENCY:
            return bytes_of(int64_t{123456}, w);
        default: {
            std::vector<uint8_t> b(w, 0);
            std::memcpy(b.data(), "12.5", 4);
            return b;
        }
    }
}

// Seven significant digits hide the rounding error of a float, so -23.45 prints alike from a float
// and a double. They also turn 3000000000 into "3e+09" in the tables.
std::string num(double v) {
    return qvb::fstr_format("%.7g", v);
}

// A stored field rendered for comparison: numbers in decimal, dates as date/time, text as text.
std::string render_field(uint8_t type, const uint8_t* p) {
    uint64_t u = 0;
    // Copies nothing for text, whose 20 bytes would overrun the eight of u. Narrower numbers land
    // in the low bytes and the rest stays zero, which relies on little-endian order.
    std::memcpy(&u, p, type == IDT_TEXT ? 0 : width_of(type));
    switch (type) {
        case IDT_XDATETIME:
            return std::to_string(uint32_t(u)) + "/" + std::to_string(uint32_t(u >> 32));
        case IDT_FLOAT: {
            float f;
            std::memcpy(&f, p, 4);
            return num(f);
        }
        case IDT_DOUBLE: {
            double d;
            std::memcpy(&d, p, 8);
            return num(d);
        }
        case IDT_PRICE:
            // The bytes were loaded without sign extension, so the cast restores it: 4294964951
            // becomes -2345.
            return std::to_string(int32_t(u));
        case IDT_INT64:
        case IDT_CURRENCY:
            return std::to_string(int64_t(u));
        case IDT_TEXT:
            return qvb::fstr_read(p, kTextWidth);
        default:
            return std::to_string(u);
    }
}

bool all_zero(const std::vector<uint8_t>& b) {
    for (uint8_t c : b) {
        if (c != 0) {
            return false;
        }
    }
    return true;
}

// A read's outcome: the value rendered, "!" for a false result with a zero (empty)
// destination, "!keep" for false with it unchanged.
std::string verdict(bool ok, bool zero, const std::string& value) {
    // "!keep" only means that the destination is not zero. The callers below therefore start from
    // a non-zero value, or an untouched destination would look like a cleared one. A successful
    // read of 0 still gives "0", because ok is tested first.
    return ok ? value : zero ? std::string("!") : std::string("!keep");
}

// A number read into a destination that held 7 beforehand.
template <class T>
std::string read_number(const CItemReader& r) {
    T v = 7;
    const bool ok = r.Read(v);
    // std::to_string would print a floating value with six fixed decimals, so those go through
    // num(). A uint8_t is promoted to int there and prints as a number, not as a character.
    if constexpr (std::is_floating_point_v<T>) {
        return verdict(ok, v == 0, num(v));
    } else {
        return verdict(ok, v == 0, std::to_string(v));
    }
}

// Reads the bound field into the column's caller type, rendered as verdict() does.
std::string read_as(uint8_t type, const CItemReader& r) {
    switch (type) {
        case IDT_XDATETIME: {
            // Any non-empty date and time will do; it lets isempty() tell a cleared value from an
            // untouched one.
            qvb::xdatetime v(qvb::xdate(1), qvb::xtime(1));
            const bool ok = r.Read(v);
            return verdict(
                ok, v.isempty(),
                std::to_string(v.get_date().get_date()) + "/" + std::to_string(v.get_time().get_time()));
        }
        case IDT_XDATE: {
            qvb::xdate v(7);
            const bool ok = r.Read(v);
            return verdict(ok, v.get_date() == 0, std::to_string(v.get_date()));
        }
        case IDT_XTIME: {
            qvb::xtime v(7);
            const bool ok = r.Read(v);
            return verdict(ok, v.get_time() == 0, std::to_string(v.get_time()));
        }
        case IDT_FLOAT:
            return read_number<float>(r);
        case IDT_DOUBLE:
            return read_number<double>(r);
        case IDT_BYTE:
            return read_number<uint8_t>(r);
        case IDT_WORD:
            return read_number<uint16_t>(r);
        case IDT_DWORD:
            return read_number<uint32_t>(r);
        case IDT_INT64:
            return read_number<int64_t>(r);
        case IDT_PRICE:
            return read_number<qvb::tagSPRICE>(r);
        case IDT_CURRENCY: {
            qvb::tagSCURRENCY v{7};
            const bool ok = r.Read(v);
            return verdict(ok, v.int64 == 0, std::to_string(v.int64));
        }
        default: {
            std::string v = "x";
            const bool ok = r.Read(v);
            return verdict(ok, v.empty(), v);
        }
    }
}

// Writes the row's caller sample (the same values as the stored samples) into a writer.
bool write_sample(uint8_t type, CItemWriter& w) {
    // The exact argument types matter, as they choose the Write overload: uint8_t{200} tests the
    // byte conversion, while a plain 200 would be an int.
    switch (type) {
        case IDT_XDATETIME:
            return w.Write(qvb::xdatetime(qvb::xdate(20240105), qvb::xtime(93000)));
        case IDT_XDATE:
            return w.Write(qvb::xdate(20240105));
        case IDT_XTIME:
            return w.Write(qvb::xtime(93000));
        case IDT_FLOAT:
            return w.Write(-12.5f);
        case IDT_DOUBLE:
            return w.Write(2345.625);
        case IDT_BYTE:
            return w.Write(uint8_t{200});
        case IDT_WORD:
            return w.Write(uint16_t{60000});
        case IDT_DWORD:
            return w.Write(uint32_t{3000000000u});
        case IDT_INT64:
            return w.Write(int64_t{-5});
        case IDT_PRICE:
            return w.Write(qvb::tagSPRICE{-2345});
        case IDT_CURRENCY:
            return w.Write(qvb::tagSCURRENCY{123456});
        default:
            return w.Write(std::string("12.5"));
    }
}

// Rows: the stored (read) or written (write) type; columns in kTypes order.
// "!" false with a zeroed destination, "!keep" false with it unchanged, "throw3" qv_except 3.
const char* const kReadTable[12][12] = {
    // DT, D, T, F, DB, B, W, DW, I64, P, M, S
    {"20240105/93000", "20240105", "93000", "!", "!", "!", "!", "!", "!", "!", "!", "20240105093000"},
    {"20240105/0", "20240105", "!", "!", "!", "!", "!", "20240105", "!", "!", "!", "20240105"},
    {"0/93000", "!", "93000", "!", "!", "!", "!", "93000", "!", "!", "!", "093000"},
    {"!", "!", "!", "-12.5", "-12.5", "244", "65524", "4294967284", "-12", "-1250", "-125000", "-12.5"},
    {"!", "!", "!", "2345.625", "2345.625", "41", "2345", "2345", "2345", "234563", "23456250", "2345.625"},
    {"!", "!", "!", "200", "200", "200", "200", "200", "200", "200", "200", "200"},
    {"!", "!", "!", "60000", "60000", "96", "60000", "60000", "60000", "60000", "60000", "60000"},
    {"!", "3000000000", "3000000000", "3e+09", "3e+09", "0", "24064", "3000000000", "3000000000",
     "-1294967296", "3000000000", "3000000000"},
    {"!", "!", "!", "-5", "-5", "251", "65531", "4294967291", "-5", "-5", "-5", "-5"},
    {"!", "!", "!", "-23.45", "-23.45", "!", "!", "!", "!", "-2345", "-234500", "-23.45"},
    {"!", "!", "!", "12.3456", "12.3456", "!", "!", "!", "!", "1235", "123456", "12.3456"},
    {"!keep", "0", "0", "12.5", "12.5", "12", "12", "12", "12", "1250", "125000", "12.5"},
};

// Differs from the read table in several places. A whole number written into a price or money
// field is scaled, so 200 becomes 20000 with two digits and 2000000 with the four decimals of
// money, while reading a byte field as a price gives the bare 200. A price written into an integer
// field stores its raw number, cut to the width: -2345 as a word is 65536 - 2345 = 63191. The
// dword 3000000000 times 100 does not fit a 32-bit price and throws.
const char* const kWriteTable[12][12] = {
    // into DT, D, T, F, DB, B, W, DW, I64, P, M, S
    {"20240105/93000", "20240105", "93000", "!", "!", "!", "!", "!", "!", "!", "!", "20240105093000"},
    {"20240105/0", "20240105", "!", "!", "!", "!", "!", "20240105", "!", "!", "!", "20240105"},
    {"!", "!", "93000", "!", "!", "!", "!", "93000", "!", "!", "!", "093000"},
    {"!", "!", "!", "-12.5", "-12.5", "244", "65524", "4294967284", "-12", "-1250", "-125000", "-12.5"},
    {"!", "!", "!", "2345.625", "2345.625", "41", "2345", "2345", "2345", "234563", "23456250", "2345.625"},
    {"!", "!", "!", "200", "200", "200", "200", "200", "200", "20000", "2000000", "200"},
    {"!", "!", "!", "60000", "60000", "96", "60000", "60000", "60000", "6000000", "600000000", "60000"},
    {"!", "3000000000", "3000000000", "3e+09", "3e+09", "0", "24064", "3000000000", "3000000000", "throw3",
     "30000000000000", "3000000000"},
    {"!", "!", "!", "-5", "-5", "251", "65531", "4294967291", "-5", "-500", "-50000", "-5"},
    {"!", "!", "!", "-23.45", "-23.45", "215", "63191", "4294964951", "-2345", "-2345", "-234500", "-23.45"},
    {"!", "!", "!", "12.3456", "12.3456", "64", "57920", "123456", "123456", "1235", "123456", "12.3456"},
    {"!keep", "0", "0", "12.5", "12.5", "12", "12", "12", "12", "1250", "125000", "12.5"},
};

// Used in failure messages only. The names must stay in the order of the type codes, starting at
// IDT_XDATETIME.
const char* type_name(uint8_t t) {
    static const char* const names[12] = {"xdatetime", "xdate", "xtime", "float", "double", "byte",
                                          "word",      "dword", "int64", "price", "money",  "text"};
    return names[t - IDT_XDATETIME];
}

}  // namespace

// Runs all 144 pairs. As an example, the double 2345.625 read as a price is 234562.5, rounded to
// 234563; read as a byte it is first cut to 2345 and then to its low eight bits, 41.
TEST(ItemReader, ConvertsEveryStoredTypeIntoEveryCallerType) {
    for (int row = 0; row < 12; ++row) {
        const std::vector<uint8_t> field = stored_sample(kTypes[row]);
        // One reader serves the whole row, so a read must leave the field and the reader as they
        // were for the next column.
        const CItemReader reader(field.data(), kTypes[row], width_of(kTypes[row]), kDigits);
        for (int col = 0; col < 12; ++col) {
            EXPECT_EQ(read_as(kTypes[col], reader), kReadTable[row][col])
                << "reading a " << type_name(kTypes[row]) << " field as " << type_name(kTypes[col]);
        }
    }
}

TEST(ItemWriter, ConvertsEveryCallerTypeIntoEveryStoredType) {
    for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 12; ++col) {
            const uint8_t stored = kTypes[col];
            // A fresh field for each pair. The 0xAB filling is neither zero nor a sample's bytes,
            // which separates a field that was cleared from one that was not touched.
            std::vector<uint8_t> field(width_of(stored), 0xAB);
            const std::vector<uint8_t> before = field;
            CItemWriter writer(field.data(), stored, width_of(stored), kDigits);
            const std::string expected = kWriteTable[row][col];
            const std::string what = std::string("writing a ") + type_name(kTypes[row]) + " into a " +
                                     type_name(stored) + " field";
            // Handled before the ordinary write below, where the exception would leave the test
            // and skip the remaining pairs. The field's content after a throw is not checked.
            if (expected == "throw3") {
                try {
                    write_sample(kTypes[row], writer);
                    // Reached only if the write returned normally; it records the failure and lets
                    // the loop go on.
                    ADD_FAILURE() << what << ": no exception";
                } catch (const qvb::qv_except& e) {
                    EXPECT_EQ(e.code(), qvb::QVE_OVERFLOW) << what;
                }
                continue;
            }
            const bool ok = write_sample(kTypes[row], writer);
            if (expected == "!") {
                EXPECT_FALSE(ok) << what;
                EXPECT_TRUE(all_zero(field)) << what << ": a failed write zero-fills";
            } else if (expected == "!keep") {
                EXPECT_FALSE(ok) << what;
                EXPECT_EQ(field, before) << what << ": the field must stay as it was";
            } else {
                EXPECT_TRUE(ok) << what;
                EXPECT_EQ(render_field(stored, field.data()), expected) << what;
            }
        }
    }
}

TEST(ItemReader, PartEdgeCases) {
    // A price of 2345 with two digits reads as 23.45.
    const qvb::tagSPRICE price = 2345;
    CItemReader reader(kDigits);
    // Binding a variable takes type and length from its C++ type, so only the digits had to be
    // given to the constructor.
    reader.SetBuffer(price);
    double d = 0;
    ASSERT_TRUE(reader.Read(d));
    EXPECT_DOUBLE_EQ(d, 23.45);

    // Digits above 4: price reads as 0 and as empty text.
    const CItemReader five(&price, IDT_PRICE, 4, 5);
    EXPECT_TRUE(five.Read(d));
    EXPECT_EQ(d, 0.0);
    std::string text = "x";
    EXPECT_TRUE(five.Read(text));
    EXPECT_EQ(text, "");

    // 14-character text into a date-time, both parts parsed.
    const std::string stamp = "20240105093000";
    CItemReader from_text;
    // The text's own length, 14, becomes the field width. The first eight characters are the date
    // and the last six the time, so "093000" reads as 93000.
    from_text.SetBuffer(stamp);
    qvb::xdatetime dt;
    ASSERT_TRUE(from_text.Read(dt));
    EXPECT_EQ(dt.get_date().get_date(), 20240105u);
    EXPECT_EQ(dt.get_time().get_time(), 93000u);

    // An unbound reader fails and zeroes.
    uint32_t u = 9;
    // With no field bound the read returns false but still overwrites the caller's 9 with 0, so
    // old values do not survive a failed read.
    EXPECT_FALSE(CItemReader().Read(u));
    EXPECT_EQ(u, 0u);
    EXPECT_TRUE(CItemReader().IsEmpty());
}

TEST(ItemWriter, PartEdgeCases) {
    qvb::tagSPRICE price = 0;
    CItemWriter writer(kDigits);
    writer.SetBuffer(price);
    // 12.125 is exact in binary, so times 100 it is a true half, 1212.5. Halves round away from
    // zero, to 1213 here and to -1213 for the negative value.
    ASSERT_TRUE(writer.Write(12.125));
    EXPECT_EQ(price, 1213);
    ASSERT_TRUE(writer.Write(-12.125));
    EXPECT_EQ(price, -1213);

    uint16_t word = 0;
    CItemWriter w16;
    w16.SetBuffer(word);
    // Too large for a word, yet the write succeeds and keeps the low 16 bits: 70000 - 65536 =
    // 4464. Integer fields do not report such a loss, unlike the price and money cases that throw.
    ASSERT_TRUE(w16.Write(uint32_t{70000}));
    EXPECT_EQ(word, 4464);

    char six[6];
    std::memset(six, 0x55, sizeof six);
    CItemWriter text(six, IDT_TEXT, 6, kDigits);
    // Seven digits into six bytes: the last is dropped, no terminator is written, and the result
    // is still true. This is why the check below builds its string with an explicit count.
    ASSERT_TRUE(text.Write(uint32_t{7654321}));
    EXPECT_EQ(std::string(six, 6), "765432");
    std::string back;
    // A reader made from the writer looks at the same field, so it sees what was just written.
    ASSERT_TRUE(CItemReader(text).Read(back));
    EXPECT_EQ(back, "765432");
    EXPECT_FALSE(text.IsEmpty());
    text.Clear();
    EXPECT_TRUE(text.IsEmpty());
}

// Money is stored as a 64-bit count of ten-thousandths, whatever the digits, so whole numbers
// beyond about 922 trillion cannot be held. Here the refusal is QVE_BADARG, while a price that
// overflows gives QVE_OVERFLOW.
TEST(ItemWriter, MoneyRangeAndTextRuleThrowBadArgument) {
    qvb::tagSCURRENCY money{};
    CItemWriter writer;
    writer.SetBuffer(money);
    // The largest whole amount that fits: times 10000 it is 9223372036854770000, just under the
    // int64_t limit of 9223372036854775807. One more would give 9223372036854780000, which is over
    // it.
    EXPECT_TRUE(writer.Write(int64_t{922337203685477}));
    EXPECT_EQ(money.int64, 9223372036854770000);
    for (int64_t bad : {int64_t{922337203685478}, int64_t{-922337203685478}}) {
        try {
            writer.Write(bad);
            ADD_FAILURE() << bad << " must not fit";
        } catch (const qvb::qv_except& e) {
            EXPECT_EQ(e.code(), qvb::QVE_BADARG);
        }
    }
    try {
        // One stray character spoils the whole text; the leading 12.3 is not taken as a partial
        // result.
        writer.Write(std::string("12.3x"));
        ADD_FAILURE() << "text that is not a number";
    } catch (const qvb::qv_except& e) {
        EXPECT_EQ(e.code(), qvb::QVE_BADARG);
    }
}

TEST(ItemAccessor, BindingTakesTheTypeSizeAndRefusesZeroLengths) {
    uint8_t buf[16] = {};
    CItemWriter w(buf, IDT_DOUBLE, 3, kDigits);
    EXPECT_EQ(w.GetLength(), 8);  // the given length counts only for text
    EXPECT_EQ(w.GetDigits(), kDigits);
    EXPECT_EQ(w.GetType(), IDT_DOUBLE);
    CItemWriter other(buf, 0x40, 5, kDigits);
    EXPECT_EQ(other.GetLength(), 5);        // unknown codes keep it
    EXPECT_FALSE(other.Write(uint8_t{1}));  // and convert nothing

    // Returns the code of a thrown qv_except, or 0 if nothing was thrown. Other exception types
    // pass through and fail the test.
    auto code_of = [](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const qvb::qv_except& e) {
            return e.code();
        }
        return 0;
    };
    // Zero is refused where the given length is the one that counts, for text and for unknown
    // codes, because such a field would have no bytes.
    EXPECT_EQ(code_of([&] { CItemWriter(buf, IDT_TEXT, 0, 2); }), qvb::QVE_BADARG);
    EXPECT_EQ(code_of([&] { CItemReader(buf, 0x40, 0, 2); }), qvb::QVE_BADARG);
    std::string empty;
    EXPECT_EQ(code_of([&] { CItemWriter().SetBuffer(empty); }), qvb::QVE_BADARG);

    // A long string binds its first 255 characters.
    std::string longer(300, 'a');
    CItemReader r;
    r.SetBuffer(longer);
    EXPECT_EQ(r.GetLength(), 255);

    std::memset(buf, 0xFF, sizeof buf);
    CItemWriter cleared;
    // Here a length of 0 is accepted, since the type fixes it at eight. Binding also clears bytes
    // 0 to 7, and the 0xFF in byte 8 shows that the clearing stops there.
    cleared.SetClearBuffer(buf, IDT_INT64, 0);
    EXPECT_TRUE(cleared.IsEmpty());
    EXPECT_EQ(buf[8], 0xFF);  // only the field's own bytes
}

TEST(CopyItemBuffer, CopiesBytesForEqualTypesAndConvertsOtherwise) {
    std::vector<uint8_t> wide(255, 0);
    std::memcpy(wide.data(), "ABCDEFGHIJ", 10);
    uint8_t narrow[6];
    // Text is cut to the narrower target and fills it without a terminator.
    ASSERT_TRUE(F_CopyItemBuffer(narrow, IDT_TEXT, 6, wide.data(), IDT_TEXT, 255, kDigits));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(narrow), 6), "ABCDEF");

    // Filled with 0x77 so that the loop below can see whether the 249 bytes after the text were
    // really cleared.
    std::vector<uint8_t> target(255, 0x77);
    ASSERT_TRUE(F_CopyItemBuffer(target.data(), IDT_TEXT, 255, narrow, IDT_TEXT, 6, kDigits));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target.data()), 6), "ABCDEF");
    for (size_t i = 6; i < target.size(); ++i) {
        ASSERT_EQ(target[i], 0) << "byte " << i << " must be zero-filled";
    }

    // Equal types copy raw bytes whatever the digits; different ones convert with them.
    const qvb::tagSPRICE source = 2345;
    qvb::tagSPRICE same = 0;
    // Digits of 4 would change the value if it were converted; the unchanged 2345 proves a plain
    // copy.
    ASSERT_TRUE(F_CopyItemBuffer(&same, IDT_PRICE, 4, &source, IDT_PRICE, 4, 4));
    EXPECT_EQ(same, 2345);
    float f = 0;
    // Three digits make the stored 2345 into 2.345.
    ASSERT_TRUE(F_CopyItemBuffer(&f, IDT_FLOAT, 4, &source, IDT_PRICE, 4, 3));
    EXPECT_FLOAT_EQ(f, 2.345f);
    // The way back uses one digit: 2.345 times 10 is 23.45, which rounds to 23. The digits passed
    // must match those of the price field, or its value shifts by powers of ten.
    ASSERT_TRUE(F_CopyItemBuffer(&same, IDT_PRICE, 4, &f, IDT_FLOAT, 4, 1));
    EXPECT_EQ(same, 23);

    // Exactly eight characters with no terminator, so the conversion must rely on the length
    // passed.
    const char date_text[8] = {'2', '0', '2', '4', '0', '1', '0', '5'};
    uint32_t date = 0;
    ASSERT_TRUE(F_CopyItemBuffer(&date, IDT_XDATE, 4, date_text, IDT_TEXT, 8, 0));
    EXPECT_EQ(date, 20240105u);

    // An unknown source type converts nothing.
    uint8_t raw[4] = {1, 2, 3, 4};
    EXPECT_FALSE(F_CopyItemBuffer(&date, IDT_XDATE, 4, raw, 0x41, 4, 0));
}
