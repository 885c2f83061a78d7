// The export mark of QVSession: what other libraries and programs may call. The library is built
// with hidden visibility, so anything without it stays inside.
#pragma once

#define QV_SESSION_API __attribute__((visibility("default")))
