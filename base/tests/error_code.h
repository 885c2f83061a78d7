// The qv_except code a piece of test code throws, for tests of the base library.
#pragma once

#include <functional>

#include "base/qv_except.h"

namespace basetest {

// 0 when fn returns normally.
inline int code_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const qvb::qv_except& e) {
        return e.code();
    }
    return 0;
}

}  // namespace basetest
