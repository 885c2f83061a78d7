// The test of one symbol against a run's conditions, on a worker: each condition evaluated on
// the scheme of its period (read once per symbol and period), folded, and combined by AND or OR.
// Shared by the screening dialog and by anything else that screens without it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "base/xdate.h"
#include "screener/formula_ex.h"
#include "screener/screener_export.h"
#include "screener/study_scheme.h"
#include "ta_base_data.h"

// What every scheme of a run is made with.
struct QV_SCREENER_API SelRunSetup {
    bool andFlag = true;
    CDividenMode mode;
    qvb::xdate start;
    qvb::xdate end;
};

// A SelResult for the symbol, with its log text appended to `log` ("code ", then a reason or
// the line end; a match leaves the line open for the committer). `schemes` belong to the calling
// worker and are made as the periods come. `stopped` is asked before each condition.
QV_SCREENER_API int TestConditions(const std::vector<std::unique_ptr<CQVFormulaEx>>& conditions,
                                   const SelRunSetup& setup, std::vector<std::unique_ptr<CQVStudyScheme>>& schemes,
                                   const CSymbolInfo& symbol, const std::function<bool()>& stopped, std::string& log);
