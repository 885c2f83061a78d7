// CQVSettingsManager: the settings store with its ten configuration loaders in their fixed
// order, and the load and save passes over them. The library keeps one for the process; tests
// make their own. UI thread only; while a loader runs the manager holds the settings lock for
// writing, so readers on other threads never see a half-made key.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "prefs/abstract_config.h"
#include "util/settings_tree.h"

class CQVSettingsManager {
public:
    // Shows a failure text to the user; the library's passes show a message box.
    using Notify = std::function<void(const std::string&)>;

    // An empty store and the ten loaders; failures are shown with AfxMessageBox.
    CQVSettingsManager();
    explicit CQVSettingsManager(Notify notify);
    // Frees the loaders, then the store (its fonts included). Saves nothing.
    ~CQVSettingsManager();
    CQVSettingsManager(const CQVSettingsManager&) = delete;
    CQVSettingsManager& operator=(const CQVSettingsManager&) = delete;

    // Every loader in order, stopping at the first that fails: its text is shown and 0 answered.
    int LoadSettings();
    // Save of every loader with changes, stopping at the first that fails: shown, 0 answered.
    int SaveSettings();

    CQVSettings* Store() const { return m_store.get(); }
    const std::vector<std::unique_ptr<CQVAbstractConfig>>& Loaders() const { return m_loaders; }

private:
    // Runs one loader's Load or Save under the settings lock; a thrown error counts as 0.
    int RunStep(CQVAbstractConfig& loader, bool save);
    void ShowFailure(CQVAbstractConfig& loader, bool save);

    Notify m_notify;
    std::unique_ptr<CQVSettings> m_store;
    std::vector<std::unique_ptr<CQVAbstractConfig>> m_loaders;  // run in this order
};
