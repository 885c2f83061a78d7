// The evaluator: runs a compiled program series by series over one block of slots and copies the
// outputs out. Any thread; the working area is reused per thread.
#pragma once

#include <vector>

#include "study/calc_export.h"
#include "study/study_formula.h"

// What every built-in function sees of one evaluation.
struct StudyCalcContext {
    const StudySeries& series;
    const std::vector<TABaseData>& bars;  // the main bars
    const std::vector<double>& params;
    const CompileResult& program;
    TAStudyData& result;
    // Steps left for the functions that walk back by definition; one that runs out returns false
    // and the evaluation fails.
    uint64_t workLeft = 0;
    bool channelLogged = false;  // the regression channel's refusal is logged once per evaluation
};

// Fills all n bars of `out` from the first `arity` of `args`; false fails the evaluation (a
// function over its work budget).
using StudyFunction = bool (*)(StudyCalcContext& ctx, int n, double* out, const double* const* args);

// The function bound to an opcode, or null for an opcode without one.
QV_CALC_API StudyFunction FindStudyFunction(int32_t opcode);

// True when `program` only names known opcodes, slots inside its area and a consistent output
// block; `why` says what is wrong otherwise.
QV_CALC_API bool CheckStudyProgram(const CompileResult& program, std::string& why);

QV_CALC_API bool CalcStudy(const CompileResult& program, const StudySeries& series,
                           const std::vector<double>& paramValues, TAStudyData& result);

// Bar data words (DATE, TIME, prices, volume, amount, issue counts, items 1505 and 1506) read
// `count` bars into `out`; false for any other opcode.
bool IsBarDataWord(int32_t opcode);
void GatherBarField(int32_t opcode, const TABaseData* bars, int count, double* out);
