// Shared by the exports: no exception may leave one.
#pragma once

#include <exception>

#include "feed/stores/dm_log.h"

// Runs fn; an exception of any kind is logged under the export's name and reported as `failed`.
template <class Fn, class Result>
Result DMExportGuard(const char* name, Result failed, Fn fn) {
    try {
        return fn();
    } catch (const std::exception& e) {
        DMMainLog().Error("%s: %s", name, e.what());
    } catch (...) {
        DMMainLog().Error("%s: unknown failure", name);
    }
    return failed;
}
