// Worker-thread base on the platform's threads and events.
#include "base/threadbase.h"

#include <array>
#include <exception>
#include <mutex>

#include "base/core_log.h"

// Thread failures go to the base library's log. Used where nothing may be thrown (a thread's
// top, stop): the arguments are made inside the try, and a failure to log is swallowed.
#define QV_LOG_THREAD_ERROR(...)            \
    do {                                    \
        try {                               \
            QVCoreLog().Error(__VA_ARGS__); \
        } catch (...) {                     \
        }                                   \
    } while (0)

namespace qvb {

namespace {

constexpr unsigned kThreadFailed = 0xFFFFFFFF;

}  // namespace

threadbase::threadbase(const char* name, uint32_t interval_ms, bool auto_delete)
    : m_interval(interval_ms), m_name(name ? name : ""), m_auto_delete(auto_delete) {}

threadbase::~threadbase() {
    stop();
}

bool threadbase::start() {
    std::lock_guard<qvp::CriticalSection> hold(m_lock);
    if (m_thread) {
        return true;
    }
    if (m_running.load(std::memory_order_acquire)) {
        QV_LOG_THREAD_ERROR("thread '%s': not started, its earlier loop is still running", m_name.c_str());
        return false;
    }
    std::shared_ptr<threadbase> self = m_self.lock();
    if (!self) {
        QV_LOG_THREAD_ERROR("thread '%s': not started, not made by make_thread", m_name.c_str());
        return false;
    }
    m_stop.reset();
    m_signal.reset();
    auto thread = std::make_unique<qvp::Thread>();
    m_running.store(true, std::memory_order_release);
    if (!thread->start([self = std::move(self)]() mutable { return fn_thread_process(std::move(self)); })) {
        m_running.store(false, std::memory_order_release);
        return false;
    }
    m_thread = std::move(thread);
    return true;
}

unsigned threadbase::fn_thread_process(std::shared_ptr<threadbase> self) {
    unsigned code = kThreadFailed;
    try {
        code = self->execute();
    } catch (const std::exception& e) {
        QV_LOG_THREAD_ERROR("thread '%s' ended by an exception: %s", self->get_name().c_str(), e.what());
    } catch (...) {
        QV_LOG_THREAD_ERROR("thread '%s' ended by an unknown exception", self->get_name().c_str());
    }
    {
        std::lock_guard<qvp::CriticalSection> hold(self->m_lock);
        self->m_running.store(false, std::memory_order_release);
        // Nobody joins an auto-delete thread: it lets go of itself.
        if (self->m_auto_delete && self->m_thread) {
            self->m_thread->detach();
            self->m_thread.reset();
        }
    }
    // May be the last reference: the object is then destroyed here, on its own thread.
    self.reset();
    return code;
}

void threadbase::stop() {
    std::unique_ptr<qvp::Thread> thread;
    uint32_t wait = 0;
    {
        std::lock_guard<qvp::CriticalSection> hold(m_lock);
        if (!m_thread) {
            return;
        }
        m_stop.set();
        if (m_auto_delete) {
            return;
        }
        thread = std::move(m_thread);
        wait = m_stop_wait;
    }
    // Joined outside the lock: the loop may call signal or is_started while it ends.
    if (thread->id() == GetCurrentThreadId()) {
        thread->detach();
        return;
    }
    if (!thread->join(wait)) {
        QV_LOG_THREAD_ERROR("thread '%s' did not end within %u ms of stop; left running", get_name().c_str(),
                            wait);
        thread->detach();
    }
}

bool threadbase::is_started() const {
    std::lock_guard<qvp::CriticalSection> hold(m_lock);
    return m_thread != nullptr;
}

void threadbase::signal() {
    std::lock_guard<qvp::CriticalSection> hold(m_lock);
    if (m_thread) {
        m_signal.set();
    }
}

std::string threadbase::get_name() const {
    std::lock_guard<qvp::CriticalSection> hold(m_lock);
    return m_name;
}

void threadbase::set_name(const std::string& name) {
    std::lock_guard<qvp::CriticalSection> hold(m_lock);
    m_name = name;
}

void threadbase::set_stop_wait(uint32_t ms) {
    std::lock_guard<qvp::CriticalSection> hold(m_lock);
    m_stop_wait = ms;
}

void threadbase::owner_released() {
    if (!m_auto_delete) {
        stop();
    }
}

unsigned threadbase::execute() {
    std::array<qvp::Event*, 2> events{&m_stop, &m_signal};
    for (;;) {
        uint32_t woken = qvp::WaitForAny(events, m_interval);
        bool stop = false;
        if (woken == 1) {
            execute_signal(stop);
        } else if (woken == qvp::kWaitTimeout) {
            execute_timeout(stop);
        } else {
            // The stop event, or a failed wait.
            break;
        }
        if (stop) {
            break;
        }
    }
    return 0;
}

void threadbase::execute_signal(bool& /*stop*/) {}

void threadbase::execute_timeout(bool& /*stop*/) {}

}  // namespace qvb
