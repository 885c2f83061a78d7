// The export mark of QVMinute: what the view manager and other libraries may call. The library is
// built with hidden visibility, so anything without it stays inside.
#pragma once

#define QV_MINUTE_API __attribute__((visibility("default")))
