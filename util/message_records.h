// The records carried by the registered view messages. A record sent with a message belongs to
// the window that handles it, which deletes it.
#pragma once

#include <cstdint>

#include "qv_message.h"
#include "util/param_set.h"

class CView;

struct tagQVMessageStr {
    virtual ~tagQVMessageStr() = default;

    CView* sender = nullptr;  // borrowed: the view that sent it, or null
    CQVParamSet params;
};

// A record and the registered message to send it with (keyboard-wizard entries).
struct tagQVMessageMapStr {
    virtual ~tagQVMessageMapStr() = default;

    tagQVMessageStr message;
    uint32_t msg = 0;
};
