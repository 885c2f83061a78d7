// Reading and folding one period's conditions for a screening run (worker threads).
#include "screener/study_scheme.h"

// Tests one symbol at a time against the conditions of one period, using stored history. Load
// picks the bars of the date range and drops the flags of the previous symbol, each Evaluate then
// folds one condition into those flags, and FirstFlag gives the outcome. Load therefore has to
// come before the first Evaluate for a symbol.
CQVStudyScheme::CQVStudyScheme(int period, const CDividenMode& mode, const qvb::xdate& start, const qvb::xdate& end,
                               bool and_flag)
    : m_Data(true), m_iPeriod(period), m_DividenMode(mode), m_Start(start), m_End(end), m_bAnd(and_flag) {
    // Screening reads only what is stored: no registration, no request to the server.
    m_Data.SetRequest(false);
    m_Data.SetDataCycle(period);
    m_Data.SetDividend(mode);
}

bool CQVStudyScheme::Load(const CSymbolInfo& symbol) {
    m_iFirst = m_iLast = -1;
    m_pFlags.reset();
    m_Symbol = symbol;
    // Set before the reads that may fail, so HoldsSymbol is also true for a symbol without usable
    // bars.
    m_bLoaded = true;
    m_Data.SetSymbolInfo(symbol);
    if (!m_Data.ReadHistoryData(qvb::xdate(19700101), qvb::xdate(29000101)) || m_Data.GetRecCount() == 0)
        return false;
    const int first = m_Data.FindIdxByDate(m_Start, search_lower);
    if (first < 0)
        return false;
    // A negative index means no bar lies past the end date. With 5 records, later = 3 gives last =
    // 2, and later = -1 gives last = 4.
    const int later = m_Data.FindIdxByDate(m_End, search_upper);
    const int last = later < 0 ? m_Data.GetRecCount() - 1 : later - 1;
    if (last < first)
        return false;
    m_iFirst = first;
    m_iLast = last;
    return true;
}

bool CQVStudyScheme::Evaluate(const CQVFormulaEx& condition) {
    // Without bars in the range nothing is folded and the flags stay absent, so FirstFlag is
    // false; this does not count as a refusal.
    if (m_iFirst < 0)
        return true;
    m_Output = TAStudyData();
    // Fold reads the output up to index m_iLast, so the output needs at least m_iLast + 1 bars.
    if (!TAF_CalcStudyFormula(m_Data, condition.m_vecParam, condition.m_CompileResult, m_Output) ||
        m_Output.outputLines < 1 || m_Output.bars <= m_iLast)
        return false;
    Fold(m_Output);
    return true;
}

void CQVStudyScheme::Fold(const TAStudyData& output) {
    const int count = m_iLast - m_iFirst + 1;
    // The first condition is stored as it is; folding it with AND into the zeroed array would
    // clear every flag.
    const bool fresh = !m_pFlags;
    if (fresh)
        m_pFlags = std::make_unique<uint8_t[]>(static_cast<size_t>(count));
    const bool minutes = m_iPeriod >= 6;
    for (int i = 0; i < count; ++i) {
        const double v = output.values[static_cast<size_t>(m_iFirst + i)];
        // A bar without a value (a window not yet filled) is no signal.
        const uint8_t set = v != 0 && v != kStudyNoValue ? 1 : 0;
        if (fresh)
            m_pFlags[i] = set;
        else if (m_bAnd)
            m_pFlags[i] = m_pFlags[i] && set;
        else
            m_pFlags[i] = m_pFlags[i] || set;
        if (minutes && set)
            m_pFlags[0] = 1;
    }
}
