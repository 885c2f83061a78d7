// The export mark of QVTape: what the view manager may call. The library is built with hidden
// visibility, so anything without it stays inside.
#pragma once

#define QV_TAPE_API __attribute__((visibility("default")))
