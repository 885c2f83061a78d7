// CItemReader / CItemWriter: typed access to one record field (or plain variable) that
// converts between the field's stored ITEM_DATATYPE and the caller's type; F_CopyItemBuffer.
// Neither owns the bytes it is bound to.
#pragma once

#include <cstdint>
#include <string>

#include "base/item_dictionary.h"
#include "base/money.h"
#include "base/price.h"
#include "base/xdate.h"
#include "base/core_export.h"

class CItemWriter;

namespace qvb::detail {

// One value tagged with its ITEM_DATATYPE: the form conversions pass through.
struct QV_CORE_API ItemValue {
    uint8_t type = 0;
    double f = 0;       // IDT_FLOAT, IDT_DOUBLE
    int64_t i = 0;      // integers (unsigned ones zero-extended), price, money's raw value
    uint32_t date = 0;  // IDT_XDATE, IDT_XDATETIME
    uint32_t time = 0;  // IDT_XTIME, IDT_XDATETIME
    std::string s;      // IDT_TEXT
};

// What binding a reader or writer holds.
class QV_CORE_API ItemField {
public:
    uint8_t GetType() const { return m_type; }
    uint8_t GetLength() const { return m_length; }
    uint8_t GetDigits() const { return m_digits; }
    bool IsEmpty() const;

protected:
    ItemField() = default;
    explicit ItemField(uint8_t digits) : m_digits(digits) {}
    // Codes 0x20..0x2B take their own size (the given length only for text); a length
    // that ends up 0 throws qv_except 2.
    void bind(uint8_t* buffer, uint8_t type, uint8_t length);
    bool load(ItemValue& value) const;

    uint8_t* m_buffer = nullptr;
    uint8_t m_type = 0;
    uint8_t m_length = 0;
    uint8_t m_digits = 2;
};

}  // namespace qvb::detail

class QV_CORE_API CItemReader : public qvb::detail::ItemField {
public:
    CItemReader() = default;
    explicit CItemReader(uint8_t digits) : ItemField(digits) {}
    CItemReader(const void* buffer, uint8_t type, uint8_t length, uint8_t digits);
    CItemReader(const CItemWriter& writer);
    CItemReader(const CItemReader&) = default;
    CItemReader& operator=(const CItemReader&) = default;

    void SetBuffer(const void* buffer, uint8_t type, uint8_t length);
    void SetBuffer(const qvb::xdatetime& v) { SetBuffer(&v, IDT_XDATETIME, 8); }
    void SetBuffer(const qvb::xdate& v) { SetBuffer(&v, IDT_XDATE, 4); }
    void SetBuffer(const qvb::xtime& v) { SetBuffer(&v, IDT_XTIME, 4); }
    void SetBuffer(const float& v) { SetBuffer(&v, IDT_FLOAT, 4); }
    void SetBuffer(const double& v) { SetBuffer(&v, IDT_DOUBLE, 8); }
    void SetBuffer(const uint8_t& v) { SetBuffer(&v, IDT_BYTE, 1); }
    void SetBuffer(const uint16_t& v) { SetBuffer(&v, IDT_WORD, 2); }
    void SetBuffer(const uint32_t& v) { SetBuffer(&v, IDT_DWORD, 4); }
    void SetBuffer(const int64_t& v) { SetBuffer(&v, IDT_INT64, 8); }
    void SetBuffer(const qvb::tagSPRICE& v) { SetBuffer(&v, IDT_PRICE, 4); }
    void SetBuffer(const qvb::tagSCURRENCY& v) { SetBuffer(&v, IDT_CURRENCY, 8); }
    // The string's characters as a text field of its length (at most 255).
    void SetBuffer(const std::string& v);

    const void* GetBuffer() const { return m_buffer; }

