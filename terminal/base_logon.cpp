// CBaseLogon: the logon result, the worker that logs on to the file server and fetches the
// logon-time packages once the quote logon succeeded, their acknowledgements, and the update.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "download/fetch/fdc_api.h"
#include "download/sync/dt_functions.h"
#include "feed/dm_api.h"
#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "platform/ui/messages.h"
#include "terminal/logon_dialog.h"
#include "terminal/logon_packages.h"
#include "terminal/package_trust.h"
#include "terminal/patcher_start.h"
#include "util/install_paths.h"
#include "util/profile_helpers.h"
#include "util/wait_thread.h"

struct LogonWorker;

namespace {

enum : int { kTagLogonPackage = 1, kTagUpdate = 4 };
enum : int { kKindUpdate = 0, kKindSkin = 1, kKindRefresh = 2, kKindSignature = 3 };

// The dialog that is open: the acknowledgement callback gets no context of its own.
std::atomic<CBaseLogon*> g_logon{nullptr};

// The file server's logon texts: settings of QVSock.ini, never logged; and how long the worker's
// calls to it may take in all.
struct FileServerLogon {
    std::string product, user, password;
    uint32_t deadline_ms = 0;
};

constexpr uint32_t kLogonDeadlineSeconds = 180;

FileServerLogon ReadFileServerLogon() {
    const std::string sock = QV_SysFile("QVSock.ini");
    auto read = [&](const char* key, const char* def) {
        char value[261] = {};
        GetPrivateProfileString("QVDownloadUrl", key, def, value, sizeof value, sock.c_str());
        return std::string(value);
    };
    uint32_t seconds = GetPrivateProfileInt("QVDownloadUrl", "LOGON_TIMEOUT", kLogonDeadlineSeconds, sock.c_str());
    if (seconds < 1 || seconds > 3600) {
        seconds = kLogonDeadlineSeconds;
    }
    return {read("PRODUCT_CODE", "LP"), read("USER", "Admin"), read("PASSWORD", "847"), seconds * 1000};
}

void Fill(tag_FDCDownLoadInfo& r, const std::string& server, const std::string& local, int tag, int kind,
          void* owner) {
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.serverName, sizeof r.serverName, "%s", server.c_str());
    std::snprintf(r.localPath, sizeof r.localPath, "%s", local.c_str());
    r.tag1 = tag;
    r.tag2 = kind;
    r.length = -1;
    r.owner = owner;
}

// Deletes every file below folder; the folders stay.
void DeleteFilesBelow(const std::string& folder) {
    for (const qvp::DirEntry& e : qvp::ListDir(folder)) {
        const std::string path = folder + "/" + e.name;
        if (e.is_dir) {
            DeleteFilesBelow(path);
        } else {
            std::remove(qvp::OsPath(path).c_str());
        }
    }
}

// A point on the tick clock that the logon-time calls share.
class LogonDeadline {
public:
    explicit LogonDeadline(uint32_t ms) : end_(GetTickCount() + ms) {}
    uint32_t LeftMs() const {
        const int32_t left = static_cast<int32_t>(end_ - GetTickCount());
        return left > 0 ? static_cast<uint32_t>(left) : 0;
    }
    bool Passed() const { return LeftMs() == 0; }

private:
    uint32_t end_;
};

// The worker of this thread: the acknowledgement runs inside its download and gives the
// unpacking up with it. Null on any other thread.
thread_local const LogonWorker* t_logonWorker = nullptr;

}  // namespace

// The worker's body and what it touches of the logon object. It runs on its own thread and
// reaches the dialog only by sending it messages.
struct LogonWorker {
    CBaseLogon* logon;
    HWND dialog;
    FileServerLogon server;
    std::shared_ptr<qvp::Event> stop, go;
    // One deadline for every call to the file server (its logon, the signatures, the packages
    // and their unpacking): a server that trickles holds the logon no longer than LOGON_TIMEOUT.
    // The wait for the quote logon, the user's typing, is not the server's time.
    LogonDeadline deadline{0};
    bool told_late = false;

    void Progress(int what, int value) const { ::SendMessage(dialog, CBaseLogon::kWorkerProgress, what, value); }

