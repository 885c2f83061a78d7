// Compiling and computing study formulas: the compiled program, its output styles, compile
// errors and computed outputs, and the TAF_ functions that reach them. Any thread; the functions
// keep no shared state and may run in parallel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/calc_export.h"
#include "study_series.h"

// How one output statement or one drawing call is drawn.
struct OutputStyle {
    std::string name;       // the output's name; generated for unnamed outputs and drawing calls
    int32_t drawType = 1;   // draw-type code; 1 a plain line
    int32_t lineStyle = 0;  // draw-style word given to a DRAWLINE output
    int32_t thickness = 0;  // LINETHICK value, 0 when none is given
    int32_t column = 0;     // first output series described
    int32_t count = 1;      // consecutive output series described
    std::vector<int32_t> colors;  // colour references (0x00BBGGRR) in the order written

    bool operator==(const OutputStyle&) const = default;
};

// One instruction: the operation and its series slots (-1 beyond the operation's arity).
struct CompileInstruction {
    int32_t opcode = 0;
    int32_t args[5] = {-1, -1, -1, -1, -1};
    int32_t output = -1;

    bool operator==(const CompileInstruction&) const = default;
};
static_assert(sizeof(CompileInstruction) == 28, "an instruction is seven 32-bit numbers");

// A compiled study formula. Slots: P parameters, C constants, O outputs, then the variables and
// temporaries. A plain structure that callers keep and may change: the evaluator checks it.
struct CompileResult {
    int32_t slotCount = 0;
    int32_t outputCount = 0;
    std::vector<std::string> paramNames;  // as passed to the compiler
    std::vector<OutputStyle> outputs;
    std::vector<double> constants;        // in slot order
    std::vector<std::string> strings;     // string literals without their quotes
    std::vector<CompileInstruction> instructions;  // in execution order
};

// A compile failure: the code, its message (GBK) and where in the text it was found.
struct CompileErrorInfo {
    int32_t code = 0;
    std::string text;
    int32_t statementStart = 0;   // offset of the failing statement in the text
    int32_t statementLength = 0;  // its length, ";" included
    int32_t tokenStart = 0;       // offset in the statement where reading of the last token began
    int32_t tokenLength = 0;
};

// The computed outputs: output k at bar i is values[k * bars + i].
struct TAStudyData {
    int32_t outputLines = 0;
    int32_t bars = 0;
    std::vector<double> values;
};

// The no-value mark of study outputs.
inline constexpr double kStudyNoValue = 1.7976931348623157e308;

// Compiles `formula` with the study's parameter names. True with the program in `result`; false
// with `error` filled and `result` untouched.
QV_CALC_API bool TAF_CompileStudyFormula(const std::string& formula, std::vector<std::string> paramNames,
                                         CompileResult& result, CompileErrorInfo& error);
// Compiles the same way and, on success, replaces `listing` with the program's text listing;
// on failure `listing` is left as it was.
QV_CALC_API bool TAF_CompileStudyFormula(const std::string& formula, std::vector<std::string> paramNames,
                                         std::string& listing, CompileErrorInfo& error);
// Runs `program` over every bar of `series` with one value per parameter name. False (and an
// empty `result`) without bars, for a parameter count that differs, a working area above the
// limit, or a malformed program.
QV_CALC_API bool TAF_CalcStudyFormula(const StudySeries& series, const std::vector<double>& paramValues,
                                      const CompileResult& program, TAStudyData& result);
