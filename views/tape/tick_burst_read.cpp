// The shared read of a new-tick burst.
#include "views/tape/internal/tick_burst_read.h"

namespace tape_burst {
namespace {

struct tagLastRead {
    bool valid = false;
    CSymbolInfo symbol;
    uint32_t date = 0;
    unsigned start = 0;
    unsigned count = 0;
    qvb::recordset records;  // shares its buffer with the sets lent out
};

// One slot serves the whole process; Read and Forget both reach it through here.
tagLastRead& Last() {
    static tagLastRead last;
    return last;
}

}  // namespace

DMRESULT Read(bool burst, qvb::recordset& out, const CSymbolInfo& symbol, const qvb::xdate& date, unsigned start,
              unsigned count) {
    // A read outside a burst neither looks at the slot nor replaces it.
    if (!burst)
        return DM_GetTickByPos(out, symbol, date, start, count, true);
    tagLastRead& last = Last();
    // The range has to match exactly: a held read of 5 ticks from 5 does not serve 6 from 4.
    if (last.valid && last.symbol == symbol && last.date == date.get_date() && last.start == start &&
        last.count == count) {
        out = last.records;
        return DM_OK;
    }
    // Dropped before the read, so a failure leaves nothing to lend.
    last.valid = false;
    const DMRESULT result = DM_GetTickByPos(out, symbol, date, start, count, true);
    if (result != DM_OK)
        return result;
    last = tagLastRead{true, symbol, date.get_date(), start, count, out};
    return result;
}

// Assigning an empty entry also lets go of the slot's record buffer.
void Forget() {
    Last() = tagLastRead{};
}

}  // namespace tape_burst
