// The export mark of QVFetch: what other libraries and programs may call. The library is built with
// hidden visibility, so anything without it stays inside.
#pragma once

#define QV_FETCH_API __attribute__((visibility("default")))
