#include "patcher/installer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/package_signature.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "platform/zip/zip_archive.h"

namespace qvpatch {

const char* const CInstaller::kUnpackFailed = "解压升级包失败，按ESC退出.";
const char* const CInstaller::kRestored = "升级失败,文件还原成功.";
const char* const CInstaller::kPartlyRestored = "升级失败，部分文件未能还原。";
const char* const CInstaller::kBackupFailed = "备份文件失败，升级未进行，按ESC退出.";
const char* const CInstaller::kWaitingForUpdater = "另一个升级程序正在运行，请等待 ... ...";

namespace {

// Written into the backup folder before the first file is installed and removed after VERSION:
// "from <installed version>", "to <version>", then one line per file of the package, "B path"
// when a copy of the installed file at path was backed up, "N name" when the entry is new.
constexpr const char* kMarker = qvp::kInstallMarker;

// ms between two questions to the stop while waiting for the install lock or for the terminal
constexpr uint32_t kStopPoll = 50;

// How long putting back an interrupted install waits for the tree's record lock, which a terminal
// holds for a moment: one holding it longer (a stopped process, another user's) is not waited for
// without end, and the install is put back at the next start.
constexpr uint32_t kRecordWaitMs = 10000;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The whole file, unless it is larger than max or no regular file. Opened without waiting: a
// FIFO at a package's name is refused as it stands, not waited on for good.
bool ReadFile(const std::string& path, uint64_t max, std::string& out) {
    Fd in(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max)
        return false;
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (out.size() + static_cast<size_t>(n) > max)
            return false;
        out.append(buffer, static_cast<size_t>(n));
    }
}

bool MakeDirs(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Copies from over to through a temporary file beside it, with from's mode, flushed unless the
// caller flushes the whole disk afterwards; the copy is then read back, so that a copy reported
// made is one that holds the bytes.
bool CopyFileSafely(const std::string& from, const std::string& to, bool flush = true) {
    struct stat st {};
    std::string bytes;
    if (::stat(from.c_str(), &st) != 0 || !ReadFile(from, UINT64_MAX, bytes) || !MakeDirs(Parent(to)))
        return false;
    const std::string temp = to + ".qvpatch-part";
    ::unlink(temp.c_str());
    bool ok;
    {
        Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        ok = out.get() >= 0 && WriteAll(out.get(), bytes.data(), bytes.size()) &&
             fchmod(out.get(), st.st_mode & 07777) == 0 && (!flush || fsync(out.get()) == 0);
    }
    ok = ok && ::rename(temp.c_str(), to.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    std::string back;
    return ReadFile(to, UINT64_MAX, back) && back == bytes;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A stored name that stays a plain relative path: no empty, "." or ".." part, no drive, no
// control character. The archive's own check has already refused absolute names and links.
bool IsInstallableName(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return false;
    if (name.back() == '/')
        name.remove_suffix(1);
    if (name.size() >= 2 && name[1] == ':')
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find('/', start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7F || c == '\\')
                return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

// Files of the configuration an OEM installation keeps its own of, by the entry's whole file name.
bool IsOemKept(const std::string& name) {
    std::string upper = name.substr(name.rfind('/') + 1);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.rfind("MAINMENU.", 0) == 0)
        return true;
    for (const char* kept : {"VERSION.INI", "ASSISTANT.INI", "SYS_MAIN_ICON.ICO"})
        if (upper == kept)
            return true;
    return false;
}

struct Record {
    std::string name;  // the entry's; for a backed-up file, the installed file's path below the root
    bool backed_up = false;
};

// What the marker says of the install it belongs to.
struct Journal {
    std::string from, to;
    std::vector<Record> records;
};

std::string InstalledVersion(const std::string& root) {
    char version[64] = {};
    GetPrivateProfileString("SYSTEM", "VERSION", "", version, sizeof version,
                            qvp::FromOsName(root + "/Sys/Version.ini").c_str());
    return version;
}

// A lock file in folder (made when missing, when make), held alone from Take for as long as the
// object lives.
class FolderLock {
public:
    FolderLock(const std::string& folder, const char* name, mode_t mode, bool make) {
        if (!make || MakeDirs(folder))
            m_fd = ::open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    }
    ~FolderLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Waits until the lock is held. stop, when given, is asked while another holds it (waiting is
    // called once then) and ends the wait: false.
    bool Take(const std::function<bool()>& stop = nullptr, const std::function<void()>& waiting = nullptr) {
        if (m_fd < 0)
            return true;
        if (!stop) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            return true;
        }
        for (bool told = false;; told = true) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return true;  // no lock to be had: as before there was one
            if (!told && waiting)
                waiting();
            if (stop())
                return false;
            ::usleep(kStopPoll * 1000);
        }
    }

private:
    int m_fd = -1;
};

// Held by the updater that installs or restores in the program folder bin: a terminal started
// meanwhile finds the marker and starts a second updater, which waits here until the first ends.
// It holds the tree's record lock too, as the terminal does to write what its logon packages
// record: a terminal of the tree the updater did not end (another session's, another machine's)
// then writes its record before the backup or after the install or restore, never between the
// reading of the record and its writing, nor over a Version.ini the restore puts back. Every start
// of the terminal makes the lock's folder: where there is none, no terminal has run on the tree.
class InstallLock {
public:
    explicit InstallLock(const std::string& bin)
        : m_alone(bin + "/" + qvp::kUpdateBackupFolder, ".lock", 0600, true),
          m_record(Parent(bin) + "/Dat/PutInPlace", qvp::kRecordLockName, 0644, false) {}

    // Waits until both are held. stop, when given, is asked while another holds either and ends
    // the wait: false. waiting is called once when another updater holds the first (a terminal
    // holds the record for a moment only).
    bool Take(const std::function<bool()>& stop = nullptr, const std::function<void()>& waiting = nullptr) {
        return m_alone.Take(stop, waiting) && m_record.Take(stop);
    }
    // The first while another updater works; the record within record_ms: false after that.
    bool TakeRecordWithin(uint32_t record_ms) {
        m_alone.Take();
        const int64_t deadline = qvp::RealMonotonicMs() + record_ms;
        return m_record.Take([deadline] { return qvp::RealMonotonicMs() >= deadline; });
    }

private:
    FolderLock m_alone;
    FolderLock m_record;
};

using ShowFn = std::function<void(const std::string& name, size_t position)>;
using FailsFn = std::function<bool(const std::string& name)>;

bool WriteJournal(const std::string& folder, const Journal& journal) {
    std::string text = "from " + journal.from + "\nto " + journal.to + "\n";
    for (const Record& r : journal.records)
        text += (r.backed_up ? "B " : "N ") + r.name + "\n";
    return qvp::ReplaceFileAtomic(qvp::FromOsName(folder + "/" + kMarker), text);
}

bool ReadJournal(const std::string& folder, Journal& journal) {
    std::string text;
    if (!ReadFile(folder + "/" + kMarker, 64ull << 20, text))
        return false;
    journal = {};
    size_t start = 0;
    for (int line_no = 0; start < text.size(); ++line_no) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line_no == 0 || line_no == 1) {
            const std::string key = line_no == 0 ? "from " : "to ";
            if (line.rfind(key, 0) != 0)
                return false;
            // The version it started from is whatever VERSION held; the one it installs names the folder.
            const std::string version = line.substr(key.size());
            if (line_no == 1 && !qvp::IsPlainVersion(version))
                return false;
            (line_no == 0 ? journal.from : journal.to) = version;
            continue;
        }
        if (line.size() < 3 || (line[0] != 'B' && line[0] != 'N') || line[1] != ' ' ||
            !IsInstallableName(line.substr(2)))
            return false;
        journal.records.push_back({line.substr(2), line[0] == 'B'});
    }
    return !journal.to.empty();
}

// Puts every backed-up file back and deletes the files the package added (found as the extractor
// wrote them); true when all came back as they were, and only then is the marker removed.
bool RestoreFiles(const std::string& root, const std::string& folder, const std::vector<Record>& list,
                  const ShowFn& show, const FailsFn& fails) {
    bool all = true;
    for (size_t i = 0; i < list.size(); ++i) {
        const Record& r = list[i];
        show(r.name, i + 1);
        bool ok;
        if (fails && fails(r.name)) {
            ok = false;
        } else if (r.backed_up) {
            ok = CopyFileSafely(folder + "/" + r.name, root + "/" + r.name);
        } else {
            const std::string added = qvp::ResolveEntryPath(qvp::FromOsName(root), r.name);
            ok = !added.empty() && (::unlink((root + "/" + added).c_str()) == 0 || errno == ENOENT);
        }
        if (!ok) {
            std::fprintf(stderr, "QVPatcher: %s not restored\n", r.name.c_str());
            all = false;
        }
    }
    if (all)
        ::unlink((folder + "/" + kMarker).c_str());
    return all;
}

// The extractor killed with the updater left its temporaries in the folders it was writing: every
// folder the marker names is swept, not only those a later install writes into.
void RemoveExtractorLeftovers(const std::string& root, const std::vector<Record>& records) {
    std::vector<std::string> names;
    for (const Record& r : records)
        names.push_back(r.name);
    std::set<std::string> folders;
    for (const Record& r : records) {
        const size_t slash = r.name.rfind('/');
        if (folders.insert(slash == std::string::npos ? std::string() : r.name.substr(0, slash)).second)
            qvp::RemoveStaleTemporaries(qvp::FromOsName(root), r.name, names);
    }
}

// An install killed before it ended left its marker in its own backup folder. It is put back, with
// the VERSION it replaced, only while the tree is still that install's: the folder is the version
// the marker names and VERSION is the one it started from or the one it was writing. A marker of
// any other kind (an older install, something newer installed since) is set aside, never replayed.
bool RecoverInterrupted(const std::string& bin, const ShowFn& show, const FailsFn& fails) {
    const std::string root = Parent(bin);
    const std::string backups = bin + "/" + qvp::kUpdateBackupFolder;
    const std::string installed = InstalledVersion(root);
    bool whole = true;
    for (const qvp::DirEntry& e : qvp::ListDir(qvp::FromOsName(backups))) {
        const std::string dir = backups + "/" + e.os_name;
        if (!e.is_dir || !Exists(dir + "/" + kMarker))
            continue;
        Journal journal;
        const bool ours = ReadJournal(dir, journal) && journal.to == e.os_name &&
                          (qvp::AsciiCompareNoCase(installed, journal.from) == 0 ||
                           qvp::AsciiCompareNoCase(installed, journal.to) == 0);
        if (!ours) {
            std::fprintf(stderr, "QVPatcher: the marker in %s belongs to no install of this tree; set aside\n",
                         dir.c_str());
            if (::rename((dir + "/" + kMarker).c_str(), (dir + "/" + kMarker + ".stale").c_str()) != 0)
                whole = false;
            continue;
        }
        std::fprintf(stderr, "QVPatcher: restoring the install of %s interrupted in %s\n", journal.to.c_str(),
                     dir.c_str());
        if (!RestoreFiles(root, dir, journal.records, show, fails) ||
            !WritePrivateProfileString("SYSTEM", "VERSION", journal.from.c_str(),
                                       qvp::FromOsName(root + "/Sys/Version.ini").c_str()))
            whole = false;
        RemoveExtractorLeftovers(root, journal.records);
    }
    return whole;
}

// Waits up to ms for the process behind pidfd to end, asking stop (when given) every kStopPoll ms:
// true when it has ended, false when the time ran out or stop answered true (unwaited, when given,
// then gets the ms the wait still had to run).
bool WaitForEnd(int pidfd, uint32_t ms, const std::function<bool()>& stop, uint32_t* unwaited) {
    if (!stop)
        return qvp::WaitProcessHandle(pidfd, ms);
    // Real time even under a test clock, as the waits on the pidfd are.
    const int64_t deadline = qvp::RealMonotonicMs() + ms;
    const auto left = [&] { return std::max<int64_t>(0, deadline - qvp::RealMonotonicMs()); };
    for (;;) {
        const int64_t rest = left();
        if (qvp::WaitProcessHandle(pidfd, static_cast<uint32_t>(std::min<int64_t>(rest, kStopPoll))))
            return true;
        if (rest <= kStopPoll)
            return false;
        if (stop()) {
            if (unwaited)
                *unwaited = static_cast<uint32_t>(left());
            return false;
        }
    }
}

}  // namespace

