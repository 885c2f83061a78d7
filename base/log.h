// CLog: the daily text log whose detail follows [LOG] LOGLEVEL of QVDM.INI, looked at at most
// every ~2 s and read again only when the file's size or time changed. Any thread; lines of
// different threads never interleave within a file, and no line waits for the level's reading.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <string>

#include "base/lock.h"
#include "base/core_export.h"

enum LOG_LEVEL : int {
    LL_ERROR = 1,   // "ER"
    LL_WARN = 2,    // "WN"
    LL_EVENT = 3,   // "EV"
    LL_DETAIL = 4,  // "DT"
    LL_DEBUG = 5,   // "DB"
};

// How long a read LOGLEVEL is trusted, in platform ticks (ms).
inline constexpr uint32_t kLogLevelRecheckMs = 2001;

class QV_CORE_API CLog {
public:
    // Files are Log/NAME-yyyymmdd.LOG, or Log/yyyymmdd/NAME-yyyymmdd.LOG with per_day_folder.
    CLog(const std::string& name, bool per_day_folder);
    ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // True when logging is on and lines of `level` are written.
    bool IsLevelEnable(const LOG_LEVEL& level);

    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Event(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Detail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    void _update_loglevel();
    // Today's file; false when there is no log folder.
    bool _check_logpath(const std::tm& now) REQUIRES(lock_);
    void _write_logline(int level, const std::string& text);
    void _write_level(int level, const char* format, va_list args);

    const std::string name_;  // upper-cased
    const bool per_day_folder_;
    std::atomic<int> level_{0};
    std::atomic<bool> level_checked_{false};
    std::atomic<uint32_t> last_check_{0};  // tick of the last look at LOGLEVEL

    // QVDM.INI as it was when its level was read: the level stands until this changes.
    struct LevelFile {
        std::string path;
        bool exists = false;
        uint64_t device = 0, inode = 0, size = 0;
        int64_t mtime_ns = 0;
        bool settled = false;  // written well before it was read, so no later write hides in its time
        bool operator==(const LevelFile& o) const {
            return path == o.path && exists == o.exists && device == o.device && inode == o.inode &&
                   size == o.size && mtime_ns == o.mtime_ns;
        }
    };
    // One thread reads the level at a time, outside lock_; taken before lock_ when both are.
    qvp::CheckedMutex level_lock_ ACQUIRED_BEFORE(lock_);
    LevelFile level_file_ GUARDED_BY(level_lock_);

    qvb::CriticalSection lock_{1024};
    uint32_t day_ GUARDED_BY(lock_) = 0;         // yyyymmdd of path_, 0 before the first line
    unsigned generation_ GUARDED_BY(lock_) = 0;  // install root that path_ was made under
    std::string path_ GUARDED_BY(lock_);
    std::string header_ GUARDED_BY(lock_);      // written before the next line when not empty
    std::string level_note_ GUARDED_BY(lock_);  // "LOGLEVEL=%d" after a change
};

// The wall-clock time logs stamp their lines with; a test may pin it (null: the real clock).
QV_CORE_API std::tm QVLogNow();
QV_CORE_API void QVSetLogTimeForTests(const std::tm* now);
