// TreeHold: a lock on the journal folder's "tree.lock", or the tree's holder record where that
// folder takes no locks. The record is made whole under a name of this process's own and linked
// to its name, which fails while any record stands there; while it holds, the process keeps an
// abstract socket name bound that the record's text names (its sign). One left behind is removed
// by one taker at a time, once judged so. WithRecordHeld: a lock on "record.lock" beside it, or
// the holder record. Every wait polls the lock without blocking, within its TreeWait.
#include "terminal/internal/tree_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/sys/package_signature.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"
#include "platform/sys/thread_annotations.h"
#include "platform/sys/tick.h"
#include "terminal/internal/put_in_place_journal.h"

namespace qvterm {

namespace {

constexpr char kTreeLockName[] = "tree.lock";

std::atomic<unsigned> g_record_count{0};

// A holder record this process holds: how many holds, the text it stands with, and its sign.
struct RecordHeld {
    int holds = 0;
    std::string text;
    int sign = -1;
};

// The holder records this process holds, by the record's on-disk path.
qvp::CheckedMutex g_records_lock;
std::map<std::string, RecordHeld> g_records GUARDED_BY(g_records_lock);

// One change of the record at a time in this process: the holder record, unlike a lock, is this
// process's for all its threads. Taken before g_records_lock.
qvp::CheckedMutex g_record_change_lock;

std::string ReadSmall(const std::string& os_path, size_t max) {
    std::string text;
    const int fd = ::open(os_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        return text;
    }
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[512];
        for (ssize_t n; text.size() <= max && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return text;
}

// The first line of a small system file, without blanks at its end.
std::string FirstLine(const char* os_path) {
    std::string line = ReadSmall(os_path, 128);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

std::string BootId() {
    return FirstLine("/proc/sys/kernel/random/boot_id");
}

// What tells this machine from another across its boots; "-" when it cannot be read.
std::string MachineId() {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const std::string id = FirstLine(file);
        if (!id.empty() && id.size() <= 64 && id.find_first_not_of("0123456789abcdef") == std::string::npos) {
            return id;
        }
    }
    return "-";
}

std::string HostName() {
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

// The inode of this process's namespace of the kind ("pid", "net"); 0 when it cannot be told.
uint64_t Namespace(const char* kind) {
    struct stat st {};
    return ::stat((std::string("/proc/self/ns/") + kind).c_str(), &st) == 0 ? st.st_ino : 0;
}

// The fields of a /proc/<pid>/stat text after the process's name, which may hold anything: they
// come after its last ')'. Field 22 is the start time.
uint64_t StartIn(const std::string& stat) {
    size_t at = stat.rfind(')');
    for (int field = 3; field <= 22 && at != std::string::npos; ++field) {
        at = stat.find(' ', at + 1);
    }
    return at == std::string::npos ? 0 : std::strtoull(stat.c_str() + at + 1, nullptr, 10);
}

// When process pid started, in clock ticks after boot; 0 when that cannot be read.
uint64_t StartOf(long pid) {
    return StartIn(ReadSmall("/proc/" + std::to_string(pid) + "/stat", 4096));
}

// Whether /proc shows the processes of this process's pid namespace under the ids it knows them
// by (a /proc mounted for another namespace shows others under those ids).
bool ProcIsOurs() {
    const std::string stat = ReadSmall("/proc/self/stat", 4096);
    return !stat.empty() && std::strtol(stat.c_str(), nullptr, 10) == static_cast<long>(::getpid());
}

HolderRecord Mine() {
    return {HostName(),
            MachineId(),
            BootId(),
            Namespace("pid"),
            Namespace("net"),
            static_cast<long>(::getpid()),
            StartIn(ReadSmall("/proc/self/stat", 4096))};
}

// Whether the record is this process's own, under whatever host name it was made.
bool OwnRecord(const HolderRecord& record, const HolderRecord& mine) {
    return record.machine == mine.machine && record.boot == mine.boot && record.pid_ns == mine.pid_ns &&
           record.pid == mine.pid && record.start == mine.start;
}

// An abstract socket name of this host's network namespace, made from what and kind: gone with
// the process that binds it, whatever ends it.
sockaddr_un AbstractName(const char* kind, const std::string& what, socklen_t& length) {
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : what) {
        h = (h ^ c) * 1099511628211ull;
    }
    char name[64];
    const int made = std::snprintf(name, sizeof name, "%cqvterminal-%s-%016llx", '\0', kind,
                                   static_cast<unsigned long long>(h));
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name, static_cast<size_t>(made));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + made);
    return addr;
}

// Binds the name; the socket, or -1 with the error in errno.
int BindName(const char* kind, const std::string& what) {
    socklen_t length = 0;
    const sockaddr_un addr = AbstractName(kind, what, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The sign that the record of text is held: bound by its holder for as long as it holds.
int KeepSign(const std::string& text) {
    return BindName("holds", text);
}

// Whether the holder of the record of text keeps its sign, as this network namespace sees it.
// Told by binding the name for a moment; a name that cannot be bound for another reason counts as
// kept.
bool SignKept(const std::string& text) {
    const int fd = BindName("holds", text);
    if (fd < 0) {
        return true;
    }
    ::close(fd);
    return false;
}

// One taker at a time of the record left behind whose text is text, among the processes of this
// host that share its network namespace: the socket, or -1 when another holds that name.
int TakerOf(const std::string& text) {
    return BindName("holder", text);
}

enum class Judged {
    Held,          // its holder lives, by a sign this process sees
    LeftBehind,    // every sign this process sees says its holder is gone, or it is of an earlier boot
    OutOfSight,    // of this boot, but of namespaces this process cannot look into
    Elsewhere,     // of another machine, or a boot this machine cannot be told by
};

// How the record of text stands for this process.
Judged Judge(const HolderRecord& record, const std::string& text, const HolderRecord& mine) {
    if (mine.boot.empty() || record.boot != mine.boot) {
        // No process of an earlier boot lives; another machine's may. The machine's id tells the
        // two apart, and its host name too, for a machine cloned with its id.
        const bool this_machine = mine.machine != "-" && record.machine == mine.machine && record.host == mine.host;
        return this_machine && !mine.boot.empty() ? Judged::LeftBehind : Judged::Elsewhere;
    }
    bool seen = false;
    if (record.net_ns != 0 && record.net_ns == mine.net_ns) {
        seen = true;
        if (SignKept(text)) {
            return Judged::Held;
        }
    }
    if (record.pid_ns != 0 && record.pid_ns == mine.pid_ns && ProcIsOurs()) {
        seen = true;
        if (!qvp::ProcessGone(static_cast<int>(record.pid))) {
            const uint64_t start = StartOf(record.pid);
            if (start == 0 || start == record.start) {
                return Judged::Held;
            }
        }
    }
    return seen ? Judged::LeftBehind : Judged::OutOfSight;
}

// Who the record says holds the tree, for a log line.
std::string Holder(const HolderRecord& record) {
    return "process " + std::to_string(record.pid) + " on host " + record.host;
}

// What to do about what stands at the record's name, for a log line.
std::string RemoveIt(const std::string& record, const char* where) {
    return " (remove " + record + " once no terminal runs from the tree" + where + ")";
}

// Makes the record of this process at record, in folder; its text and sign go to held.
bool MakeRecord(const std::string& folder, const std::string& record, RecordHeld& held, std::string& why) {
    const HolderRecord mine = Mine();
    const std::string text = HolderRecordText(mine);
    if (text.empty()) {
        why = "this host's name or boot cannot be told";
        return false;
    }
    // Kept from before the record stands until after it goes.
    int sign = KeepSign(text);
    if (sign < 0) {
        why = std::string("its sign cannot be kept (") + std::strerror(errno) + ")";
        return false;
    }
    const std::string made = folder + "/" + kHolderRecordName + "." + std::to_string(::getpid()) + "." +
                             std::to_string(g_record_count.fetch_add(1)) + ".tmp";
    ::unlink(made.c_str());
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::string("it cannot be made (") + std::strerror(errno) + ")";
        ::close(sign);
        return false;
    }
    bool written = qvp::WriteAll(fd, text) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written) {
        why = std::string("it cannot be written (") + std::strerror(errno) + ")";
        ::unlink(made.c_str());
        ::close(sign);
        return false;
    }
    std::string standing = text;
    // A few rounds: a holder that has just ended, or one left behind and taken away meanwhile.
    constexpr int kRounds = 4;
    bool taken = false;
    for (int round = 0; round < kRounds && !taken; ++round) {
        if (::link(made.c_str(), record.c_str()) == 0) {
            taken = true;
            break;
        }
        if (errno != EEXIST) {
            why = std::string("it cannot be made (") + std::strerror(errno) + ")";
            break;
        }
        struct stat st {};
        if (::lstat(record.c_str(), &st) != 0) {
            continue;  // its holder ended meanwhile
        }
        if (!S_ISREG(st.st_mode)) {
            why = "something that is no record (a link, a folder) stands at " + record + RemoveIt(record, "");
            break;
        }
        const std::string there = ReadSmall(record, kMaxHolderRecordBytes);
        HolderRecord holder;
        if (!ReadHolderRecord(there, holder)) {
            if (there.empty() && ::lstat(record.c_str(), &st) != 0) {
                continue;
            }
            why = "a record this terminal cannot read stands at " + record + RemoveIt(record, "");
            break;
        }
        if (OwnRecord(holder, mine)) {
            // This process's own, that it could not remove before: held again under its sign.
            if (there != text) {
                ::close(sign);
                sign = KeepSign(there);
                if (sign < 0) {
                    why = std::string("its sign cannot be kept (") + std::strerror(errno) + ")";
                    break;
                }
            }
            standing = there;
            taken = true;
            break;
        }
        const Judged judged = Judge(holder, there, mine);
        if (judged == Judged::Held) {
            why = "it is held by " + Holder(holder);
            break;
        }
        if (judged == Judged::OutOfSight) {
            why = "it is held by " + Holder(holder) +
                  " in a pid and network namespace this terminal cannot look into" + RemoveIt(record, " there");
            break;
        }
        if (judged == Judged::Elsewhere) {
            why = "it is held by " + Holder(holder) + RemoveIt(record, " there");
            break;
        }
        // Left behind: removed by one taker alone, while it is still the one judged so.
        const int taker = TakerOf(there);
        if (taker < 0) {
            why = "the record " + Holder(holder) + " left behind is being taken by another terminal";
            break;
        }
        if (ReadSmall(record, kMaxHolderRecordBytes) == there) {
            ::unlink(record.c_str());
        }
        ::close(taker);
    }
    ::unlink(made.c_str());
    qvp::FlushFolder(folder);
    if (!taken) {
        if (sign >= 0) {
            ::close(sign);
        }
        if (why.empty()) {
            why = "it was taken by another terminal each time";
        }
        return false;
    }
    held.text = standing;
    held.sign = sign;
    return true;
}

// Takes the lock how (LOCK_SH or LOCK_EX) on fd, polling without blocking while another holds it,
// within wait; waiting is told once, with lock, when the wait begins. 0 when it is held; else
// EWOULDBLOCK once the wait ran out, ECANCELED when its stop ended it, or the lock's error.
int LockWithin(int fd, int how, const std::string& lock, const TreeWaiting& waiting, const TreeWait& wait) {
    const int64_t until = qvp::RealMonotonicMs() + wait.ms;
    for (bool told = false;; told = true) {
        if (::flock(fd, how | LOCK_NB) == 0) {
            return 0;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return errno;
        }
        if (!told && waiting) {
            waiting(lock);
        }
        if (wait.Stopped()) {
            return ECANCELED;
        }
        if (qvp::RealMonotonicMs() >= until) {
            return EWOULDBLOCK;
        }
        ::usleep(kTreeWaitPollMs * 1000);
    }
}

// Why a lock was not had, for a log line.
std::string NotHad(const std::string& lock, int error, const TreeWait& wait) {
    if (error == ECANCELED) {
        return lock + " is held by another process, and the wait for it was given up";
    }
    if (error == EWOULDBLOCK) {
        return lock + " is held by another process, still after " + std::to_string(wait.ms / 1000) + " s";
    }
    return lock + " cannot be locked (" + std::strerror(error) + ")";
}

// Takes g_record_change_lock within wait: false when another thread held it all the wait long, or
// the wait's stop ended it (given_up).
bool TakeChangeTurn(const TreeWait& wait, bool& given_up) TRY_ACQUIRE(true, g_record_change_lock)
    NO_THREAD_SAFETY_ANALYSIS {
    for (const int64_t until = qvp::RealMonotonicMs() + wait.ms; !g_record_change_lock.try_lock();) {
        given_up = wait.Stopped();
        if (given_up || qvp::RealMonotonicMs() >= until) {
            return false;
        }
        ::usleep(kTreeWaitPollMs * 1000);
    }
    return true;
}

// Gives g_record_change_lock back, taken by TakeChangeTurn, when its scope ends.
class SCOPED_CAPABILITY ChangeTurn {
public:
    ChangeTurn() REQUIRES(g_record_change_lock) {}
    ~ChangeTurn() RELEASE() { g_record_change_lock.unlock(); }
    ChangeTurn(const ChangeTurn&) = delete;
    ChangeTurn& operator=(const ChangeTurn&) = delete;
};

}  // namespace