bool EndThroughHandle(int pidfd, int pid, uint32_t wait_ms, uint32_t kill_ms, const std::function<bool()>& stop,
                      uint32_t* unwaited) {
    if (unwaited)
        *unwaited = 0;
    if (pidfd < 0)
        return true;
    auto stopped = [&] { return stop && stop(); };
    if (WaitForEnd(pidfd, wait_ms, stop, unwaited))
        return true;
    if (stopped())
        return false;
    qvp::EndProcess(pid, pidfd, false);
    if (WaitForEnd(pidfd, kill_ms, stop, unwaited))
        return true;
    if (stopped())
        return false;
    qvp::EndProcess(pid, pidfd, true);
    return WaitForEnd(pidfd, 5000, stop, unwaited);
}

bool RecoverInterruptedInstall(const std::string& bin) {
    InstallLock hold(bin);
    if (!hold.TakeRecordWithin(kRecordWaitMs)) {
        std::fprintf(stderr, "QVPatcher: %s/Dat/PutInPlace/%s is held by another process, still after %u s: the "
                     "interrupted install is left for the next start\n",
                     Parent(bin).c_str(), qvp::kRecordLockName, kRecordWaitMs / 1000);
        return false;
    }
    return RecoverInterrupted(bin, [](const std::string&, size_t) {}, nullptr);
}

