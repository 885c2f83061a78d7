// History period letters and the minutes behind the minute-based ones.
#pragma once

#include "feed/stores/dm_store_host.h"

// One period letter: '1', '5', 'F', '3', '6', 'V' (minute based), 'D', 'W', 'M', 'S', 'Y', 'U'.
using history_t = unsigned char;

inline bool bIsMinuteHistoryType(history_t type) {
    switch (type) {
        case '1':
        case '3':
        case '5':
        case '6':
        case 'F':
        case 'V':
            return true;
        default:
            return false;
    }
}

// Minutes per bar of a minute-based type; false for the others and for 'V' while the
// multi-minute depth is 0.
inline bool bGetMinBaseOfHistoryType(history_t type, int& minutes) {
    switch (type) {
        case '1':
            minutes = 1;
            return true;
        case '5':
            minutes = 5;
            return true;
        case 'F':
            minutes = 15;
            return true;
        case '3':
            minutes = 30;
            return true;
        case '6':
            minutes = 60;
            return true;
        case 'V':
            minutes = DMGetStoreHost().GetHistoryMultiMins();
            return minutes != 0;
        default:
            return false;
    }
}
