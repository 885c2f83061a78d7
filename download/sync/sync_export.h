// The export mark of QVSync: what other libraries and programs may call. The library is built
// with hidden visibility, so its workers and dialogs stay inside.
#pragma once

#define QV_SYNC_API __attribute__((visibility("default")))
