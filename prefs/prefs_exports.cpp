// The library's one settings manager, made when QVPrefs is loaded and freed when it is
// unloaded, and the four entry points over it.
#include "prefs/prefs.h"

#include <memory>

#include "prefs/internal/prefs_log.h"
#include "prefs/settings_dialog.h"
#include "prefs/settings_manager.h"
#include "util/settings_functions.h"

namespace {

// Built during the library's static initialisation, before any entry point can be called.
// Unloading frees the loaders and the store; the save pass is the caller's SaveSettings.
class CQVPrefsLibrary {
public:
    CQVPrefsLibrary() : m_manager(std::make_unique<CQVSettingsManager>()) {}
    ~CQVPrefsLibrary() {
        // The store is about to go: a binding made from the handed-out pointer must not outlive it.
        if (m_handedOut) {
            QVS_Init(nullptr);
        }
    }
    CQVPrefsLibrary(const CQVPrefsLibrary&) = delete;
    CQVPrefsLibrary& operator=(const CQVPrefsLibrary&) = delete;

    CQVSettingsManager& Manager() { return *m_manager; }
    CQVSettings* HandOut() {
        m_handedOut = true;
        return m_manager->Store();
    }

private:
    std::unique_ptr<CQVSettingsManager> m_manager;
    bool m_handedOut = false;
};

CQVPrefsLibrary g_prefsLibrary;

}  // namespace

extern "C" int LoadSettings() {
    try {
        g_prefsLibrary.HandOut();
        return g_prefsLibrary.Manager().LoadSettings();
    } catch (...) {
        QVPrefsLog().Error("LoadSettings: unexpected failure");
        return 0;
    }
}

extern "C" int SaveSettings() {
    try {
        return g_prefsLibrary.Manager().SaveSettings();
    } catch (...) {
        QVPrefsLog().Error("SaveSettings: unexpected failure");
        return 0;
    }
}

extern "C" int SetSettings(HWND parent) {
    try {
        RunSettingsDialog(parent);
    } catch (...) {
        QVPrefsLog().Error("SetSettings: unexpected failure");
    }
    return 1;
}

extern "C" CQVSettings* GetSettingsHandle() {
    return g_prefsLibrary.HandOut();
}
