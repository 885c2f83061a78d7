// A QVCommManager that records every callback with the thread it ran on, for the transport tests.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/tick.h"
#include "transport/internal/comm_timings.h"
#include "transport/qv_comm_manager.h"

namespace qvtest {

// Upper bound for waiting on a callback; waits end as soon as the event is there. Generous, since a
// sanitizer build on a busy two-processor machine may take seconds for what takes milliseconds here.
constexpr uint32_t kWait = 20000;

inline qvb::bbdata_t text(const std::string& s) {
    return qvb::bbdata_t(s.data(), static_cast<uint32_t>(s.size()));
}

struct CommEvent {
    enum Kind { kAccept, kRecv, kPeerClose, kError, kConnected } kind = kAccept;
    uint32_t conn = 0;
    uint32_t svc = 0;
    int code = 0;
    int sys_error = 0;
    std::string data;
    std::thread::id thread;
    uint32_t tick = 0;  // GetTickCount when the callback ran
};

class RecordingManager : public QVCommManager {
public:
    ~RecordingManager() override { Stop(); }

    void OnAccept(const uint32_t& c, const uint32_t& s, bool&) override { Add(Ev(CommEvent::kAccept, c, s)); }
    void OnRecvData(const uint32_t& c, const uint32_t& s, qvb::bbdata_t& d) override {
        CommEvent e = Ev(CommEvent::kRecv, c, s);
        e.data.assign(reinterpret_cast<const char*>(d.get_ptr()), d.get_len());
        Add(e);
    }
    void OnPeerClose(const uint32_t& c, const uint32_t& s) override { Add(Ev(CommEvent::kPeerClose, c, s)); }
    void OnCommError(const uint32_t& c, const uint32_t& s, int code, int err) override {
        Add(Ev(CommEvent::kError, c, s, code, err));
    }
    void OnConnected(const uint32_t& c, const uint32_t& s) override {
        Add(Ev(CommEvent::kConnected, c, s));
        if (on_connected) {
            on_connected();
        }
    }

    // Waits until `pred` holds over the events so far.
    bool WaitFor(const std::function<bool(const std::vector<CommEvent>&)>& pred, uint32_t ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(m_events); });
    }
    bool WaitCount(CommEvent::Kind kind, size_t n, uint32_t ms) {
        return WaitFor([&](const std::vector<CommEvent>& ev) { return Count(ev, kind) >= n; }, ms);
    }
    std::vector<CommEvent> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    size_t CountOf(CommEvent::Kind kind) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return Count(m_events, kind);
    }
    std::string ReceivedText() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string all;
        for (const auto& e : m_events) {
            if (e.kind == CommEvent::kRecv) {
                all += e.data;
            }
        }
        return all;
    }
    // The events so far, for failure messages.
    std::string Describe() {
        static const char* const kNames[] = {"accept", "recv", "peer-close", "error", "connected"};
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string out = "events:";
        for (const auto& e : m_events) {
            out += std::string(" ") + kNames[e.kind];
            if (e.kind == CommEvent::kError) {
                out += "(" + std::to_string(e.code) + "," + std::to_string(e.sys_error) + ")";
            }
            out += "@" + std::to_string(e.tick);
        }
        return out;
    }
    static size_t Count(const std::vector<CommEvent>& ev, CommEvent::Kind kind) {
        size_t n = 0;
        for (const auto& e : ev) {
            n += e.kind == kind ? 1 : 0;
        }
        return n;
    }

    std::function<void()> on_connected;  // set before Start

private:
    static CommEvent Ev(CommEvent::Kind kind, uint32_t c, uint32_t s, int code = 0, int err = 0) {
        CommEvent e;
        e.kind = kind;
        e.conn = c;
        e.svc = s;
        e.code = code;
        e.sys_error = err;
        return e;
    }
    void Add(const CommEvent& e) {
        CommEvent copy = e;
        copy.thread = std::this_thread::get_id();
        copy.tick = GetTickCount();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(copy);
        }
        m_cv.notify_all();
    }

    std::mutex m_mutex;  // guards m_events
    std::condition_variable m_cv;
    std::vector<CommEvent> m_events;
};

// Short time constants for one test; restored afterwards.
struct FastTimings {
    FastTimings() {
        auto& t = GetCommTimings();
        t.watch_interval_ms = 20;
        t.connect_timeout_ms = 2000;
        t.proxy_wait_ms = 2000;
        t.stop_wait_ms = 3000;
    }
    ~FastTimings() { GetCommTimings().Reset(); }
};

}  // namespace qvtest
