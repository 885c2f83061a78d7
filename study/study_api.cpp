// The exported compile functions. Any thread; no shared state but the constant keyword index.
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
