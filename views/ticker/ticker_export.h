// The export mark of QVTicker: what other libraries and programs may call. The library is built
// with hidden visibility, so anything without it stays inside.
#pragma once

#define QV_TICKER_API __attribute__((visibility("default")))
