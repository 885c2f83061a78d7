// Conversions of CItemReader::Read and CItemWriter::Write between stored field types and
// caller types, and F_CopyItemBuffer.
#include "base/item_rw.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "base/fstr.h"
#include "base/qv_except.h"

using qvb::detail::ItemValue;

// Moves values between raw record fields and typed variables, converting where the two types
// differ. Both directions pass through an ItemValue: reading loads the field into one, converts it
// to the wanted type and picks out the member; writing wraps the variable, converts it to the
// field's type and stores the bytes. The write rules hand over to the read rules except where they
// differ, chiefly for integers, prices and money. A reader or writer refers to memory it does not
// own, so it has to be bound first and the memory must outlive it. A failed conversion normally
// zeroes its target.
static_assert(sizeof(qvb::xdate) == 4 && sizeof(qvb::xtime) == 4 && sizeof(qvb::xdatetime) == 8,
              "date and time variables are bound as their stored bytes");
static_assert(sizeof(qvb::tagSCURRENCY) == 8, "money variables are bound as their stored bytes");

namespace {

// kFail asks the caller to zero the target, kFailKeep to leave it alone; the latter arises only
// from text of the wrong length for a date and time. kOk is 0, so compare with it rather than
// testing the result as a truth value.
enum Outcome { kOk, kFail, kFailKeep };

bool is_unsigned(uint8_t t) {
    return t == IDT_BYTE || t == IDT_WORD || t == IDT_DWORD;
}
// Prices and money are also held in ItemValue::i but do not count as integers, since their numbers
// are scaled.
bool is_integer(uint8_t t) {
    return is_unsigned(t) || t == IDT_INT64;
}
bool is_floating(uint8_t t) {
    return t == IDT_FLOAT || t == IDT_DOUBLE;
}

// Out-of-range and NaN give the x86 "integer indefinite" value instead of undefined behaviour.
int64_t trunc64(double f) {
    // NaN fails both comparisons and so takes the fallback. The lower limit itself may be excluded
    // because the fallback is that same number.
    return f > -9223372036854775808.0 && f < 9223372036854775808.0 ? static_cast<int64_t>(f) : INT64_MIN;
}
int32_t trunc32(double f) {
    // The limits lie beyond the int32 range because the fraction is cut off first: -2147483648.5
    // still becomes -2147483648, and 2147483647.9 becomes 2147483647.
    return f > -2147483649.0 && f < 2147483648.0 ? static_cast<int32_t>(f) : INT32_MIN;
}

double text_to_double(const std::string& s) {
    // Reads the leading number and ignores the rest, so "12abc" gives 12 and text without a number
    // gives 0; text to number is thus not reported as a failure.
    return std::atof(s.c_str());
}
int64_t text_to_int(const std::string& s) {
    // Base 10 is fixed, so leading zeros do not mean octal. "12.9" gives 12, and a number beyond
    // 64 bits stops at the nearest limit.
    return std::strtoll(s.c_str(), nullptr, 10);
}

// An integer value as a double: unsigned ones were zero-extended into i.
double integer_to_double(const ItemValue& v) {
    // A 64-bit integer beyond 2^53 in size may be rounded here, as a double has no more exact
    // integers.
    return static_cast<double>(v.i);
}

double money_to_double(int64_t raw) {
    return static_cast<double>(qvb::SMoney(qvb::tagSCURRENCY{raw}));
}
int64_t money_from_double(double f) {
    return static_cast<const qvb::tagSCURRENCY&>(qvb::SMoney(f)).int64;
}
int64_t money_from_text(const std::string& s) {
    return static_cast<const qvb::tagSCURRENCY&>(qvb::SMoney(s.c_str())).int64;
}

// Text forms shared by Read and Write; u32 prints unsigned so large volumes stay positive.
std::string to_text(const ItemValue& v, uint8_t digits) {
    switch (v.type) {
        case IDT_XDATETIME:
            // Zero padding gives the 14 characters text_to_datetime accepts back: date 20240105
            // and time 93000 become "20240105093000".
            return qvb::fstr_format("%08" PRIu32 "%06" PRIu32, v.date, v.time);
        case IDT_XDATE:
            return qvb::fstr_format("%08" PRIu32, v.date);
        case IDT_XTIME:
            return qvb::fstr_format("%06" PRIu32, v.time);
        case IDT_FLOAT:
            // The cast back to float selects the limits of 6 decimals and 9 significant digits
            // instead of the 8 and 16 of a double.
            return qvb::fstr_floatstr(static_cast<float>(v.f));
        case IDT_DOUBLE:
            return qvb::fstr_floatstr(v.f);
        case IDT_BYTE:
        case IDT_WORD:
        case IDT_DWORD:
            return qvb::fstr_format("%" PRIu32, static_cast<uint32_t>(v.i));
        case IDT_INT64:
            return qvb::fstr_format("%" PRId64, v.i);
        case IDT_PRICE:
            return qvb::price_to_string(static_cast<qvb::tagSPRICE>(v.i), digits);
        case IDT_CURRENCY:
            return qvb::SMoney(qvb::tagSCURRENCY{v.i}).toString();
        default:
            // Meant for stored text; convert_read turns unknown types away before calling.
            return v.s;
    }
}

// Text of exactly 14 characters: eight date digits, then six time digits.
Outcome text_to_datetime(const std::string& s, ItemValue& out) {
    if (s.size() != 14) {
        // Leaves the target as it was, unlike the other failures.
        return kFailKeep;
    }
    out.date = qvb::xdate(s.substr(0, 8)).get_date();
    out.time = qvb::xtime(s.substr(8)).get_time();
    return kOk;
}

// The date or the time (`kind`) read from a value: a moment's own part, a DWORD as it stands, or
// text read as a date or a time.
Outcome read_moment_part(const ItemValue& v, uint8_t kind, uint32_t& part) {
    const bool date = kind == IDT_XDATE;
    // A date does not serve as a time or the reverse: such a pair matches none of the branches and
    // fails. Only a combined moment can supply either part.
    if (v.type == IDT_XDATETIME || v.type == kind) {
        part = date ? v.date : v.time;
    } else if (v.type == IDT_DWORD) {
        part = static_cast<uint32_t>(v.i);
    } else if (v.type == IDT_TEXT) {
        part = date ? qvb::xdate(v.s).get_date() : qvb::xtime(v.s).get_time();
    } else {
        return kFail;
    }
    return kOk;
}

// The stored value v converted into the caller's type `want`; out.type is `want` on success.
Outcome convert_read(const ItemValue& v, uint8_t want, uint8_t d, ItemValue& out) {
    const uint8_t t = v.type;
    out.type = want;
    switch (want) {
        case IDT_FLOAT:
        case IDT_DOUBLE:
            if (is_floating(t)) {
                out.f = v.f;
            } else if (is_integer(t)) {
                out.f = integer_to_double(v);
            } else if (t == IDT_PRICE) {
                out.f = qvb::price_to_double(static_cast<qvb::tagSPRICE>(v.i), d);
            } else if (t == IDT_CURRENCY) {
                out.f = money_to_double(v.i);
            } else if (t == IDT_TEXT) {
                out.f = text_to_double(v.s);
            } else {
                return kFail;
            }
            return kOk;
        case IDT_BYTE:
        case IDT_WORD:
        case IDT_DWORD:
        case IDT_INT64:
            // Only a 32-bit integer takes a date or a time. A combined moment fails for every
            // integer type, and so do prices and money, which convert_write does accept.
            if (t == IDT_XDATE || t == IDT_XTIME) {
                if (want != IDT_DWORD) {
                    return kFail;
                }
                out.i = t == IDT_XDATE ? v.date : v.time;
            } else if (is_floating(t)) {
                // Narrow integers go through 32 bits, 32 bits through 64, as the stores expect.
                out.i = want == IDT_BYTE || want == IDT_WORD ? trunc32(v.f) : trunc64(v.f);
            } else if (is_integer(t)) {
                // Kept at 64 bits here; the Read overload or store narrows it afterwards.
                out.i = v.i;
            } else if (t == IDT_TEXT) {
                out.i = text_to_int(v.s);
            } else {
                return kFail;
            }
            return kOk;
        case IDT_PRICE:
            if (is_floating(t)) {
                out.i = qvb::price_from_double(v.f, d);
            } else if (is_integer(t)) {
                out.i = static_cast<int32_t>(static_cast<uint32_t>(v.i));  // unscaled, low 32 bits
            } else if (t == IDT_PRICE) {
                out.i = v.i;
            } else if (t == IDT_CURRENCY) {
                // Goes by way of the amount as a double, because money and price have different
                // scales; d is the number of decimals of the price.
                out.i = qvb::price_from_double(money_to_double(v.i), d);
            } else if (t == IDT_TEXT) {
                out.i = qvb::price_from_double(text_to_double(v.s), d);
            } else {
                return kFail;
            }
            return kOk;
        case IDT_CURRENCY:
            if (is_floating(t)) {
                out.i = money_from_double(v.f);
            } else if (is_integer(t)) {
                out.i = v.i;  // unscaled
            } else if (t == IDT_PRICE) {
                out.i = money_from_double(qvb::price_to_double(static_cast<qvb::tagSPRICE>(v.i), d));
            } else if (t == IDT_CURRENCY) {
                out.i = v.i;
            } else if (t == IDT_TEXT) {
                out.i = money_from_text(v.s);
            } else {
                return kFail;
            }
            return kOk;
        case IDT_TEXT:
            // Without this check an unknown type would count as a successful read of empty text.
            if (!F_IsKnownItemType(t)) {
                return kFail;
            }
            out.s = to_text(v, d);
            return kOk;
        case IDT_XDATE:
            return read_moment_part(v, IDT_XDATE, out.date);
        case IDT_XTIME:
            return read_moment_part(v, IDT_XTIME, out.time);
        case IDT_XDATETIME:
            if (t == IDT_XDATETIME || t == IDT_XDATE || t == IDT_XTIME) {
                // The half the source lacks becomes 0, so a date alone gives that date with time
                // 0.
                out.date = t == IDT_XTIME ? 0 : v.date;
                out.time = t == IDT_XDATE ? 0 : v.time;
                return kOk;
            }
            return t == IDT_TEXT ? text_to_datetime(v.s, out) : kFail;
        default:
            return kFail;
    }
}

// The caller's value v converted into the stored type `want`.
Outcome convert_write(const ItemValue& v, uint8_t want, uint8_t d, ItemValue& out) {
    const uint8_t t = v.type;
    out.type = want;
    switch (want) {
        case IDT_FLOAT:
        case IDT_DOUBLE:
            if (t == IDT_XDATETIME || t == IDT_XDATE || t == IDT_XTIME) {
                return kFail;
            }
            // Delegating is right only where both directions agree; a change to convert_read's
            // number rules also changes what is written.
            return convert_read(v, want, d, out);  // the same rules in this direction
        case IDT_BYTE:
        case IDT_WORD:
        case IDT_DWORD:
        case IDT_INT64:
            if (t == IDT_XDATE || t == IDT_XTIME) {
                if (want != IDT_DWORD) {
                    return kFail;
                }
                out.i = t == IDT_XDATE ? v.date : v.time;
            } else if (is_floating(t)) {
                // All widths go through 64 bits here, unlike Read. Writing 4294967301.0 to a WORD
                // field keeps the low bytes, 5, while reading such a double as a WORD passes
                // trunc32 and gives 0.
                out.i = trunc64(v.f);
            } else if (is_integer(t) || t == IDT_PRICE || t == IDT_CURRENCY) {
                out.i = v.i;  // a price sign-extended, money's raw value; low bytes are kept
            } else if (t == IDT_TEXT) {
                out.i = text_to_int(v.s);
            } else {
                return kFail;
            }
            return kOk;
        case IDT_PRICE:
            if (is_integer(t)) {
                // An integer counts as whole price units here and is scaled by d, whereas
                // convert_read takes it as the raw stored price. An integer read as a price and
                // written as one therefore does not mean the same thing.
                out.i = qvb::price_from_double(integer_to_double(v), d);  // scaled, unlike Read
                return kOk;
            }
            return convert_read(v, want, d, out);
        case IDT_CURRENCY:
            if (is_unsigned(t)) {
                // Whole units become ten-thousandths. Even the largest DWORD times 10000 is about
                // 4.3e13, far inside 64 bits, so no range check is needed.
                out.i = v.i * 10000;
                return kOk;
            }
            if (t == IDT_INT64) {
                // The limit is the largest int64 divided by 10000, so the product below cannot
                // overflow. The exception leaves before store is reached, and the field keeps its
                // bytes.
                if (v.i > 922337203685477 || v.i < -922337203685477) {
                    throw qvb::qv_except(qvb::QVE_BADARG);
                }
                out.i = v.i * 10000;
                return kOk;
            }
            return convert_read(v, want, d, out);
        case IDT_TEXT:
            return convert_read(v, want, d, out);
        case IDT_XDATE:
            if (t == IDT_XTIME) {
                return kFail;
            }
            return convert_read(v, want, d, out);
        case IDT_XTIME:
            return convert_read(v, want, d, out);
        case IDT_XDATETIME:
            // Stricter than reading, where a time alone gives a moment with date 0. A date alone
            // is accepted and stored with time 0.
            if (t == IDT_XTIME) {
                return kFail;
            }
            return convert_read(v, want, d, out);
        default:
            return kFail;
    }
}

// Also carries prices and money, whose raw number goes into i; the type tells the conversions how
// to take it.
ItemValue integer_value(uint8_t type, int64_t i) {
    ItemValue v;
    v.type = type;
    v.i = i;
    return v;
}
ItemValue floating_value(uint8_t type, double f) {
    ItemValue v;
    v.type = type;
    v.f = f;
    return v;
}
ItemValue moment_value(uint8_t type, uint32_t date, uint32_t time) {
    ItemValue v;
    v.type = type;
    v.date = date;
    v.time = time;
    return v;
}

// A string bound as a text field: its characters up to the 255 a field can hold.
uint8_t text_length(const std::string& s) {
    // Capped before the cast, as 256 would otherwise wrap to 0. An empty string does give 0, which
    // bind refuses with an exception.
    return static_cast<uint8_t>(s.size() > 255 ? 255 : s.size());
}

}  // namespace

