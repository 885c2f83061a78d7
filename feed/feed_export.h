// Marks what the market-data library exports to other libraries and programs, so that the
// library can be built with hidden visibility.
#pragma once

#ifndef QV_FEED_API
#define QV_FEED_API __attribute__((visibility("default")))
#endif