const char* PhaseName(Phase phase) {
    switch (phase) {
    case Phase::List:
        return "抽取文件";
    case Phase::Backup:
        return "备份文件";
    case Phase::Install:
        return "复制文件";
    case Phase::Restore:
        return "还原文件";
    }
    return "";
}

struct CInstaller::Work {
    CInstaller& owner;
    const InstallSetup& setup;
    std::string root;
    std::string backup;
    qvp::CZipArchive package;
    std::vector<Record> records;
    bool oem = false;
    std::string old_version;
    uint32_t unwaited = 0;  // ms left of the wait for the terminal that a Cancel cut short

    Work(CInstaller& o) : owner(o), setup(o.m_setup) {
        root = Parent(setup.bin);
        backup = setup.bin + "/" + qvp::kUpdateBackupFolder + "/" + setup.version;
    }

    bool StopAsked() {
        qvp::ScopedLock hold(owner.m_lock);
        return owner.m_stop;
    }
    void Show(Phase phase, const std::string& status, size_t position) {
        qvp::ScopedLock hold(owner.m_lock);
        owner.m_progress.phase = phase;
        owner.m_progress.status = status;
        owner.m_progress.position = position;
    }
    void ShowFile(Phase phase, const std::string& name, size_t position) {
        Show(phase, "文件: " + qvp::Utf8ToGbk(name) + " ...", position);
    }
    unsigned End(Outcome outcome, const char* status) {
        qvp::ScopedLock hold(owner.m_lock);
        owner.m_progress.outcome = outcome;
        if (status)
            owner.m_progress.status = status;
        owner.m_progress.cancellable = true;
        return static_cast<unsigned>(outcome);
    }
    void SetCancellable(bool cancellable) {
        qvp::ScopedLock hold(owner.m_lock);
        owner.m_progress.cancellable = cancellable;
    }
    bool Fails(FileStep step, const std::string& name) { return setup.fault && setup.fault(step, name); }

