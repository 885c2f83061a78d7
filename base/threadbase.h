// threadbase: the base of every worker thread of the system. A derived thread overrides
// execute_signal and/or execute_timeout (a few override execute itself); the loop runs on
// its own thread, start/stop/signal may be called from any thread.
//
// Ownership: a thread object is made with make_thread<T>(...) and held by std::shared_ptr.
// The running thread holds a reference of its own for its whole loop, so the object outlives
// the loop whatever the owner does. When the owner's last handle goes:
// - a thread that is not auto-delete is stopped: its owner's destruction ends it;
// - an auto-delete thread belongs to itself: it goes on to the end of its loop and is then
//   freed by its own last reference. stop() on it only asks it to end and never waits.
// A thread that does not end within the stop wait is logged and left running, never killed:
// its object, events and locks stay valid until its loop ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/sys/sync.h"
#include "platform/sys/thread.h"
#include "base/core_export.h"

namespace qvb {

class QV_CORE_API threadbase {
public:
    // Not started. A null name leaves the name empty.
    threadbase(const char* name, uint32_t interval_ms, bool auto_delete);
    virtual ~threadbase();
    threadbase(const threadbase&) = delete;
    threadbase& operator=(const threadbase&) = delete;

    // True, doing nothing, while the thread exists. False when the object was not made by
    // make_thread, when a loop left running by an earlier stop has not ended yet, or when
    // the thread cannot be created.
    bool start();
    // Asks the loop to end. Unless auto-delete, waits up to the stop wait for it and then
    // forgets the thread; one that has not ended is logged and left running.
    void stop();
    // True from start until stop (or, for auto-delete, until the loop has ended).
    bool is_started() const;
    // Wakes the loop for one execute_signal; signals are not counted. Nothing when not started.
    void signal();
    std::string get_name() const;
    void set_name(const std::string& name);

    // How long stop waits for the loop to end (5000 ms unless changed, e.g. by tests).
    void set_stop_wait(uint32_t ms);

    // The body of the thread: runs execute, then gives up the thread's own reference.
    static unsigned fn_thread_process(std::shared_ptr<threadbase> self);

protected:
    // Only for derived threads: empty name, no time-outs, not auto-delete.
    threadbase() : threadbase(nullptr, INFINITE, false) {}

    // The default loop: waits for the stop event (first) or the signal event with the
    // interval as time-out and calls execute_signal or execute_timeout; either may set
    // stop to end the loop. Its result is the thread's exit code.
    virtual unsigned execute();
    virtual void execute_signal(bool& stop);
    virtual void execute_timeout(bool& stop);

    // The events of the running loop, for derived loops that wait themselves.
    qvp::Event& stop_event() { return m_stop; }
    qvp::Event& signal_event() { return m_signal; }
    uint32_t interval() const { return m_interval; }

private:
    template <class T, class... Args>
    friend std::shared_ptr<T> make_thread(Args&&... args);

    // Called when the owner's last handle goes.
    void owner_released();

    // Guards m_thread, m_name and m_stop_wait; the events are set under it so that they are
    // never set for a loop that is being replaced.
    mutable qvp::CriticalSection m_lock;
    std::unique_ptr<qvp::Thread> m_thread;  // null while not started
    const uint32_t m_interval;
    // Live as long as the object, so a loop left running keeps valid events.
    qvp::Event m_stop{true, false};
    qvp::Event m_signal{false, false};
    std::string m_name;
    const bool m_auto_delete;
    uint32_t m_stop_wait = 5000;
    // True from start until the loop has returned; read by start to refuse a second loop.
    std::atomic<bool> m_running{false};
    // The reference the thread takes for its loop.
    std::weak_ptr<threadbase> m_self;
};

// Makes a thread object and the owner's handle to it (see the ownership note above).
template <class T, class... Args>
std::shared_ptr<T> make_thread(Args&&... args) {
    static_assert(std::is_base_of_v<threadbase, T>, "make_thread makes threadbase objects");
    std::shared_ptr<T> object = std::make_shared<T>(std::forward<Args>(args)...);
    object->m_self = object;
    T* raw = object.get();
    return std::shared_ptr<T>(raw, [object = std::move(object)](T*) mutable {
        object->owner_released();
        object.reset();
    });
}

}  // namespace qvb
