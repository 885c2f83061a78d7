// A throw-away install root for the news tests, with the configuration files the module reads,
// helpers that build received packets and headline records, and readers of the event queue and
// the send queue. The module is uninitialised when the fixture ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "base/folders.h"
#include "base/news_events.h"
#include "base/news_packet.h"
#include "base/record_copy.h"
#include "base/rsfile.h"
#include "news/internal/news_headlines.h"
#include "news/news_api.h"
#include "news/news_bodies.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "tests/support/install_tree.h"

namespace newstest {

// The trading day the news tests file their items under.
constexpr uint32_t kDay = 20080301;

// One headline as the tests write it.
struct Headline {
    Headline(uint32_t d = 0, uint32_t seq = 0, uint32_t t = 0, uint16_t cat = 0, uint16_t biz = 0,
             uint8_t sym_service = 0, std::string sym = std::string(), std::string txt = std::string())
        : date(d),
          sequence(seq),
          time(t),
          category(cat),
          business(biz),
          symbol_service(sym_service),
          symbol(std::move(sym)),
          text(std::move(txt)) {}

    uint32_t date = 0;
    uint32_t sequence = 0;
    uint32_t time = 0;
    uint16_t category = 0;
    uint16_t business = 0;
    uint8_t symbol_service = 0;
    std::string symbol;
    std::string text;
};

inline qvb::recordset headline_set(const std::vector<Headline>& rows) {
    qvb::recordset set = NewsHeadlineSet();
    set.set_reccount(static_cast<unsigned>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        const Headline& h = rows[i];
        NewsWriteU32(set, r, kHeadlineDate, h.date);
        NewsWriteU32(set, r, kHeadlineSequence, h.sequence);
        NewsWriteU32(set, r, kHeadlineTime, h.time);
        NewsWriteU32(set, r, kHeadlineCategory, h.category);
        NewsWriteU32(set, r, kHeadlineBusiness, h.business);
        NewsWriteU32(set, r, kHeadlineSymbolService, h.symbol_service);
        NewsWriteText(set, r, kHeadlineSymbolId, h.symbol);
        NewsWriteText(set, r, kHeadlineText, h.text);
    }
    return set;
}

inline Headline headline_at(const qvb::recordset& set, int r) {
    Headline h;
    h.date = NewsReadU32(set, r, kHeadlineDate);
    h.sequence = NewsReadU32(set, r, kHeadlineSequence);
    h.time = NewsReadU32(set, r, kHeadlineTime);
    h.category = static_cast<uint16_t>(NewsReadU32(set, r, kHeadlineCategory));
    h.business = static_cast<uint16_t>(NewsReadU32(set, r, kHeadlineBusiness));
    h.symbol_service = static_cast<uint8_t>(NewsReadU32(set, r, kHeadlineSymbolService));
    h.symbol = NewsReadText(set, r, kHeadlineSymbolId);
    h.text = NewsReadText(set, r, kHeadlineText);
    return h;
}

// "date.sequence" of every row, in list order.
inline std::vector<std::string> keys_of(const qvb::recordset& set) {
    std::vector<std::string> keys;
    for (unsigned r = 0; r < set.get_reccount(); ++r) {
        keys.push_back(std::to_string(NewsReadU32(set, static_cast<int>(r), kHeadlineDate)) + "." +
                       std::to_string(NewsReadU32(set, static_cast<int>(r), kHeadlineSequence)));
    }
    return keys;
}

// A received message as the market-data module hands it over.
template <class Message>
CNewsPacket packet_of(Message& message) {
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return CNewsPacket(STConnInfo(), message.GetPacketInfo(), payload);
}

inline CNewsPacket headline_broadcast(uint8_t news_service, const std::vector<Headline>& rows) {
    CHeadLineBroadcast message(7, CSymbolInfo(news_service, "^HEADLINE"));
    message.headlines = headline_set(rows);
    return packet_of(message);
}

inline CNewsPacket story_packet(bool broadcast, uint8_t news_service, uint32_t date, uint32_t sequence,
                                const std::string& text) {
    if (broadcast) {
        CNewsStoryBroadcast message(8, CSymbolInfo(news_service, ""));
        message.date = date;
        message.sequence = sequence;
        message.text = text;
        return packet_of(message);
    }
    CNewsStoryReponse message(8, CSymbolInfo(news_service, ""));
    message.date = date;
    message.sequence = sequence;
    message.text = text;
    return packet_of(message);
}

inline bool wait_until(const std::function<bool()>& done, uint32_t ms = 5000) {
    const uint32_t start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) {
            return false;
        }
        Sleep(2);
    }
    return true;
}

