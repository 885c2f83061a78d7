// The one exception type of the base library: a numeric code and no text of its own.
// Thrown inside QVCore and caught before any library boundary or thread top.
#pragma once

#include "base/core_export.h"

#include <cstdint>
#include <exception>

namespace qvb {

// Codes callers tell failures apart by.
enum : int32_t {
    QVE_NOMEMORY = 1,      // memory exhausted
    QVE_BADARG = 2,        // bad argument
    QVE_OVERFLOW = 3,      // a scaled number overflows its integer
    QVE_MONEYRANGE = 4,    // money just outside the 64-bit range
    QVE_MONEYSIGN = 5,     // money integer part and fraction of opposite signs
    QVE_EMPTY = 6,         // empty record set or closed record-set file
    QVE_NOFIELDTABLE = 7,  // record set without field table
};

class QV_CORE_API qv_except : public std::exception {
public:
    explicit qv_except(int32_t code) noexcept : m_code(code) {}
    int32_t code() const noexcept { return m_code; }

private:
    int32_t m_code;
};

}  // namespace qvb
