// One symbol against the conditions of a screening run.
#include "screener/condition_test.h"

#include "screener/base_sel_stock.h"

namespace {

// Finds the worker's scheme for a period, or makes it on first use. The vector owns pointers, so
// the returned reference stays valid when a later period makes the vector grow.
CQVStudyScheme& SchemeOf(std::vector<std::unique_ptr<CQVStudyScheme>>& schemes, const SelRunSetup& setup, int period) {
    for (const auto& s : schemes)
        if (s->Period() == period)
            return *s;
    schemes.push_back(std::make_unique<CQVStudyScheme>(period, setup.mode, setup.start, setup.end, setup.andFlag));
    return *schemes.back();
}

}  // namespace

int TestConditions(const std::vector<std::unique_ptr<CQVFormulaEx>>& conditions, const SelRunSetup& setup,
                   std::vector<std::unique_ptr<CQVStudyScheme>>& schemes, const CSymbolInfo& symbol,
                   const std::function<bool()>& stopped, std::string& log) {
    log += symbol.symbol_id + " ";
    int count = 0;
    for (size_t i = 0; i < conditions.size(); ++i) {
        // Tested without waiting: a wait per condition would cost more than the test.
        if (stopped && stopped())
            return kSelStopped;
        const CQVFormulaEx& condition = *conditions[i];
        CQVStudyScheme& scheme = SchemeOf(schemes, setup, condition.m_iPeriod);
        // Conditions that share a period also share its scheme, so the symbol's data is loaded for
        // the first of them and reused by the rest.
        if (!scheme.HoldsSymbol(symbol) && !scheme.Load(symbol)) {
            log += "没有符合日期的数据。\n";
            return kSelNoMatch;
        }
        if (!scheme.Evaluate(condition)) {
            log += "计算失败，可能是内部错误，结束。\n";
            return kSelAbort;
        }
        if (scheme.FirstFlag())
            ++count;
        // With AND, every condition so far must have hit, so count has to be i + 1 here. At i = 1
        // with count 1, one of the two failed and the symbol is out.
        if (setup.andFlag && count <= static_cast<int>(i)) {
            log += "\n";
            return kSelNoMatch;
        }
        // With OR, one hit decides, so the remaining conditions are neither loaded nor evaluated.
        if (!setup.andFlag && count > 0)
            break;
    }
    if (count > 0)
        return kSelMatch;
    log += "\n";
    return kSelNoMatch;
}