    bool Stopped() const { return stop->wait(0); }

    // Whether the unpacking in the acknowledgement is to be given up: at Cancel or past the deadline.
    bool GiveUp() const { return Stopped() || deadline.Passed(); }

    // True once the deadline has passed; the log hears of it once.
    bool Late() {
        if (!deadline.Passed()) {
            return false;
        }
        if (!told_late) {
            told_late = true;
            DM_GetMainLog().Warn(
                "logon: the file server took longer than %u s in all, the logon goes on without "
                "the packages not yet in place\n",
                server.deadline_ms / 1000);
        }
        return true;
    }

    // Runs one call to the file server, none once the deadline has passed. A stop of the worker
    // ends its transfer at once, and so does the deadline.
    template <class Call>
    bool Bounded(Call call) {
        if (Late()) {
            return false;
        }
        qvp::Event done(true, false);
        qvp::Thread watch;
        const uint32_t left = deadline.LeftMs();
        const bool watching = watch.start([&done, left, this] {
            qvp::Event* events[] = {stop.get(), &done};
            if (qvp::WaitForAny(events, left) == 1) {
                return 0u;
            }
            // A transfer clears a stop asked before it began: asked again until the call is back.
            do {
                FDC_StopDownLoadCurrentFile();
            } while (!done.wait(50));
            return 0u;
        });
        const bool ok = call();
        done.set();
        if (watching) {
            watch.join(INFINITE);
        }
        Late();
        return ok;
    }

    // Downloads the package's signature, then the package (whose acknowledgement unpacks it).
    void Fetch(const std::string& server_name, const std::string& local, int kind) {
        tag_FDCDownLoadInfo sig;
        Fill(sig, server_name + ".sig", local + ".sig", kTagLogonPackage, kKindSignature, logon);
        std::remove(qvp::OsPath(local + ".sig").c_str());
        Bounded([&sig] { return FDC_DownLoadOneFile(&sig); });
        if (Stopped()) {
            return;
        }
        tag_FDCDownLoadInfo record;
        Fill(record, server_name, local, kTagLogonPackage, kind, logon);
        Bounded([&record] { return FDC_DownLoadOneFile(&record); });
    }

    unsigned Run() {
        t_logonWorker = this;
        deadline = LogonDeadline(server.deadline_ms);
        Progress(0, 100);
        FDCAckFunc ack = &LogonDownloadAck;
        FDC_SetServerInfo(server.product, server.user, server.password, ack);
        const bool file_server = Bounded([] { return FDC_LogonToServer(); });
        const uint32_t left = deadline.LeftMs();  // held while the user types
        qvp::Event* events[] = {stop.get(), go.get()};
        if (qvp::WaitForAny(events, INFINITE) != 1) {
            return 0;  // stopped
        }
        deadline = LogonDeadline(left);
        if (file_server) {
            const int product = static_cast<int>(QV_GetProductID());
            const int skin = static_cast<int>(GetPrivateProfileInt("SYSTEM", "SkinID", 1,
                                                                   qvp::ResolvePath(QV_GetVersionPath()).c_str()));
            qvp::CreateDirs(QV_GetDatPath(0) + "/Temp");
            const std::string face = "Face/" + std::to_string(product) + "/" + std::to_string(skin);
            const std::string local = QV_GetSysPath(0) + "/" + std::to_string(product) + "/" + std::to_string(skin);
            qvp::CreateDirs(local);
            DeleteFilesBelow(local);
            Fetch(face + "/Face.zip", local + "/Face.zip", kKindSkin);
            if (Stopped()) {
                return 0;  // the dialog was ended by the user: no close of ours follows
            }
            if (!Late()) {
                Progress(0, 100);
                Fetch("Initial.zip", QV_GetDatPath(0) + "/Temp/Initial.zip", kKindRefresh);
                if (Stopped()) {
                    return 0;
                }
            }
        }
        ::PostMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 1);
        return 0;
    }
};

