// For tests of readers that must not wait on a FIFO standing at a file's name: the call runs on a
// thread of its own, and one held in the FIFO's open is let go afterwards (the FIFO then reads
// empty), so that a reader that waits fails its test instead of hanging it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace qvtest {

// Whether call returned within seconds, with the FIFO at fifo there to be opened.
inline bool ReturnsPromptlyBesideFifo(const std::function<void()>& call, const std::string& fifo, int seconds = 10) {
    std::atomic<bool> done{false};
    std::thread caller([&] {
        call();
        done = true;
    });
    for (int i = 0; i < seconds * 200 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool prompt = done;
    while (!done) {
        // A writer's open succeeds once a reader waits in its own; closing it gives the reader an end.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            ::close(writer);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    caller.join();
    return prompt;
}

}  // namespace qvtest