    std::string VersionFile() const { return qvp::FromOsName(root + "/Sys/Version.ini"); }

    // Read once, checked, then listed from the same bytes: what was verified is what is installed.
    bool Verify() {
        const std::string path = root + "/Update/" + setup.version + ".zip";
        std::string bytes;
        if (!ReadFile(path, setup.max_package, bytes)) {
            std::fprintf(stderr, "QVPatcher: package %s not readable\n", path.c_str());
            return false;
        }
        // The signature names the version: a package signed for another one (an older release
        // offered as a newer) is refused, and so is one older than what is installed.
        const qvp::Signature sig = qvp::CheckUpdateSignature(setup.version, bytes, path + ".sig",
                                                             setup.bin + "/" + qvp::kPackageKeyFile);
        if (sig != qvp::Signature::Good) {
            std::fprintf(stderr, "QVPatcher: package %s is not signed with the package key for version %s\n",
                         path.c_str(), setup.version.c_str());
            return false;
        }
        old_version = InstalledVersion(root);
        if (!old_version.empty() && qvp::CompareVersions(setup.version, old_version) < 0) {
            std::fprintf(stderr, "QVPatcher: package %s is older than the installed %s\n", path.c_str(),
                         old_version.c_str());
            return false;
        }
        if (!package.OpenBytes(std::move(bytes)) || !package.CheckEntries(qvp::ZipLimits{})) {
            std::fprintf(stderr, "QVPatcher: package %s refused: %s\n", path.c_str(), package.LastError().c_str());
            return false;
        }
        const size_t count = package.GetCount();
        {
            qvp::ScopedLock hold(owner.m_lock);
            owner.m_progress.count = count;
        }
        for (size_t i = 0; i < count; ++i) {
            const std::string name = package.EntryName(i);
            ShowFile(Phase::List, name, i + 1);
            if (!IsInstallableName(name)) {
                std::fprintf(stderr, "QVPatcher: package %s refused: entry %zu has an unusable name\n", path.c_str(), i);
                return false;
            }
            if (!package.IsFolder(i))
                records.push_back({name, false});
        }
        oem = GetPrivateProfileInt("SYSTEM", "ISOEM", 0, VersionFile().c_str()) == 1;
        return true;
    }

