// Bounds that keep a hostile formula from exhausting memory or time: the largest working area an
// evaluation may reserve (slots x bars x 8 bytes, 1 GiB by default) and the steps of the
// functions that walk back. Process-wide; tests lower them.
#pragma once

#include <cstdint>

#include "study/calc_export.h"

inline constexpr uint64_t kDefaultStudyAreaLimit = uint64_t{1} << 30;
// Steps one evaluation may spend in the functions that walk back bar by bar (about a second).
inline constexpr uint64_t kDefaultStudyWorkBudget = 500000000;

QV_CALC_API void SetStudyAreaLimit(uint64_t bytes);
QV_CALC_API uint64_t GetStudyAreaLimit();

QV_CALC_API void SetStudyWorkBudget(uint64_t steps);
QV_CALC_API uint64_t GetStudyWorkBudget();
