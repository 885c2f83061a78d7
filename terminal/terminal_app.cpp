// CQVTerminalApp: the start-up steps in their order, the settings library bound by name, the
// run-once batch, and the end of the program.
#include "terminal/terminal_app.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "feed/dm_api.h"
#include "feed/dms_api.h"
#include "pane/pane_spt_wnd.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/sys/fault_log.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"
#include "screener/screener_api.h"
#include "study/study_info.h"
#include "terminal/about_dlg.h"
#include "terminal/internal/staged_files.h"
#include "terminal/logon_dialog.h"
#include "terminal/main_frame.h"
#include "terminal/news_popup.h"
#include "terminal/package_trust.h"
#include "terminal/patcher_start.h"
#include "terminal/reregister.h"
#include "terminal/single_instance.h"
#include "terminal/terminal_doc.h"
#include "util/install_paths.h"
#include "util/logon_info.h"
#include "util/profile_helpers.h"
#include "util/settings_functions.h"

namespace {

constexpr UINT ID_APP_ABOUT = 57664;
// Compared with service ids as plain bytes: '<' is 60, ';' is 59 and '=' is 61. One of them among
// the feed's services is enough for OpenFirstLayout.
constexpr unsigned char kFirstLayoutServices[] = {'<', ';', '='};

// The settings library's entry points, found by name.
using LoadSettingsFn = int (*)();
using SaveSettingsFn = int (*)();
using GetSettingsHandleFn = CQVSettings* (*)();

}  // namespace

