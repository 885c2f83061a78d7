// StagedFiles: the new content of each target is written to "<target>.<pid>.tmp.staged" beside
// it, so that the put-in-place is one rename per file; its journal (put_in_place_journal.h) is
// made and locked before the first staging and goes once all is done. RecoverPutInPlace takes a
// journal only when it can take that lock, which ends with the writer. The writer holds the tree
// shared meanwhile (tree_hold.h), so that the start's sweep leaves its stagings.
#include "terminal/internal/staged_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "feed/dm_api.h"
#include "platform/sys/codepage.h"
#include "platform/sys/package_signature.h"
#include "platform/sys/path.h"
#include "platform/sys/thread_annotations.h"
#include "terminal/internal/put_in_place_journal.h"
#include "terminal/internal/tree_hold.h"
#include "util/install_paths.h"

namespace qvterm {

namespace {

std::atomic<PutInPlaceHook> g_hook{nullptr};
std::atomic<unsigned> g_journal_count{0};

// The journals this process writes, by name: on a file system that cannot lock, what tells its own
// recovery that their writer lives.
qvp::CheckedMutex g_writing_lock;
std::set<std::string> g_writing GUARDED_BY(g_writing_lock);

void Writing(const std::string& name, bool writing) {
    qvp::ScopedLock hold(g_writing_lock);
    if (writing) {
        g_writing.insert(name);
    } else {
        g_writing.erase(name);
    }
}

bool WrittenHere(const std::string& name) {
    qvp::ScopedLock hold(g_writing_lock);
    return g_writing.count(name) != 0;
}

// Bytes below 0x20 and DEL as \xNN, for a log line.
std::string Printable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

void Hook(PutInPlaceStep step, size_t done) {
    if (const PutInPlaceHook hook = g_hook.load()) {
        hook(step, done);
    }
}

// A wait for a lock of the install tree begins: told in the log, and to a test's hook.
void WaitingFor(const std::string& lock, PutInPlaceStep step) {
    DM_GetMainLog().Warn("%s is held by another process: waiting for it\n", lock.c_str());
    Hook(step, 0);
}
void RecordWaiting(const std::string& lock) {
    WaitingFor(lock, PutInPlaceStep::RecordWaiting);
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

PutInPlaceScope Scope() {
    return {qvp::ResolvePath(QV_GetMainPath()), qvp::ResolvePath(QV_GetVersionPath()), JournalFolder()};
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

// Removes a staging while it is a plain file and, when identity is given, still the one the
// journal recorded (a staging of the same name made since is another's).
bool RemoveStaging(const std::string& staging, const std::string& identity = {}) {
    const std::string os = qvp::OsName(staging);
    struct stat st {};
    return ::lstat(os.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (identity.empty() || FileIdentity(os) == identity) && ::unlink(os.c_str()) == 0;
}

// The first path of the journal on whose way to the install root stands a link or no folder.
std::string OffTheTree(const JournalRead& read, const PutInPlaceScope& scope) {
    if (!read.record_file.empty() && !RealFolders(read.record_file, scope)) {
        return read.record_file;
    }
    for (const std::string& staging : read.stagings) {
        if (!RealFolders(staging, scope)) {
            return staging;
        }
    }
    for (const JournalRename& r : read.renames) {
        if (!RealFolders(r.target, scope)) {
            return r.target;
        }
    }
    return {};
}

std::string EntryKey(const qvp::ProfileEntry& e) {
    return qvp::AsciiLower(e.section) + '\n' + qvp::AsciiLower(e.key);
}

// Whether e would lower what the record file holds (now, by EntryKey): a serial above it or one
// that is no serial (a package of the kind applied since, or a damaged record left as it is), or
// a newer file version. An empty version states none, and is recorded as a put-in-place records it.
bool WouldLower(const qvp::ProfileEntry& e, const std::map<std::string, std::string>& now) {
    const auto it = now.find(EntryKey(e));
    if (it == now.end()) {
        return false;
    }
    if (qvp::AsciiCompareNoCase(e.section, qvp::kPackageSerialSection) == 0) {
        uint64_t recorded = 0, serial = 0;
        return !qvp::ParseSerial(it->second, recorded) || !qvp::ParseSerial(e.value, serial) || recorded > serial;
    }
    if (qvp::AsciiCompareNoCase(e.section, qvp::kFileVersionSection) == 0) {
        return !e.value.empty() && !it->second.empty() && qvp::CompareVersions(e.value, it->second) < 0;
    }
    return false;  // what a skin added is listed by its digest, which orders nothing
}

// Writes the entries of a finished journal that lower nothing recorded since; none when what is
// recorded cannot be read. False when they are still to be written. With the record held, so
// that what it reads is what it writes over.
bool RecordFinished(const std::string& record_file, const std::vector<qvp::ProfileEntry>& entries, long pid) {
    std::vector<qvp::ProfileEntry> recorded;
    if (!qvp::ReadProfileEntries(record_file.c_str(), recorded) && qvp::FileExists(record_file)) {
        DM_GetMainLog().Warn("put-in-place of process %ld: %s unreadable, nothing recorded yet\n", pid,
                             record_file.c_str());
        return false;
    }
    std::map<std::string, std::string> now;
    for (const qvp::ProfileEntry& e : recorded) {
        now[EntryKey(e)] = e.value;
    }
    std::vector<qvp::ProfileEntry> record;
    for (const qvp::ProfileEntry& e : entries) {
        if (WouldLower(e, now)) {
            DM_GetMainLog().Warn("put-in-place of process %ld: [%s] %s=%s not recorded, it would lower %s\n", pid,
                                 e.section.c_str(), e.key.c_str(), e.value.c_str(), now[EntryKey(e)].c_str());
        } else {
            record.push_back(e);
        }
    }
    if (!record.empty() && !qvp::WriteProfileEntries(record_file.c_str(), record)) {
        DM_GetMainLog().Warn("put-in-place of process %ld: its record not written in %s\n", pid, record_file.c_str());
        return false;
    }
    return true;
}

// The journal's name without its suffix, "<pid>.<n>".
std::string JournalStem(const std::string& name) {
    return HasTail(name, kJournalSuffix) ? name.substr(0, name.size() - (sizeof kJournalSuffix - 1)) : name;
}

// What a put-in-place of the journal named name leaves beside its record file from before its first
// rename until its record is written: "<record file>.<n>.<pid>.tmp.staged". It tells a recovery
// that finds every rename made that the journal's writer made them; a journal written with the
// identities the files have now has none, and records nothing.
std::string WitnessOf(const std::string& record_file, const std::string& name, long pid) {
    const std::string stem = JournalStem(name);
    return StagingOf(record_file + stem.substr(stem.find('.')), pid);
}

bool PlainFileAt(const std::string& path) {
    struct stat st {};
    return ::lstat(qvp::OsName(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

enum class Ending {
    Undone,
    Finished,
    Dropped,
    Unrecorded,  // finished but for its record, which could not be written: the journal stays
};

// Makes good the journal of process pid, whose writer is gone: its put-in-place finished when it
// is binding and no target changed since, else its stagings removed. witness: what its writer
// leaves beside the record file until its record is written. files: how many files were renamed or
// removed; changed: the first target changed since, when dropped. wait: for the record.
Ending Recover(const JournalRead& read, long pid, const std::string& witness, const TreeWait& wait, size_t& files,
               std::string& changed) {
    std::set<std::string> listed;  // stagings the renames name
    for (const JournalRename& r : read.renames) {
        listed.insert(r.staging);
    }
    auto remove_unlisted = [&] {
        for (const std::string& staging : read.stagings) {
            files += listed.count(staging) == 0 && RemoveStaging(staging);
        }
    };
    if (!read.binding) {
        // Nothing of it goes in: every staging it made goes.
        for (const std::string& staging : read.stagings) {
            files += RemoveStaging(staging);
        }
        RemoveStaging(witness);
        return Ending::Undone;
    }
    // Each rename as the files stand: still to make, made before the kill, its staging lost with
    // the target as it was (never put in place), its target changed since (before its rename, or
    // after it: ChangedSince).
    enum class State { ToMake, Made, Lost, Changed, ChangedSince, Failed };
    std::vector<State> state(read.renames.size(), State::Failed);
    for (size_t i = 0; i < read.renames.size(); ++i) {
        const JournalRename& r = read.renames[i];
        if (read.failed[i]) {
            continue;
        }
        const std::string target = FileIdentity(qvp::OsName(r.target));
        if (FileIdentity(qvp::OsName(r.staging)) == r.after) {
            state[i] = target == r.before ? State::ToMake : State::Changed;
        } else {
            state[i] = target == r.after ? State::Made : target == r.before ? State::Lost : State::ChangedSince;
        }
        if ((state[i] == State::Changed || state[i] == State::ChangedSince) && changed.empty()) {
            changed = r.target;
        }
    }
    // Its writer made every rename, its witness says, and what changed a target since (the user
    // arranging the screen while the record waited for room) came after: the record is written,
    // so that the package is not put in place over that change again.
    const bool witnessed = PlainFileAt(witness);
    if (witnessed && std::all_of(state.begin(), state.end(), [](State s) {
            return s == State::Made || s == State::ChangedSince || s == State::Failed;
        })) {
        std::replace(state.begin(), state.end(), State::ChangedSince, State::Made);
        changed.clear();
    }
    if (!changed.empty()) {
        for (const JournalRename& r : read.renames) {
            files += RemoveStaging(r.staging, r.after);
        }
        remove_unlisted();
        RemoveStaging(witness);
        return Ending::Dropped;
    }
    // A journal none of whose stagings this recovery finds, every rename reading as made before it,
    // shows nothing a put-in-place made, unless its writer's witness stands beside the record file:
    // one written with the identities the files have now reads the same. Nothing of it is recorded.
    const bool seen = std::find(state.begin(), state.end(), State::ToMake) != state.end() || witnessed;
    std::set<std::string> folders;
    for (size_t i = 0; i < read.renames.size(); ++i) {
        const JournalRename& r = read.renames[i];
        if (state[i] != State::ToMake) {
            continue;
        }
        // A staging whose rename fails is kept until the record is written: gone, it would read
        // as put in place to a recovery killed meanwhile.
        if (std::rename(qvp::OsName(r.staging).c_str(), qvp::OsName(r.target).c_str()) != 0) {
            state[i] = State::Failed;
            continue;
        }
        state[i] = State::Made;
        ++files;
        folders.insert(ParentOf(qvp::OsName(r.target)));
    }
    for (const std::string& folder : folders) {
        qvp::FlushFolder(folder);
    }
    bool whole = true;
    for (const State s : state) {
        whole &= s == State::Made;
    }
    std::vector<qvp::ProfileEntry> record;
    for (const JournalEntry& e : read.record) {
        if (e.rename == kWhole ? whole : state[e.rename] == State::Made) {
            record.push_back(e.entry);
        }
    }
    if (!record.empty() && !seen) {
        DM_GetMainLog().Warn("put-in-place of process %ld: nothing recorded, each of its renames reads as made "
                             "before this recovery, which found none of its staged files\n",
                             pid);
    } else if (!record.empty() && !ChangeRecord([&] { return RecordFinished(read.record_file, record, pid); }, wait)) {
        // Its files are in place: the journal stays, with its witness, until its record is written.
        return Ending::Unrecorded;
    }
    for (size_t i = 0; i < read.renames.size(); ++i) {
        if (state[i] != State::Made) {
            RemoveStaging(read.renames[i].staging, read.renames[i].after);
        }
    }
    remove_unlisted();
    RemoveStaging(witness);
    return Ending::Finished;
}

// The tree's holder record, taken for a recovery once a journal cannot be locked (on a file system
// that takes no locks) and given back when the recovery ends.
class RecordForRecovery {
public:
    explicit RecordForRecovery(std::string journal_folder) : folder_(std::move(journal_folder)) {}
    ~RecordForRecovery() {
        if (state_ > 0) {
            GiveHolderRecord(folder_);
        }
    }
    RecordForRecovery(const RecordForRecovery&) = delete;
    RecordForRecovery& operator=(const RecordForRecovery&) = delete;

    bool Held() {
        if (state_ == 0) {
            state_ = TakeHolderRecord(folder_, why_) ? 1 : -1;
        }
        return state_ > 0;
    }
    const std::string& Why() const { return why_; }

private:
    std::string folder_;
    int state_ = 0;  // 0 not asked for, 1 held, -1 not to be had
    std::string why_;
};

// Deals with the journal at name in the journal folder unless its writer still holds it; true
// when it was dealt with (and is gone).
bool RecoverJournal(const std::string& name, const PutInPlaceScope& scope, RecordForRecovery& record,
                    TreeWait& wait) {
    const std::string path = qvp::OsName(scope.journal_folder) + "/" + name;
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        return false;
    }
    const bool plain = S_ISREG(named.st_mode);
    const int fd = plain ? ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    if (plain && fd < 0) {
        return false;
    }
    // Its writer holds the lock for the journal's whole life; the name must still be the file locked.
    // Where the file system takes no locks, the process that holds the tree's record writes none
    // but its own, which it knows.
    if (plain && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const bool unlocked = LocksUnsupported(error) && !WrittenHere(name) && record.Held();
        if (!unlocked && error != EWOULDBLOCK && !WrittenHere(name)) {
            DM_GetMainLog().Event("put-in-place journal %s left as it is: it cannot be locked (%s)%s\n", name.c_str(),
                                  std::strerror(error),
                                  LocksUnsupported(error) ? (", and " + record.Why()).c_str() : "");
        }
        if (!unlocked) {
            ::close(fd);
            return false;
        }
    }
    struct stat locked {};
    if (plain && (::fstat(fd, &locked) != 0 || ::lstat(path.c_str(), &named) != 0 || named.st_ino != locked.st_ino ||
                  named.st_dev != locked.st_dev)) {
        ::close(fd);
        return false;
    }
    const long pid = JournalOwner(name);
    std::string refused;
    if (!plain || !S_ISREG(locked.st_mode)) {
        refused = "it is no plain file";
    } else if (pid <= 0) {
        refused = "its name carries no process id";
    } else if (static_cast<uint64_t>(locked.st_size) > kMaxJournalBytes) {
        refused = "it holds " + std::to_string(locked.st_size) + " bytes, more than a put-in-place writes";
    }
    std::string text;
    if (refused.empty()) {
        // Never more than the bound, should it grow meanwhile.
        char buffer[65536];
        for (ssize_t n; text.size() <= kMaxJournalBytes && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
        if (text.size() > kMaxJournalBytes) {
            refused = "it holds more than a put-in-place writes";
        }
    }
    if (refused.empty()) {
        JournalRead read = ReadJournal(text, pid, scope);
        // The tree as the journal's writer named it: this one, or this one under another name (a
        // link, a bind mount), whose journal is made good under that name.
        PutInPlaceScope written = scope;
        if (!read.broken.empty()) {
            std::string elsewhere;
            // Another install tree whose data folder is this one's keeps its journals here too:
            // they are its to make good.
            if (!OtherRoot(text, scope, &elsewhere).empty()) {
                ::close(fd);
                return false;
            }
            const std::string below = scope.root + "/";
            if (!elsewhere.empty() && scope.record_file.rfind(below, 0) == 0 &&
                scope.journal_folder.rfind(below, 0) == 0) {
                written = {elsewhere, elsewhere + scope.record_file.substr(scope.root.size()),
                           elsewhere + scope.journal_folder.substr(scope.root.size())};
                read = ReadJournal(text, pid, written);
            }
        }
        const std::string off = read.broken.empty() ? OffTheTree(read, written) : std::string();
        if (!read.broken.empty()) {
            // Its stagings, listed before the break as a put-in-place makes them, are no one's now
            // (an earlier build's journal, say, whose renames read otherwise): none is left for good.
            size_t removed = 0;
            for (const std::string& staging : read.stagings) {
                removed += RealFolders(staging, written) && RemoveStaging(staging);
            }
            refused = "it breaks the rules, " + read.broken +
                      (removed > 0 ? " (" + std::to_string(removed) + " staged files it listed removed)" : "");
        } else if (!off.empty()) {
            refused = "a link or no folder stands on the way to " + off;
        } else {
            size_t files = 0;
            std::string changed;
            const std::string witness = WitnessOf(written.record_file, name, pid);
            switch (Recover(read, pid, witness, wait, files, changed)) {
                case Ending::Finished:
                    DM_GetMainLog().Warn("put-in-place of process %ld, ended part way: finished (%zu files)\n", pid,
                                         files);
                    break;
                case Ending::Undone:
                    DM_GetMainLog().Warn("put-in-place of process %ld, ended before it began: %zu staged files removed\n",
                                         pid, files);
                    break;
                case Ending::Dropped:
                    DM_GetMainLog().Warn("put-in-place of process %ld, ended part way: dropped, %s changed since "
                                         "(%zu staged files removed)\n",
                                         pid, changed.c_str(), files);
                    break;
                case Ending::Unrecorded:
                    DM_GetMainLog().Warn("put-in-place of process %ld: its files in place (%zu renamed now), its record "
                                         "not yet written in %s: journal %s stays until it is\n",
                                         pid, files, scope.record_file.c_str(), name.c_str());
                    ::close(fd);
                    // The record is busy or the disk full: the others are not waited for again.
                    wait.ms = 0;
                    return false;
            }
        }
    }
    if (!refused.empty()) {
        DM_GetMainLog().Warn("put-in-place journal %s removed, nothing of it done: %s\n", name.c_str(),
                             refused.c_str());
    }
    ::unlink(path.c_str());
    if (fd >= 0) {
        ::close(fd);
    }
    qvp::FlushFolder(qvp::OsName(scope.journal_folder));
    return true;
}

}  // namespace

void SetPutInPlaceHookForTests(PutInPlaceHook hook) {
    g_hook.store(hook);
}

bool ChangeRecord(const std::function<bool()>& change, const TreeWait& wait) {
    const std::string folder = JournalFolder();
    if (!qvp::CreateDirs(folder)) {
        return change();
    }
    std::string why;
    const bool changed = WithRecordHeld(folder, change, &RecordWaiting, wait, why);
    if (!why.empty()) {
        DM_GetMainLog().Warn("%s not written: it cannot be held (%s)\n", QV_GetVersionPath().c_str(), why.c_str());
    }
    return changed;
}

namespace {

// A line of the list of what the last skin added, in the form the program writes it (a path in the
// configuration folder and a digest), that keeps the record from being read whole: earlier builds
// listed names the reader refuses (a DEL byte, "[PACKAGE_SERIAL]" inside). Such lines are dropped,
// with a log line each, so that the vendor's signed packages are judged by the rest of the record;
// their files stay as they are.
void DropUnreadableAddedLines(const std::string& record_file, const TreeWait& wait) {
    const qvp::AppliedRecord record = qvp::ReadAppliedRecord(record_file);
    if (record.whole) {
        return;
    }
    std::vector<std::string> dropped;
    for (const qvp::ProfileEntry& e : record.entries) {
        if (qvp::AsciiCompareNoCase(e.section, qvp::kSkinAddedSection) == 0 && e.key.rfind("Sys/", 0) == 0 &&
            qvp::IsContentDigest(e.value) && !qvp::UnreadRecordEntry(e).empty()) {
            dropped.push_back(e.key);
        }
    }
    if (dropped.empty()) {
        return;
    }
    if (!ChangeRecord([&] { return qvp::RemoveProfileKeys(record_file.c_str(), qvp::kSkinAddedSection, dropped); },
                      wait)) {
        DM_GetMainLog().Warn("%s: the lines of [%s] that keep it from being read whole could not be dropped\n",
                             record_file.c_str(), qvp::kSkinAddedSection);
        return;
    }
    for (const std::string& key : dropped) {
        DM_GetMainLog().Warn("%s: [%s] line \"%s\" dropped, it kept the record from being read whole (its file "
                             "stays)\n",
                             record_file.c_str(), qvp::kSkinAddedSection, Printable(key).c_str());
    }
    if (const qvp::AppliedRecord after = qvp::ReadAppliedRecord(record_file); !after.whole) {
        DM_GetMainLog().Warn("%s still cannot be read whole: %s\n", record_file.c_str(),
                             Printable(after.damage).c_str());
    }
}

}  // namespace

int RecoverPutInPlace(const TreeWait& wait) {
    const PutInPlaceScope scope = Scope();
    int dealt = 0;
    RecordForRecovery record(scope.journal_folder);
    TreeWait left = wait;
    for (const qvp::DirEntry& e : qvp::ListDir(scope.journal_folder)) {
        if (wait.Stopped()) {
            DM_GetMainLog().Warn("put-in-place journals left for the next start or logon: given up\n");
            return dealt;
        }
        if (!e.is_dir && HasTail(e.os_name, kJournalSuffix)) {
            dealt += RecoverJournal(e.os_name, scope, record, left);
        }
    }
    DropUnreadableAddedLines(scope.record_file, left);
    return dealt;
}

namespace {

// The process id of a staging's name, "<file>.<pid>.tmp.staged"; 0 when it has none (the form
// earlier builds made, "<file>.tmp.staged") and -1 when the name is no staging's.
long StagingPid(const std::string& name) {
    if (!HasTail(name, kStagedSuffix) || name.size() == sizeof kStagedSuffix - 1) {
        return -1;
    }
    const std::string stem = name.substr(0, name.size() - (sizeof kStagedSuffix - 1));
    const size_t dot = stem.find_last_of('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == stem.size() || stem.size() - dot - 1 > 9 ||
        stem.find_first_not_of("0123456789", dot + 1) != std::string::npos) {
        return 0;
    }
    return std::strtol(stem.c_str() + dot + 1, nullptr, 10);
}

// The process ids of the journals in the journal folder, each a plain file: whatever a writer
// holds, a recovery left to another tree, or one this process cannot lock.
std::set<long> JournalOwners() {
    std::set<long> owners;
    const std::string folder = qvp::OsName(JournalFolder());
    for (const qvp::DirEntry& e : qvp::ListDir(JournalFolder())) {
        struct stat st {};
        if (::lstat((folder + "/" + e.os_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            owners.insert(JournalOwner(e.os_name));
        }
    }
    return owners;
}

struct Swept {
    size_t legacy = 0;    // of earlier builds, with no process id
    size_t unlisted = 0;  // of a process no journal stands for
};

void SweepStagings(const std::string& os_folder, int depth, const std::set<long>& owners, Swept& swept) {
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
            continue;
        }
        const long pid = S_ISREG(st.st_mode) ? StagingPid(name) : -1;
        if (pid < 0 || (pid > 0 && owners.count(pid) != 0) || ::unlink(path.c_str()) != 0) {
            continue;
        }
        ++(pid == 0 ? swept.legacy : swept.unlisted);
    }
    ::closedir(dir);
    if (depth > 0) {
        for (const std::string& folder : folders) {
            SweepStagings(folder, depth - 1, owners, swept);
        }
    }
}

}  // namespace

size_t SweepLeftStagings(const std::string& folder) {
    // Deep enough for every folder a skin writes; links are never followed into.
    constexpr int kDepth = 8;
    // A put-in-place under way holds the tree from before its journal is made: its stagings stay.
    // Where no journal folder can be, none is under way.
    std::unique_ptr<TreeHold> alone;
    if (qvp::CreateDirs(JournalFolder())) {
        alone = std::make_unique<TreeHold>(JournalFolder(), TreeHold::Mode::Alone);
        if (!alone->Held()) {
            DM_GetMainLog().Event("staged files in %s left for the next start: the install tree cannot be held alone "
                                  "(%s)\n",
                                  folder.c_str(), alone->Why().c_str());
            return 0;
        }
    }
    const std::set<long> owners = JournalOwners();
    Hook(PutInPlaceStep::Sweeping, 0);
    Swept swept;
    SweepStagings(qvp::OsName(qvp::ResolvePath(folder)), kDepth, owners, swept);
    if (swept.legacy > 0) {
        DM_GetMainLog().Warn("%zu staged files of an earlier build's package removed from %s\n", swept.legacy,
                             folder.c_str());
    }
    if (swept.unlisted > 0) {
        DM_GetMainLog().Warn("%zu staged files of put-in-places that no journal stands for removed from %s\n",
                             swept.unlisted, folder.c_str());
    }
    return swept.legacy + swept.unlisted;
}

std::string WhyNoPlace(const std::string& target) {
    std::string resolved = qvp::ResolvePath(target);
    for (size_t dot; (dot = resolved.find("/./")) != std::string::npos;) {
        resolved.erase(dot, 2);
    }
    const PutInPlaceScope scope = Scope();
    if (!MayName(resolved, scope)) {
        return "no package may write there";
    }
    struct stat st {};
    for (size_t slash = resolved.find('/', scope.root.size() + 1); slash != std::string::npos;
         slash = resolved.find('/', slash + 1)) {
        const std::string folder = resolved.substr(0, slash);
        const std::string named = folder.substr(scope.root.size() + 1);
        if (::lstat(qvp::OsName(folder).c_str(), &st) != 0) {
            return "its folder " + named + " is missing";
        }
        if (S_ISLNK(st.st_mode)) {
            return named + " on its way is a link";
        }
        if (!S_ISDIR(st.st_mode)) {
            return named + " on its way is no folder";
        }
    }
    if (::lstat(qvp::OsName(resolved).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return "a folder has its name";
    }
    return "it has no place";
}

StagedFiles::StagedFiles(std::string record_file, TreeWait wait)
    : record_file_(std::move(record_file)), wait_(std::move(wait)) {}

StagedFiles::~StagedFiles() {
    Discard();
}

bool StagedFiles::OpenJournal() {
    const std::string folder = JournalFolder();
    const std::string os_folder = qvp::OsName(folder);
    if (!qvp::CreateDirs(folder)) {
        struct stat st {};
        const bool other = ::lstat(os_folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
        DM_GetMainLog().Warn("put-in-place: no journal can be kept in %s (%s), nothing of it is put in place\n",
                             folder.c_str(), other ? "a file that is no folder has its name" : std::strerror(errno));
        return false;
    }
    // Held from before the journal is made until after it goes, so that no sweep takes what it stages.
    hold_ = std::make_unique<TreeHold>(
        folder, TreeHold::Mode::Shared, [](const std::string& lock) { WaitingFor(lock, PutInPlaceStep::Waiting); },
        wait_);
    if (!hold_->Held()) {
        DM_GetMainLog().Warn("put-in-place: the install tree cannot be held (%s), nothing of it is put in place\n",
                             hold_->Why().c_str());
        stopped_ = hold_->Stopped();
        busy_ = !stopped_;
        hold_.reset();
        return false;
    }
    // A name no journal has: one left by an earlier writer of the same id stays to be made good.
    constexpr int kTries = 100;
    for (int tries = 0; tries < kTries; ++tries) {
        const std::string name =
            std::to_string(::getpid()) + "." + std::to_string(g_journal_count.fetch_add(1)) + kJournalSuffix;
        const std::string path = os_folder + "/" + name;
        // Known as this process's before it exists, for a recovery of this process that cannot lock.
        Writing(name, true);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            Writing(name, false);
            if (error == EEXIST) {
                continue;
            }
            DM_GetMainLog().Warn("put-in-place: journal %s cannot be made (%s), nothing of it is put in place\n",
                                 path.c_str(), std::strerror(error));
            return false;
        }
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const int error = locked ? 0 : errno;
        // A recovery that took the new file before this lock takes it for a writer's that is gone
        // and removes it: another name then.
        struct stat made {}, named {};
        const bool ours = ::fstat(fd, &made) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                          named.st_ino == made.st_ino && named.st_dev == made.st_dev;
        if (!ours || error == EWOULDBLOCK) {
            ::close(fd);
            Writing(name, false);
            continue;
        }
        // Where the file system takes no locks, the process that holds the tree's record still puts
        // in place: no other writes or recovers journals of the tree meanwhile.
        if (!locked && !(LocksUnsupported(error) && hold_->ByRecord())) {
            ::unlink(path.c_str());
            ::close(fd);
            Writing(name, false);
            qvp::FlushFolder(os_folder);
            hold_.reset();
            DM_GetMainLog().Warn("put-in-place: journal %s cannot be locked (%s), nothing of it is put in place\n",
                                 path.c_str(), std::strerror(error));
            return false;
        }
        if (!locked) {
            DM_GetMainLog().Warn("put-in-place: journal %s cannot be locked (%s), written under this terminal's "
                                 "record of holding the install tree alone\n",
                                 path.c_str(), std::strerror(error));
        }
        journal_fd_ = fd;
        journal_ = name;
        journal_bytes_ = 0;
        journal_failed_ = false;
        qvp::FlushFolder(os_folder);
        return true;
    }
    DM_GetMainLog().Warn("put-in-place: no journal could be made in %s, each name taken meanwhile\n", folder.c_str());
    hold_.reset();
    return false;
}

bool StagedFiles::Journal(const std::string& lines, bool durable) {
    // One that could not be made is not tried again for every file: it said why once.
    if (journal_failed_) {
        return false;
    }
    if (journal_fd_ < 0 && (!OpenJournal() || !Journal(kJournalFirstLine, false))) {
        journal_failed_ = true;
        return false;
    }
    // Past the bound the recovery would take it for no journal of a put-in-place.
    if (journal_failed_ || journal_bytes_ + lines.size() > kMaxJournalBytes || !qvp::WriteAll(journal_fd_, lines)) {
        journal_failed_ = true;
        return false;
    }
    journal_bytes_ += lines.size();
    return !durable || ::fsync(journal_fd_) == 0;
}

void StagedFiles::CloseJournal() {
    if (journal_fd_ < 0) {
        return;
    }
    const std::string folder = qvp::OsName(JournalFolder());
    // Removed while it is held, so that no recovery takes it meanwhile.
    ::unlink((folder + "/" + journal_).c_str());
    ::close(journal_fd_);
    journal_fd_ = -1;
    Writing(journal_, false);
    qvp::FlushFolder(folder);
    hold_.reset();
}

StagedFiles::Staged* StagedFiles::Stage(const std::string& target) {
    // A "." step names the folder it stands in.
    std::string resolved = qvp::ResolvePath(target);
    for (size_t dot; (dot = resolved.find("/./")) != std::string::npos;) {
        resolved.erase(dot, 2);
    }
    const std::string key = qvp::AsciiLower(resolved);
    if (const auto it = by_target_.find(key); it != by_target_.end()) {
        return &staged_[it->second];
    }
    // What a recovery would finish: a place below the install root, reached through real folders.
    const PutInPlaceScope scope = Scope();
    if (!MayName(resolved, scope) || !RealFolders(resolved, scope) || qvp::DirExists(resolved)) {
        return nullptr;
    }
    by_target_.emplace(key, staged_.size());
    staged_.push_back({target, resolved, StagingOf(resolved, ::getpid()), false, {}});
    return &staged_.back();
}

bool StagedFiles::Write(Staged& staged, const std::string& bytes) {
    // Recorded before it exists, so that a kill from here on leaves nothing unaccounted for.
    if (!staged.written && !Journal(JournalLine({"S", staged.temp}), false)) {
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

Staging StagedFiles::Copy(const std::string& source, const std::string& target,
                          std::vector<qvp::ProfileEntry> record) {
    Staged* staged = Stage(target);
    if (!staged) {
        return Staging::NoPlace;
    }
    std::string bytes;
    if (!qvp::ReadWholeFile(source, bytes) || !Write(*staged, bytes)) {
        whole_ = false;
        return stopped_ ? Staging::Stopped : Staging::Failed;
    }
    staged->record.insert(staged->record.end(), record.begin(), record.end());
    return Staging::Done;
}

Staging StagedFiles::Merge(const std::vector<qvp::ProfileEntry>& entries, const std::string& target,
                           const MergeBounds& bounds) {
    Staged* staged = Stage(target);
    if (!staged) {
        return Staging::NoPlace;
    }
    std::string bytes;
    const std::string& now = staged->written ? staged->temp : staged->resolved;
    if (qvp::FileExists(now) && !qvp::ReadWholeFile(now, bytes)) {
        whole_ = false;
        return Staging::Failed;
    }
    if (qvp::MergeProfileText(bytes, entries, bounds.stop) == qvp::MergeOutcome::Stopped) {
        return Staging::Stopped;
    }
    if (bytes.size() > bounds.max_bytes) {
        return Staging::TooLarge;
    }
    if (!Write(*staged, bytes)) {
        whole_ = false;
        return stopped_ ? Staging::Stopped : Staging::Failed;
    }
    return Staging::Done;
}

void StagedFiles::Record(std::vector<qvp::ProfileEntry> entries) {
    record_.insert(record_.end(), entries.begin(), entries.end());
}

std::vector<std::string> StagedFiles::Commit() {
    std::vector<std::string> failed;
    staged_whole_ = whole_;
    if (!whole_) {
        // A file it was meant to change could not be staged: nothing of it goes in place, and
        // nothing is journalled as binding nor recorded.
        for (const Staged& staged : staged_) {
            failed.push_back(staged.target);
        }
        recorded_ = record_.empty();
        Discard();
        return failed;
    }
    std::vector<size_t> order;  // the written stagings
    bool records = !record_.empty();
    for (size_t i = 0; i < staged_.size(); ++i) {
        if (staged_[i].written) {
            order.push_back(i);
            records |= !staged_[i].record.empty();
        }
    }
    if (order.empty() || record_file_.empty() || !records) {
        PutInPlace(order, failed, false);
        return failed;
    }
    // Held from before the first rename until the record is written: a record that cannot be held
    // keeps all of it out, not its files in place with their record waiting.
    std::string why;
    bool stopped = false;
    bool ran = false;
    WithRecordHeld(
        JournalFolder(),
        [&] {
            ran = true;
            PutInPlace(order, failed, true);
            return true;
        },
        &RecordWaiting, wait_, why, &stopped);
    if (!ran) {
        DM_GetMainLog().Warn("put-in-place: %s not written, it cannot be held (%s): nothing of it is put in place\n",
                             qvp::ResolvePath(record_file_).c_str(), why.c_str());
        for (const size_t i : order) {
            failed.push_back(staged_[i].target);
        }
        whole_ = staged_whole_ = false;
        stopped_ = stopped;
        busy_ = !stopped;
        recorded_ = record_.empty();
        Discard();
    }
    return failed;
}

void StagedFiles::PutInPlace(const std::vector<size_t>& order, std::vector<std::string>& failed, bool held) {
    std::set<std::string> folders;
    for (const size_t i : order) {
        folders.insert(ParentOf(qvp::OsName(staged_[i].resolved)));
    }
    std::vector<qvp::ProfileEntry> record;  // of the targets put in place
    std::string witness;                    // beside the record file until the record is written
    if (!order.empty()) {
        if (held) {
            witness = WitnessOf(qvp::ResolvePath(record_file_), journal_, ::getpid());
            const int fd =
                ::open(qvp::OsName(witness).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 || ::close(fd) != 0) {
                DM_GetMainLog().Warn("put-in-place: %s cannot be made (%s), nothing of it is put in place\n",
                                     witness.c_str(), std::strerror(errno));
                for (const size_t i : order) {
                    failed.push_back(staged_[i].target);
                }
                whole_ = false;
                recorded_ = record_.empty();
                Discard();
                return;
            }
            folders.insert(ParentOf(qvp::OsName(witness)));
        }
        // The stagings' names (and the witness's) are on disk before the journal says they go in place.
        for (const std::string& folder : folders) {
            qvp::FlushFolder(folder);
        }
        std::string block = record_file_.empty() ? "" : JournalLine({"F", qvp::ResolvePath(record_file_)});
        for (const size_t i : order) {
            const Staged& staged = staged_[i];
            block += JournalLine({"P", staged.temp, staged.resolved, FileIdentity(qvp::OsName(staged.resolved)),
                                  FileIdentity(qvp::OsName(staged.temp))});
        }
        for (const qvp::ProfileEntry& e : record_) {
            block += JournalLine({"R", "-", e.section, e.key, e.value});
        }
        for (size_t n = 0; n < order.size(); ++n) {
            for (const qvp::ProfileEntry& e : staged_[order[n]].record) {
                block += JournalLine({"R", std::to_string(n), e.section, e.key, e.value});
            }
        }
        if (!Journal(block + "C\n", true)) {
            // Not binding: nothing goes in place, and nothing is recorded as installed.
            for (const size_t i : order) {
                failed.push_back(staged_[i].target);
            }
            whole_ = false;
            recorded_ = record_.empty();
            if (!witness.empty()) {
                ::unlink(qvp::OsName(witness).c_str());
            }
            Discard();
            return;
        }
        Hook(PutInPlaceStep::Committed, 0);
        for (size_t n = 0; n < order.size(); ++n) {
            const Staged& staged = staged_[order[n]];
            const std::string temp = qvp::OsName(staged.temp);
            if (std::rename(temp.c_str(), qvp::OsName(staged.resolved).c_str()) != 0) {
                // Journalled first: a staging gone from a binding journal reads as put in place.
                Journal(JournalLine({"X", std::to_string(n)}), false);
                std::remove(temp.c_str());
                failed.push_back(staged.target);
                whole_ = false;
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
    if (whole_) {
        record.insert(record.begin(), record_.begin(), record_.end());
    }
    auto write = [&] { return qvp::WriteProfileEntries(qvp::ResolvePath(record_file_).c_str(), record); };
    recorded_ = record.empty() || (!record_file_.empty() && (held ? write() : ChangeRecord(write, wait_)));
    staged_.clear();
    by_target_.clear();
    written_ = 0;
    if (!recorded_ && !witness.empty()) {
        // What went in stays in place; its record is the next recovery's to write (this process's
        // next logon or the next start), from the journal, which stays with the witness until then.
        DM_GetMainLog().Warn("put-in-place: its record could not be written in %s, journal %s stays until it is\n",
                             qvp::ResolvePath(record_file_).c_str(), journal_.c_str());
        ::close(journal_fd_);
        journal_fd_ = -1;
        Writing(journal_, false);
        hold_.reset();
        return;
    }
    if (!witness.empty()) {
        ::unlink(qvp::OsName(witness).c_str());
    }
    CloseJournal();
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