void LogonDownloadAck(tag_FDCDownLoadInfo* record) {
    CBaseLogon* logon = g_logon.load();
    if (!record || !logon || record->tag1 != kTagLogonPackage) {
        return;
    }
    HWND dialog = logon->m_pOwner ? logon->m_pOwner->m_hWnd : nullptr;
    if (record->status == 4) {
        ::SendMessage(dialog, CBaseLogon::kWorkerProgress, 1, record->percent);
    } else if (record->status == 1) {
        const LogonWorker* worker = t_logonWorker;
        const qvterm::PackageProgress progress{
            [dialog](int, int high) { ::SendMessage(dialog, CBaseLogon::kWorkerProgress, 0, high); },
            [dialog](int pos) { ::SendMessage(dialog, CBaseLogon::kWorkerProgress, 1, pos); },
            [worker] { return worker && worker->GiveUp(); }};
        if (record->tag2 == kKindSkin) {
            qvterm::ApplySkinPackage(record->localPath, progress);
        } else if (record->tag2 == kKindRefresh) {
            qvterm::ApplyRefreshPackage(record->localPath, progress);
        }
    }
    if (record->tag2 != kKindSignature) {
        logon->m_nLastStatus.store(record->status);
    }
}

CBaseLogon::CBaseLogon() : CQVSession(1) {
    m_logonInfo.serverCount = 0;
    m_logonInfo.currentServer = -1;
    m_logonInfo.rememberFlag = 1;
}

CBaseLogon::~CBaseLogon() {
    DelClientData(this);
    StopLogonWorker();
    CBaseLogon* self = this;
    g_logon.compare_exchange_strong(self, nullptr);
    FDCAckFunc ack = &LogonDownloadAck;
    FDC_ResetAckFunc(ack, false);
}

void CBaseLogon::StartLogonWorker() {
    g_logon.store(this);
    m_hStop = std::make_shared<qvp::Event>(true, false);
    m_hGo = std::make_shared<qvp::Event>(false, false);
    auto worker =
        std::make_shared<LogonWorker>(LogonWorker{this, m_pOwner->m_hWnd, ReadFileServerLogon(), m_hStop, m_hGo});
    m_pWorker = std::make_unique<qvp::Thread>();
    if (!m_pWorker->start([worker] { return worker->Run(); })) {
        DM_GetMainLog().Warn("logon: the worker could not start\n");
        m_pWorker.reset();
    }
}

