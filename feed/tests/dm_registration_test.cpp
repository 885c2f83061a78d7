// Registration counts of symbols and whole services: what one call changes on the server's side,
// the counts it leaves and the "ask again" calls made for released symbols.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "feed/session/dm_registration.h"

namespace {

// A and B share a service and C has another, so the cases can tell order by service from order by
// id.
const CSymbolInfo kRegA(0x1A, "600001");
const CSymbolInfo kRegB(0x1A, "600002");
const CSymbolInfo kRegC(0x1B, "000001");
const CSymbolInfo kRegEmpty(0x1A, "");

// Service as two hex digits, a colon and the id: 1A:600001 for a symbol, and 1A: with nothing
// after it for a whole service.
std::string reg_text(const CSymbolInfo& s) {
    char service[4];
    std::snprintf(service, sizeof service, "%02X", s.service_id);
    return std::string(service) + ":" + s.symbol_id;
}

// Joins the entries with spaces in list order, so the expected texts fix the order too. An empty
// list gives an empty text.
std::string reg_text(const std::vector<CSymbolInfo>& list) {
    std::string out;
    for (const CSymbolInfo& s : list) {
        out += (out.empty() ? "" : " ") + reg_text(s);
    }
    return out;
}

// As above with the count behind each entry, such as 1A:600001=2. The cast picks the text of the
// base part, to which the count is added.
std::string reg_text(const std::vector<CSymbolInfoCount>& list) {
    std::string out;
    for (const CSymbolInfoCount& s : list) {
        out += (out.empty() ? "" : " ") + reg_text(static_cast<const CSymbolInfo&>(s)) + "=" +
               std::to_string(s.count);
    }
    return out;
}

// One call: symbols or whole services, the add and remove lists.
struct RegCall {
    bool services;
    std::vector<CSymbolInfo> add;
    std::vector<CSymbolInfo> remove;
};

struct RegCase {
    const char* name;
    std::vector<RegCall> calls;
    // After the last call: what it sent as registered and released, every count, and the
    // "ask again" calls of all the calls.
    std::string registered;
    std::string released;
    std::string counts;
    std::string asked_again;
};

// Only the service ids are used. Order and repeats are kept, since repeats count.
std::vector<uint8_t> reg_services(const std::vector<CSymbolInfo>& list) {
    std::vector<uint8_t> ids;
    for (const CSymbolInfo& s : list) {
        ids.push_back(s.service_id);
    }
    return ids;
}

TEST(CDMRegistration, CountsAndChangesFollowTheCalls) {
    const CSymbolInfo s1A(0x1A, "");
    // A name in both lists of one call cancels out entirely: A twice in add and once in remove
    // leaves 0, not 1, and a count of 1 stays 1 when A is added once and removed twice. Otherwise
    // repeats add up, and only a step from 0 to 1 or down to 0 is reported. Changes come in call
    // order, while the full list has services first, then symbols, both sorted.
    const RegCase cases[] = {
        {"a symbol added and removed in one call", {{false, {kRegA}, {kRegA}}}, "", "", "", ""},
        {"a symbol added twice", {{false, {kRegA, kRegA}, {}}}, "1A:600001", "", "1A:600001=2", ""},
        {"an unknown symbol removed", {{false, {}, {kRegA}}}, "", "", "", ""},
        {"empty symbol ids in both lists", {{false, {kRegEmpty}, {}}, {false, {}, {kRegEmpty}}}, "", "", "", ""},
        {"empty id does not remove a service",
         {{true, {s1A}, {}}, {false, {}, {kRegEmpty}}},
         "",
         "",
         "1A:=1",
         ""},
        {"named twice in add, once in remove", {{false, {kRegA, kRegA}, {kRegA}}}, "", "", "", ""},
        {"cancelled however often removed",
         {{false, {kRegA}, {}}, {false, {kRegA}, {kRegA, kRegA}}},
         "",
         "",
         "1A:600001=1",
         ""},
        {"counted down to zero",
         {{false, {kRegA, kRegA, kRegB}, {}}, {false, {}, {kRegA}}, {false, {}, {kRegA, kRegB}}},
         "",
         "1A:600001 1A:600002",
         "",
         "1A:600001 1A:600002"},
        {"only the 0-to-1 changes are sent",
         {{false, {kRegA}, {}}, {false, {kRegA, kRegC, kRegB}, {}}},
         "1B:000001 1A:600002",
         "",
         "1A:600001=2 1A:600002=1 1B:000001=1",
         ""},
        {"added and released in one call",
         {{false, {kRegA}, {}}, {false, {kRegB}, {kRegA}}},
         "1A:600002",
         "1A:600001",
         "1A:600002=1",
         "1A:600001"},
        {"services counted like symbols",
         {{true, {s1A, s1A}, {}}, {true, {}, {s1A}}, {true, {CSymbolInfo(0x1B, "")}, {s1A}}},
         "1B:",
         "1A:",
         "1B:=1",
         "1A:"},
        {"services listed before symbols",
         {{false, {kRegC, kRegA}, {}}, {true, {CSymbolInfo(0x1B, ""), s1A}, {}}},
         "1B: 1A:",
         "",
         "1A:=1 1B:=1 1A:600001=1 1B:000001=1",
         ""},
    };
    for (const RegCase& c : cases) {
        std::vector<CSymbolInfo> asked;
        // Each case has its own store. The list the callback fills is declared before the store
        // and so outlives it.
        CDMRegistration store(
            [&asked](uint8_t service, const std::string& id) { asked.push_back(CSymbolInfo(service, id)); });
        CDMRegistration::Changes last;
        for (const RegCall& call : c.calls) {
            // Overwritten by every call, so only the last call's changes are compared, while the
            // list of "ask again" calls grows over the whole case.
            last = call.services ? store.RegisterServices(reg_services(call.add), reg_services(call.remove))
                                 : store.RegisterSymbols(call.add, call.remove);
        }
        std::vector<CSymbolInfoCount> all;
        store.vGetAll(all);
        EXPECT_EQ(reg_text(last.registered), c.registered) << c.name;
        EXPECT_EQ(reg_text(last.released), c.released) << c.name;
        EXPECT_EQ(reg_text(all), c.counts) << c.name;
        EXPECT_EQ(reg_text(asked), c.asked_again) << c.name;
    }
}

TEST(CDMRegistration, AWholeServiceCoversEverySymbolAndHasItsOwnCount) {
    CDMRegistration store([](uint8_t, const std::string&) {});
    // One call that names the symbol three times counts as three registrations.
    store.RegisterSymbols({kRegA, kRegA, kRegA}, {});
    EXPECT_TRUE(store.bIsSymbolRegistered(0x1A, "600001"));
    EXPECT_FALSE(store.bIsSymbolRegistered(0x1A, "600002"));
    EXPECT_EQ(store.iGetCount(0x1A, "600001"), 3);
    EXPECT_EQ(store.iGetCount(0x1A, ""), 0) << "an empty id asks for the service's count";

    store.RegisterServices({0x1A, 0x1A}, {});
    // None but the first was registered as a symbol, and even the empty id is covered by the
    // service.
    for (const char* id : {"600001", "600002", "ANY", ""}) {
        EXPECT_TRUE(store.bIsSymbolRegistered(0x1A, id)) << id;
    }
    EXPECT_FALSE(store.bIsSymbolRegistered(0x1B, "600001"));
    EXPECT_EQ(store.iGetCount(0x1A, ""), 2);
    // Registering the service covers the symbol but leaves its own count alone.
    EXPECT_EQ(store.iGetCount(0x1A, "600001"), 3);
}

TEST(CDMRegistration, ClearingAsksAgainForServicesThenSymbolsAndForgetsAll) {
    std::vector<CSymbolInfo> asked;
    CDMRegistration store([&asked](uint8_t service, const std::string& id) { asked.push_back({service, id}); });
    // Added out of order and with a repeat: the calls made on clearing must be sorted, and 600001
    // must appear once although its count is 2.
    store.RegisterSymbols({kRegC, kRegA, kRegA}, {});
    store.RegisterServices({0x1B, 0x1A}, {});
    store.vClear();
    EXPECT_EQ(reg_text(asked), "1A: 1B: 1A:600001 1B:000001");
    // Starts with an entry in the list to show that vGetAll empties its output before filling it.
    std::vector<CSymbolInfoCount> all{CSymbolInfoCount(1, "stale", 1)};
    store.vGetAll(all);
    EXPECT_TRUE(all.empty());
    EXPECT_FALSE(store.bIsSymbolRegistered(0x1A, "600001"));
    // A symbol registered again after clearing is new to the server.
    EXPECT_EQ(reg_text(store.RegisterSymbols({kRegA}, {}).registered), "1A:600001");
}

}  // namespace
