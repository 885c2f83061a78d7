// The evaluator: runs a compiled program series by series over one block of slots and copies the
// outputs out. Any thread; the working area is reused per thread.
#pragma once

#include <string>
#include <vector>

#include "study/calc_export.h"
#include "study/study_formula.h"

// True when `program` only names known opcodes, slots inside its area and a consistent output
// block; `why` says what is wrong otherwise.
QV_CALC_API bool CheckStudyProgram(const CompileResult& program, std::string& why);

QV_CALC_API bool CalcStudy(const CompileResult& program, const StudySeries& series,
                           const std::vector<double>& paramValues, TAStudyData& result);
