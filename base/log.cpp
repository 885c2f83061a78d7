// CLog: daily text log files below the Log folder, opened and closed for every line.
#include "base/log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>

#include "base/folders.h"
#include "base/fstr.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "platform/sys/wall_time.h"

namespace {

// Indexed by level number, so it needs kMaxLevel + 1 entries; _write_logline falls back to entry 0
// for a level outside that range.
constexpr const char* kTags[6] = {"  ", "ER", "WN", "EV", "DT", "DB"};
constexpr int kMaxLevel = 5;

qvp::CheckedMutex g_time_mutex;
std::optional<std::tm> g_pinned_time GUARDED_BY(g_time_mutex);

// Packs the date into one decimal number: 5 March 2024 (tm_year 124, tm_mon 2, tm_mday 5) gives
// 20240305. No real date gives 0, which lets _check_logpath take day_ == 0 as "no path yet".
uint32_t day_of(const std::tm& t) {
    return static_cast<uint32_t>((t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
}

std::string stamp_header(const std::tm& t) {
    return qvb::fstr_format("Date:%04d-%02d-%02d Time:%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                            t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

}  // namespace

std::tm QVLogNow() {
    {
        qvp::ScopedLock guard(g_time_mutex);
        if (g_pinned_time) {
            return *g_pinned_time;
        }
    }
    return qvp::LocalNow();
}

void QVSetLogTimeForTests(const std::tm* now) {
    qvp::ScopedLock guard(g_time_mutex);
    if (now != nullptr) {
        g_pinned_time = *now;
    } else {
        g_pinned_time.reset();
    }
}

// The start header carries the time of construction, not of the first line; it waits in header_
// until a line reaches a file.
CLog::CLog(const std::string& name, bool per_day_folder)
    : name_(qvb::fstr_upper(name)), per_day_folder_(per_day_folder), header_(stamp_header(QVLogNow())) {}

CLog::~CLog() = default;

namespace {

// A file written less than this before its time was taken may change again within the same
// time stamp: its level is read again at the next look.
constexpr int64_t kSettledNs = 2'000'000'000;

// Wall-clock time, because it is compared with a file's modification time; a tick count would not
// be comparable.
int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

void CLog::_update_loglevel() {
    const uint32_t now = GetTickCount();
    // The acquire load pairs with the release store at the end: a thread that sees the flag set
    // also sees the level stored before it.
    if (level_checked_.load(std::memory_order_acquire) &&
        qvp::TickElapsed(last_check_.load(std::memory_order_relaxed), now) < kLogLevelRecheckMs) {
        return;
    }
    // The first reading is waited for, so that no line goes before the level is known; a later
    // one is left to the thread already at it, and lines go on at the level they had.
    if (level_checked_.load(std::memory_order_acquire)) {
        if (!level_lock_.try_lock()) {
            return;
        }
    } else {
        level_lock_.lock();
    }
    if (level_checked_.load(std::memory_order_relaxed) &&
        qvp::TickElapsed(last_check_.load(std::memory_order_relaxed), now) < kLogLevelRecheckMs) {
        level_lock_.unlock();
        return;  // another thread looked meanwhile
    }
    // Stored before the file is looked at, so after the first reading other threads skip the check
    // while this one is busy with the disk.
    last_check_.store(now, std::memory_order_relaxed);

    LevelFile file;
    const std::string sys = qvGetSysPath(0);
    if (!sys.empty()) {
        file.path = qvCombinePath(sys, "QVDM.INI");
        struct stat st {};
        // Anything but a regular file counts as none: a FIFO would hold the reading, and with it
        // every log's first line, for good.
        if (::stat(qvp::OsPath(file.path).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            file.exists = true;
            file.device = st.st_dev;
            file.inode = st.st_ino;
            file.size = static_cast<uint64_t>(st.st_size);
            file.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        }
    }
    // The INI is parsed on the first look, when the last reading was not settled, or when the
    // file's identity, size or time differs. Otherwise the single stat is the whole cost and the
    // level stands.
    const bool read = !level_checked_.load(std::memory_order_relaxed) || !level_file_.settled || !(file == level_file_);
    int level = level_.load(std::memory_order_relaxed);
    if (read) {
        // A file changed 1 s ago is unsettled and gets parsed again at the next look; one changed
        // 3 s ago is settled. A modification time in the future gives a negative age and stays
        // unsettled. A missing file counts as settled.
        file.settled = !file.exists || NowNs() - file.mtime_ns > kSettledNs;
        level = 0;
        if (file.exists) {
            level = static_cast<int32_t>(GetPrivateProfileInt("LOG", "LOGLEVEL", 0, file.path.c_str()));
        }
        // A LOGLEVEL of 9 becomes 5 and -3 becomes 0; a missing file or key also ends as 0.
        level = std::clamp(level, 0, kMaxLevel);
        level_file_ = std::move(file);
    }
    if (level != level_.load(std::memory_order_relaxed)) {
        // level_note_ is used up by _write_logline under lock_, so it is set under the same lock.
        // The order is level_lock_ first, then lock_; taking them the other way round could
        // deadlock.
        qvb::ScopedLock guard(lock_);
        level_.store(level, std::memory_order_relaxed);
        level_note_ = qvb::fstr_format("LOGLEVEL=%d", level);
    }
    level_checked_.store(true, std::memory_order_release);
    level_lock_.unlock();
}

bool CLog::IsLevelEnable(const LOG_LEVEL& level) {
    _update_loglevel();
    const int current = level_.load(std::memory_order_relaxed);
    // At level 2, levels 1 and 2 are enabled and 3 is not. At level 0 the answer is false even for
    // level 0.
    return current != 0 && current >= level;
}

void CLog::_write_level(int level, const char* format, va_list args) {
    _update_loglevel();
    const int current = level_.load(std::memory_order_relaxed);
    if (current < level) {
        return;
    }
    // The measuring pass uses up its va_list, so it runs on a copy and leaves args for the real
    // formatting.
    va_list measure;
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0) {
        return;
    }
    std::string text(static_cast<size_t>(n), '\0');
    // The size passed includes the terminator: for two characters it is 3, and the final zero
    // lands on the string's own terminator.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    _write_logline(level, text);
}

#define QV_LOG_LEVEL_METHOD(method, level)       \
    void CLog::method(const char* format, ...) { \
        va_list args;                            \
        va_start(args, format);                  \
        _write_level(level, format, args);       \
        va_end(args);                            \
    }

QV_LOG_LEVEL_METHOD(Error, LL_ERROR)
QV_LOG_LEVEL_METHOD(Warn, LL_WARN)
QV_LOG_LEVEL_METHOD(Event, LL_EVENT)
QV_LOG_LEVEL_METHOD(Detail, LL_DETAIL)
QV_LOG_LEVEL_METHOD(Debug, LL_DEBUG)

#undef QV_LOG_LEVEL_METHOD

bool CLog::_check_logpath(const std::tm& now) {
    const uint32_t today = day_of(now);
    const unsigned generation = qvInstallRootGeneration();
    // The caller holds lock_. The path is kept until the day or the install root changes.
    if (today == day_ && generation == generation_) {
        return true;
    }
    const std::string folder =
        per_day_folder_ ? qvGetLogPath(qvb::fstr_format("%08u", today)) : qvGetLogPath(0);
    // day_ and generation_ are still the old ones here, so the next line tries again.
    if (folder.empty()) {
        return false;
    }
    // Must run before path_ is replaced, since the header names the previous file. A new install
    // root on the same day changes the path without this header.
    if (day_ != 0 && day_ != today) {
        header_ = stamp_header(now) + "\n**THIS IS A CONTINUING LOG**\nthe previous file is [" + path_ + "]";
    }
    day_ = today;
    generation_ = generation;
    path_ = qvCombinePath(folder, qvb::fstr_format("%s-%u.LOG", name_.c_str(), today));
    return true;
}

void CLog::_write_logline(int level, const std::string& text) {
    const std::tm now = QVLogNow();
    qvb::ScopedLock guard(lock_);
    if (!_check_logpath(now)) {
        return;
    }
    // If the file can't be opened the line is dropped, but header_ and level_note_ stay for the
    // next line that gets through.
    FILE* f = std::fopen(qvp::OsName(path_).c_str(), "a");
    if (f == nullptr) {
        return;
    }
    if (!header_.empty()) {
        std::fprintf(f,
                     "\n===================  Start Log  ==================\n%s"
                     "\n==================================================\n",
                     header_.c_str());
        header_.clear();
    }
    if (!level_note_.empty()) {
        std::fprintf(f, "%s\n", level_note_.c_str());
        level_note_.clear();
    }
    const char* tag = level >= 0 && level <= kMaxLevel ? kTags[level] : kTags[0];
    std::fprintf(f, "%02d:%02d:%02d %s> %s\n", now.tm_hour, now.tm_min, now.tm_sec, tag, text.c_str());
    std::fclose(f);
}
