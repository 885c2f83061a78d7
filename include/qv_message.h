// The records carried by the registered view messages, and the messages' names. A record
// sent with a message belongs to the window that handles it, which deletes it.
#pragma once

#include <cstdint>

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

inline constexpr const char* kQVRWM_FULLSCREEN = "QVRWM_FULLSCREEN";
inline constexpr const char* kQVRWM_CHANGE_LAYOUT = "QVRWM_CHANGE_LAYOUT";
inline constexpr const char* kQVRWM_CHANGE_SYMBOL = "QVRWM_CHANGE_SYMBOL";
inline constexpr const char* kQVRWM_CHANGE_PARAM = "QVRWM_CHANGE_PARAM";
inline constexpr const char* kQVRWM_CHANGE_VIEW = "QVRWM_CHANGE_VIEW";
inline constexpr const char* kQVRWM_CHANGE_KEYWIZZARD = "QVRWM_CHANGE_KEYWIZZARD";
inline constexpr const char* kQVRWM_INSERT_DELETE_VIEW = "QVRWM_INSERT_DELETE_VIEW";
