// The entry points of the settings manager, looked up by name after the main program loads
// QVPrefs with the platform's loader. All run on the UI thread; none lets an exception out.
#pragma once

#include "platform/gfx/types.h"
#include "prefs/prefs_export.h"

class CQVSettings;

extern "C" {
// Runs every configuration loader in order; 1, or 0 after a message box naming the failure.
QV_PREFS_API int LoadSettings();
// The save pass: the loaders with changes write their files back; 1, or 0 after a message box.
// The main program calls it before it frees the library; unloading only frees.
QV_PREFS_API int SaveSettings();
// The settings dialog, modal over parent (may be null); 1 whatever the user chose.
QV_PREFS_API int SetSettings(HWND parent);
// The store, owned by the library and valid until it is unloaded; the caller binds it with QVS_Init.
QV_PREFS_API CQVSettings* GetSettingsHandle();
}

using QVPrefsLoadSettingsFn = int (*)();
using QVPrefsSaveSettingsFn = int (*)();
using QVPrefsSetSettingsFn = int (*)(HWND);
using QVPrefsGetSettingsHandleFn = CQVSettings* (*)();
