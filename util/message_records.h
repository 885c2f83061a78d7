// The records carried by the registered view messages. A record sent with a message belongs to
// the window that handles it, which deletes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv_message.h"
#include "util/param_set.h"
#include "util/util_export.h"

class CView;

struct QV_UTIL_API tagQVMessageStr {
    virtual ~tagQVMessageStr() = default;

    CView* sender = nullptr;  // borrowed: the view that sent it, or null
    CQVParamSet params;
};

// A record and the registered message to send it with (keyboard-wizard entries).
struct QV_UTIL_API tagQVMessageMapStr {
    virtual ~tagQVMessageMapStr() = default;

    tagQVMessageStr message;
    uint32_t msg = 0;
};

// A keyboard-wizard entry to add or remove: its code and name texts, its kind text and the
// messages it sends when chosen.
struct QV_UTIL_API tagQVKeyWizzardStr {
    virtual ~tagQVKeyWizzardStr() = default;

    std::string code;
    std::string name;
    std::string kind;
    std::vector<tagQVMessageMapStr> messages;
};
