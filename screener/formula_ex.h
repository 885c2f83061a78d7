// CQVFormulaEx: one screening condition: a screening formula of the study table, its parameter
// values and its data period, compiled once on the UI thread and then only read by the workers.
#pragma once

#include <string>
#include <vector>

#include "screener/screener_export.h"
#include "study/study_formula.h"

class QV_SCREENER_API CQVFormulaEx {
public:
    CQVFormulaEx() = default;
    CQVFormulaEx(std::string name, std::vector<double> params, int period)
        : m_strName(std::move(name)), m_vecParam(std::move(params)), m_iPeriod(period) {}
    virtual ~CQVFormulaEx() = default;

    // Compiles the study's formula with its parameter names; false for a missing study or a
    // compile error (in `error`). UI thread: it reads the study table's own record.
    bool Compile(CompileErrorInfo& error);

    std::string m_strName;
    CompileResult m_CompileResult;
    std::vector<double> m_vecParam;  // in the formula's order
    int m_iPeriod = 0;               // the price series' period number, 0 to 11
};
