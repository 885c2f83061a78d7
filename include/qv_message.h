// The names of the registered view messages. The records they carry hold a parameter set of
// QVUtil and so live there (util/message_records.h), which keeps this folder below every library.
#pragma once

inline constexpr const char* kQVRWM_FULLSCREEN = "QVRWM_FULLSCREEN";
inline constexpr const char* kQVRWM_CHANGE_LAYOUT = "QVRWM_CHANGE_LAYOUT";
inline constexpr const char* kQVRWM_CHANGE_SYMBOL = "QVRWM_CHANGE_SYMBOL";
inline constexpr const char* kQVRWM_CHANGE_PARAM = "QVRWM_CHANGE_PARAM";
inline constexpr const char* kQVRWM_CHANGE_VIEW = "QVRWM_CHANGE_VIEW";
inline constexpr const char* kQVRWM_CHANGE_KEYWIZZARD = "QVRWM_CHANGE_KEYWIZZARD";
inline constexpr const char* kQVRWM_INSERT_DELETE_VIEW = "QVRWM_INSERT_DELETE_VIEW";
