// Bounds that keep a hostile formula from exhausting memory: the largest working area an
// evaluation may reserve (slots x bars x 8 bytes, 1 GiB by default). Process-wide; tests lower it.
#pragma once

#include <cstdint>

#include "study/calc_export.h"

inline constexpr uint64_t kDefaultStudyAreaLimit = uint64_t{1} << 30;

QV_CALC_API void SetStudyAreaLimit(uint64_t bytes);
QV_CALC_API uint64_t GetStudyAreaLimit();