namespace qvb::detail {

void ItemField::bind(uint8_t* buffer, uint8_t type, uint8_t length) {
    // A fixed-size type sets its own length whatever the caller passed: a DWORD given with length
    // 10 is bound as 4 bytes. Text and unknown types keep the caller's length.
    if (F_IsKnownItemType(type) && type != IDT_TEXT) {
        length = F_GetItemTypeSize(type);
    }
    if (length == 0) {
        // Thrown before any member changes, so an earlier binding stays in force.
        throw qv_except(QVE_BADARG);
    }
    m_buffer = buffer;
    m_type = type;
    m_length = length;
}

// Looks at raw bytes and not at meaning, so a stored number 0 is empty too, as is an object
// without a buffer.
bool ItemField::IsEmpty() const {
    if (m_buffer == nullptr) {
        return true;
    }
    for (uint8_t i = 0; i < m_length; ++i) {
        if (m_buffer[i] != 0) {
            return false;
        }
    }
    return true;
}

// The bound field as a value of its stored type.
bool ItemField::load(ItemValue& v) const {
    if (m_buffer == nullptr || !F_IsKnownItemType(m_type)) {
        return false;
    }
    v.type = m_type;
    // Fields may lie at any offset in a record, so multi-byte values are copied out with memcpy
    // instead of being read through a cast pointer, which could be misaligned.
    const uint8_t* p = m_buffer;
    switch (m_type) {
        case IDT_XDATETIME:
            // The date takes the first four bytes and the time the next four; store writes the
            // same layout.
            std::memcpy(&v.date, p, 4);
            std::memcpy(&v.time, p + 4, 4);
            break;
        case IDT_XDATE:
            std::memcpy(&v.date, p, 4);
            break;
        case IDT_XTIME:
            std::memcpy(&v.time, p, 4);
            break;
        case IDT_FLOAT: {
            float f;
            std::memcpy(&f, p, 4);
            v.f = f;
            break;
        }
        case IDT_DOUBLE:
            std::memcpy(&v.f, p, 8);
            break;
        case IDT_BYTE:
            v.i = p[0];
            break;
        case IDT_WORD: {
            uint16_t w;
            std::memcpy(&w, p, 2);
            // Widening from an unsigned type fills with zeros, so 65535 stays 65535; the price
            // below is signed and keeps its sign.
            v.i = w;
            break;
        }
        case IDT_DWORD: {
            uint32_t u;
            std::memcpy(&u, p, 4);
            v.i = u;
            break;
        }
        case IDT_PRICE: {
            int32_t price;
            std::memcpy(&price, p, 4);
            v.i = price;
            break;
        }
        case IDT_INT64:
        case IDT_CURRENCY:
            std::memcpy(&v.i, p, 8);
            break;
        case IDT_TEXT:
            v.s = qvb::fstr_read(p, m_length);
            break;
    }
    return true;
}

}  // namespace qvb::detail

