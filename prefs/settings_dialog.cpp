// The settings dialog waits for the tab control of the platform; until then SetSettings shows
// nothing.
#include "prefs/settings_dialog.h"

#include "prefs/internal/prefs_log.h"

void RunSettingsDialog(HWND parent) {
    (void)parent;
    QVPrefsLog().Event("settings dialog: not available in this build");
}
