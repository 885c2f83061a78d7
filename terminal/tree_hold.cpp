// TreeHold: a lock on the journal folder's "tree.lock", or the tree's holder record where that
// folder takes no locks. The record is made whole under a name of this process's own and linked
// to its name, which fails while any record stands there; one left behind is removed only on the
// host and boot that made it, once its process is gone, by one taker at a time. WithRecordHeld: a
// lock on "record.lock" beside it, or the holder record.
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
#include "terminal/internal/put_in_place_journal.h"

namespace qvterm {

namespace {

constexpr char kTreeLockName[] = "tree.lock";

std::atomic<unsigned> g_record_count{0};

// The holds of holder records this process has, by the record's on-disk path.
qvp::CheckedMutex g_records_lock;
std::map<std::string, int> g_records GUARDED_BY(g_records_lock);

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

std::string BootId() {
    std::string id = ReadSmall("/proc/sys/kernel/random/boot_id", 64);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) {
        id.pop_back();
    }
    return id;
}

std::string HostName() {
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

// When process pid started, in clock ticks after boot; 0 when that cannot be read.
uint64_t StartOf(long pid) {
    const std::string stat = ReadSmall("/proc/" + std::to_string(pid) + "/stat", 4096);
    // The name, in parentheses, may hold anything: the fields that follow come after its last ')'.
    size_t at = stat.rfind(')');
    if (at == std::string::npos) {
        return 0;
    }
    // Field 22, the start time: the blank before it is the 20th after the name.
    for (int field = 3; field <= 22 && at != std::string::npos; ++field) {
        at = stat.find(' ', at + 1);
    }
    return at == std::string::npos ? 0 : std::strtoull(stat.c_str() + at + 1, nullptr, 10);
}

HolderRecord Mine() {
    return {HostName(), BootId(), static_cast<long>(::getpid()), StartOf(::getpid())};
}

// Whether the record was left behind: made on this host and boot by a process that is gone, or
// whose id another process has now.
bool LeftBehind(const HolderRecord& record, const HolderRecord& mine) {
    if (record.host != mine.host || record.boot != mine.boot || mine.boot.empty()) {
        return false;
    }
    if (qvp::ProcessGone(static_cast<int>(record.pid))) {
        return true;
    }
    const uint64_t start = StartOf(record.pid);
    return start != 0 && start != record.start;
}

// One taker at a time of the record left behind whose text is text, among the processes of this
// host (those that may take it for left behind): a name of the host's own, gone with its process.
// The socket, or -1 when another holds that name.
int TakerOf(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : text) {
        h = (h ^ c) * 1099511628211ull;
    }
    char name[64];
    const int length = std::snprintf(name, sizeof name, "%cqvterminal-holder-%016llx", '\0',
                                     static_cast<unsigned long long>(h));
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name, static_cast<size_t>(length));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr),
                          static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Who the record says holds the tree, for a log line.
std::string Holder(const HolderRecord& record) {
    return "process " + std::to_string(record.pid) + " on host " + record.host;
}

bool MakeRecord(const std::string& folder, const std::string& record, std::string& why) {
    const HolderRecord mine = Mine();
    const std::string text = HolderRecordText(mine);
    if (text.empty()) {
        why = "this host's name or boot cannot be told";
        return false;
    }
    const std::string made = folder + "/" + kHolderRecordName + "." + std::to_string(::getpid()) + "." +
                             std::to_string(g_record_count.fetch_add(1)) + ".tmp";
    ::unlink(made.c_str());
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::string("it cannot be made (") + std::strerror(errno) + ")";
        return false;
    }
    bool written = qvp::WriteAll(fd, text) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written) {
        why = std::string("it cannot be written (") + std::strerror(errno) + ")";
        ::unlink(made.c_str());
        return false;
    }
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
        const std::string there = ReadSmall(record, kMaxHolderRecordBytes);
        HolderRecord holder;
        if (there.empty() && ::access(record.c_str(), F_OK) != 0) {
            continue;  // its holder ended meanwhile
        }
        if (!ReadHolderRecord(there, holder)) {
            why = "a record no terminal wrote stands at " + record + " (remove it once no terminal runs from the tree)";
            break;
        }
        if (holder.host == mine.host && holder.boot == mine.boot && holder.pid == mine.pid &&
            holder.start == mine.start) {
            taken = true;  // this process's own, that it could not remove before
            break;
        }
        if (!LeftBehind(holder, mine)) {
            why = "it is held by " + Holder(holder) +
                  (holder.host == mine.host ? std::string()
                                            : " (remove " + record + " once no terminal runs from the tree there)");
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
    if (!taken && why.empty()) {
        why = "it was taken by another terminal each time";
    }
    return taken;
}

}  // namespace

