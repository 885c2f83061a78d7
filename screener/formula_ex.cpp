// Compiling one screening condition.
#include "screener/formula_ex.h"

#include "study/study_info.h"

// The old result is cleared first, so a failed compile never leaves an earlier one behind. A
// missing study returns false with error untouched.
bool CQVFormulaEx::Compile(CompileErrorInfo& error) {
    m_CompileResult = CompileResult();
    const TAStudyInfo* study = TAF_GetTAStudyInfoPtr(m_strName);
    if (study == nullptr)
        return false;
    std::vector<std::string> names;
    for (const TAStudyParam& p : study->params)
        names.push_back(p.name);
    return TAF_CompileStudyFormula(study->formula, std::move(names), m_CompileResult, error);
}