// ---- CItemReader ----

CItemReader::CItemReader(const void* buffer, uint8_t type, uint8_t length, uint8_t digits)
    : ItemField(digits) {
    SetBuffer(buffer, type, length);
}

// Takes over the writer's binding without going through bind. Both then refer to the same bytes,
// so the reader sees what the writer stores later.
CItemReader::CItemReader(const CItemWriter& writer) {
    m_buffer = static_cast<uint8_t*>(writer.GetBuffer());
    m_type = writer.GetType();
    m_length = writer.GetLength();
    m_digits = writer.GetDigits();
}

void CItemReader::SetBuffer(const void* buffer, uint8_t type, uint8_t length) {
    // The base class holds one writable pointer for readers and writers; the const is dropped only
    // to fit it, as load and IsEmpty merely read.
    bind(static_cast<uint8_t*>(const_cast<void*>(buffer)), type, length);
}

void CItemReader::SetBuffer(const std::string& v) {
    // Binds the string's own characters without a copy: the string must stay alive and must not
    // reallocate while the reader is used. Characters past the first 255 are not seen.
    SetBuffer(v.data(), IDT_TEXT, text_length(v));
}

int CItemReader::read_as(uint8_t want, ItemValue& out) const {
    ItemValue stored;
    if (!load(stored)) {
        // No buffer or an unknown stored type counts as a plain failure, so the Read overloads
        // reset their target.
        return kFail;
    }
    return convert_read(stored, want, m_digits, out);
}

