// The base of every data event that the market-data and news threads post on the process-wide
// event queue and the UI thread reads. Events are immutable once posted.
#pragma once

#include "base/core_export.h"

#include <cstdint>
#include <string>

class QV_CORE_API CEventBase {
public:
    // Type 0 is the empty event that ends the main frame's tick.
    explicit CEventBase(int32_t type = 0) : type_code(type) {}
    // Derived events are deleted through this base by the last ref_ptr that holds them.
    virtual ~CEventBase() = default;

    int32_t type_code;       // what changed (the data-event table)
    uint8_t service_id = 0;  // the market; 0 when the event names none
    std::string symbol_id;   // empty, or a pseudo symbol such as "^MULTI" or "^MKTSTAT"
};