bool LocksUnsupported(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

bool TakeHolderRecord(const std::string& journal_folder, std::string& why) {
    const std::string folder = qvp::OsName(qvp::ResolvePath(journal_folder));
    const std::string record = folder + "/" + kHolderRecordName;
    qvp::ScopedLock hold(g_records_lock);
    RecordHeld& held = g_records[record];
    if (held.holds == 0 && !MakeRecord(folder, record, held, why)) {
        g_records.erase(record);
        why = "the install tree's holder record " + record + ": " + why;
        return false;
    }
    ++held.holds;
    return true;
}

void GiveHolderRecord(const std::string& journal_folder) {
    const std::string folder = qvp::OsName(qvp::ResolvePath(journal_folder));
    const std::string record = folder + "/" + kHolderRecordName;
    qvp::ScopedLock hold(g_records_lock);
    const auto it = g_records.find(record);
    if (it == g_records.end() || --it->second.holds > 0) {
        return;
    }
    // Only while it still stands as this process made it: the host may have been renamed since.
    if (ReadSmall(record, kMaxHolderRecordBytes) == it->second.text) {
        ::unlink(record.c_str());
        qvp::FlushFolder(folder);
    }
    ::close(it->second.sign);
    g_records.erase(it);
}

bool HoldsHolderRecord(const std::string& journal_folder) {
    const std::string record = qvp::OsName(qvp::ResolvePath(journal_folder)) + "/" + kHolderRecordName;
    qvp::ScopedLock hold(g_records_lock);
    return g_records.count(record) != 0;
}

bool WithRecordHeld(const std::string& journal_folder, const std::function<bool()>& change,
                    const TreeWaiting& waiting, const TreeWait& wait, std::string& why, bool* stopped) {
    if (stopped) {
        *stopped = false;
    }
    const std::string lock = qvp::OsName(qvp::ResolvePath(journal_folder)) + "/" + qvp::kRecordLockName;
    // Another thread of this process writes the record: a moment, or a wait of its own, bounded.
    bool given_up = false;
    if (!TakeChangeTurn(wait, given_up)) {
        why = NotHad(lock + " (by this process)", given_up ? ECANCELED : EWOULDBLOCK, wait);
        if (stopped) {
            *stopped = given_up;
        }
        return false;
    }
    const ChangeTurn turn;
    // Written to, so that an exclusive lock can be had where flock is a lock of the file server's
    // (NFS); read-only where another user made it, as a lock of this host's.
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EACCES) {
        fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
        why = lock + " cannot be opened (" + std::strerror(errno) + ")";
        return false;
    }
    struct Held {
        int fd;
        const std::string* by_record;  // the journal folder, when held through the holder record
        ~Held() {
            if (by_record != nullptr) {
                GiveHolderRecord(*by_record);
            }
            ::close(fd);
        }
    } held{fd, nullptr};
    // Another writes the record: a moment, or an updater's install.
    const int error = LockWithin(fd, LOCK_EX, lock, waiting, wait);
    if (error != 0) {
        if (!LocksUnsupported(error)) {
            why = NotHad(lock, error, wait);
            if (stopped) {
                *stopped = error == ECANCELED;
            }
            return false;
        }
        if (!TakeHolderRecord(journal_folder, why)) {
            return false;
        }
        held.by_record = &journal_folder;
    }
    return change();
}

