// The lock family every file of the system uses: Lockable with critical sections, mutexes, a
// do-nothing lock and a writer-preferring reader/writer lock, plus the ScopedLock guard.
// Every lock may be taken and released from any thread.
#pragma once

#include <cstdint>

#include "platform/sys/sync.h"
#include "platform/sys/thread_annotations.h"
#include "base/core_export.h"

namespace qvb {

class QV_CORE_API CAPABILITY("mutex") Lockable {
public:
    virtual void lock() ACQUIRE() = 0;
    virtual bool trylock() TRY_ACQUIRE(true) = 0;
    virtual void unlock() RELEASE() = 0;

protected:
    // Locks are destroyed through their own type, never through this interface.
    ~Lockable() = default;
};

class QV_CORE_API FakeLockObject final : public Lockable {
public:
    void lock() override {}
    bool trylock() override { return true; }
    void unlock() override {}
};

// Re-entrant for the holding thread.
class QV_CORE_API Mutex final : public Lockable {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() override { m_mutex.lock(); }
    bool trylock() override { return m_mutex.try_lock(); }
    void unlock() override { m_mutex.unlock(); }

private:
    qvp::Mutex m_mutex;
};

// Re-entrant for the holding thread; the lock of every process-wide cache and queue.
class QV_CORE_API CAPABILITY("mutex") CriticalSection final : public Lockable {
public:
    explicit CriticalSection(uint32_t spin_count = 1024) : m_cs(spin_count) {}
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock() ACQUIRE() override { m_cs.lock(); }
    bool trylock() TRY_ACQUIRE(true) override { return m_cs.try_lock(); }
    void unlock() RELEASE() override { m_cs.unlock(); }

private:
    qvp::CriticalSection m_cs;
};

class ReadWriteLock;

// The reading side of a ReadWriteLock as a Lockable; copies refer to the same lock.
class QV_CORE_API RWLockReader final : public Lockable {
public:
    explicit RWLockReader(ReadWriteLock& rw) : m_rw(&rw) {}
    void lock() override;
    bool trylock() override;
    void unlock() override;

private:
    ReadWriteLock* m_rw;
};

// The writing side of a ReadWriteLock as a Lockable; copies refer to the same lock.
class QV_CORE_API RWLockWriter final : public Lockable {
public:
    explicit RWLockWriter(ReadWriteLock& rw) : m_rw(&rw) {}
    void lock() override;
    bool trylock() override;
    void unlock() override;

private:
    ReadWriteLock* m_rw;
};

// Many readers or one writer. A writer that has to wait keeps the entry gate, so no reader
// arriving after it gets in first. Not re-entrant: a holder asking again for writing waits
// for itself until its time-out. Each of the two waits of a call may take the whole time-out.
class QV_CORE_API ReadWriteLock {
public:
    ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    bool readlock(uint32_t milliseconds);
    bool writelock(uint32_t milliseconds);
    // Releases one hold of either kind; always true.
    bool unlockrw();

    RWLockReader& Reader() { return m_reader; }
    RWLockWriter& Writer() { return m_writer; }

private:
    enum : int32_t { kFree = 0, kReading = 1, kWriting = 2 };

    // Waits until no writer (or, for a writer, nobody) is inside; the gate is held.
    bool wait_until_free(bool for_writer, uint32_t milliseconds);

    qvp::CriticalSection m_cs;  // guards m_state, m_readers and the setting of m_free
    int32_t m_state = kFree;
    int32_t m_readers = 0;
    qvp::Event m_free{true, false};  // manual reset; set whenever the lock becomes free
    // Serialises taking the lock. An auto-reset event used as a gate, because a waiting taker
    // needs a time-out and the gate is always given back by the thread that took it.
    qvp::Event m_entry{false, true};
    RWLockReader m_reader{*this};
    RWLockWriter m_writer{*this};
};

// Holds a lock for a scope.
class QV_CORE_API SCOPED_CAPABILITY ScopedLock {
public:
    explicit ScopedLock(Lockable& lock) ACQUIRE(lock) : m_lock(&lock) {
        m_lock->lock();
        m_owns = true;
    }
    ~ScopedLock() RELEASE() {
        if (m_owns) {
            m_lock->unlock();
        }
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Lockable* m_lock;
    bool m_owns = false;
};

}  // namespace qvb
