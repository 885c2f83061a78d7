// The names of the registered view messages. The records they carry hold a parameter set of
// QVUtil and so live there (util/message_records.h), which keeps this folder below every library.
// A record handed through a message's lParam belongs to the receiver: PostOwned hands it over
// (or frees it when the post fails) and the receiver takes it back with TakeOwned.
#pragma once

#include <memory>

#include "platform/ui/window.h"

inline constexpr const char* kQVRWM_FULLSCREEN = "QVRWM_FULLSCREEN";
inline constexpr const char* kQVRWM_CHANGE_LAYOUT = "QVRWM_CHANGE_LAYOUT";
inline constexpr const char* kQVRWM_CHANGE_SYMBOL = "QVRWM_CHANGE_SYMBOL";
inline constexpr const char* kQVRWM_CHANGE_PARAM = "QVRWM_CHANGE_PARAM";
inline constexpr const char* kQVRWM_CHANGE_VIEW = "QVRWM_CHANGE_VIEW";
inline constexpr const char* kQVRWM_CHANGE_KEYWIZZARD = "QVRWM_CHANGE_KEYWIZZARD";
inline constexpr const char* kQVRWM_INSERT_DELETE_VIEW = "QVRWM_INSERT_DELETE_VIEW";

// Posts msg with the record as lParam. The receiving window owns the record from then on; when
// the post fails (no such window, its thread has ended) the record is freed here and false
// answered.
template <class T>
bool PostOwned(HWND hwnd, UINT msg, WPARAM wparam, std::unique_ptr<T> record) {
    if (!PostMessage(hwnd, msg, wparam, reinterpret_cast<LPARAM>(record.get()))) {
        return false;
    }
    record.release();  // now the receiver's
    return true;
}

// The receiving side: takes ownership of the record a message carries (null stays null).
template <class T>
std::unique_ptr<T> TakeOwned(LPARAM lparam) {
    return std::unique_ptr<T>(reinterpret_cast<T*>(lparam));
}
