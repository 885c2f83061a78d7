// The export mark of QVScreener: what other libraries and programs may call. The library is
// built with hidden visibility, so anything without it stays inside.
#pragma once

#define QV_SCREENER_API __attribute__((visibility("default")))
