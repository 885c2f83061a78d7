#include "patcher/installer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/package_signature.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"
#include "platform/sys/profile.h"
#include "platform/zip/zip_archive.h"

namespace qvpatch {

const char* const CInstaller::kUnpackFailed = "解压升级包失败，按ESC退出.";
const char* const CInstaller::kRestored = "升级失败,文件还原成功.";
const char* const CInstaller::kPartlyRestored = "升级失败，部分文件未能还原。";
const char* const CInstaller::kBackupFailed = "备份文件失败，升级未进行，按ESC退出.";

namespace {

// Written into the backup folder before the first file is installed and removed after VERSION:
// one line per file of the package, "B name" when a copy was backed up, "N name" when it is new.
constexpr const char* kMarker = "install-under-way";

constexpr uint32_t kWaitSlice = 100;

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

// The whole file, unless it is larger than max or no regular file.
bool ReadFile(const std::string& path, uint64_t max, std::string& out) {
    Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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

// Files of the configuration an OEM installation keeps its own of.
bool IsOemKept(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* kept : {"MAINMENU.", "VERSION.INI", "ASSISTANT.INI", "SYS_MAIN_ICON.ICO"})
        if (upper.find(kept) != std::string::npos)
            return true;
    return false;
}

struct Record {
    std::string name;
    bool backed_up = false;
};

}  // namespace

void EndThroughHandle(int pidfd, int pid, uint32_t wait_ms, uint32_t kill_ms, const std::function<bool()>& stop) {
    if (pidfd < 0)
        return;
    auto stopped = [&] { return stop && stop(); };
    auto waitFor = [&](uint32_t ms) {
        for (uint32_t waited = 0; waited < ms && !stopped(); waited += kWaitSlice)
            if (qvp::WaitProcessHandle(pidfd, std::min(kWaitSlice, ms - waited)))
                return true;
        return qvp::WaitProcessHandle(pidfd, 0);
    };
    if (waitFor(wait_ms) || stopped())
        return;
    qvp::EndProcess(pid, pidfd, false);
    if (waitFor(kill_ms) || stopped())
        return;
    qvp::EndProcess(pid, pidfd, true);
    qvp::WaitProcessHandle(pidfd, 5000);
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

    Work(CInstaller& o) : owner(o), setup(o.m_setup) {
        root = Parent(setup.bin);
        backup = root + "/Update/Backup/" + setup.version;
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
        const qvp::Signature sig = qvp::CheckDetachedSignature(bytes, path + ".sig",
                                                               setup.bin + "/" + qvp::kPackageKeyFile);
        if (sig != qvp::Signature::Good) {
            std::fprintf(stderr, "QVPatcher: package %s is not signed with the package key\n", path.c_str());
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
        char version[64] = {};
        GetPrivateProfileString("SYSTEM", "VERSION", "", version, sizeof version, VersionFile().c_str());
        old_version = version;
        return true;
    }

    // Only through the pidfd, which cannot name another process once the terminal has gone.
    void EndTerminal() {
        Show(Phase::List, "正在关闭系统，请耐心等待 ... ...", package.GetCount());
        EndThroughHandle(setup.pidfd, setup.pid, setup.wait_ms, setup.kill_ms, [this] { return StopAsked(); });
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

    bool WriteMarker(const std::string& folder, const std::vector<Record>& list) {
        std::string text;
        for (const Record& r : list)
            text += (r.backed_up ? "B " : "N ") + r.name + "\n";
        return qvp::ReplaceFileAtomic(qvp::FromOsName(folder + "/" + kMarker), text);
    }

    static bool ReadMarker(const std::string& folder, std::vector<Record>& list) {
        std::string text;
        if (!ReadFile(folder + "/" + kMarker, 64ull << 20, text))
            return false;
        list.clear();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line.size() < 3 || (line[0] != 'B' && line[0] != 'N') || line[1] != ' ' ||
                !IsInstallableName(line.substr(2)))
                return false;
            list.push_back({line.substr(2), line[0] == 'B'});
        }
        return true;
    }

    // Puts every backed-up file back and deletes the files the package added; true when all
    // came back as they were, and only then is the marker removed.
    bool Restore(const std::string& folder, const std::vector<Record>& list) {
        SetCancellable(false);
        bool all = true;
        for (size_t i = 0; i < list.size(); ++i) {
            const Record& r = list[i];
            ShowFile(Phase::Restore, r.name, i + 1);
            const std::string installed = root + "/" + r.name;
            bool ok;
            if (Fails(FileStep::Restore, r.name))
                ok = false;
            else if (r.backed_up)
                ok = CopyFileSafely(folder + "/" + r.name, installed);
            else
                ok = ::unlink(installed.c_str()) == 0 || errno == ENOENT;
            if (!ok) {
                std::fprintf(stderr, "QVPatcher: %s not restored\n", r.name.c_str());
                all = false;
            }
        }
        if (all)
            ::unlink((folder + "/" + kMarker).c_str());
        return all;
    }

    // A run killed while installing left its marker: that tree is put back first.
    void RestoreInterrupted() {
        const std::string folder = root + "/Update/Backup";
        for (const qvp::DirEntry& e : qvp::ListDir(qvp::FromOsName(folder))) {
            const std::string dir = folder + "/" + e.os_name;
            std::vector<Record> list;
            if (e.is_dir && Exists(dir + "/" + kMarker) && ReadMarker(dir, list)) {
                std::fprintf(stderr, "QVPatcher: restoring the install interrupted in %s\n", dir.c_str());
                Restore(dir, list);
            }
        }
    }

    bool Backup() {
        if (!MoveAsideOldBackup() || !MakeDirs(backup))
            return false;
        for (size_t i = 0; i < records.size(); ++i) {
            if (StopAsked())
                return false;
            Record& r = records[i];
            ShowFile(Phase::Backup, r.name, i + 1);
            const std::string installed = root + "/" + r.name;
            if (!Exists(installed))
                continue;
            if (Fails(FileStep::Backup, r.name) || !CopyFileSafely(installed, backup + "/" + r.name, false)) {
                std::fprintf(stderr, "QVPatcher: %s not backed up\n", r.name.c_str());
                return false;
            }
            r.backed_up = true;
        }
        // One flush of the disk for all copies: the backup is on disk before anything is replaced.
        Fd folder(::open(backup.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0 || ::syncfs(folder.get()) != 0) {
            std::fprintf(stderr, "QVPatcher: the backup could not be flushed\n");
            return false;
        }
        return true;
    }

    bool Install() {
        const qvp::ZipExtractOptions options{true, true};
        const std::string target = qvp::FromOsName(root);
        for (size_t i = 0; i < package.GetCount(); ++i) {
            const std::string name = package.EntryName(i);
            ShowFile(Phase::Install, name, i + 1);
            if (oem && IsOemKept(name))
                continue;
            if (Fails(FileStep::Install, name) || !package.ExtractFile(i, target, options)) {
                std::fprintf(stderr, "QVPatcher: %s not installed: %s\n", name.c_str(), package.LastError().c_str());
                return false;
            }
        }
        return WritePrivateProfileString("SYSTEM", "VERSION", setup.version.c_str(), VersionFile().c_str());
    }

    bool StartProgram() {
        qvp::Process program;
        return program.start(qvp::FromOsName(setup.bin) + "/" + setup.program, {});
    }

    unsigned Go() {
        if (!Verify())
            return End(Outcome::Refused, kUnpackFailed);
        if (StopAsked())
            return End(Outcome::Cancelled, nullptr);
        EndTerminal();
        if (StopAsked())
            return End(Outcome::Cancelled, nullptr);
        RestoreInterrupted();
        Show(Phase::Backup, "开始备份文件 ... ...", 0);
        if (!Backup()) {
            if (StopAsked())
                return End(Outcome::Cancelled, nullptr);
            StartProgram();
            return End(Outcome::BackupFailed, kBackupFailed);
        }
        // From here on the tree changes: no cancel until it is whole again, old or new.
        SetCancellable(false);
        if (!WriteMarker(backup, records)) {
            StartProgram();
            return End(Outcome::BackupFailed, kBackupFailed);
        }
        Show(Phase::Install, "开始复制文件 ... ...", 0);
        if (!Install()) {
            Show(Phase::Restore, "升级失败，还原文件 ...", 0);
            return Restore(backup, records) ? End(Outcome::Restored, kRestored)
                                            : End(Outcome::PartlyRestored, kPartlyRestored);
        }
        ::unlink((backup + "/" + kMarker).c_str());
        Show(Phase::Install, "正在启动系统，请耐心等待 ... ...", package.GetCount());
        if (StartProgram())
            return End(Outcome::Installed, nullptr);
        // The new version cannot run: the old one comes back and is started.
        std::fprintf(stderr, "QVPatcher: %s did not start; restoring the old version\n", setup.program.c_str());
        const bool all = Restore(backup, records) &&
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
