// Lock rules the compiler checks: clang's thread-safety analysis (-Wthread-safety) proves that
// GUARDED_BY data is touched only under its lock, that REQUIRES functions are called with it
// held and that locks are taken in ACQUIRED_AFTER order. The marks are no-ops under gcc; the
// CI's lock-rules stage compiles the annotated libraries with clang to check them.
//
// std::mutex carries no marks in libstdc++, so annotated code locks a qvp::CheckedMutex through
// qvp::ScopedLock (or qvp::UniqueLock where a condition variable waits).
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define QV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QV_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) QV_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY QV_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(lock) QV_THREAD_ANNOTATION(guarded_by(lock))
#define PT_GUARDED_BY(lock) QV_THREAD_ANNOTATION(pt_guarded_by(lock))
#define ACQUIRED_AFTER(...) QV_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define ACQUIRED_BEFORE(...) QV_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define REQUIRES(...) QV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) QV_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) QV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) QV_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) QV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) QV_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) QV_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) QV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) QV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(lock) QV_THREAD_ANNOTATION(lock_returned(lock))
#define NO_THREAD_SAFETY_ANALYSIS QV_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace qvp {

// A std::mutex the analysis knows as a lock. Header-only: it costs what std::mutex costs.
class CAPABILITY("mutex") CheckedMutex {
public:
    CheckedMutex() = default;
    CheckedMutex(const CheckedMutex&) = delete;
    CheckedMutex& operator=(const CheckedMutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

    // For std::unique_lock and condition variables; the analysis does not follow it.
    std::mutex& native() { return mutex_; }

private:
    std::mutex mutex_;
};

// Holds a CheckedMutex for its scope.
class SCOPED_CAPABILITY ScopedLock {
public:
    explicit ScopedLock(CheckedMutex& m) ACQUIRE(m) : mutex_(m) { mutex_.lock(); }
    ~ScopedLock() RELEASE() { mutex_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CheckedMutex& mutex_;
};

// Holds a CheckedMutex for its scope and lends it to a condition variable's waits (which
// release and retake it; the guarded data is read again after each wait).
class SCOPED_CAPABILITY UniqueLock {
public:
    explicit UniqueLock(CheckedMutex& m) ACQUIRE(m) : lock_(m.native()) {}
    ~UniqueLock() RELEASE() {}
    UniqueLock(const UniqueLock&) = delete;
    UniqueLock& operator=(const UniqueLock&) = delete;

    // Let go early and take again (for calls that must run without the lock).
    void unlock() RELEASE() { lock_.unlock(); }
    void lock() ACQUIRE() { lock_.lock(); }

    std::unique_lock<std::mutex>& native() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace qvp
