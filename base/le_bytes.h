// Little-endian, unaligned reads and writes of the integers in record-set headers and records.
#pragma once

#include <cstdint>
#include <cstring>

namespace qvb {

inline uint16_t le_get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint32_t le_get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void le_put16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, sizeof v);
}
inline void le_put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "record bytes are stored as the host holds them");

}  // namespace qvb
