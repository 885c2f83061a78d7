// The value of one quote cell with the flags that decide how it is written, and its ordering.
// Header-only: the quote board and the tick, trade and quote-panel views compile it alike.
// Holders are owned by whoever keeps them and deleted through the virtual destructor.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

class CQVBaseDisplayFormat {
public:
    virtual ~CQVBaseDisplayFormat() = default;

    virtual unsigned char GetType() const { return 0; }
    virtual std::string GetText() const = 0;
    // Holders of different types order by type id, so that any two holders compare consistently.
    virtual bool IsLess(const CQVBaseDisplayFormat& other) const = 0;
    virtual bool IsGreater(const CQVBaseDisplayFormat& other) const = 0;
    // 1, -1 or 0 as this holder is greater than, smaller than or equal to the other.
    virtual int Compare(const CQVBaseDisplayFormat& other) const = 0;
};

namespace qv_display_format_detail {

// printf into a string of the size it needs ("%.127f" of 1e308 is some 440 bytes).
template <class... Args>
std::string Format(const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

template <class T>
int Order(const T& a, const T& b) {
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;  // equal, or an unordered pair of doubles (NaN)
}

inline int Order(const std::string& a, const std::string& b) {
    // Byte order of the code page, upper case first: std::string compares as unsigned bytes.
    const int result = a.compare(b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}  // namespace qv_display_format_detail

template <class T, unsigned char N>
class TQVDisplayFormat;

// Shared ordering of the three instances: type ids first, then values of one type.
template <class T, unsigned char N>
class TQVDisplayFormatBase : public CQVBaseDisplayFormat {
public:
    unsigned char GetType() const override { return N; }

    int CompareValue(const T* value) const {
        return qv_display_format_detail::Order(Value(), *value);
    }
    int Compare(const CQVBaseDisplayFormat& other) const override {
        if (other.GetType() != N) return GetType() < other.GetType() ? -1 : 1;
        return CompareValue(&static_cast<const TQVDisplayFormat<T, N>&>(other).value);
    }
    bool IsLess(const CQVBaseDisplayFormat& other) const override { return Compare(other) < 0; }
    bool IsGreater(const CQVBaseDisplayFormat& other) const override { return Compare(other) > 0; }

private:
    const T& Value() const { return static_cast<const TQVDisplayFormat<T, N>&>(*this).value; }
};

// Flags: bits 0-6 the number of decimals; bit 7 appends "%" (the value is not scaled).
template <>
class TQVDisplayFormat<double, 5> : public TQVDisplayFormatBase<double, 5> {
public:
    enum : unsigned char { kDecimalsMask = 0x7f, kPercent = 0x80 };

    TQVDisplayFormat() = default;
    TQVDisplayFormat(double v, unsigned char f) : value(v), flags(f) {}

    std::string GetText() const override {
        std::string text = qv_display_format_detail::Format("%.*f", int(flags & kDecimalsMask), value);
        if (flags & kPercent) text += '%';
        return text;
    }

    double value = 0;
    unsigned char flags = 0;
};

// The unsigned 32-bit holder. Flags: bit 0 writes stars, bit 1 a mark (the mark rule wins).
template <>
class TQVDisplayFormat<uint32_t, 4> : public TQVDisplayFormatBase<uint32_t, 4> {
public:
    enum : unsigned char { kStars = 0x01, kMark = 0x02 };
    // More stars than fit a cell only come from a bad value.
    static constexpr uint32_t kMaxStars = 10;

    TQVDisplayFormat() = default;
    TQVDisplayFormat(uint32_t v, unsigned char f) : value(v), flags(f) {}

    std::string GetText() const override {
        if (flags & kMark) {
            static const char* const kMarks[] = {"▲", "▼", "●", "■"};
            return value >= 1 && value <= 4 ? kMarks[value - 1] : "-";
        }
        if (flags & kStars) {
            std::string text = "-";
            for (uint32_t i = 0; i < std::min(value, kMaxStars); ++i) text += "★";
            return text;
        }
        return qv_display_format_detail::Format("%u", unsigned(value));
    }

    uint32_t value = 0;
    unsigned char flags = 0;
};

template <>
class TQVDisplayFormat<std::string, 7> : public TQVDisplayFormatBase<std::string, 7> {
public:
    TQVDisplayFormat() = default;
    explicit TQVDisplayFormat(std::string v) : value(std::move(v)) {}

    std::string GetText() const override { return value; }

    std::string value;
};

using CQVDoubleFormat = TQVDisplayFormat<double, 5>;
using CQVUnsignedFormat = TQVDisplayFormat<uint32_t, 4>;
using CQVTextFormat = TQVDisplayFormat<std::string, 7>;
