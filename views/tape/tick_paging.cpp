// Tick list paging.
#include "views/tape/tick_paging.h"

#include <algorithm>

bool tagTickPaging::Request(int total, int pageSize, int& start, int& count) {
    if (total == 0)
        return false;
    // In follow mode the count is what was added since the last total, at most one page: 100 known
    // and 150 now, with 36 rows, reads 36 from 114.
    if (follow) {
        count = std::min(total - tickTotal, pageSize);
        start = total - count;
    } else {
        count = pageSize;
        start = firstIndex;
    }
    if (count < 0)
        return false;
    // Taken as known even when the page has no rows, so a later resize can still fill the list.
    tickTotal = total;
    return count > 0;
}

bool tagTickPaging::PageUp(int pageSize, int& reloadTotal) {
    if (pageSize >= tickTotal)
        return false;
    firstIndex = std::max(0, firstIndex - pageSize);
    follow = false;
    reloadTotal = tickTotal;
    return true;
}

bool tagTickPaging::PageDown(int pageSize, int& reloadTotal) {
    if (follow)
        return false;
    const int last = std::max(0, tickTotal - pageSize);
    // Handed out before tickTotal may be cleared below.
    reloadTotal = tickTotal;
    firstIndex += pageSize;
    if (firstIndex >= last) {
        firstIndex = last;
        follow = true;
        // With 0 known, the next Request reads a full page instead of finding nothing new.
        tickTotal = 0;
    }
    return true;
}
