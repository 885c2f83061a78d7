// Type codes of the data events that the market-data and news modules post on the event queue
// and that the observers of other deliverables switch on.
#pragma once

#include <cstdint>

enum QV_EVENT_CODE : int32_t {
    QVEV_EMPTY = 0,  // ends the main frame's tick; never posted by the modules
    QVEV_MARKET_STATUS = 1,
    QVEV_MARKET_STATUS_RECOVERY = 2,
    QVEV_NEW_MEMORY = 3,
    QVEV_MEMORY_RECOVERY = 4,
    QVEV_MULTI_MEMORY_RECOVERY = 5,
    QVEV_NEW_TICK = 6,
    QVEV_TICK_RECOVERY = 7,
    QVEV_NEW_MIN = 10,
    QVEV_MIN_RECOVERY = 11,
    QVEV_NEW_TMK = 12,
    QVEV_TMK_RECOVERY = 13,
    QVEV_HISTORY = 14,
    QVEV_NEW_SIGNAL = 15,
    QVEV_SIGNAL_RECOVERY = 16,
    QVEV_NEW_TRADE_SIGNAL = 17,
    QVEV_TRADE_SIGNAL_RECOVERY = 18,
    QVEV_NEW_RANK_DATA = 19,
    QVEV_RANK_DATA_RECOVERY = 20,
    QVEV_DISCONNECT = 23,
    QVEV_LOGON_RECOVERY = 24,
    QVEV_UPDATE_MARKET_STATUS = 25,
    QVEV_RECONNECT = 26,
    QVEV_NEW_HEADLINE = 4096,
    QVEV_HEADLINE_RECOVERY = 4097,
    QVEV_NEW_NEWS_STORY = 4098,
    QVEV_NEWS_STORY_RECOVERY = 4099,
};
