// The bit scrambler of the ".mx" configuration files: a self-synchronising scrambler over a
// 32-bit history, applied in place, byte by byte, least significant bit first.
#pragma once

#include "util/util_export.h"

#include <cstddef>
#include <cstdint>

// Chosen once; existing ".mx" files can only be read with the value they were written with.
inline constexpr uint32_t kQVScrambleTaps = 0x80200003u;

QV_UTIL_API void QV_ScrambleBytes(unsigned char* data, size_t len);
QV_UTIL_API void QV_DescrambleBytes(unsigned char* data, size_t len);