BEGIN_MESSAGE_MAP(CQVTerminalApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()

const CQVTerminalApp::Step CQVTerminalApp::kStartUp[] = {
    {"single instance", &CQVTerminalApp::CheckSingleInstance},
    {"platform", &CQVTerminalApp::InitPlatform},
    {"interrupted update", &CQVTerminalApp::FinishInterruptedUpdate},
    {"interrupted put-in-place", &CQVTerminalApp::FinishInterruptedPutInPlace},
    {"run-once batch", &CQVTerminalApp::RunOnceBatch},
    {"settings", &CQVTerminalApp::BindSettings},
    {"frame", &CQVTerminalApp::CreateFrame},
    {"timer", &CQVTerminalApp::StartTimer},
    {"logon", &CQVTerminalApp::LogOn},
    {"news popup", &CQVTerminalApp::CreateNewsPopup},
    {"user blocks", &CQVTerminalApp::LoadUserBlocks},
    {"caption", &CQVTerminalApp::SetCaption},
    {"menu and tool bar", &CQVTerminalApp::BuildMenus},
    {"show", &CQVTerminalApp::ShowFrame},
    {"first layout", &CQVTerminalApp::OpenFirstLayout},
    {"alerts", &CQVTerminalApp::StartAlerts},
    {"focus", &CQVTerminalApp::FocusFrame},
    {"server message", &CQVTerminalApp::ShowServerMessage},
};

CQVTerminalApp::CQVTerminalApp() : CWinApp("QVTerminal") {}

// Defaulted here and not in the header: the unique_ptr members need the full CInstanceLock and
// CQVTerminalDoc types to delete them, and the header only declares those.
CQVTerminalApp::~CQVTerminalApp() = default;

CMainFrame* CQVTerminalApp::Frame() const {
    // Null until CreateFrame has set m_pMainWnd. The later steps use the result untested, so in
    // kStartUp they must stay behind "frame".
    return dynamic_cast<CMainFrame*>(m_pMainWnd);
}

BOOL CQVTerminalApp::InitInstance() {
    // The table's order is the contract: a step may rely on everything the steps above it set up,
    // and the first false skips all that follow.
    for (const Step& step : kStartUp) {
        if (!(this->*step.run)()) {
            DM_GetMainLog().Event("start-up ends at step \"%s\"\n", step.name);
            // A step before "frame" can fail with no window yet, while a refused logon leaves a
            // created, hidden one that has to be destroyed.
            if (m_pMainWnd && m_pMainWnd->m_hWnd)
                m_pMainWnd->DestroyWindow();
            return FALSE;
        }
    }
    return TRUE;
}

int CQVTerminalApp::ExitInstance() {
    SetStudyReportSink(nullptr);
    qvp::SetFaultSink(nullptr);
    // Set only when all three entry points were found, so a start-up that ended before the
    // settings step, or went on without the library, skips this block.
    if (m_hPrefs) {
        // Unloading writes nothing back: what the user changed is saved here.
        if (m_pfnSaveSettings)
            m_pfnSaveSettings();
        // The save pointer leads into the library's code, so it is called before the unload and
        // cleared after it.
        FreeLibrary(m_hPrefs);
        m_hPrefs = nullptr;
        m_pfnSaveSettings = nullptr;
    }
    // CreateFrame handed the frame a bare pointer to this lock, so the lock is kept until the
    // program's end.
    m_instanceLock.reset();
    return CWinApp::ExitInstance();
}

bool CQVTerminalApp::CheckSingleInstance() {
    // Kept in the member even when another instance holds the first place and the user chooses to
    // go on; First() is then false for this process.
    m_instanceLock = std::make_unique<qvterm::CInstanceLock>(QV_GetMainPath());
    if (m_instanceLock->First())
        return true;
    // The second button is the default, so pressing Enter cancels and does not start a second
    // copy.
    if (::MessageBox(nullptr, "您已经运行了相同类型的本系统,继续运行可能会造成冲突,\n是否继续?", "冲突提示",
                     MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) == IDOK)
        return true;
    m_instanceLock->AskToRaise();
    return false;
}

bool CQVTerminalApp::InitPlatform() {
    InitCommonControls();
    // What the platform finds wrong in its use (a drawing object lost) shows in the main log.
    qvp::SetFaultSink([](const char* line) { DM_GetMainLog().Error("%s\n", line); });
    // Boxes without a caption of their own carry the product's name, as the windows do; the
    // profile keeps the program's name.
    m_strProductName = QV_GetProductName();
    // An empty name or "#" leaves the names CWinApp was constructed with. Otherwise m_pszAppName
    // points into m_strProductName's own buffer, so that string must not be changed or destroyed
    // while the name is in use.
    if (!m_strProductName.empty() && m_strProductName != "#") {
        m_pszProfileName = "QVTerminal.INI";
        m_pszAppName = m_strProductName.c_str();
    }
    return true;
}

// An update whose updater was killed leaves a tree of old and new files: the updater puts it
// back and starts this program again, before anything of the tree is loaded.
bool CQVTerminalApp::FinishInterruptedUpdate() {
    if (!qvterm::HasInterruptedInstall(QV_GetBinPath()))
        return true;
    DM_GetMainLog().Event("an update did not end: the updater puts it back first\n");
    // Answering false ends this process, which makes way for the updater. If the updater does not
    // start, the program goes on with the tree as it is.
    if (qvterm::StartPatcherToFinish())
        return false;
    DM_GetMainLog().Warn("the updater could not be started; the interrupted update stays\n");
    return true;
}

// Logon packages that a kill stopped part way are made whole or undone before anything of the
// configuration is read.
bool CQVTerminalApp::FinishInterruptedPutInPlace() {
    qvterm::RecoverPutInPlace();
    qvterm::SweepLeftStagings(QV_GetSysPath(0));
    qvterm::SweepLeftStagings(QV_GetBinPath());
    return true;
}

bool CQVTerminalApp::RunOnceBatch() {
    // The result is not needed: start-up goes on whether the batch ran, was refused or was absent.
    // A batch that runs has ended before BindSettings loads QVPrefs.dll, so its changes are in
    // place by then.
    qvterm::RunOnceBatchIfSigned(QV_GetBinPath());
    return true;
}

bool CQVTerminalApp::BindSettings() {
    // A missing library does not end start-up: the user has seen the message box, SettingsBound()
    // stays false and the study table is still loaded.
    LoadSettingsLibrary();
    // The study table; what fails to write it back is the user's to see from now on.
    TAF_InitTAStudyInfo(QV_GetSysPath(0) + "/TA", false);
    SetStudyReportSink([](const std::string& text) { ::MessageBox(nullptr, text.c_str(), "", MB_OK); });
    return true;
}

BOOL CQVTerminalApp::LoadSettingsLibrary() {
    HMODULE library = LoadLibrary("QVPrefs.dll");
    auto load = library ? reinterpret_cast<LoadSettingsFn>(GetProcAddress(library, "LoadSettings")) : nullptr;
    auto handle =
        library ? reinterpret_cast<GetSettingsHandleFn>(GetProcAddress(library, "GetSettingsHandle")) : nullptr;
    auto save = library ? reinterpret_cast<SaveSettingsFn>(GetProcAddress(library, "SaveSettings")) : nullptr;
    if (!load || !handle || !save) {
        // A library lacking an entry point cannot be bound: it counts as missing.
        if (library)
            FreeLibrary(library);
        ::MessageBox(nullptr, "加载QVPrefs.dll失败！", "", MB_OK);
        return FALSE;
    }
    // Both members are set together, after the test above, because ExitInstance takes a non-null
    // handle as leave to save and unload.
    m_hPrefs = library;
    m_pfnSaveSettings = save;
    // Loading comes first, so that the store passed to QVS_Init is already filled.
    load();
    QVS_Init(handle());
    return TRUE;
}

bool CQVTerminalApp::CreateFrame() {
    auto* frame = new CMainFrame;
    // Made before Create, since the context carries only a bare pointer; the application stays the
    // owner.
    if (!m_document)
        m_document = std::make_unique<CQVTerminalDoc>();
    CCreateContext context;
    context.m_pCurrentDoc = m_document.get();
    if (!frame->Create(nullptr, "QVTerminal", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, nullptr, nullptr, 0,
                       &context)) {
        // A window that failed in its creation has deleted its frame with it.
        return false;
    }
    // Set only after Create succeeded. On failure it stays null, which keeps InitInstance from
    // touching the deleted frame.
    m_pMainWnd = frame;
    frame->SetInstanceLock(m_instanceLock.get());
    return true;
}

bool CQVTerminalApp::StartTimer() {
    // The frame stays hidden through logon and the building of its menus, until ShowFrame. Its
    // timer is started before the logon dialog opens.
    Frame()->ShowWindow(SW_HIDE);
    Frame()->StartPumpTimer();
    return true;
}

bool CQVTerminalApp::LogOn() {
    int downloaded = 0;
    switch (RunLogonDialog(GetDesktopWindow(), &downloaded)) {
        case QV_LOGON_OFFLINE: {
            // Offline work needs a user remembered from an earlier logon. Without one start-up
            // ends here, whereas a failed DM_bInitialize is only reported.
            _tag_LogonInfo info;
            QV_GetLogonInfo(info);
            if (info.rememberedUser.empty()) {
                ::MessageBox(nullptr, "至少登录一次才能脱机浏览.", "", MB_OK);
                return false;
            }
            if (!DM_bInitialize())
                ::MessageBox(nullptr, "DM_bInitialize failed.", "", MB_OK);
            return true;
        }
        case QV_LOGON_ONLINE:
            Frame()->ClearFirstOnlineLogonPending();
            // Registrations are rebuilt only on an initialised feed. A failure is reported and the
            // program still opens.
            if (DM_bInitialize()) {
                qvterm::ReregisterSymbols();
            } else {
                ::MessageBox(nullptr, "DM_bInitialize failed.", "", MB_OK);
            }
            return true;
        default:
            // Cancelled, or an update started that waits for this process to end.
            return false;
    }
}

bool CQVTerminalApp::CreateNewsPopup() {
    qvterm::CreateNewsPopup(Frame());
    return true;
}

bool CQVTerminalApp::LoadUserBlocks() {
    DMS_InitBlock();
    return true;
}

bool CQVTerminalApp::SetCaption() {
    Frame()->SetWindowText(QV_GetProductName().c_str());
    return true;
}

bool CQVTerminalApp::BuildMenus() {
    Frame()->BuildMainMenu();
    Frame()->BuildToolBars();
    return true;
}

bool CQVTerminalApp::ShowFrame() {
    Frame()->ShowWindow(SW_SHOWMAXIMIZED);
    // Paints at once instead of waiting for the message loop, which starts only after the
    // remaining steps.
    Frame()->UpdateWindow();
    return true;
}

bool CQVTerminalApp::OpenFirstLayout() {
    std::vector<unsigned char> services;
    DM_bGetAllServiceID(services);
    bool configured = false;
    // One match is enough: ids {1, 59} match through ';' and post the section command, while {1,
    // 2} or an empty list load the named layout.
    for (unsigned char s : services)
        for (unsigned char wanted : kFirstLayoutServices)
            configured = configured || s == wanted;
    if (configured) {
        // Posted, not sent: the command waits in the queue until messages are pumped, whereas
        // LoadLayout below runs within this step.
        Frame()->PostMessage(WM_COMMAND, ID_FIRST_SECTION_COMMAND, 0);
    } else {
        Frame()->LoadLayout("系统盘中选股");
    }
    return true;
}

bool CQVTerminalApp::StartAlerts() {
    InitAlert(Frame()->m_hWnd);
    return true;
}

bool CQVTerminalApp::FocusFrame() {
    Frame()->SetFocus();
    return true;
}

bool CQVTerminalApp::ShowServerMessage() {
    Frame()->ShowServerMessage(false);
    return true;
}

void CQVTerminalApp::OnAppAbout() {
    CAboutDlg about(m_pMainWnd);
    about.DoModal();
}

namespace qvterm {

// Past the existence test, every outcome (run, already applied, refused, shell not started)
// reaches the two removals at the end, so no batch is tried again at the next start.
bool RunOnceBatchIfSigned(const std::string& binFolder) {
    const std::string folder = binFolder + "/RunOnce";
    const std::string batch = qvp::ResolvePath(folder + "/RunOnce.bat");
    if (!qvp::FileExists(batch))
        return false;
    bool ran = false;
    // Version.ini lies in the Sys folder beside the program folder: "/opt/qv/Bin" has its last
    // slash at 7, which leaves "/opt/qv" and gives "/opt/qv/Sys/Version.ini". A trailing slash
    // would give "/opt/qv/Bin/Sys/Version.ini", so callers pass the folder without one.
    const size_t slash = binFolder.find_last_of("/\\");
    const std::string versionIni = (slash == std::string::npos ? std::string("..") : binFolder.substr(0, slash)) +
                                   "/Sys/Version.ini";
    const SignedPackage signature =
        CheckInstalledPackage(batch, PackageKind::RunOnce, versionIni, binFolder + "/" + kPackageKeyFile);
    if (signature.Usable()) {
        qvp::Process shell;
        const std::string here = qvp::OsPath(binFolder);
        // The batch starts with its own folder as the current one. If that change fails, the shell
        // is not started and ran stays false.
        if (::chdir(qvp::OsPath(folder).c_str()) == 0 && shell.start("/bin/sh", {qvp::OsPath(batch)})) {
            // Start-up stands still until the shell ends, with no time limit; ran is then true
            // whatever the exit status.
            shell.wait(INFINITE);
            ran = true;
        }
        // Done even if the batch did not start. The current directory belongs to the whole
        // process, and it becomes the program folder, not whatever it was before.
        if (::chdir(here.c_str()) != 0)
            DM_GetMainLog().Warn("cannot go back to the program folder %s\n", binFolder.c_str());
        // The serial is written only after a run, so a refused batch leaves the record in
        // Version.ini unchanged. A failed write is logged and the result stays true.
        if (ran && !ChangeRecord([&] {
                return qvp::WriteProfileEntries(qvp::ResolvePath(versionIni).c_str(),
                                                {PackageSerialEntry(PackageKind::RunOnce, signature.serial)});
            }))
            DM_GetMainLog().Warn("run-once batch: its serial not recorded in %s\n", versionIni.c_str());
    } else if (signature.AlreadyApplied()) {
        // The batch that ran, brought back: it runs once.
        DM_GetMainLog().Event("run-once batch %s deleted without running: signature %s\n", batch.c_str(),
                              signature.Why().c_str());
    } else {
        DM_GetMainLog().Warn("run-once batch %s is not signed as one with the package key to run here (signature "
                             "%s): deleted without running\n",
                             batch.c_str(), signature.Why().c_str());
    }
    std::remove(qvp::OsPath(batch).c_str());
    std::remove(qvp::OsPath(batch + ".sig").c_str());
    return ran;
}

}  // namespace qvterm