    // Only through the pidfd, which cannot name another process once the terminal has gone. A
    // Cancel ends the waits at once and sends nothing more.
    void EndTerminal() {
        Show(Phase::List, "正在关闭系统，请耐心等待 ... ...", package.GetCount());
        EndThroughHandle(setup.pidfd, setup.pid, setup.wait_ms, setup.kill_ms, [this] { return StopAsked(); },
                         &unwaited);
    }

    // A terminal that has ended, for this update or by itself, starts again. One still ending when
    // the Cancel came (it ends by itself once it has started the updater, perhaps later than the
    // waits before each signal, or from the signal already sent) is started by a waiter left
    // behind as soon as it ends, so that the updater ends now, hung terminal or not. The Cancel
    // takes none of the terminal's time: the waiter gives it the rest of the wait the Cancel cut
    // short, then end_wait_ms. A terminal still running after that is left as it is, never
    // started a second time.
    unsigned Cancelled() {
        if (setup.pidfd < 0 || qvp::WaitProcessHandle(setup.pidfd, 0)) {
            StartProgram();
        } else {
            const uint32_t ms = static_cast<uint32_t>(
                std::min<uint64_t>(uint64_t{setup.end_wait_ms} + unwaited, INFINITE - 1));
            qvp::Process waiter;
            if (!waiter.start_when_ended(setup.pidfd, ms, ProgramPath(), {}))
                std::fprintf(stderr, "QVPatcher: %s will not be started again once it ends\n",
                             setup.program.c_str());
        }
        return End(Outcome::Cancelled, nullptr);
    }

    // Every later Cancel is refused from here on, unless one came already: false then.
    bool RefuseCancels() {
        qvp::ScopedLock hold(owner.m_lock);
        if (owner.m_stop)
            return false;
        owner.m_progress.cancellable = false;
        return true;
    }

    // An earlier run's backup of this version goes aside under a free name, never over it.
    bool MoveAsideOldBackup() {
        if (!Exists(backup))
            return true;
        for (int n = 1; n < 1000; ++n) {
            const std::string aside = backup + "." + std::to_string(n);
            if (!Exists(aside))
                return ::rename(backup.c_str(), aside.c_str()) == 0;
        }
        return false;
    }

    bool Restore() {
        SetCancellable(false);
        return RestoreFiles(root, backup, records,
                            [this](const std::string& name, size_t i) { ShowFile(Phase::Restore, name, i); },
                            [this](const std::string& name) { return Fails(FileStep::Restore, name); });
    }

    // A run killed while installing left its marker: that tree is put back first.
    void RestoreInterrupted() {
        RecoverInterrupted(
            setup.bin, [this](const std::string& name, size_t i) { ShowFile(Phase::Restore, name, i); },
            [this](const std::string& name) { return Fails(FileStep::Restore, name); });
    }

