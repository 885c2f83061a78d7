// CBinaryParser and CBinaryBuilder: the reader and writer of every message body, in the
// system's wire encodings (little-endian, unaligned, no tags; texts with a length byte).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "base/money.h"
#include "base/price.h"
#include "base/xdate.h"
#include "base/core_export.h"

namespace qvb {

// Reads from bytes it does not own. A read past the end fails, leaves the destination as it
// was and makes the parser overflowed: every later read fails too, until ResetPos.
class QV_CORE_API CBinaryParser {
public:
    CBinaryParser(const void* data, uint32_t length)
        : m_data(static_cast<const uint8_t*>(data)), m_len(length) {}

    bool Read(uint8_t& value) { return read_raw(&value, sizeof value); }
    bool Read(uint16_t& value) { return read_raw(&value, sizeof value); }
    bool Read(uint32_t& value) { return read_raw(&value, sizeof value); }
    // Also tagSPRICE.
    bool Read(int32_t& value) { return read_raw(&value, sizeof value); }
    bool Read(int64_t& value) { return read_raw(&value, sizeof value); }
    bool Read(float& value) { return read_raw(&value, sizeof value); }
    bool Read(double& value) { return read_raw(&value, sizeof value); }
    bool Read(tagSCURRENCY& value) { return read_raw(&value.int64, sizeof value.int64); }
    bool Read(xdate& value);
    bool Read(xtime& value);
    bool Read(xdatetime& value);
    // A length byte, then that many bytes; value is assigned only when both are there.
    bool Read(std::string& value);
    bool Read(void* destination, uint32_t n) { return read_raw(destination, n); }

    uint32_t GetPos() const { return m_pos; }
    uint32_t UnReadSize() const { return m_len - m_pos; }
    const void* GetBuffer() const { return m_data; }
    void ResetPos() {
        m_pos = 0;
        m_overflow = false;
    }
    bool bIsOverflow() const { return m_overflow || m_pos > m_len; }

private:
    // The common case inline; read_failed handles running out.
    bool read_raw(void* destination, uint32_t n) {
        if (m_overflow || m_pos > m_len || n > m_len - m_pos) {
            return read_failed(n);
        }
        if (n != 0) {
            std::memcpy(destination, m_data + m_pos, n);
        }
        m_pos += n;
        return true;
    }
    bool read_failed(uint32_t n);

    const uint8_t* m_data;
    uint32_t m_len;
    uint32_t m_pos = 0;
    // Set by a failed read: a position pushed past 2^32 by a huge length must not wrap back
    // into range.
    bool m_overflow = false;
};

// Writes into a buffer it owns (C heap), growing it in steps of 4096, 16384, 65536 and
// 262144 bytes, then in multiples of 262144. A failed write leaves the builder overflowed and
// every later write fails too, until ResetPos or FreeBuffer.
class QV_CORE_API CBinaryBuilder {
public:
    // A capacity of 0 allocates nothing; otherwise exactly that many bytes (qv_except 1 when
    // memory is exhausted).
    explicit CBinaryBuilder(uint32_t capacity = 0);
    ~CBinaryBuilder();
    CBinaryBuilder(const CBinaryBuilder&) = delete;
    CBinaryBuilder& operator=(const CBinaryBuilder&) = delete;

    bool Write(uint8_t value) { return write_raw(&value, sizeof value); }
    bool Write(uint16_t value) { return write_raw(&value, sizeof value); }
    bool Write(uint32_t value) { return write_raw(&value, sizeof value); }
    // Also tagSPRICE.
    bool Write(int32_t value) { return write_raw(&value, sizeof value); }
    bool Write(int64_t value) { return write_raw(&value, sizeof value); }
    bool Write(float value) { return write_raw(&value, sizeof value); }
    bool Write(double value) { return write_raw(&value, sizeof value); }
    bool Write(const tagSCURRENCY& value) { return write_raw(&value.int64, sizeof value.int64); }
    bool Write(const xdate& value) { return Write(value.get_date()); }
    bool Write(const xtime& value) { return Write(value.get_time()); }
    bool Write(const xdatetime& value) { return Write(value.get_date()) && Write(value.get_time()); }
    // A length byte, then the text; texts over 255 bytes are cut to their first 255.
    bool Write(const std::string& value);
    bool Write(const void* source, uint32_t n) { return write_raw(source, n); }

    const void* GetBuffer() const { return m_buffer; }
    uint32_t GetPos() const { return m_pos; }
    uint32_t GetBufferLen() const { return m_capacity; }
    uint32_t FreeSpace() const { return m_capacity - m_pos; }
    bool bIsOverflow() const { return m_overflow || m_pos > m_capacity; }
    void ResetPos() {
        m_pos = 0;
        m_overflow = false;
    }
    void FreeBuffer();

private:
    // The common case inline; write_grow handles growth and failure.
    bool write_raw(const void* source, uint32_t n) {
        if (m_overflow || n > m_capacity - m_pos) {
            return write_grow(source, n);
        }
        if (n != 0) {
            std::memcpy(m_buffer + m_pos, source, n);
        }
        m_pos += n;
        return true;
    }
    bool write_grow(const void* source, uint32_t n);
    bool _ensure_capacity(uint32_t needed);

    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_pos = 0;
    bool m_overflow = false;  // set by a failed write
};

}  // namespace qvb
