// CQVTerminalApp: the program's start-up, from the single-instance test to the first idle loop,
// and its end. The start-up is a table of named steps run in order; a step answering false ends
// the program. UI thread.
#pragma once

#include <memory>
#include <string>

#include "platform/afx/win_app.h"
#include "platform/sys/dynlib.h"

class CMainFrame;
class CQVTerminalDoc;

namespace qvterm {
class CInstanceLock;
}

class CQVTerminalApp : public CWinApp {
public:
    CQVTerminalApp();
    ~CQVTerminalApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Loads QVPrefs by name and binds its store; false (after a message box) when the library or
    // one of its entry points is missing, in which case nothing of it is called.
    BOOL LoadSettingsLibrary();
    bool SettingsBound() const { return m_hPrefs != nullptr; }
    CMainFrame* Frame() const;

    // Command 57664.
    void OnAppAbout();

    struct Step {
        const char* name;
        bool (CQVTerminalApp::*run)();
    };

private:
    bool CheckSingleInstance();
    bool InitPlatform();
    bool FinishInterruptedUpdate();
    bool FinishInterruptedPutInPlace();
    bool RunOnceBatch();
    bool BindSettings();
    bool CreateFrame();
    bool StartTimer();
    bool LogOn();
    bool CreateNewsPopup();
    bool LoadUserBlocks();
    bool SetCaption();
    bool BuildMenus();
    bool ShowFrame();
    bool OpenFirstLayout();
    bool StartAlerts();
    bool FocusFrame();
    bool ShowServerMessage();

    static const Step kStartUp[];

    HMODULE m_hPrefs = nullptr;
    using SaveFn = int (*)();
    SaveFn m_pfnSaveSettings = nullptr;
    std::unique_ptr<qvterm::CInstanceLock> m_instanceLock;
    // The empty document the layout window is created with; lives as long as the application.
    std::unique_ptr<CQVTerminalDoc> m_document;
    std::string m_strProductName;  // the application's name once the install is known

    DECLARE_MESSAGE_MAP()
};

namespace qvterm {
// The run-once batch below the program folder: runs with /bin/sh only when signed with the
// package key as a run-once batch of this product, with a serial no older than the last batch
// that ran (recorded in Version.ini), and is deleted in any case. True when it ran.
bool RunOnceBatchIfSigned(const std::string& binFolder);
}  // namespace qvterm