bool CItemReader::Read(qvb::xdatetime& v) const {
    ItemValue out;
    const int r = read_as(IDT_XDATETIME, out);
    // This overload does not use read_into because it has to tell the two failures apart: text
    // that is not 14 characters long leaves v unchanged, any other failure sets a default moment.
    if (r == kFailKeep) {
        return false;
    }
    v = r == kOk ? qvb::xdatetime(qvb::xdate(out.date), qvb::xtime(out.time)) : qvb::xdatetime();
    return r == kOk;
}

// A failed conversion reads as the zero value (empty text): `pick` then sees a fresh value.
template <class T, class Pick>
bool CItemReader::read_into(uint8_t want, T& v, Pick pick) const {
    ItemValue out;
    const bool ok = read_as(want, out) == kOk;
    if (!ok) {
        // Replaces whatever the failed conversion left behind, so pick yields zero or empty text
        // and the caller's old value does not survive.
        out = ItemValue();
    }
    v = pick(out);
    return ok;
}

bool CItemReader::Read(qvb::xdate& v) const {
    return read_into(IDT_XDATE, v, [](const ItemValue& o) { return qvb::xdate(o.date); });
}

bool CItemReader::Read(qvb::xtime& v) const {
    return read_into(IDT_XTIME, v, [](const ItemValue& o) { return qvb::xtime(o.time); });
}

