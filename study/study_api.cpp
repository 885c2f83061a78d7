// The exported compile and compute functions. Any thread; no shared state but the constant
// keyword index and the per-thread working area.
#include "study/study_evaluator.h"
#include "study/study_formula.h"
#include "study/study_formula_compiler.h"

bool TAF_CompileStudyFormula(const std::string& formula, std::vector<std::string> paramNames, CompileResult& result,
                             CompileErrorInfo& error) {
    StudyFormulaCompiler compiler;
    return compiler.Compile(formula, paramNames, result, error);
}

bool TAF_CompileStudyFormula(const std::string& formula, std::vector<std::string> paramNames, std::string& listing,
                             CompileErrorInfo& error) {
    StudyFormulaCompiler compiler;
    CompileResult program;
    if (!compiler.Compile(formula, paramNames, program, error)) {
        return false;
    }
    listing = compiler.Listing();
    return true;
}

bool TAF_CalcStudyFormula(const StudySeries& series, const std::vector<double>& paramValues,
                          const CompileResult& program, TAStudyData& result) {
    return CalcStudy(program, series, paramValues, result);
}
