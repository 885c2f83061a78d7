// Threads on std::thread. The body's state is shared with the running thread so that a
// thread left running after a time-out keeps everything it uses.
#include "platform/sys/thread.h"

#include <atomic>
#include <cstdio>
#include <exception>

#include "platform/sys/sync.h"

namespace {

std::atomic<uint32_t> g_next_thread_id{1};
thread_local uint32_t t_thread_id = 0;

uint32_t allocate_thread_id() {
    return g_next_thread_id.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

uint32_t GetCurrentThreadId() {
    if (t_thread_id == 0) {
        t_thread_id = allocate_thread_id();
    }
    return t_thread_id;
}

namespace qvp {

// Shared by the Thread object and the running body; the last of the two frees it.
struct ThreadState {
    std::function<unsigned()> body;
    uint32_t id = 0;
    std::atomic<unsigned> exit_code{kStillActive};
    Event ended{true, false};
};

namespace {

void run_body(const std::shared_ptr<ThreadState>& state) {
    t_thread_id = state->id;
    unsigned code = kThreadFailed;
    try {
        code = state->body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thread %u ended by an exception: %s\n", state->id, e.what());
    } catch (...) {
        std::fprintf(stderr, "thread %u ended by an unknown exception\n", state->id);
    }
    // The body may hold captures whose destructors expect this thread; drop them here.
    state->body = nullptr;
    state->exit_code.store(code, std::memory_order_release);
    state->ended.set();
}

}  // namespace

Thread::Thread() = default;

Thread::~Thread() {
    if (!thread_.joinable()) {
        return;
    }
    if (join(0)) {
        return;
    }
    std::fprintf(stderr, "thread %u still running when its owner went away; left detached\n", state_->id);
    detach();
}

bool Thread::start(std::function<unsigned()> body) {
    if (thread_.joinable() || !body) {
        return false;
    }
    auto state = std::make_shared<ThreadState>();
    state->body = std::move(body);
    state->id = allocate_thread_id();
    try {
        thread_ = std::thread([state] { run_body(state); });
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "thread could not be created: %s\n", e.what());
        return false;
    }
    state_ = std::move(state);
    return true;
}

bool Thread::join(uint32_t ms) {
    // A thread waiting for its own end would wait forever.
    if (!state_ || state_->id == GetCurrentThreadId()) {
        return false;
    }
    if (!state_->ended.wait(ms)) {
        return false;
    }
    // The body has finished; what is left of the thread exits at once.
    if (thread_.joinable()) {
        thread_.join();
    }
    return true;
}

void Thread::detach() {
    if (thread_.joinable()) {
        thread_.detach();
    }
}

bool Thread::joinable() const {
    return thread_.joinable();
}

Event* Thread::ended_event() const {
    return state_ ? &state_->ended : nullptr;
}

uint32_t Thread::id() const {
    return state_ ? state_->id : 0;
}

unsigned Thread::exit_code() const {
    return state_ ? state_->exit_code.load(std::memory_order_acquire) : kStillActive;
}

}  // namespace qvp
