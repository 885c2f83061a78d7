// The news module singleton: the configured services, the receive and send queues and the news
// thread ("CNewsModule Thread", 10 ms) that handles received packets, keeps the services'
// lists and story files current and posts the news events.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/lock.h"
#include "base/news_packet.h"
#include "base/ref_ptr.h"
#include "base/threadbase.h"
#include "news/bulletin_export.h"
#include "news/internal/news_service.h"

class CNewsDBHandler;

class QV_BULLETIN_API CNewsModule : public qvb::threadbase, public CNewsHost {
public:
    static constexpr int kPacketsPerWake = 100;

    CNewsModule();
    ~CNewsModule() override;

    // The singleton, created first when there is none. Callers keep the handle for their whole
    // call, so an uninitialisation meanwhile leaves the object valid until they finish.
    static std::shared_ptr<CNewsModule> GetOrCreate();
    // Takes the singleton out (null when there is none); the caller stops and drops it.
    static std::shared_ptr<CNewsModule> TakeOut();
    // The lock that guards the singleton pointer, both queues, the service map and the source.
    static qvb::CriticalSection& QueueLock();

    // Stops, clears, reads the configuration and starts the thread (see NEWSAPI_bInitialize).
    bool Initialize();
    // Stops the thread (without holding the queue lock), empties both queues, closes the SQL
    // source and drops every service.
    void StopAndClear();

    bool Receive(const CNewsPacket& packet);
    bool TakeOneToSend(CNewsPacket& packet);
    qvb::ref_ptr<CQVNewsService> FindService(uint8_t service_id) const;
    std::vector<uint8_t> ServiceIds() const;

    int GetDataSource() const override;
    std::shared_ptr<CNewsDBHandler> GetDBHandler() const override;
    void QueueSend(const CNewsPacket& packet) override;

    // Packets handled by each of the last wakes that found any (oldest first), and packets
    // dropped because the thread was not running; for tests and the log.
    std::vector<int> RecentPumpCounts() const;
    uint64_t DroppedCount() const;

protected:
    void execute_signal(bool& stop) override;
    void execute_timeout(bool& stop) override;

private:
    void pump(bool& stop);
    void handle(const CNewsPacket& packet);
    bool read_sql_source();

    // Set while the thread is being stopped: the pump ends without taking the queue lock again.
    std::atomic<bool> m_stopping{false};
    // Guarded by QueueLock():
    bool m_accepting = false;  // the thread runs: received packets are queued
    uint64_t m_dropped = 0;
    uint64_t m_dropped_reported = 0;
    std::deque<CNewsPacketEx> m_receive;
    std::deque<CNewsPacketEx> m_send;
    std::map<uint8_t, qvb::ref_ptr<CQVNewsService>> m_services;
    int m_data_from = 0;
    std::shared_ptr<CNewsDBHandler> m_db;
    std::deque<int> m_pump_counts;
};