TreeHold::TreeHold(const std::string& journal_folder, Mode mode, const TreeWaiting& waiting, const TreeWait& wait)
    : journal_(journal_folder) {
    const std::string lock = qvp::OsName(qvp::ResolvePath(journal_folder)) + "/" + kTreeLockName;
    fd_ = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        why_ = lock + " cannot be opened (" + std::strerror(errno) + ")";
        return;
    }
    // The start's sweep holds the tree alone for a moment only; the sweep waits for nothing.
    const int error = mode == Mode::Shared ? LockWithin(fd_, LOCK_SH, lock, waiting, wait)
                                           : (::flock(fd_, LOCK_EX | LOCK_NB) == 0 ? 0 : errno);
    if (error == 0) {
        held_ = true;
        return;
    }
    ::close(fd_);
    fd_ = -1;
    if (mode == Mode::Alone && error == EWOULDBLOCK) {
        why_ = "a put-in-place is under way";
    } else if (!LocksUnsupported(error)) {
        why_ = NotHad(lock, error, wait);
        stopped_ = error == ECANCELED;
    } else if (TakeHolderRecord(journal_folder, why_)) {
        held_ = by_record_ = true;
    }
}

TreeHold::~TreeHold() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (by_record_) {
        GiveHolderRecord(journal_);
    }
}

}  // namespace qvterm
