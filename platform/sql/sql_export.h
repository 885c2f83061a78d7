// Export macro of the SQL wrapper: its classes stay visible when the platform library is built
// with hidden visibility.
#pragma once

#define QV_SQL_API __attribute__((visibility("default")))
