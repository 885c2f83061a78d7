// The texts of the screening dialog: a row of the condition list ("X(5,10) 周线": formula,
// values, period), the checks of typed parameter values and the matches counter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screener/screener_export.h"

namespace qvscreen {

// The twelve period names; the position is the period number of the price series.
inline constexpr int kPeriodCount = 12;
extern const char* const kPeriodNames[kPeriodCount];

// The period number of a period text by exact comparison; 0 (daily) for any other text.
int PeriodOfText(const std::string& text);

// The row: the name, "(v1,v2)" when there are values, one blank and the period text.
std::string ConditionRowText(const std::string& name, const std::vector<int32_t>& values,
                             const std::string& period_text);

// What a row holds after the formula's name: the values between parentheses and the period.
struct ConditionRow {
    std::vector<double> values;
    int period = 0;
};
// Reads the row of a formula named `name` (the name of the formula the row's item data names).
ConditionRow ParseConditionRow(const std::string& row, const std::string& name);

// A typed parameter value as QV_StringToInt reads it: optional "-", then "0x" (base 16) or a
// leading 0 (base 8), then decimal digits only; false for any other character, for an empty
// text, for a digit the base lacks ("08") and for a value beyond 32 bits.
bool ParseParamText(const std::string& text, int32_t& value);

// The matches counter: "%d/%.1f%%" of the matches and their share of the symbols.
std::string MatchCounterText(int matches, int symbols);

}  // namespace qvscreen