bool CItemReader::Read(float& v) const {
    return read_into(IDT_FLOAT, v, [](const ItemValue& o) { return static_cast<float>(o.f); });
}

bool CItemReader::Read(double& v) const {
    return read_into(IDT_DOUBLE, v, [](const ItemValue& o) { return o.f; });
}

bool CItemReader::Read(uint8_t& v) const {
    // Keeps the low eight bits and still answers true: a stored DWORD of 300 reads as 44.
    return read_into(IDT_BYTE, v, [](const ItemValue& o) { return static_cast<uint8_t>(o.i); });
}

bool CItemReader::Read(uint16_t& v) const {
    return read_into(IDT_WORD, v, [](const ItemValue& o) { return static_cast<uint16_t>(o.i); });
}

bool CItemReader::Read(uint32_t& v) const {
    return read_into(IDT_DWORD, v, [](const ItemValue& o) { return static_cast<uint32_t>(o.i); });
}

bool CItemReader::Read(int64_t& v) const {
    return read_into(IDT_INT64, v, [](const ItemValue& o) { return o.i; });
}

bool CItemReader::Read(qvb::tagSPRICE& v) const {
    return read_into(IDT_PRICE, v, [](const ItemValue& o) { return static_cast<qvb::tagSPRICE>(o.i); });
}

