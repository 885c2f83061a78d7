// Binary parser and builder. One object is used by one thread at a time.
#include "base/binary_codec.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "base/qv_except.h"

namespace qvb {

// Values are copied as they lie in memory, which is the wire order only on little-endian hosts.
static_assert(std::endian::native == std::endian::little, "wire encoding assumes a little-endian host");

namespace {

constexpr uint32_t kGrowthSteps[] = {4096, 16384, 65536, 262144};
constexpr uint64_t kLargeStep = 262144;

// The position moved on by n, held at the top instead of wrapping.
uint32_t advanced(uint32_t pos, uint32_t n) {
    return n > UINT32_MAX - pos ? UINT32_MAX : pos + n;
}

}  // namespace

bool CBinaryParser::read_failed(uint32_t n) {
    // Checked before the position moves, so a huge n cannot wrap the test; the position
    // still moves on, held at the top, as the overflow is reported by it.
    m_pos = advanced(m_pos, n);
    m_overflow = true;
    return false;
}

bool CBinaryParser::Read(xdate& value) {
    uint32_t raw = 0;
    if (!Read(raw)) {
        return false;
    }
    value.set_date(raw);
    return true;
}

bool CBinaryParser::Read(xtime& value) {
    uint32_t raw = 0;
    if (!Read(raw)) {
        return false;
    }
    value.set_time(raw);
    return true;
}

bool CBinaryParser::Read(xdatetime& value) {
    uint32_t date = 0;
    uint32_t time = 0;
    if (!Read(date) || !Read(time)) {
        return false;
    }
    value = xdatetime(xdate(date), xtime(time));
    return true;
}

bool CBinaryParser::Read(std::string& value) {
    uint8_t n = 0;
    char text[255];
    if (!Read(n) || !read_raw(text, n)) {
        return false;
    }
    value.assign(text, n);
    return true;
}

CBinaryBuilder::CBinaryBuilder(uint32_t capacity) {
    if (capacity == 0) {
        return;
    }
    m_buffer = static_cast<uint8_t*>(std::malloc(capacity));
    if (m_buffer == nullptr) {
        throw qv_except(QVE_NOMEMORY);
    }
    m_capacity = capacity;
}

CBinaryBuilder::~CBinaryBuilder() {
    std::free(m_buffer);
}

void CBinaryBuilder::FreeBuffer() {
    std::free(m_buffer);
    m_buffer = nullptr;
    m_capacity = 0;
    m_pos = 0;
    m_overflow = false;
}

bool CBinaryBuilder::_ensure_capacity(uint32_t needed) {
    if (needed <= m_capacity) {
        return true;
    }
    uint64_t size = 0;
    for (uint32_t step : kGrowthSteps) {
        if (step >= needed) {
            size = step;
            break;
        }
    }
    if (size == 0) {
        size = kLargeStep * ((static_cast<uint64_t>(needed) - 1) / kLargeStep + 1);
    }
    if (size > UINT32_MAX) {
        return false;
    }
    void* grown = std::realloc(m_buffer, static_cast<size_t>(size));
    if (grown == nullptr) {
        return false;
    }
    m_buffer = static_cast<uint8_t*>(grown);
    m_capacity = static_cast<uint32_t>(size);
    return true;
}

bool CBinaryBuilder::write_grow(const void* source, uint32_t n) {
    // A write after a failed one would leave a gap of unwritten bytes in the message.
    if (m_overflow || n > UINT32_MAX - m_pos || !_ensure_capacity(m_pos + n)) {
        m_pos = advanced(m_pos, n);
        m_overflow = true;
        return false;
    }
    if (n != 0) {
        std::memcpy(m_buffer + m_pos, source, n);
    }
    m_pos += n;
    return true;
}

bool CBinaryBuilder::Write(const std::string& value) {
    uint8_t n = value.size() > 255 ? 255 : static_cast<uint8_t>(value.size());
    return Write(n) && write_raw(value.data(), n);
}

}  // namespace qvb
