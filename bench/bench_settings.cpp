// QV_GetSysColor on the paint path: one look-up per cell per paint, against a store shaped
// like the settings manager's (Sys/Color with the theme's named colours).
#include <benchmark/benchmark.h>

#include <string>

#include "util/settings_functions.h"

namespace {

void BM_GetSysColor(benchmark::State& state) {
    CQVSettings store;
    QVS_Init(&store);
    CQVAttrTreeNode* colours = QVS_CreateKey(QVS_CreateRootKey("Sys"), "Color");
    QVS_CreateKey(QVS_GetRootKey("Sys"), "Font");
    const char* names[] = {"ViewBk", "Text",     "Value",     "Up",    "Down",
                           "Equal",  "GridLine", "HighLight", "Border"};
    for (int i = 0; i < 9; ++i) {
        QVS_SetColorAttr(colours, names[i], static_cast<COLORREF>(i));
    }
    for (int i = 0; i < 200; ++i) {
        QVS_SetColorAttr(colours, "Extra" + std::to_string(i), static_cast<COLORREF>(i));
    }
    const std::string keys[] = {"Text", "Up", "Down", "GridLine", "Missing"};
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QV_GetSysColor(keys[k], 0xFFFFFF));
        k = k == 4 ? 0 : k + 1;
    }
    state.SetItemsProcessed(state.iterations());
    QVS_Init(nullptr);
}
BENCHMARK(BM_GetSysColor)->Iterations(1000000);

}  // namespace

BENCHMARK_MAIN();
