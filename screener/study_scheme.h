// CQVStudyScheme: the evaluation state of one data period during a screening run: the price
// series of the symbol being tested (read from local history only), the bars of the run's range
// and the flags that the conditions of that period fold bar by bar. Each worker owns its schemes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/symbol_info.h"
#include "base/xdate.h"
#include "clientdata/series/ta_data.h"
#include "screener/formula_ex.h"
#include "screener/screener_export.h"
#include "study/study_formula.h"
#include "ta_base_data.h"

class QV_SCREENER_API CQVStudyScheme {
public:
    CQVStudyScheme(int period, const CDividenMode& mode, const qvb::xdate& start, const qvb::xdate& end, bool and_flag);
    virtual ~CQVStudyScheme() = default;
    CQVStudyScheme(const CQVStudyScheme&) = delete;
    CQVStudyScheme& operator=(const CQVStudyScheme&) = delete;

    // Reads the symbol's history and finds the range's bars; false without a bar in the range.
    bool Load(const CSymbolInfo& symbol);
    // Evaluates the condition over the series and folds its first output line into the flags;
    // false when the engine refuses (work budget, area limit, parameter count).
    bool Evaluate(const CQVFormulaEx& condition);

    bool HoldsSymbol(const CSymbolInfo& symbol) const { return m_bLoaded && m_Symbol == symbol; }
    // The scheme's condition value: flag[0] once a condition was folded.
    bool FirstFlag() const { return m_pFlags && m_pFlags[0] != 0; }
    int Period() const { return m_iPeriod; }
    int FirstIndex() const { return m_iFirst; }
    int LastIndex() const { return m_iLast; }

private:
    void Fold(const TAStudyData& output);

    CTAData m_Data;
    int m_iPeriod;
    CDividenMode m_DividenMode;
    qvb::xdate m_Start;
    qvb::xdate m_End;
    bool m_bAnd;
    CSymbolInfo m_Symbol;
    bool m_bLoaded = false;
    int m_iFirst = -1;
    int m_iLast = -1;
    TAStudyData m_Output;
    std::unique_ptr<uint8_t[]> m_pFlags;  // one byte per bar of the range; absent until a fold
};
