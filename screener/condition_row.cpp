// Condition rows and parameter texts of the screening dialogs.
#include "screener/condition_row.h"

#include <cstdlib>

#include "base/fstr.h"
#include "util/profile_helpers.h"

namespace qvscreen {

// Turns a condition into the row text of the dialog's list and back, checks typed parameter values
// and formats the matches counter. ConditionRowText and ParseConditionRow have to agree on the
// layout, because the row text itself carries the values and the period. The period goes out as
// text and comes back as its position in this table.
const char* const kPeriodNames[kPeriodCount] = {"日线",    "周线",    "月线",     "季线",     "多日线",   "年线",
                                                "1分钟线", "5分钟线", "15分钟线", "30分钟线", "60分钟线", "多分钟线"};

int PeriodOfText(const std::string& text) {
    for (int i = 0; i < kPeriodCount; ++i)
        if (text == kPeriodNames[i])
            return i;
    return 0;
}

std::string ConditionRowText(const std::string& name, const std::vector<int32_t>& values,
                             const std::string& period_text) {
    std::string row = name;
    if (!values.empty()) {
        row += "(";
        for (size_t i = 0; i < values.size(); ++i)
            row += (i ? "," : "") + std::to_string(values[i]);
        row += ")";
    }
    return row + " " + period_text;
}

// Skips the name before looking for "(", so a parenthesis inside the name is not taken for the
// value list. "X(5,10) 周线" with the name "X" gives 5 and 10 and period 1. An unclosed list runs to
// the end of the row and leaves period 0.
ConditionRow ParseConditionRow(const std::string& row, const std::string& name) {
    ConditionRow out;
    size_t pos = row.compare(0, name.size(), name) == 0 ? name.size() : 0;
    if (pos < row.size() && row[pos] == '(') {
        const size_t close = row.find(')', pos);
        const std::string inside = row.substr(pos + 1, close == std::string::npos ? std::string::npos : close - pos - 1);
        for (const std::string& piece : QV_StringSplitWith(inside, ","))
            out.values.push_back(QV_StringToInt(piece, nullptr));
        pos = close == std::string::npos ? row.size() : close + 1;
    }
    if (pos < row.size() && row[pos] == ' ')
        ++pos;
    out.period = PeriodOfText(row.substr(pos));
    return out;
}

// On failure `value` keeps what it held. "012" gives 10, "0x10" gives 16, and a lone "0" stays
// decimal.
bool ParseParamText(const std::string& text, int32_t& value) {
    // The same prefixes as QV_StringToInt: "-", then "0x" or a leading 0; only decimal digits
    // follow, as that conversion's digit check wants.
    size_t pos = !text.empty() && text[0] == '-' ? 1 : 0;
    const bool negative = pos == 1;
    int base = 10;
    if (text.compare(pos, 2, "0x") == 0) {
        base = 16;
        pos += 2;
    } else if (text.size() - pos >= 2 && text[pos] == '0') {
        base = 8;
        ++pos;
    }
    if (pos >= text.size())
        return false;
    int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9' || c - '0' >= base)
            return false;
        magnitude = magnitude * base + (c - '0');
        // One past INT32_MAX passes here so that "-2147483648" is accepted; the signed check below
        // refuses the positive one. Leaving inside the loop also keeps a long text from
        // overflowing 64 bits.
        if (magnitude > int64_t{INT32_MAX} + 1)
            return false;
    }
    const int64_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value > INT32_MAX || signed_value < INT32_MIN)
        return false;
    value = static_cast<int32_t>(signed_value);
    return true;
}

std::string MatchCounterText(int matches, int symbols) {
    return qvb::fstr_format("%d/%.1f%%", matches, symbols > 0 ? matches * 100.0 / symbols : 0.0);
}

}  // namespace qvscreen
