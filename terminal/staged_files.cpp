// StagedFiles: the new content of each target is written to "<target>.<pid>.tmp.staged" beside
// it, so that the put-in-place is one rename per file. The journal, "<pid>.<n>.journal" in the
// folder Dat/PutInPlace, holds one line per staging before it is made ("S"), then, flushed before
// the first rename, the whole put-in-place: the record file ("F"), each rename ("P"), each
// recorded entry with the rename it waits for ("R"), and the line "C" that makes it binding.
// Renames that fail are added ("X"). Fields are separated by tabs, with '%', tab, CR and LF
// written as %XX. The journal goes once all is done.
#include "terminal/internal/staged_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "feed/dm_api.h"
#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"
#include "platform/sys/thread_annotations.h"
#include "util/install_paths.h"

namespace qvterm {

namespace {

constexpr char kStagedSuffix[] = ".tmp.staged";
constexpr char kJournalSuffix[] = ".journal";
constexpr char kJournalFirstLine[] = "QVTerminal put-in-place\n";

std::atomic<PutInPlaceHook> g_hook{nullptr};
std::atomic<unsigned> g_journal_count{0};

// The journals this process is writing: a journal named with this process's id that is not
// among them was left by an earlier process that had the same id.
qvp::CheckedMutex g_live_mutex;
std::set<std::string> g_live_journals GUARDED_BY(g_live_mutex);

void Hook(PutInPlaceStep step, size_t done) {
    if (const PutInPlaceHook hook = g_hook.load()) {
        hook(step, done);
    }
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool HasTail(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string JournalFolder() {
    return qvp::ResolvePath(QV_GetDatPath(0) + "/PutInPlace");
}

std::string StagingOf(const std::string& resolved, long pid) {
    return resolved + "." + std::to_string(pid) + kStagedSuffix;
}

std::string Escaped(const std::string& field) {
    std::string out;
    for (const char c : field) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '%' && i + 2 < field.size()) {
            out += static_cast<char>(std::strtol(field.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string Line(std::initializer_list<std::string> fields) {
    std::string line;
    for (const std::string& field : fields) {
        line += (line.empty() ? "" : "\t") + Escaped(field);
    }
    return line + "\n";
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t tab = line.find('\t', from);
        fields.push_back(Unescaped(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from)));
        if (tab == std::string::npos) {
            return fields;
        }
        from = tab + 1;
    }
}

bool IsRegularFile(const std::string& os_path) {
    struct stat st {};
    return ::lstat(os_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The process id a journal's name carries, or 0 when the name is not a journal's.
long JournalOwner(const std::string& name) {
    if (!HasTail(name, kJournalSuffix)) {
        return 0;
    }
    const std::string stem = name.substr(0, name.size() - (sizeof kJournalSuffix - 1));
    const size_t dot = stem.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 9 || dot + 1 == stem.size() ||
        stem.find_first_not_of("0123456789.") != std::string::npos || stem.find('.', dot + 1) != std::string::npos) {
        return 0;
    }
    return std::strtol(stem.substr(0, dot).c_str(), nullptr, 10);
}

bool OwnerGone(long pid, const std::string& name) {
    if (pid == static_cast<long>(::getpid())) {
        qvp::ScopedLock hold(g_live_mutex);
        return g_live_journals.count(name) == 0;
    }
    return qvp::ProcessGone(static_cast<int>(pid));
}

// Makes good the journal `text` of process pid, gone; true when it was finished, false when
// undone.
bool Recover(const std::string& text, long pid, size_t& files) {
    std::vector<std::vector<std::string>> lines;
    bool binding = false;
    for (size_t from = 0; from < text.size();) {
        const size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            break;  // a line the kill cut short
        }
        lines.push_back(Fields(text.substr(from, end - from)));
        binding |= lines.back()[0] == "C";
        from = end + 1;
    }
    std::set<std::string> folders;
    std::set<std::string> put;  // stagings that the put-in-place renames
    if (binding) {
        std::string record_file;
        std::vector<std::pair<std::string, std::string>> renames;  // staging, target (GBK)
        std::set<size_t> failed;
        std::vector<std::string> unplaced;  // stagings whose rename failed (on-disk names)
        for (const auto& f : lines) {
            if (f[0] == "F" && f.size() == 2) {
                record_file = f[1];
            } else if (f[0] == "P" && f.size() == 3) {
                renames.emplace_back(f[1], f[2]);
            } else if (f[0] == "X" && f.size() == 2) {
                failed.insert(std::strtoul(f[1].c_str(), nullptr, 10));
            }
        }
        for (size_t i = 0; i < renames.size(); ++i) {
            const auto& [staging, target] = renames[i];
            // Only a staging of this process beside its target is ever renamed.
            if (staging != StagingOf(target, pid)) {
                failed.insert(i);
                continue;
            }
            put.insert(staging);
            const std::string os_staging = qvp::OsName(staging);
            if (!IsRegularFile(os_staging)) {
                continue;  // renamed before the kill
            }
            if (std::rename(os_staging.c_str(), qvp::OsName(target).c_str()) != 0) {
                // Kept until the record is written: gone, it would read as put in place.
                unplaced.push_back(os_staging);
                failed.insert(i);
                continue;
            }
            ++files;
            folders.insert(ParentOf(qvp::OsName(target)));
        }
        std::vector<qvp::ProfileEntry> record;
        for (const auto& f : lines) {
            if (f[0] == "R" && f.size() == 5 &&
                (f[1] == "-" || (std::strtoul(f[1].c_str(), nullptr, 10) < renames.size() &&
                                 failed.count(std::strtoul(f[1].c_str(), nullptr, 10)) == 0))) {
                record.push_back({f[2], f[3], f[4]});
            }
        }
        for (const std::string& folder : folders) {
            qvp::FlushFolder(folder);
        }
        if (!record_file.empty() && !record.empty() && !qvp::WriteProfileEntries(record_file.c_str(), record)) {
            DM_GetMainLog().Warn("put-in-place of process %ld: its record not written in %s\n", pid,
                                 record_file.c_str());
        }
        for (const std::string& staging : unplaced) {
            std::remove(staging.c_str());
        }
    }
    // Stagings that no rename takes: removed, as a process that stopped before the put-in-place
    // would have removed them.
    for (const auto& f : lines) {
        if (f[0] == "S" && f.size() == 2 && HasTail(f[1], "." + std::to_string(pid) + kStagedSuffix) &&
            put.count(f[1]) == 0) {
            const std::string os_staging = qvp::OsName(f[1]);
            if (IsRegularFile(os_staging) && std::remove(os_staging.c_str()) == 0) {
                ++files;
            }
        }
    }
    return binding;
}

}  // namespace

void SetPutInPlaceHookForTests(PutInPlaceHook hook) {
    g_hook.store(hook);
}

int RecoverPutInPlace() {
    const std::string folder = JournalFolder();
    int dealt = 0;
    for (const qvp::DirEntry& e : qvp::ListDir(folder)) {
        const long pid = JournalOwner(e.os_name);
        if (e.is_dir || pid <= 0 || !OwnerGone(pid, e.os_name)) {
            continue;
        }
        const std::string path = qvp::OsName(folder) + "/" + e.os_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // One process makes a journal good; the name must still be the file locked.
        struct stat locked {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode) ||
            ::stat(path.c_str(), &named) != 0 || named.st_ino != locked.st_ino || named.st_dev != locked.st_dev) {
            ::close(fd);
            continue;
        }
        std::string text;
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
        size_t files = 0;
        if (text.rfind(kJournalFirstLine, 0) == 0) {
            const bool finished = Recover(text.substr(sizeof kJournalFirstLine - 1), pid, files);
            DM_GetMainLog().Warn(finished ? "put-in-place of process %ld, ended part way: finished (%zu files)\n"
                                          : "put-in-place of process %ld, ended before it began: %zu staged files "
                                            "removed\n",
                                 pid, files);
        }
        ::unlink(path.c_str());
        ::close(fd);
        qvp::FlushFolder(qvp::OsName(folder));
        ++dealt;
    }
    return dealt;
}

namespace {

// Whether name is a staging of the form earlier builds made, "<file>.tmp.staged": no process id
// and no journal, so nothing but this sweep ever removes it.
bool IsLegacyStaging(const std::string& name) {
    if (!HasTail(name, kStagedSuffix) || name.size() == sizeof kStagedSuffix - 1) {
        return false;
    }
    const std::string stem = name.substr(0, name.size() - (sizeof kStagedSuffix - 1));
    const size_t dot = stem.find_last_of('.');
    return dot == std::string::npos || dot + 1 == stem.size() ||
           stem.find_first_not_of("0123456789", dot + 1) != std::string::npos;
}

void SweepLegacyStagings(const std::string& os_folder, int depth, size_t& swept) {
    DIR* dir = ::opendir(os_folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = os_folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            folders.push_back(path);
        } else if (S_ISREG(st.st_mode) && IsLegacyStaging(name) && ::unlink(path.c_str()) == 0) {
            ++swept;
        }
    }
    ::closedir(dir);
    if (depth > 0) {
        for (const std::string& folder : folders) {
            SweepLegacyStagings(folder, depth - 1, swept);
        }
    }
}

}  // namespace

size_t SweepLegacyStagings(const std::string& folder) {
    // Deep enough for every folder a skin writes; links are never followed into.
    constexpr int kDepth = 8;
    size_t swept = 0;
    SweepLegacyStagings(qvp::OsName(qvp::ResolvePath(folder)), kDepth, swept);
    if (swept > 0) {
        DM_GetMainLog().Warn("%zu staged files of an earlier build's package removed from %s\n", swept,
                             folder.c_str());
    }
    return swept;
}

StagedFiles::StagedFiles(std::string record_file) : record_file_(std::move(record_file)) {}

StagedFiles::~StagedFiles() {
    Discard();
}

bool StagedFiles::Journal(const std::string& lines, bool durable) {
    if (journal_fd_ < 0) {
        const std::string folder = JournalFolder();
        if (!qvp::CreateDirs(folder)) {
            return false;
        }
        // A name no journal has: one left by an earlier process of the same id stays to be made good.
        for (int tries = 0; journal_fd_ < 0 && tries < 100; ++tries) {
            const std::string name =
                std::to_string(::getpid()) + "." + std::to_string(g_journal_count.fetch_add(1)) + kJournalSuffix;
            {
                qvp::ScopedLock hold(g_live_mutex);
                g_live_journals.insert(name);
            }
            journal_fd_ = ::open((qvp::OsName(folder) + "/" + name).c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (journal_fd_ >= 0) {
                journal_ = name;
                break;
            }
            const bool taken = errno == EEXIST;
            qvp::ScopedLock hold(g_live_mutex);
            g_live_journals.erase(name);
            if (!taken) {
                return false;
            }
        }
        if (journal_fd_ < 0) {
            return false;
        }
        ::flock(journal_fd_, LOCK_EX | LOCK_NB);
        if (!qvp::WriteAll(journal_fd_, kJournalFirstLine)) {
            return false;
        }
        qvp::FlushFolder(qvp::OsName(folder));
    }
    return qvp::WriteAll(journal_fd_, lines) && (!durable || ::fsync(journal_fd_) == 0);
}

void StagedFiles::CloseJournal() {
    if (journal_fd_ < 0) {
        return;
    }
    const std::string folder = qvp::OsName(JournalFolder());
    ::unlink((folder + "/" + journal_).c_str());
    ::close(journal_fd_);
    journal_fd_ = -1;
    qvp::FlushFolder(folder);
    qvp::ScopedLock hold(g_live_mutex);
    g_live_journals.erase(journal_);
}

StagedFiles::Staged* StagedFiles::Stage(const std::string& target) {
    const std::string resolved = qvp::ResolvePath(target);
    const std::string key = qvp::AsciiLower(resolved);
    if (const auto it = by_target_.find(key); it != by_target_.end()) {
        return &staged_[it->second];
    }
    if (journal_folder_.empty()) {
        journal_folder_ = qvp::AsciiLower(JournalFolder()) + "/";
    }
    // A target named like a staging would meet another target's; the journals are no target.
    if (resolved.empty() || HasTail(key, kStagedSuffix) || key.rfind(journal_folder_, 0) == 0 ||
        qvp::DirExists(resolved) ||
        !qvp::DirExists(ParentOf(resolved))) {
        return nullptr;
    }
    by_target_.emplace(key, staged_.size());
    staged_.push_back({target, resolved, StagingOf(resolved, ::getpid()), false, {}});
    return &staged_.back();
}

bool StagedFiles::Write(Staged& staged, const std::string& bytes) {
    // Recorded before it exists, so that a kill from here on leaves nothing unaccounted for.
    if (!staged.written && !Journal(Line({"S", staged.temp}), false)) {
        return false;
    }
    struct stat st {};
    const unsigned mode =
        ::stat(qvp::OsName(staged.resolved).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    const std::string temp = qvp::OsName(staged.temp);
    ::unlink(temp.c_str());  // staged before, by this object
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && qvp::WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        written_ -= staged.written ? 1 : 0;
        staged.written = false;
        return false;
    }
    if (!staged.written) {
        staged.written = true;
        Hook(PutInPlaceStep::Staged, ++written_);
    }
    return true;
}

bool StagedFiles::Copy(const std::string& source, const std::string& target, std::vector<qvp::ProfileEntry> record) {
    std::string bytes;
    if (!qvp::ReadWholeFile(source, bytes)) {
        return false;
    }
    Staged* staged = Stage(target);
    if (!staged || !Write(*staged, bytes)) {
        return false;
    }
    staged->record.insert(staged->record.end(), record.begin(), record.end());
    return true;
}

Staging StagedFiles::Merge(const std::vector<qvp::ProfileEntry>& entries, const std::string& target,
                           const MergeBounds& bounds) {
    Staged* staged = Stage(target);
    if (!staged) {
        return Staging::Failed;
    }
    std::string bytes;
    const std::string& now = staged->written ? staged->temp : staged->resolved;
    if (qvp::FileExists(now) && !qvp::ReadWholeFile(now, bytes)) {
        return Staging::Failed;
    }
    if (qvp::MergeProfileText(bytes, entries, bounds.stop) == qvp::MergeOutcome::Stopped) {
        return Staging::Stopped;
    }
    if (bytes.size() > bounds.max_bytes) {
        return Staging::TooLarge;
    }
    return Write(*staged, bytes) ? Staging::Done : Staging::Failed;
}

void StagedFiles::Record(std::vector<qvp::ProfileEntry> entries) {
    record_.insert(record_.end(), entries.begin(), entries.end());
}

std::vector<std::string> StagedFiles::Commit() {
    std::vector<std::string> failed;
    std::vector<size_t> order;  // the written stagings
    std::set<std::string> folders;
    for (size_t i = 0; i < staged_.size(); ++i) {
        if (staged_[i].written) {
            order.push_back(i);
            folders.insert(ParentOf(qvp::OsName(staged_[i].resolved)));
        }
    }
    std::vector<qvp::ProfileEntry> record = record_;
    if (!order.empty()) {
        // The stagings' names are on disk before the journal says they go in place.
        for (const std::string& folder : folders) {
            qvp::FlushFolder(folder);
        }
        std::string block = record_file_.empty() ? "" : Line({"F", qvp::ResolvePath(record_file_)});
        for (const size_t i : order) {
            block += Line({"P", staged_[i].temp, staged_[i].resolved});
        }
        for (const qvp::ProfileEntry& e : record_) {
            block += Line({"R", "-", e.section, e.key, e.value});
        }
        for (size_t n = 0; n < order.size(); ++n) {
            for (const qvp::ProfileEntry& e : staged_[order[n]].record) {
                block += Line({"R", std::to_string(n), e.section, e.key, e.value});
            }
        }
        if (!Journal(block + "C\n", true)) {
            // Not binding: nothing goes in place, and nothing is recorded as installed.
            for (const size_t i : order) {
                failed.push_back(staged_[i].target);
            }
            recorded_ = record.empty();
            Discard();
            return failed;
        }
        Hook(PutInPlaceStep::Committed, 0);
        for (size_t n = 0; n < order.size(); ++n) {
            const Staged& staged = staged_[order[n]];
            const std::string temp = qvp::OsName(staged.temp);
            if (std::rename(temp.c_str(), qvp::OsName(staged.resolved).c_str()) != 0) {
                // Journalled first: a staging gone from a binding journal reads as put in place.
                Journal(Line({"X", std::to_string(n)}), false);
                std::remove(temp.c_str());
                failed.push_back(staged.target);
            } else {
                record.insert(record.end(), staged.record.begin(), staged.record.end());
            }
            Hook(PutInPlaceStep::Renamed, n + 1);
        }
        // The renames themselves are durable only once their folders are flushed.
        for (const std::string& folder : folders) {
            qvp::FlushFolder(folder);
        }
    }
    recorded_ = record.empty() ||
                (!record_file_.empty() && qvp::WriteProfileEntries(qvp::ResolvePath(record_file_).c_str(), record));
    staged_.clear();
    by_target_.clear();
    written_ = 0;
    CloseJournal();
    return failed;
}

void StagedFiles::Discard() {
    for (const Staged& staged : staged_) {
        if (staged.written) {
            std::remove(qvp::OsName(staged.temp).c_str());
        }
    }
    staged_.clear();
    by_target_.clear();
    written_ = 0;
    CloseJournal();
}

}  // namespace qvterm
