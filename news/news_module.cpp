// The news module singleton, its initialisation and its thread.
#include "news/internal/news_module.h"

#include <exception>

#include "base/event_queue.h"
#include "base/folders.h"
#include "base/market_status.h"
#include "base/market_status_messages.h"
#include "base/news_events.h"
#include "news/internal/news_db_handler.h"
#include "news/internal/news_headlines.h"
#include "news/internal/news_log.h"
#include "news/news_bodies.h"
#include "platform/sys/profile.h"

namespace {

// Queues incoming news packets, handles them on the module's own thread and posts the results as
// events. Receive puts a packet in the receive queue and signals the thread; pump takes packets
// out one at a time, and handle parses each one and passes it to the service named in its header.
// Requests travel the other way through QueueSend and TakeOneToSend. The queues, the service map,
// the database handler and the counters are shared under QueueLock. Initialize has to run before
// packets are accepted, and it can be run again because it first stops and clears the module.
constexpr size_t kPumpHistory = 16;

// Guarded by CNewsModule::QueueLock().
std::shared_ptr<CNewsModule>& singleton() {
    static std::shared_ptr<CNewsModule> module;
    return module;
}

// GetPrivateProfileString counts the terminator in size but not in its result, so a size of 80
// yields at most 79 characters and the resize cuts the buffer to the text itself.
std::string profile_text(const char* section, const char* key, uint32_t size, const std::string& file) {
    std::string buffer(size, '\0');
    buffer.resize(GetPrivateProfileString(section, key, "", buffer.data(), size, file.c_str()));
    return buffer;
}

std::string qvdm_ini() {
    return qvCombinePath(qvGetSysPath(0), "QVDM.INI");
}

// The news service ids of NEWS_SERVICE: hexadecimal tokens from 1 to 255, in order.
std::vector<uint8_t> parse_service_ids(const std::string& text) {
    std::vector<uint8_t> ids;
    size_t start = 0;
    // A trailing separator or an empty text leads to one last empty token, which is skipped; start
    // then lies past the end and the loop finishes.
    while (start <= text.size()) {
        size_t end = text.find_first_of(",. \t", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string token = text.substr(start, end - start);
        start = end + 1;
        // The test covers the whole token, so "0x1F" is skipped because of its x and stoul below
        // sees nothing but hexadecimal digits.
        if (token.empty() || token.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            continue;
        }
        // Leading zeros do not count towards the two digits allowed: "00A" has one significant
        // digit and gives 10, while "100" has three and is skipped.
        const size_t digits = token.find_first_not_of('0');
        if (digits == std::string::npos || token.size() - digits > 2) {
            continue;  // 0, or more than 255
        }
        ids.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
    }
    return ids;
}

// A new event of type T, owned by its handle from the start.
template <class T>
qvb::ref_ptr<CEventBase> make_event(T*& event, const STPacketInfo& header) {
    qvb::ref_ptr<CEventBase> held(new T());
    event = static_cast<T*>(held.get());
    held->service_id = header.service_id;
    held->symbol_id = header.symbol_id;
    return held;
}

}  // namespace

CNewsModule::CNewsModule() : qvb::threadbase("CNewsModule Thread", 10, false) {}

CNewsModule::~CNewsModule() = default;

qvb::CriticalSection& CNewsModule::QueueLock() {
    static qvb::CriticalSection lock(1024);
    return lock;
}

// Lookup and creation happen under one lock, so two threads calling at once get the same module. A
// new module has no services and no running thread until Initialize is called on it.
std::shared_ptr<CNewsModule> CNewsModule::GetOrCreate() {
    qvb::ScopedLock hold(QueueLock());
    std::shared_ptr<CNewsModule>& module = singleton();
    if (!module) {
        module = qvb::make_thread<CNewsModule>();
    }
    return module;
}

// Empties the singleton and hands its module to the caller, null if there was none. The flags are
// set under the same lock, so Receive drops packets from here on. The thread is not joined here;
// that is done by StopAndClear.
std::shared_ptr<CNewsModule> CNewsModule::TakeOut() {
    qvb::ScopedLock hold(QueueLock());
    std::shared_ptr<CNewsModule> module = std::move(singleton());
    singleton().reset();
    if (module) {
        module->m_stopping = true;
        module->m_accepting = false;
    }
    return module;
}

void CNewsModule::StopAndClear() {
    {
        qvb::ScopedLock hold(QueueLock());
        // Both flags change before the join: m_stopping makes pump leave its loop before the next
        // packet, and m_accepting keeps Receive from filling a queue that is about to be cleared.
        m_stopping = true;
        m_accepting = false;
    }
    // Joined without the queue lock, which the pump takes once per packet.
    stop();
    std::map<uint8_t, qvb::ref_ptr<CQVNewsService>> services;
    std::shared_ptr<CNewsDBHandler> db;
    {
        qvb::ScopedLock hold(QueueLock());
        m_receive.clear();
        m_send.clear();
        // Swapping into locals empties the members at once for other threads, while the objects
        // themselves live on until the lock is released.
        services.swap(m_services);
        db.swap(m_db);
    }
    // Released outside the lock: the database handler waits for its reconnect thread.
    db.reset();
    services.clear();
}

// Reads the five connection settings, all of which must be present, and sets up the database
// handler. Initialize calls it only when DATA_FROM is 1; otherwise GetDBHandler returns null.
bool CNewsModule::read_sql_source() {
    const std::string ini = qvdm_ini();
    const char* keys[] = {"NEWS_Provider", "NEWS_DataSource", "NEWS_Catalog", "NEWS_UserID", "NEWS_Password"};
    std::string values[5];
    for (int i = 0; i < 5; ++i) {
        values[i] = profile_text("NEWS", keys[i], 80, ini);
        if (values[i].empty()) {
            NewsLog().Error("news: [NEWS] %s is empty; the news module is not started", keys[i]);
            return false;
        }
    }
    // The password, values[4], is deliberately not among the logged values.
    NewsLog().Event("news: database driver [%s] server [%s] catalog [%s] user [%s]", values[0].c_str(),
                    values[1].c_str(), values[2].c_str(), values[3].c_str());
    auto db = std::make_shared<CNewsDBHandler>();
    // A database that is down now is reconnected later; it does not fail initialisation.
    db->Connect(NewsConnectionString(values[0], values[1], values[2], values[3], values[4]));
    // The handler is published only after Connect has been called, so GetDBHandler cannot hand out
    // one without a connection string.
    qvb::ScopedLock hold(QueueLock());
    m_db = std::move(db);
    return true;
}

bool CNewsModule::Initialize() {
    StopAndClear();
    const std::string ini = qvdm_ini();
    const int data_from = static_cast<int>(GetPrivateProfileInt("NEWS", "DATA_FROM", 0, ini.c_str()));
    {
        qvb::ScopedLock hold(QueueLock());
        m_data_from = data_from;
    }
    if (data_from == 1 && !read_sql_source()) {
        return false;
    }
    // The services are collected in a local map and published in one step below, so FindService
    // sees either none of them or the full set.
    std::map<uint8_t, qvb::ref_ptr<CQVNewsService>> services;
    for (uint8_t id : parse_service_ids(profile_text("CONFIG", "NEWS_SERVICE", 1024, ini))) {
        // An id listed twice keeps its first service.
        if (services.count(id) != 0) {
            continue;
        }
        qvb::ref_ptr<CQVNewsService> service;
        try {
            service = qvb::ref_ptr<CQVNewsService>(new CQVNewsService(id, *this));
        } catch (const std::bad_alloc&) {
            continue;
        }
        if (!service->ReadCategoryConfig()) {
            // Clears again because read_sql_source may already have published a database handler.
            StopAndClear();
            return false;
        }
        services.emplace(id, service);
    }
    uint64_t dropped = 0;
    {
        qvb::ScopedLock hold(QueueLock());
        m_services = std::move(services);
        // Must be reset before start(), because StopAndClear left it true and the first pump would
        // end the new thread at once.
        m_stopping = false;
    }
    const bool started = start();
    {
        qvb::ScopedLock hold(QueueLock());
        // Packets are accepted only once the thread has started; until then Receive counts them as
        // dropped.
        m_accepting = started;
        // Takes the drops since the last report. With m_dropped at 5 and m_dropped_reported at 2,
        // 3 are logged and both counters then stand at 5, so the next dropped packet is announced
        // by Receive again.
        dropped = m_dropped - m_dropped_reported;
        m_dropped_reported = m_dropped;
    }
    if (dropped != 0) {
        NewsLog().Warn("news: %llu packets were dropped while the news thread was not running",
                       static_cast<unsigned long long>(dropped));
    }
    return true;
}

bool CNewsModule::Receive(const CNewsPacket& packet) {
    {
        qvb::ScopedLock hold(QueueLock());
        if (!m_accepting) {
            // Only the first drop after a report is logged: at 5 and 5 the warning is written and
            // m_dropped becomes 6, so later drops only count until Initialize levels the two.
            if (m_dropped++ == m_dropped_reported) {
                NewsLog().Warn(
                    "news: thread not running, packet 0x%04X dropped (and so are later ones until "
                    "it runs)",
                    packet.header.function_no);
            }
            // A dropped packet also returns true, so the result does not tell the caller whether
            // the packet was queued.
            return true;
        }
        m_receive.emplace_back(packet);
    }
    // Signalled after the lock is released, so the woken thread does not run straight into a lock
    // still held here.
    signal();
    return true;
}

// Hands out queued requests in the order QueueSend stored them. When there are none it returns
// false and leaves packet as it was.
bool CNewsModule::TakeOneToSend(CNewsPacket& packet) {
    qvb::ScopedLock hold(QueueLock());
    if (m_send.empty()) {
        return false;
    }
    packet = m_send.front();
    m_send.pop_front();
    return true;
}

void CNewsModule::QueueSend(const CNewsPacket& packet) {
    qvb::ScopedLock hold(QueueLock());
    m_send.emplace_back(packet);
}

// The returned handle keeps the service alive even if StopAndClear empties the map while a packet
// is being handled. An unknown id gives an empty handle.
qvb::ref_ptr<CQVNewsService> CNewsModule::FindService(uint8_t service_id) const {
    qvb::ScopedLock hold(QueueLock());
    const auto it = m_services.find(service_id);
    return it != m_services.end() ? it->second : qvb::ref_ptr<CQVNewsService>();
}

std::vector<uint8_t> CNewsModule::ServiceIds() const {
    qvb::ScopedLock hold(QueueLock());
    std::vector<uint8_t> ids;
    for (const auto& entry : m_services) {
        ids.push_back(entry.first);
    }
    return ids;
}

int CNewsModule::GetDataSource() const {
    qvb::ScopedLock hold(QueueLock());
    return m_data_from;
}

std::shared_ptr<CNewsDBHandler> CNewsModule::GetDBHandler() const {
    qvb::ScopedLock hold(QueueLock());
    return m_db;
}

std::vector<int> CNewsModule::RecentPumpCounts() const {
    qvb::ScopedLock hold(QueueLock());
    return std::vector<int>(m_pump_counts.begin(), m_pump_counts.end());
}

uint64_t CNewsModule::DroppedCount() const {
    qvb::ScopedLock hold(QueueLock());
    return m_dropped;
}

void CNewsModule::execute_signal(bool& stop) {
    pump(stop);
}

// A pass ends after kPacketsPerWake packets even if more are waiting, so the timeout also pumps
// and works off what a signalled pass left behind.
void CNewsModule::execute_timeout(bool& stop) {
    pump(stop);
}

void CNewsModule::pump(bool& stop) {
    int handled = 0;
    for (; handled < kPacketsPerWake; ++handled) {
        // Checked before each packet, so a stop waits for at most the packet in hand.
        if (m_stopping) {
            stop = true;
            break;
        }
        CNewsPacketEx packet;
        {
            // The lock covers only the removal from the queue. Handling runs without it, so
            // Receive is not held up by parsing, file writes or events.
            qvb::ScopedLock hold(QueueLock());
            if (m_receive.empty()) {
                break;
            }
            packet = m_receive.front();
            m_receive.pop_front();
        }
        try {
            handle(packet);
        } catch (const std::exception& e) {
            NewsLog().Error("news: packet 0x%04X of service %02X not handled: %s", packet.header.function_no,
                            packet.header.service_id, e.what());
        }
    }
    // Idle passes are not recorded, so the history holds the last 16 passes that handled
    // something, oldest first.
    if (handled != 0) {
        qvb::ScopedLock hold(QueueLock());
        m_pump_counts.push_back(handled);
        if (m_pump_counts.size() > kPumpHistory) {
            m_pump_counts.pop_front();
        }
    }
}

namespace {

template <class Message>
bool parse(Message& message, const CNewsPacket& packet) {
    return message.bParse(packet.payload.get_ptr(), packet.payload.get_len());
}

// Merges a new headline into the open lists and posts it (4096). The event's own fields are
// filled only from a broadcast of exactly one record.
void on_headline(CQVNewsService& service, const CHeadLineBroadcast& message, const STPacketInfo& header) {
    // Merged before the event goes out, so a receiver that looks at an open list finds the
    // headline there.
    service.MergeHeadlines(message.headlines);
    CNewHeadLineEvent* event = nullptr;
    const qvb::ref_ptr<CEventBase> held = make_event(event, header);
    const qvb::recordset& set = message.headlines;
    if (set.get_reccount() == 1) {
        event->date = NewsReadU32(set, 0, kHeadlineDate);
        event->category_id = static_cast<uint16_t>(NewsReadU32(set, 0, kHeadlineCategory));
        event->business_code = static_cast<uint16_t>(NewsReadU32(set, 0, kHeadlineBusiness));
        const CSymbolInfo about(static_cast<uint8_t>(NewsReadU32(set, 0, kHeadlineSymbolService)),
                                NewsReadText(set, 0, kHeadlineSymbolId));
        // A symbol is set only when both its service and its id are present; otherwise the event
        // keeps its default symbol.
        if (about.service_id != 0 && !about.symbol_id.empty()) {
            event->symbol = about;
        }
    }
    event->headlines = set;
    QvSendEvent(held);
}

// Replaces the cached date of the list a response answers and posts it (4097); nothing when
// that list is not open.
void on_headline_response(CQVNewsService& service, const CHeadLineResponse& message,
                          const STPacketInfo& header) {
    if (!service.StoreResponse(message)) {
        return;
    }
    CHeadLineRecovryEvent* event = nullptr;
    const qvb::ref_ptr<CEventBase> held = make_event(event, header);
    event->date = message.date;
    event->category_id = message.category_id;
    event->business_code = message.business_code;
    event->symbol = CSymbolInfo(message.symbol_service_id, message.symbol_id);
    event->headlines = message.headlines;
    QvSendEvent(held);
}

// Stores a story (a broadcast also marks it) and posts it (4098, or 4099 for a response).
void on_story(CQVNewsService& service, const CNewsStoryPacket& message, bool broadcast,
              const STPacketInfo& header) {
    if (broadcast) {
        // The mark tells ReadStory that this story needs no request. A response gets no mark here,
        // since ReadStory sets one when it asks.
        service.MarkStory(message.date, message.sequence);
    }
    service.WriteStory(message.date, message.sequence, message.text);
    CNewNewsStoryEvent* event = nullptr;
    CNewsStoryRecovryEvent* recovery = nullptr;
    // Just one of the two pointers is set, depending on the kind of message. The recovery event is
    // also a CNewNewsStoryEvent, so the fields below can be filled through event in both cases.
    const qvb::ref_ptr<CEventBase> held =
        broadcast ? make_event(event, header) : make_event(recovery, header);
    if (recovery != nullptr) {
        event = recovery;
    }
    event->date = message.date;
    event->sequence = message.sequence;
    event->text = message.text;
    QvSendEvent(held);
}

}  // namespace

// Messages that do not parse and messages of services that are not configured are dropped.
void CNewsModule::handle(const CNewsPacket& packet) {
    const STPacketInfo& header = packet.header;
    const CSymbolInfo symbol(header.service_id, header.symbol_id);
    const qvb::ref_ptr<CQVNewsService> service = FindService(header.service_id);
    if (!service) {
        return;
    }
    switch (header.function_no) {
        case CMarketStatusBroadcast::FUNCID: {
            CMarketStatusBroadcast message(header.tx_seq, symbol);
            if (parse(message, packet)) {
                service->ApplyMarketStatus(message.GetMarketStatus().state,
                                           message.GetMarketStatus().market_date);
            }
            break;
        }
        case CMarketStatusResponse::FUNCID: {
            CMarketStatusResponse message(header.tx_seq, symbol);
            if (parse(message, packet)) {
                // The statuses are applied in order, so the state and date of the last one remain.
                for (const CMarketStatus& status : message.statuses) {
                    service->ApplyMarketStatus(status.state, status.market_date);
                }
            }
            break;
        }
        case CHeadLineBroadcast::FUNCID: {
            CHeadLineBroadcast message(header.tx_seq, symbol);
            if (parse(message, packet)) {
                on_headline(*service, message, header);
            }
            break;
        }
        case CHeadLineResponse::FUNCID: {
            CHeadLineResponse message(header.tx_seq, symbol);
            if (parse(message, packet)) {
                on_headline_response(*service, message, header);
            }
            break;
        }
        case CNewsStoryBroadcast::FUNCID:
        case CNewsStoryReponse::FUNCID: {
            // Both story messages are parsed with the broadcast class; the function number alone
            // decides whether on_story treats the text as a broadcast or as a response.
            CNewsStoryBroadcast message(header.tx_seq, symbol);
            if (parse(message, packet)) {
                on_story(*service, message, header.function_no == CNewsStoryBroadcast::FUNCID, header);
            }
            break;
        }
        default:
            break;
    }
}