bool CItemReader::Read(qvb::tagSCURRENCY& v) const {
    return read_into(IDT_CURRENCY, v, [](const ItemValue& o) { return qvb::tagSCURRENCY{o.i}; });
}

bool CItemReader::Read(std::string& v) const {
    // Takes the value by non-const reference so that the text can be moved out of read_into's
    // local instead of copied.
    return read_into(IDT_TEXT, v, [](ItemValue& o) { return std::move(o.s); });
}

// ---- CItemWriter ----

CItemWriter::CItemWriter(void* buffer, uint8_t type, uint8_t length, uint8_t digits) : ItemField(digits) {
    SetBuffer(buffer, type, length);
}

void CItemWriter::SetBuffer(void* buffer, uint8_t type, uint8_t length) {
    bind(static_cast<uint8_t*>(buffer), type, length);
}

void CItemWriter::SetBuffer(std::string& v) {
    // Writes over the characters already there and does not resize the string, so it needs its
    // size beforehand. Shorter text leaves zero bytes behind it and size() stays the same.
    SetBuffer(v.data(), IDT_TEXT, text_length(v));
}

void CItemWriter::SetClearBuffer(void* buffer, uint8_t type, uint8_t length) {
    SetBuffer(buffer, type, length);
    // Must follow the binding, which settles how many bytes are cleared.
    Clear();
}

void CItemWriter::Clear() {
    if (m_buffer != nullptr) {
        std::memset(m_buffer, 0, m_length);
    }
}

// Integers and floats go through a little-endian temporary of which the field's length in
// bytes is kept, so a narrower integer field keeps the low bytes.
void CItemWriter::store(const ItemValue& v) {
    // Eight bytes hold the largest type other than text; text goes straight to the field.
    uint8_t tmp[8] = {};
    switch (m_type) {
        case IDT_TEXT:
            qvb::fstr_copy(m_buffer, m_length, v.s);
            return;
        case IDT_XDATETIME:
            std::memcpy(tmp, &v.date, 4);
            std::memcpy(tmp + 4, &v.time, 4);
            break;
        case IDT_XDATE:
            std::memcpy(tmp, &v.date, 4);
            break;
        case IDT_XTIME:
            std::memcpy(tmp, &v.time, 4);
            break;
        case IDT_FLOAT: {
            const float f = static_cast<float>(v.f);
            std::memcpy(tmp, &f, 4);
            break;
        }
        case IDT_DOUBLE:
            std::memcpy(tmp, &v.f, 8);
            break;
        default:
            // Covers integers, prices and money. All eight bytes are copied, and the field's
            // length decides how many count: 300 for a BYTE field keeps its low byte, 44.
            std::memcpy(tmp, &v.i, 8);
            break;
    }
    std::memcpy(m_buffer, tmp, m_length < sizeof tmp ? m_length : sizeof tmp);
}

