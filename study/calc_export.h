// Export mark of QVCalc: the library is built with hidden visibility and shows only what other
// libraries and the tests call.
#pragma once

#if defined(QV_CALC_BUILD)
#define QV_CALC_API __attribute__((visibility("default")))
#else
#define QV_CALC_API
#endif
