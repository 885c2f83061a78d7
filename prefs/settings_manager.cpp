// The store, the loader list and the load and save passes.
#include "prefs/settings_manager.h"

#include <exception>

#include "platform/controls/dialog.h"
#include "platform/sys/thread_annotations.h"
#include "prefs/alert_config.h"
#include "prefs/board_config.h"
#include "prefs/internal/prefs_log.h"
#include "prefs/item_no_config.h"
#include "prefs/service_config.h"
#include "prefs/sys_config.h"
#include "prefs/ta_config.h"
#include "prefs/tabs_config.h"
#include "prefs/tape_config.h"
#include "prefs/ticker_config.h"
#include "util/settings_functions.h"

namespace {

// Runs the configuration loaders one after another over a single store, for loading and for
// saving. Both passes clear the last error, let RunStep call the loader under the settings lock,
// and on 0 hand over to ShowFailure, which logs and shows the text after the lock is released.
// Exceptions from a loader's Load or Save end in RunStep as a 0.
class SCOPED_CAPABILITY PrefsWriteHold {
public:
    PrefsWriteHold() ACQUIRE(QVS_SettingsLock()) { QVS_SettingsLock().lock(); }
    ~PrefsWriteHold() RELEASE() { QVS_SettingsLock().unlock(); }
    // A copy would unlock the same lock a second time.
    PrefsWriteHold(const PrefsWriteHold&) = delete;
    PrefsWriteHold& operator=(const PrefsWriteHold&) = delete;
};

void PrefsMessageBox(const std::string& text) {
    AfxMessageBox(text.c_str(), MB_OK);
}

}  // namespace

CQVSettingsManager::CQVSettingsManager() : CQVSettingsManager(PrefsMessageBox) {}

CQVSettingsManager::CQVSettingsManager(Notify notify)
    : m_notify(std::move(notify)), m_store(std::make_unique<CQVSettings>()) {
    // The loaders work on this bare pointer, so the store must outlive them.
    CQVSettings* s = m_store.get();
    m_loaders.push_back(std::make_unique<CQVItemNoConfig>(s));
    m_loaders.push_back(std::make_unique<CQVSysConfig>(s));
    m_loaders.push_back(std::make_unique<CQVServiceConfig>(s));
    m_loaders.push_back(std::make_unique<CQVTabsConfig>(s));
    m_loaders.push_back(std::make_unique<CQVTAConfig>(s));
    m_loaders.push_back(std::make_unique<CQVTVConfig>(s));
    m_loaders.push_back(std::make_unique<CQVTickerConfig>(s));
    m_loaders.push_back(std::make_unique<CQVBoardConfig>(s));
    m_loaders.push_back(std::make_unique<CQVTapeConfig>(s));
    m_loaders.push_back(std::make_unique<CQVAlertConfig>(s));
}

CQVSettingsManager::~CQVSettingsManager() {
    // Loaders go first, since they point into the store. The lock then keeps readers on other
    // threads out while the tree is freed.
    m_loaders.clear();
    PrefsWriteHold hold;
    m_store.reset();
}

int CQVSettingsManager::RunStep(CQVAbstractConfig& loader, bool save) {
    try {
        // Declared inside the try block, so the lock is already released when a handler writes to
        // the log.
        PrefsWriteHold hold;
        return save ? loader.Save() : loader.Load();
    } catch (const std::exception& e) {
        QVPrefsLog().Error("%s: %s failed: %s", loader.Describe().c_str(), save ? "saving" : "loading", e.what());
    } catch (...) {
        QVPrefsLog().Error("%s: %s failed", loader.Describe().c_str(), save ? "saving" : "loading");
    }
    return 0;
}

void CQVSettingsManager::ShowFailure(CQVAbstractConfig& loader, bool save) {
    // A reference, so a fallback text built here also becomes the last error.
    std::string& text = QVPrefsLastError();
    if (text.empty()) {
        // The loader stopped without a text of its own: name it and its files.
        text = (save ? "保存配置失败：" : "读取配置失败：") + loader.Describe();
    }
    QVPrefsLog().Error("%s", text.c_str());
    if (m_notify) {
        m_notify(text);
    }
}

int CQVSettingsManager::LoadSettings() {
    for (const std::unique_ptr<CQVAbstractConfig>& loader : m_loaders) {
        // A loader may succeed and still leave a text, as CQVServiceConfig does for an unreadable
        // mask file. Without clearing, a later failure could show that old text.
        QVPrefsLastError().clear();
        if (!RunStep(*loader, false)) {
            ShowFailure(*loader, false);
            return 0;
        }
    }
    return 1;
}

int CQVSettingsManager::SaveSettings() {
    for (const std::unique_ptr<CQVAbstractConfig>& loader : m_loaders) {
        int changes;
        {
            // The inner scope ends this hold before RunStep takes the same lock again.
            PrefsWriteHold hold;
            changes = loader->HasChanges();
        }
        if (!changes) {
            continue;
        }
        QVPrefsLastError().clear();
        if (!RunStep(*loader, true)) {
            ShowFailure(*loader, true);
            // Files of earlier loaders are already written at this point; later loaders are not
            // asked.
            return 0;
        }
    }
    return 1;
}
