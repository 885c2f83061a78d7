// The transport's time constants, process-wide and changeable at any time so that tests run the
// watch and connect state machines in seconds. Read on every use.
#pragma once

#include <atomic>
#include <cstdint>

struct CommTimings {
    std::atomic<uint32_t> watch_interval_ms{500};     // the watch thread's cadence
    std::atomic<uint32_t> connect_timeout_ms{30000};  // a client still connecting after this is closed
    std::atomic<uint32_t> proxy_wait_ms{30000};       // each wait of a connect or handshake step
    std::atomic<uint32_t> stop_wait_ms{10000};        // how long Stop waits for connect threads to end
    std::atomic<uint32_t> refusal_burst_gap_ms{1000}; // refusals closer than this log one line

    void Reset() {
        watch_interval_ms = 500;
        connect_timeout_ms = 30000;
        proxy_wait_ms = 30000;
        stop_wait_ms = 10000;
        refusal_burst_gap_ms = 1000;
    }
};

CommTimings& GetCommTimings();
