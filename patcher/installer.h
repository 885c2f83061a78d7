// The updater's work: a signed package checked whole before anything changes, the terminal
// ended through its pidfd, the files it replaces backed up, the package installed file by file
// (each one flushed and renamed in), VERSION written last and the terminal started again; any
// failure restores the backup. The work runs on one worker thread that this object owns and
// joins; the dialog reads its progress under the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/sys/thread.h"
#include "platform/sys/thread_annotations.h"

namespace qvpatch {

enum class Phase { List = 1, Backup = 2, Install = 3, Restore = 4 };

enum class Outcome {
    Running,
    Installed,       // the new version runs
    Refused,         // the package failed its checks: nothing changed, the terminal not ended
    BackupFailed,    // nothing installed; the old terminal started again
    Restored,        // the install failed and every file came back
    PartlyRestored,  // the install failed and some files could not be put back
    Cancelled,       // stopped before anything was installed; the terminal, once ended, started again
};

// What the dialog shows: texts are GBK.
struct Progress {
    Phase phase = Phase::List;
    std::string status;  // the status line
    size_t position = 0;
    size_t count = 0;    // the package's entries
    Outcome outcome = Outcome::Running;
    bool cancellable = true;  // false while files are being installed or restored
};

// The file operations a test may make fail as the disk would.
enum class FileStep { Backup, Install, Restore };

struct InstallSetup {
    std::string bin;      // the program folder (on-disk form); the install root is its parent
    std::string version;  // checked by the caller
    std::string program;  // a bare name of the program folder
    int pidfd = -1;       // the terminal's, owned by the installer
    int pid = -1;
    uint32_t wait_ms = 5000;   // before SIGTERM
    uint32_t kill_ms = 10000;  // after SIGTERM, before SIGKILL
    // After a Cancel, for a terminal still ending, by a waiter left behind: counted from the end of
    // the wait the Cancel cut short, where the updater would have stopped waiting without it.
    uint32_t end_wait_ms = 15000;
    uint64_t max_package = 1ull << 30;
    std::function<bool(FileStep, const std::string& name)> fault;  // true: the step fails
};

// Ends the process behind pidfd: waits wait_ms for it to end, then sends SIGTERM and kill_ms
// later SIGKILL, only through the pidfd (a process id may have been reused by then). stop, when
// given, is asked all through the waits: once it answers true the wait under way ends at once,
// nothing more is sent and unwaited (when given) gets the ms that wait still had to run. True when
// the process has ended (or there is no handle).
bool EndThroughHandle(int pidfd, int pid, uint32_t wait_ms, uint32_t kill_ms,
                      const std::function<bool()>& stop = nullptr, uint32_t* unwaited = nullptr);

// Puts back an install that a killed updater left unfinished in the program folder bin (on-disk
// form), when it is still this tree's; true when no unfinished install is left. The restart form of
// the command line runs it before starting the terminal again. It waits while another updater
// works, and for the tree's record lock 10 s at most: false then, with the install left as it is
// for the next start.
bool RecoverInterruptedInstall(const std::string& bin);

// Phase texts as the dialog's phase label shows them.
const char* PhaseName(Phase phase);

class CInstaller {
public:
    explicit CInstaller(InstallSetup setup);
    // Asks the worker to stop and joins it (an install under way runs to its end first).
    ~CInstaller();
    CInstaller(const CInstaller&) = delete;
    CInstaller& operator=(const CInstaller&) = delete;

    bool Start();
    Progress Snapshot() const EXCLUDES(m_lock);
    // False while files are being installed or restored: a half-installed tree is never left.
    bool Cancel() EXCLUDES(m_lock);
    // Waits for the worker to end; true when it has.
    bool Join(uint32_t ms);

    // The texts of the outcomes.
    static const char* const kUnpackFailed;
    static const char* const kRestored;
    static const char* const kPartlyRestored;
    static const char* const kBackupFailed;
    static const char* const kWaitingForUpdater;  // while another updater holds the install lock

private:
    struct Work;
    unsigned Run();

    InstallSetup m_setup;  // read by the worker only once started
    mutable qvp::CheckedMutex m_lock;
    Progress m_progress GUARDED_BY(m_lock);
    bool m_stop GUARDED_BY(m_lock) = false;
    friend struct Work;
    qvp::Thread m_worker;
};

}  // namespace qvpatch
