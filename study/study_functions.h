// Built-in functions of the evaluator, bound to their opcodes in the dispatch table, and what
// each of them sees of one evaluation.
#pragma once

#include <cstdint>
#include <vector>

#include "study/calc_export.h"
#include "study/study_formula.h"
#include "study/study_opcodes.h"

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

// Bar data words (DATE, TIME, prices, volume, amount, issue counts, items 1505 and 1506) read
// `count` bars into `out`; false for any other opcode.
bool IsBarDataWord(int32_t opcode);
void GatherBarField(int32_t opcode, const TABaseData* bars, int count, double* out);

#define QV_STUDY_FN(name) \
    bool name([[maybe_unused]] StudyCalcContext& ctx, int n, double* out, [[maybe_unused]] const double* const* args)

// Operators, choices and arithmetic.
QV_STUDY_FN(FnAdd);
QV_STUDY_FN(FnSub);
QV_STUDY_FN(FnMul);
QV_STUDY_FN(FnDiv);
QV_STUDY_FN(FnNegative);
QV_STUDY_FN(FnAssign);
QV_STUDY_FN(FnGreater);
QV_STUDY_FN(FnGreaterEqual);
QV_STUDY_FN(FnLess);
QV_STUDY_FN(FnLessEqual);
QV_STUDY_FN(FnEqual);
QV_STUDY_FN(FnNotEqual);
QV_STUDY_FN(FnAnd);
QV_STUDY_FN(FnOr);
QV_STUDY_FN(FnNot);
QV_STUDY_FN(FnIf);
QV_STUDY_FN(FnIfn);
QV_STUDY_FN(FnMax);
QV_STUDY_FN(FnMin);
QV_STUDY_FN(FnAbs);
QV_STUDY_FN(FnMod);
QV_STUDY_FN(FnLog);
QV_STUDY_FN(FnLn);
QV_STUDY_FN(FnPow);
QV_STUDY_FN(FnExp);
QV_STUDY_FN(FnSqrt);
QV_STUDY_FN(FnSin);
QV_STUDY_FN(FnCos);
QV_STUDY_FN(FnTan);
QV_STUDY_FN(FnAsin);
QV_STUDY_FN(FnAcos);
QV_STUDY_FN(FnAtan);
QV_STUDY_FN(FnCeiling);
QV_STUDY_FN(FnFloor);
QV_STUDY_FN(FnIntPart);
QV_STUDY_FN(FnBetween);
QV_STUDY_FN(FnRgb);

// Price data of the main series and of the market index: the function of a data word
// (1026 to 1041, 1117 to 1124), or null for any other opcode.
StudyFunction PriceFunction(int32_t opcode);

// Statistics, references, counters and "WINNER" (1042, 1053 to 1083, 1088, 1107 to 1112), or null.
StudyFunction SeriesFunction(int32_t opcode);
// Zigzag, peaks and troughs, TD counts, drawing, "SAR" and the regression channel (1003 to 1010,
// 1043 to 1052, 1113 to 1116), or null.
StudyFunction PatternFunction(int32_t opcode);