void CBaseLogon::StopLogonWorker() {
    if (m_hStop) {
        m_hStop->set();
    }
    // Taken out first: the wait below dispatches messages, and a command among them (Cancel while
    // an update starts) may come here again; it then finds nothing left to stop.
    std::unique_ptr<qvp::Thread> worker = std::move(m_pWorker);
    m_hStop.reset();
    m_hGo.reset();
    if (!worker) {
        return;
    }
    // A close message next in the queue ends the pumping wait early; it stays queued while the
    // messages the worker sends are still taken in, so the worker can end.
    while (QV_WaitThreadWithHandleMsg(worker.get()) == QVWAIT_INTERRUPTED && !worker->join(10)) {
        MSG msg;
        ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    worker->join(INFINITE);
}

void CBaseLogon::EnableLogonButtons(bool enable) {
    if (!m_pOwner || !m_pOwner->m_hWnd) {
        return;
    }
    for (int id : {IDC_LOGON, IDC_OFFLINE, IDC_SETTINGS}) {
        ::EnableWindow(::GetDlgItem(m_pOwner->m_hWnd, id), enable);
    }
}

void CBaseLogon::ShowLogonStatus(const std::string& text) {
    if (m_pOwner && m_pOwner->m_hWnd) {
        ::SetDlgItemText(m_pOwner->m_hWnd, IDC_STATUS, text.c_str());
    }
}

void CBaseLogon::StopLogonTimer() {
    if (m_pOwner && m_pOwner->m_hWnd) {
        ::KillTimer(m_pOwner->m_hWnd, kLogonTimer);
    }
}

void CBaseLogon::OnWorkerProgress(WPARAM what, LPARAM value) {
    if (!m_progress.m_hWnd) {
        return;
    }
    if (what == 0) {
        m_progress.SetRange32(1, static_cast<int>(value));
        return;
    }
    m_progress.ShowWindow(SW_SHOW);
    m_progress.SetPos(static_cast<int>(value));
    m_progress.Invalidate();
}

void CBaseLogon::vRecvLogonRecovery(int code) {
    if (!m_bLoggingOn || !m_pOwner || !m_pOwner->m_hWnd) {
        return;
    }
    HWND dialog = m_pOwner->m_hWnd;
    StopLogonTimer();
    if (code != 0) {
        ShowLogonStatus({});
        char text[64];
        std::snprintf(text, sizeof text, "登陆失败，错误代码: %ld", static_cast<long>(code));
        ::MessageBox(dialog, text, QV_GetProductName().c_str(), MB_OK);
        return;
    }
    // The password goes only to the secret store, and only when the user asked to keep it.
    const _tag_LogonInfo& i = m_logonInfo;
    bool kept = false;
    if (!QV_SetRememberedLogon(i.rememberedUser, i.rememberedPassword, i.rememberFlag, &kept)) {
        DM_GetMainLog().Warn("logon: the remembered user could not be written\n");
    }
    if (i.rememberFlag != 0 && !i.rememberedPassword.empty() && !kept) {
        DM_GetMainLog().Warn("logon: no secret store took the password, it is not remembered\n");
    }
    ShowLogonStatus("登陆成功");
    const std::string offered = DM_GetHighestVersion();
    if (qvterm::IsOfferableVersion(offered, QV_GetClientVersion())) {
        char text[128];
        std::snprintf(text, sizeof text, "目前有新的版本可以升级(%s) \r\n\r\n是否现在升级?", offered.c_str());
        if (::MessageBox(dialog, text, "升级提示", MB_YESNO) == IDYES) {
            StopLogonWorker();
            if (!m_bClosing) {
                DownloadUpdatePackage(offered);
            }
            return;
        }
    } else if (!offered.empty() && qvp::AsciiCompareNoCase(offered, QV_GetClientVersion()) != 0) {
        DM_GetMainLog().Warn("logon: the announced version is no plain version name, no update offered\n");
    }
    if (m_hGo) {
        m_hGo->set();
    }
}

bool CBaseLogon::DownloadUpdatePackage(const std::string& version) {
    HWND dialog = m_pOwner ? m_pOwner->m_hWnd : nullptr;
    // The updater refuses what is no plain version or older than the installed one; nothing is
    // fetched for it.
    if (!qvterm::IsOfferableVersion(version, QV_GetClientVersion())) {
        DM_GetMainLog().Warn("logon: no update to the version offered, which is not newer than the installed one\n");
        return false;
    }
    qvp::CreateDirs(QV_GetMainPath() + "/Update");
    const std::string local = qvterm::UpdatePackagePath(version);
    std::remove(qvp::OsPath(local).c_str());
    std::remove(qvp::OsPath(local + ".sig").c_str());
    const std::string server = "UpDate/" + std::to_string(static_cast<int>(QV_GetProductID())) + "/" + version + ".zip";
    std::vector<tag_FDCDownLoadInfo> records(2);
    Fill(records[0], server, local, kTagUpdate, kKindUpdate, nullptr);
    Fill(records[1], server + ".sig", local + ".sig", kTagUpdate, kKindSignature, nullptr);
    if (DT_ShowFileDownloadDialog(dialog, records) != 1 || !qvp::FileExists(local)) {
        DM_GetMainLog().Warn("logon: the update package %s did not arrive\n", version.c_str());
        return false;
    }
    // The updater runs what the package holds: only a package signed with the release key for
    // the version offered. It checks again itself; nothing has read the package before this.
    const qvterm::Signature sig = qvterm::CheckUpdatePackage(
        qvp::OsPath(local), version, qvp::OsPath(QV_GetBinPath() + "/" + qvterm::kPackageKeyFile));
    if (sig != qvterm::Signature::Good) {
        DM_GetMainLog().Warn("logon: the update package %s is not signed with the release key\n", version.c_str());
        return false;
    }
    if (!qvterm::StartPatcher(version)) {
        return false;
    }
    EndLogon(CPRMKLogonDialog::kUpdateStarted);
    return true;
}
