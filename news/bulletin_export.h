// Export macro of QVBulletin: what other libraries and the tests call stays visible when the
// library is built with hidden visibility.
#pragma once

#define QV_BULLETIN_API __attribute__((visibility("default")))