bool CItemWriter::write_value(const ItemValue& v) {
    if (m_buffer == nullptr) {
        return false;
    }
    ItemValue out;
    // An unknown field type becomes kFail here, so its bytes are cleared below.
    const Outcome r = F_IsKnownItemType(m_type) ? convert_write(v, m_type, m_digits, out) : kFail;
    if (r == kOk) {
        store(out);
    } else if (r == kFail) {
        // A refused value leaves zeros instead of an old value that could pass for the new one.
        // After kFailKeep neither branch runs and the field keeps its content.
        Clear();
    }
    return r == kOk;
}

bool CItemWriter::Write(const qvb::xdatetime& v) {
    return write_value(moment_value(IDT_XDATETIME, v.get_date().get_date(), v.get_time().get_time()));
}

bool CItemWriter::Write(const qvb::xdate& v) {
    // The half that is not given is 0, and the type tag keeps the conversions from taking it for a
    // real time.
    return write_value(moment_value(IDT_XDATE, v.get_date(), 0));
}

bool CItemWriter::Write(const qvb::xtime& v) {
    return write_value(moment_value(IDT_XTIME, 0, v.get_time()));
}

bool CItemWriter::Write(float v) {
    // Tagged IDT_FLOAT although held as a double, so that writing to a text field uses the float
    // limits.
    return write_value(floating_value(IDT_FLOAT, v));
}

bool CItemWriter::Write(double v) {
    return write_value(floating_value(IDT_DOUBLE, v));
}

bool CItemWriter::Write(uint8_t v) {
    return write_value(integer_value(IDT_BYTE, v));
}

bool CItemWriter::Write(uint16_t v) {
    return write_value(integer_value(IDT_WORD, v));
}

bool CItemWriter::Write(uint32_t v) {
    return write_value(integer_value(IDT_DWORD, v));
}

bool CItemWriter::Write(int64_t v) {
    return write_value(integer_value(IDT_INT64, v));
}

bool CItemWriter::Write(qvb::tagSPRICE v) {
    // The raw price, sign included, is widened to 64 bits; in an integer field it arrives
    // unscaled.
    return write_value(integer_value(IDT_PRICE, v));
}

bool CItemWriter::Write(const qvb::tagSCURRENCY& v) {
    return write_value(integer_value(IDT_CURRENCY, v.int64));
}

bool CItemWriter::Write(const std::string& v) {
    ItemValue in;
    in.type = IDT_TEXT;
    in.s = v;
    return write_value(in);
}

// ---- copying ----

bool F_CopyItemBuffer(CItemWriter& destination, const CItemReader& source) {
    if (destination.m_buffer == nullptr || source.m_buffer == nullptr) {
        return false;
    }
    // Equal types are copied byte for byte, even for an unknown type code, and the digits settings
    // play no part. Longer text is cut to the destination's length without a terminator, shorter
    // text is padded with zeros.
    if (destination.m_type == source.m_type) {
        const uint8_t n = destination.m_length < source.m_length ? destination.m_length : source.m_length;
        // memmove, because both fields may lie in the same record and overlap.
        std::memmove(destination.m_buffer, source.m_buffer, n);
        std::memset(destination.m_buffer + n, 0, destination.m_length - n);
        return true;
    }
    ItemValue v;
    if (!source.load(v)) {
        // Here the destination stays untouched, while a conversion refused inside write_value
        // clears it.
        return false;
    }
    // Prices are scaled with the destination's digits; the source's setting is not consulted.
    return destination.write_value(v);
}

bool F_CopyItemBuffer(void* dest, uint8_t dest_type, uint8_t dest_length, const void* src, uint8_t src_type,
                      uint8_t src_length, uint8_t digits) {
    // Both sides get the same digits. Binding throws when a text field has length 0, before any
    // byte is copied.
    CItemWriter writer(dest, dest_type, dest_length, digits);
    CItemReader reader(src, src_type, src_length, digits);
    return F_CopyItemBuffer(writer, reader);
}