    // Each converts the bound field into the caller's type. A failure sets the destination
    // to 0 (text: empty) and returns false; text that is not 14 characters read into an
    // xdatetime returns false and leaves it unchanged.
    bool Read(qvb::xdatetime& v) const;
    bool Read(qvb::xdate& v) const;
    bool Read(qvb::xtime& v) const;
    bool Read(float& v) const;
    bool Read(double& v) const;
    bool Read(uint8_t& v) const;
    bool Read(uint16_t& v) const;
    bool Read(uint32_t& v) const;
    bool Read(int64_t& v) const;
    bool Read(qvb::tagSPRICE& v) const;
    bool Read(qvb::tagSCURRENCY& v) const;
    bool Read(std::string& v) const;

private:
    friend bool F_CopyItemBuffer(CItemWriter& destination, const CItemReader& source);
    int read_as(uint8_t want, qvb::detail::ItemValue& out) const;
    template <class T, class Pick>
    bool read_into(uint8_t want, T& v, Pick pick) const;
};

class QV_CORE_API CItemWriter : public qvb::detail::ItemField {
public:
    CItemWriter() = default;
    explicit CItemWriter(uint8_t digits) : ItemField(digits) {}
    CItemWriter(void* buffer, uint8_t type, uint8_t length, uint8_t digits);
    CItemWriter(const CItemWriter&) = default;
    CItemWriter& operator=(const CItemWriter&) = default;

    void SetBuffer(void* buffer, uint8_t type, uint8_t length);
    void SetBuffer(qvb::xdatetime& v) { SetBuffer(&v, IDT_XDATETIME, 8); }
    void SetBuffer(qvb::xdate& v) { SetBuffer(&v, IDT_XDATE, 4); }
    void SetBuffer(qvb::xtime& v) { SetBuffer(&v, IDT_XTIME, 4); }
    void SetBuffer(float& v) { SetBuffer(&v, IDT_FLOAT, 4); }
    void SetBuffer(double& v) { SetBuffer(&v, IDT_DOUBLE, 8); }
    void SetBuffer(uint8_t& v) { SetBuffer(&v, IDT_BYTE, 1); }
    void SetBuffer(uint16_t& v) { SetBuffer(&v, IDT_WORD, 2); }
    void SetBuffer(uint32_t& v) { SetBuffer(&v, IDT_DWORD, 4); }
    void SetBuffer(int64_t& v) { SetBuffer(&v, IDT_INT64, 8); }
    void SetBuffer(qvb::tagSPRICE& v) { SetBuffer(&v, IDT_PRICE, 4); }
    void SetBuffer(qvb::tagSCURRENCY& v) { SetBuffer(&v, IDT_CURRENCY, 8); }
    void SetBuffer(std::string& v);
    // Binds and zero-fills the field.
    void SetClearBuffer(void* buffer, uint8_t type, uint8_t length);
    void Clear();

    void* GetBuffer() const { return m_buffer; }

    // Each converts the value into the field's stored type. A failure zero-fills the field
    // and returns false; text that is not 14 characters written into an xdatetime field
    // returns false and leaves the field unchanged.
    bool Write(const qvb::xdatetime& v);
    bool Write(const qvb::xdate& v);
    bool Write(const qvb::xtime& v);
    bool Write(float v);
    bool Write(double v);
    bool Write(uint8_t v);
    bool Write(uint16_t v);
    bool Write(uint32_t v);
    bool Write(int64_t v);
    bool Write(qvb::tagSPRICE v);
    bool Write(const qvb::tagSCURRENCY& v);
    bool Write(const std::string& v);

private:
    friend class CItemReader;
    friend bool F_CopyItemBuffer(CItemWriter& destination, const CItemReader& source);
    bool write_value(const qvb::detail::ItemValue& v);
    void store(const qvb::detail::ItemValue& v);
};

// Copies one field into another: bytes when the types are equal (the rest zero-filled),
// otherwise the source value converted by the destination writer with its digits.
QV_CORE_API bool F_CopyItemBuffer(CItemWriter& destination, const CItemReader& source);
QV_CORE_API bool F_CopyItemBuffer(void* dest, uint8_t dest_type, uint8_t dest_length, const void* src, uint8_t src_type,
                      uint8_t src_length, uint8_t digits);