bool LocksUnsupported(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

bool TakeHolderRecord(const std::string& journal_folder, std::string& why) {
    const std::string folder = qvp::OsName(qvp::ResolvePath(journal_folder));
    const std::string record = folder + "/" + kHolderRecordName;
    qvp::ScopedLock hold(g_records_lock);
    int& holds = g_records[record];
    if (holds == 0 && !MakeRecord(folder, record, why)) {
        g_records.erase(record);
        why = "the install tree's holder record " + record + ": " + why;
        return false;
    }
    ++holds;
    return true;
}

void GiveHolderRecord(const std::string& journal_folder) {
    const std::string folder = qvp::OsName(qvp::ResolvePath(journal_folder));
    const std::string record = folder + "/" + kHolderRecordName;
    qvp::ScopedLock hold(g_records_lock);
    const auto it = g_records.find(record);
    if (it == g_records.end() || --it->second > 0) {
        return;
    }
    g_records.erase(it);
    // Only while it is still this process's.
    HolderRecord there;
    const HolderRecord mine = Mine();
    if (ReadHolderRecord(ReadSmall(record, kMaxHolderRecordBytes), there) && there.host == mine.host &&
        there.boot == mine.boot && there.pid == mine.pid && there.start == mine.start) {
        ::unlink(record.c_str());
        qvp::FlushFolder(folder);
    }
}

bool HoldsHolderRecord(const std::string& journal_folder) {
    const std::string record = qvp::OsName(qvp::ResolvePath(journal_folder)) + "/" + kHolderRecordName;
    qvp::ScopedLock hold(g_records_lock);
    return g_records.count(record) != 0;
}

bool WithRecordHeld(const std::string& journal_folder, const std::function<bool()>& change,
                    const std::function<void()>& waiting, std::string& why) {
    qvp::ScopedLock one(g_record_change_lock);
    const std::string lock = qvp::OsName(qvp::ResolvePath(journal_folder)) + "/" + qvp::kRecordLockName;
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
    int result = ::flock(fd, LOCK_EX | LOCK_NB);
    if (result != 0 && errno == EWOULDBLOCK) {
        // Another writes the record: a moment, or an updater's install.
        if (waiting) {
            waiting();
        }
        do {
            result = ::flock(fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
    }
    if (result != 0) {
        const int error = errno;
        if (!LocksUnsupported(error)) {
            why = lock + " cannot be locked (" + std::strerror(error) + ")";
            return false;
        }
        if (!TakeHolderRecord(journal_folder, why)) {
            return false;
        }
        held.by_record = &journal_folder;
    }
    return change();
}

TreeHold::TreeHold(const std::string& journal_folder, Mode mode, const std::function<void()>& waiting)
    : journal_(journal_folder) {
    const std::string lock = qvp::OsName(qvp::ResolvePath(journal_folder)) + "/" + kTreeLockName;
    fd_ = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        why_ = lock + " cannot be opened (" + std::strerror(errno) + ")";
        return;
    }
    const int how = mode == Mode::Shared ? LOCK_SH : LOCK_EX;
    int result = ::flock(fd_, how | LOCK_NB);
    if (result != 0 && errno == EWOULDBLOCK && mode == Mode::Shared) {
        // The start's sweep: it holds the tree for a moment only.
        if (waiting) {
            waiting();
        }
        do {
            result = ::flock(fd_, how);
        } while (result != 0 && errno == EINTR);
    }
    if (result == 0) {
        held_ = true;
        return;
    }
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) {
        why_ = "a put-in-place is under way";
    } else if (!LocksUnsupported(error)) {
        why_ = lock + " cannot be locked (" + std::strerror(error) + ")";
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
