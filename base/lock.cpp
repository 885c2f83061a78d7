// Reader/writer lock on the platform's events and critical section.
#include "base/lock.h"

namespace qvb {

void RWLockReader::lock() {
    m_rw->readlock(INFINITE);
}
bool RWLockReader::trylock() {
    return m_rw->readlock(0);
}
void RWLockReader::unlock() {
    m_rw->unlockrw();
}

void RWLockWriter::lock() {
    m_rw->writelock(INFINITE);
}
bool RWLockWriter::trylock() {
    return m_rw->writelock(0);
}
void RWLockWriter::unlock() {
    m_rw->unlockrw();
}

ReadWriteLock::ReadWriteLock() = default;

bool ReadWriteLock::wait_until_free(bool for_writer, uint32_t milliseconds) {
    bool busy = false;
    {
        std::lock_guard<qvp::CriticalSection> hold(m_cs);
        busy = for_writer ? m_state != kFree : m_state == kWriting;
    }
    // The free event is manual-reset and only the gate holder can take the lock, so a release
    // between the look and the wait is not lost.
    return !busy || m_free.wait(milliseconds);
}

bool ReadWriteLock::readlock(uint32_t milliseconds) {
    if (!m_entry.wait(milliseconds)) {
        return false;
    }
    if (!wait_until_free(false, milliseconds)) {
        m_entry.set();
        return false;
    }
    {
        std::lock_guard<qvp::CriticalSection> hold(m_cs);
        ++m_readers;
        m_state = kReading;
        m_free.reset();
    }
    m_entry.set();
    return true;
}

bool ReadWriteLock::writelock(uint32_t milliseconds) {
    if (!m_entry.wait(milliseconds)) {
        return false;
    }
    if (!wait_until_free(true, milliseconds)) {
        m_entry.set();
        return false;
    }
    {
        std::lock_guard<qvp::CriticalSection> hold(m_cs);
        m_state = kWriting;
        m_free.reset();
    }
    m_entry.set();
    return true;
}

bool ReadWriteLock::unlockrw() {
    std::lock_guard<qvp::CriticalSection> hold(m_cs);
    if (m_state == kReading) {
        if (--m_readers == 0) {
            m_state = kFree;
            m_free.set();
        }
    } else if (m_state == kWriting) {
        m_state = kFree;
        m_free.set();
    }
    return true;
}

}  // namespace qvb