// A headline and its story received from the news server, filed under kDay; false when they
// were not taken in time. Broadcasts merge only into lists already open, so the day's list of
// the service is opened first, as a reader of the day's headlines has it.
inline bool receive_story(uint8_t service, uint32_t sequence, const std::string& headline, const std::string& story) {
    qvb::recordset list;
    NEWSAPI_bGetHeadline(list, service, 0, qvb::xdate(kDay), false);
    NEWSAPI_RecvNewsPacket(headline_broadcast(service, {Headline(kDay, sequence, 93000, 3, 0, 0, std::string(), headline)}));
    NEWSAPI_RecvNewsPacket(story_packet(true, service, kDay, sequence, story));
    return wait_until([&] {
        std::string text;
        qvb::recordset now;
        NEWSAPI_bGetHeadline(now, service, 0, qvb::xdate(kDay), false);
        return NEWSAPI_bGetNewsStory(text, service, qvb::xdate(kDay), sequence, false) &&
               keys_of(now).size() >= list.get_reccount() + 1;
    });
}

// Every event read from the queue, waiting until at least `count` have come.
inline std::vector<qvb::ref_ptr<CEventBase>> take_events(size_t count, uint32_t ms = 5000) {
    std::vector<qvb::ref_ptr<CEventBase>> events;
    wait_until(
        [&] {
            qvb::ref_ptr<CEventBase> event;
            while (QvReadEvent(event)) {
                events.push_back(event);
            }
            return events.size() >= count;
        },
        ms);
    return events;
}

// Every request waiting in the send queue, oldest first.
inline std::vector<CNewsPacket> take_requests() {
    std::vector<CNewsPacket> packets;
    CNewsPacket packet;
    while (NEWSAPI_bGetOneSendPacket(packet)) {
        packets.push_back(packet);
    }
    return packets;
}

inline void write_file(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A record-set file of the given fields (types from the dictionary) holding the rows' items.
inline void write_rs_file(const std::string& path, const std::vector<std::pair<uint16_t, uint8_t>>& fields,
                          const std::vector<Headline>& rows) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<qvb::fieldinfo> table;
    for (const auto& [item, length] : fields) {
        ITEM_DATATYPE type;
        uint8_t width;
        ASSERT_TRUE(F_GetItemNoTypeInfo(item, type, width)) << item;
        table.push_back(qvb::fieldinfo{item, 0, length, type});
    }
    qvb::rsfile file;
    ASSERT_TRUE(file.create(path.c_str(), static_cast<uint16_t>(table.size()), table.data(), 0)) << path;
    const qvb::recordset source = headline_set(rows);
    if (!rows.empty()) {
        ASSERT_TRUE(xtl_CopyRecordSet(file, 0, source, 0, static_cast<int>(rows.size()), 2)) << path;
    }
}

class NewsRoot {
public:
    NewsRoot() : root_(folder_.path()) {
        qvSetInstallRoot(root_);
        std::filesystem::create_directories(path("Sys"));
        std::filesystem::create_directories(path("Dat"));
        qvdm("");
        EXPECT_TRUE(QvInitEventQueue());
        QvClearEvents();
    }
    ~NewsRoot() {
        NEWSAPI_bUninitialize();
        QvClearEvents();
        qvSetInstallRoot(qvtest::DefaultInstallRoot());
    }
    NewsRoot(const NewsRoot&) = delete;
    NewsRoot& operator=(const NewsRoot&) = delete;

    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    // QVDM.INI with [CONFIG] NEWS_SERVICE and the [NEWS] lines given.
    void qvdm(const std::string& services, const std::string& news_lines = std::string()) const {
        write_file(path("Sys/QVDM.INI"),
                   "[LOG]\nLOGLEVEL=5\n[CONFIG]\nNEWS_SERVICE=" + services + "\n[NEWS]\n" + news_lines);
    }
    // The NEWS_%02X file of a service.
    void categories(uint8_t service, const std::string& cat_ids, const std::string& short_names) const {
        char name[32];
        std::snprintf(name, sizeof name, "Sys/%04X/NEWS_%02X", service, service);
        write_file(path(name), "[CONFIG]\nCatId=" + cat_ids + "\nSHORTNAME=" + short_names + "\n");
    }
    void market_status(uint8_t service, const std::string& value) const {
        char section[8];
        std::snprintf(section, sizeof section, "%04X", service);
        std::ofstream(path("Dat/MarketStatus.ini"), std::ios::app)
            << "[" << section << "]\nEmpty=" << value << "\n";
    }

private:
    qvtest::TempFolder folder_{"qvnews"};  // removed after the module lets go of it
    std::string root_;
};

}  // namespace newstest
