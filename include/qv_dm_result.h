// DMRESULT: what the market-data module's stores and most of its exported functions answer.
// Values below 100 are successes, 100 and above failures; callers test DM_SUCCEEDED.
#pragma once

#include <cstdint>

enum DMRESULT : int32_t {
    DM_OK = 0,                 // done: the answer is in the output arguments
    DM_REQUESTED = 1,          // asked of the server; an event announces the answer
    DM_NOTHING_TO_STORE = 2,   // a server answer carried no records
    DM_FAILED = 100,           // disabled store, offline, unsendable, out of range, any other refusal
    DM_NOT_SUPPORTED = 101,    // order-by-order and order-off tick functions
    DM_NOT_FOUND = 103,        // unknown market or symbol, or a store that may only be looked up
    DM_ITEM_NOT_HELD = 104,    // the next store of the lookup chain is asked
    DM_ZERO_DIVISOR = 105,     // a derived item whose divisor is 0
    DM_NOT_TRADE_DAY = 106,    // empty date or not a trade day of the market
    DM_FILE_OPEN_FAILED = 107, // a data file could not be created or opened
    DM_FILE_NO_DATA = 108,     // no records, or not the record or field the operation starts from
    DM_FILE_IO_FAILED = 109,   // records could not be written into or copied out of a file
    DM_NOT_LOADED = 110,       // a broadcast for a store that was never loaded
    DM_NO_NEW_BAR = 111,       // no new bar since the last minute or TMK check
};

constexpr bool DM_SUCCEEDED(int32_t result) {
    return result < 100;
}
