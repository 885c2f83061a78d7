// Helpers of the formula tests: compile and compute in one call, with the failure spelled out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "study/study_formula.h"
#include "study/tests/fixture_series.h"

// The fixture folder of the source tree.
std::string StudyTestData();

// Compiles and computes `formula`; false (with a test failure for a compile error) when either fails.
inline bool CompileAndCalc(const std::string& formula, const StudySeries& series, TAStudyData& out,
                           const std::vector<std::string>& names = {}, const std::vector<double>& values = {}) {
    CompileResult program;
    CompileErrorInfo error;
    if (!TAF_CompileStudyFormula(formula, names, program, error)) {
        ADD_FAILURE() << formula << ": compile code " << error.code;
        return false;
    }
    return TAF_CalcStudyFormula(series, values, program, out);
}

// Output `k` of a computed study.
inline std::vector<double> Output(const TAStudyData& d, int k) {
    const auto first = d.values.begin() + static_cast<long>(k) * d.bars;
    return std::vector<double>(first, first + d.bars);
}