    // Each entry's installed file is found as the extractor will find it (a folder or file
    // matched ignoring case), so what the install replaces is what was saved.
    bool Backup() {
        if (!MoveAsideOldBackup() || !MakeDirs(backup))
            return false;
        std::set<std::string> saved;
        for (size_t i = 0; i < records.size(); ++i) {
            if (StopAsked())
                return false;
            Record& r = records[i];
            ShowFile(Phase::Backup, r.name, i + 1);
            const std::string path = qvp::ResolveEntryPath(qvp::FromOsName(root), r.name);
            if (path.empty() || !Exists(root + "/" + path))
                continue;
            r.name = path;
            r.backed_up = true;
            // Two entries may name one installed file: its first copy is the old one.
            if (!saved.insert(path).second)
                continue;
            if (Fails(FileStep::Backup, r.name) || !CopyFileSafely(root + "/" + path, backup + "/" + path, false)) {
                std::fprintf(stderr, "QVPatcher: %s not backed up\n", r.name.c_str());
                return false;
            }
        }
        // One flush of the disk for all copies: the backup is on disk before anything is replaced.
        Fd folder(::open(backup.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0 || ::syncfs(folder.get()) != 0) {
            std::fprintf(stderr, "QVPatcher: the backup could not be flushed\n");
            return false;
        }
        return true;
    }

    // What the logon packages recorded here, as Version.ini holds it before the install (read as
    // the terminal reads it): the serials of the packages applied, the versions of the files the
    // refresh packages brought and the files the last skin added.
    qvp::AppliedRecord AppliedRecords() const {
        qvp::AppliedRecord record = qvp::ReadAppliedRecord(VersionFile());
        std::vector<qvp::ProfileEntry> kept;
        for (qvp::ProfileEntry& e : record.entries)
            if (qvp::AsciiCompareNoCase(e.section, qvp::kPackageSerialSection) == 0 ||
                qvp::AsciiCompareNoCase(e.section, qvp::kFileVersionSection) == 0 ||
                qvp::AsciiCompareNoCase(e.section, qvp::kSkinAddedSection) == 0)
                kept.push_back(std::move(e));
        record.entries = std::move(kept);
        return record;
    }

    // Whether the release's value `now` may stand where `before` was recorded: a serial only as a
    // plain one not below it (a damaged record stays as it is, refusing that kind's packages), a
    // file's version only when not older; what the last skin added only as it is.
    static bool Stands(const qvp::ProfileEntry& before, const std::string& now) {
        if (now == before.value)
            return true;
        if (qvp::AsciiCompareNoCase(before.section, qvp::kFileVersionSection) == 0)
            return before.value.empty() || (!now.empty() && qvp::CompareVersions(now, before.value) >= 0);
        uint64_t was = 0, is = 0;
        return qvp::AsciiCompareNoCase(before.section, qvp::kPackageSerialSection) == 0 &&
               qvp::ParseSerial(before.value, was) && qvp::ParseSerial(now, is) && is >= was;
    }

    // Whether entry `name` of the package is the installed Version.ini.
    bool IsVersionFile(const std::string& name) const {
        return qvp::AsciiLower(qvp::ResolveEntryPath(qvp::FromOsName(root), name)) == "sys/version.ini";
    }

    // A release's own Version.ini never erases nor lowers what the logon packages recorded here:
    // with a serial lowered an older signed skin or refresh package could be replayed, and with a
    // file's version gone the last refresh package would put its older file back over the
    // release's.
    bool KeepAppliedRecords(const std::vector<qvp::ProfileEntry>& before) const {
        std::vector<qvp::ProfileEntry> after, lowered;
        qvp::ReadProfileEntries(VersionFile().c_str(), after);
        for (const qvp::ProfileEntry& e : before) {
            const auto now = std::find_if(after.begin(), after.end(), [&e](const qvp::ProfileEntry& a) {
                return qvp::AsciiCompareNoCase(a.section, e.section) == 0 &&
                       qvp::AsciiCompareNoCase(a.key, e.key) == 0;
            });
            if (now == after.end() || !Stands(e, now->value))
                lowered.push_back(e);
        }
        return lowered.empty() || qvp::WriteProfileEntries(VersionFile().c_str(), lowered);
    }

    bool Install() {
        const qvp::ZipExtractOptions options{true, true};
        const std::string target = qvp::FromOsName(root);
        const qvp::AppliedRecord records = AppliedRecords();
        for (size_t i = 0; i < package.GetCount(); ++i) {
            const std::string name = package.EntryName(i);
            ShowFile(Phase::Install, name, i + 1);
            if (oem && IsOemKept(name))
                continue;
            // A record that cannot be read whole may hide serials the release's would lower: it
            // stays as it is, refusing signed packages, until it is mended.
            if (!records.whole && IsVersionFile(name)) {
                std::fprintf(stderr, "QVPatcher: %s kept, its record cannot be read whole (%s)\n", name.c_str(),
                             records.damage.c_str());
                continue;
            }
            if (Fails(FileStep::Install, name) || !package.ExtractFile(i, target, options)) {
                std::fprintf(stderr, "QVPatcher: %s not installed: %s\n", name.c_str(), package.LastError().c_str());
                return false;
            }
        }
        return KeepAppliedRecords(records.entries) &&
               WritePrivateProfileString("SYSTEM", "VERSION", setup.version.c_str(), VersionFile().c_str());
    }

    std::string ProgramPath() const { return qvp::FromOsName(setup.bin) + "/" + setup.program; }

    bool StartProgram() {
        qvp::Process program;
        return program.start(ProgramPath(), {});
    }

    unsigned Go() {
        if (!Verify())
            return End(Outcome::Refused, kUnpackFailed);
        EndTerminal();
        if (StopAsked())
            return Cancelled();
        InstallLock hold(setup.bin);
        if (!hold.Take([this] { return StopAsked(); },
                       [this] { Show(Phase::List, kWaitingForUpdater, package.GetCount()); }))
            return Cancelled();
        RestoreInterrupted();
        old_version = InstalledVersion(root);
        Show(Phase::Backup, "开始备份文件 ... ...", 0);
        if (!Backup()) {
            if (StopAsked())
                return Cancelled();
            StartProgram();
            return End(Outcome::BackupFailed, kBackupFailed);
        }
        // From here on the tree changes: no cancel until it is whole again, old or new. A Cancel
        // taken after the backup's last look for one (its flush may take long) still stops it.
        if (!RefuseCancels())
            return Cancelled();
        if (!WriteJournal(backup, Journal{old_version, setup.version, records})) {
            StartProgram();
            return End(Outcome::BackupFailed, kBackupFailed);
        }
        Show(Phase::Install, "开始复制文件 ... ...", 0);
        if (!Install()) {
            Show(Phase::Restore, "升级失败，还原文件 ...", 0);
            return Restore() ? End(Outcome::Restored, kRestored) : End(Outcome::PartlyRestored, kPartlyRestored);
        }
        ::unlink((backup + "/" + kMarker).c_str());
        Show(Phase::Install, "正在启动系统，请耐心等待 ... ...", package.GetCount());
        if (StartProgram())
            return End(Outcome::Installed, nullptr);
        // The new version cannot run: the old one comes back and is started.
        std::fprintf(stderr, "QVPatcher: %s did not start; restoring the old version\n", setup.program.c_str());
        const bool all = Restore() &&
                         WritePrivateProfileString("SYSTEM", "VERSION", OldVersion().c_str(), VersionFile().c_str());
        StartProgram();
        return all ? End(Outcome::Restored, kRestored) : End(Outcome::PartlyRestored, kPartlyRestored);
    }

    std::string OldVersion() const { return old_version; }
};

CInstaller::CInstaller(InstallSetup setup) : m_setup(std::move(setup)) {}

CInstaller::~CInstaller() {
    {
        qvp::ScopedLock hold(m_lock);
        m_stop = true;
    }
    m_worker.join(INFINITE);
    if (m_setup.pidfd >= 0)
        qvp::CloseProcessHandle(m_setup.pidfd);
}

bool CInstaller::Start() {
    return m_worker.start([this] { return Run(); });
}

unsigned CInstaller::Run() {
    Work work(*this);
    return work.Go();
}

Progress CInstaller::Snapshot() const {
    qvp::ScopedLock hold(m_lock);
    return m_progress;
}

bool CInstaller::Cancel() {
    qvp::ScopedLock hold(m_lock);
    if (!m_progress.cancellable && m_progress.outcome == Outcome::Running)
        return false;
    m_stop = true;
    return true;
}

bool CInstaller::Join(uint32_t ms) {
    return m_worker.join(ms);
}

}  // namespace qvpatch
