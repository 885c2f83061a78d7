// The news module's log.
#include "news/internal/news_log.h"

CLog& NewsLog() {
    static CLog log("NEWSMAIN", false);
    return log;
}
