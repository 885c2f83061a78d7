// Allocation watch for fuzz targets: the largest single operator new request since reset,
// so a target can check that no input makes the code allocate beyond the input's bound.
#pragma once

#include <cstddef>

namespace fuzz_alloc {

void reset();
std::size_t largest();

}  // namespace fuzz_alloc
