// The quote memory's request state, its item chain in any layout, and the static records loaded
// from STATMEM.RS.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/rsfile.h"
#include "feed/tests/memory_fixture.h"

namespace {

using feedtest::ItemValue;

// Neither layout holds 127, 144, 145, 1018 or 2020, so when a test reads one of these the value
// can't come from a real-time record of this market. Item 143 is in both layouts.
const feedtest::MemoryLayouts kStateLayouts{"125,126,129,130,131,143,401", "505,143"};

enum class MemOp {
    kRead,        // a read with request of a layout of real-time items
    kReadStatic,  // a read with request of static items and the symbol id only
    kAnswer,      // a memory response (125 = 10)
    kRecord,      // a real-time record (125 = 10)
    kNewDay,
    kGoOnline,
    kGoOffline,
    kClearFlags,
};

// The loop looks at the items when last is 0 or more, so 0 is a real expectation (a cleared quote)
// and only a negative value skips the look.
struct MemStep {
    MemOp op;
    int answer;   // the operation's result (reads: 1 when the symbol must be requested)
    // In the table 0 means the symbol still has to be asked for, 1 that its request is out and 2
    // that the memory is current. Online, a read with request of real-time items moves 0 to 1, and
    // an answer for a registered symbol gives 2.
    int state;    // the state afterwards
    double last;  // item 125 afterwards, as shown; -1 when not looked at
};

// The steps of one case run in order on one memory, so each starts from the state the step before
// left. Cases share nothing, as each gets its own host and fixture.
struct StateCase {
    const char* name;
    bool online;
    bool registered;
    int created;  // the state at creation
    std::vector<MemStep> steps;
};

// Runs one step and hands back the result that is compared with MemStep::answer. Operations
// without a result of their own return 0, so their rows in the table carry 0.
int RunMemOp(MemOp op, CDMMemory& memory, feedtest::TestStoreHost& host) {
    static const CRecordInfo realtime(std::vector<uint16_t>{1018, 125, 129});
    static const CRecordInfo statics(std::vector<uint16_t>{1018, 127, 2020});
    // The read writes through a bare pointer, so this buffer has to cover the larger of the two
    // layouts above; check it against GetTotalBytes() before adding items to either.
    std::vector<uint8_t> record(64);
    std::vector<unsigned short> changed;
    bool no_trade = false;
    switch (op) {
        case MemOp::kRead:
            return memory.iGetRecordByItemNo(realtime, record.data(), true);
        case MemOp::kReadStatic:
            return memory.iGetRecordByItemNo(statics, record.data(), true);
        case MemOp::kAnswer:
            return memory.dmRecvMemoryRecovery(feedtest::OneRecord({{125, 10}}, 2));
        case MemOp::kRecord:
            return memory.dmRecvNewMemory(feedtest::OneRecord({{125, 10}}, 2), changed, no_trade);
        case MemOp::kNewDay:
            memory.vOnNewDay();
            return 0;
        case MemOp::kGoOnline:
        case MemOp::kGoOffline:
            // vOnConnectChanged takes no argument, so the host's flag is set first for the memory
            // to find the new connection there.
            host.connected = op == MemOp::kGoOnline;
            memory.vOnConnectChanged();
            return 0;
        case MemOp::kClearFlags:
            memory.vDisableRequestedFlag();
            return 0;
    }
    return -1;
}

TEST(CDMMemory, StateFollowsRequestsAnswersDaysAndConnections) {
    // A row holds the name, online, registered, the state at creation and the steps. For example,
    // {kRecord, DM_FAILED, 0, 10} is a record that is not accepted and leaves the state at 0, yet
    // item 125 reads 10 afterwards because the value was copied. With an unregistered symbol the
    // same step ends in 0, as the record was dropped.
    const std::vector<StateCase> cases = {
        {"created offline is current and never asks", false, true, 2,
         {{MemOp::kRead, 0, 2, -1}, {MemOp::kRecord, DM_OK, 2, 10}}},
        {"created online asks once and an answer makes it current", true, true, 0,
         {{MemOp::kRead, 1, 1, -1}, {MemOp::kRead, 0, 1, -1}, {MemOp::kAnswer, DM_OK, 2, 10}, {MemOp::kRead, 0, 2, -1}}},
        {"an answer for an unregistered symbol is kept but leaves it to be asked", true, false, 0,
         {{MemOp::kRead, 1, 1, -1}, {MemOp::kAnswer, DM_FAILED, 0, 10}, {MemOp::kRead, 1, 1, -1}}},
        {"static items and the symbol id need no request", true, true, 0, {{MemOp::kReadStatic, 0, 0, -1}}},
        {"a record before the answer is copied for a registered symbol, with no rule", true, true, 0,
         {{MemOp::kRecord, DM_FAILED, 0, 10}}},
        {"a record before the answer is dropped for an unregistered symbol", true, false, 0,
         {{MemOp::kRecord, DM_FAILED, 0, 0}}},
        {"a record while the request is out is applied with its rules", true, true, 0,
         {{MemOp::kRead, 1, 1, -1}, {MemOp::kRecord, DM_OK, 1, 10}}},
        {"a record while the request is out is applied for an unregistered symbol too", true, false, 0,
         {{MemOp::kRead, 1, 1, -1}, {MemOp::kRecord, DM_OK, 1, 10}}},
        {"a record after the answer is applied", true, true, 0,
         {{MemOp::kRead, 1, 1, -1}, {MemOp::kAnswer, DM_OK, 2, 10}, {MemOp::kRecord, DM_OK, 2, 10}}},
        {"a new day online keeps a registered symbol current and clears its quote", true, true, 0,
         {{MemOp::kAnswer, DM_OK, 2, 10}, {MemOp::kNewDay, 0, 2, 0}}},
        {"a new day online makes an unregistered symbol ask again", true, false, 0,
         {{MemOp::kRead, 1, 1, -1}, {MemOp::kNewDay, 0, 0, -1}}},
        {"a new day offline stays current and clears the quote", false, false, 2,
         {{MemOp::kRecord, DM_OK, 2, 10}, {MemOp::kNewDay, 0, 2, 0}}},
        {"connection changes reset the state", false, true, 2,
         {{MemOp::kGoOnline, 0, 0, -1}, {MemOp::kRead, 1, 1, -1}, {MemOp::kGoOffline, 0, 2, -1},
          {MemOp::kGoOnline, 0, 0, -1}}},
        {"clearing the request flags asks again only while online", true, true, 0,
         {{MemOp::kAnswer, DM_OK, 2, 10}, {MemOp::kClearFlags, 0, 0, -1}, {MemOp::kGoOffline, 0, 2, -1},
          {MemOp::kClearFlags, 0, 2, -1}}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        feedtest::TestStoreHost host;
        // Connection and registration are set before the fixture and the memory exist, because the
        // state at creation depends on them: 2 when offline, 0 when online.
        host.connected = c.online;
        host.set_registered(0x01, "600001", c.registered);
        feedtest::QuoteMarketFixture fixture(0x01, kStateLayouts);
        ASSERT_EQ(fixture.init_result(), DM_OK);
        const qvb::ref_ptr<CDMMemory> memory = fixture.memory("600001");
        EXPECT_EQ(memory->GetState(), c.created);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const MemStep& step = c.steps[i];
            EXPECT_EQ(RunMemOp(step.op, *memory, host), step.answer);
            EXPECT_EQ(memory->GetState(), step.state);
            if (step.last >= 0) {
                double last = -1;
                ASSERT_EQ(feedtest::ReadItem(*memory, 125, last, 2), DM_OK);
                EXPECT_EQ(last, step.last);
                double high = -1;
                ASSERT_EQ(feedtest::ReadItem(*memory, 130, high, 2), DM_OK);
                // Item 130 shows whether the change rules ran: an applied record lifts it to 10,
                // while an answer or a merely copied record leaves it at 0. The check looks at the
                // current step only, so a step that follows an applied record and looks at the
                // items must be one that clears the quote, as the new day does; otherwise 130
                // would still hold 10 where 0 is expected.
                EXPECT_EQ(high, step.op == MemOp::kRecord && step.answer == DM_OK ? step.last : 0)
                    << "the change rules ran only for an applied record";
            }
        }
    }
}

// Asks whether the symbol is registered and notes whether another thread could take the memory
// lock meanwhile: the registration lock comes first, so the memory lock must be free then.
class LockCheckingHost final : public CDMStoreHost {
public:
    // The host installs itself, so it has to be declared before the fixture: it is then in place
    // when the market is set up and, being destroyed last, still there while the fixture goes
    // away.
    LockCheckingHost() { DMSetStoreHost(this); }
    ~LockCheckingHost() { DMSetStoreHost(nullptr); }
    // Being connected makes a new memory start in state 0, the state in which a record's handling
    // depends on the registration.
    bool bIsConnected() const override { return true; }
    bool bIsSymbolRegistered(uint8_t, const std::string&) const override {
        bool free = false;
        // The try comes from a second thread because the calling thread may be the very one that
        // holds the lock, and a reentrant lock would let its owner in again and hide the mistake.
        std::thread probe([&free] {
            free = DMMemoryLock().trylock();
            if (free) {
                DMMemoryLock().unlock();
            }
        });
        // The join has to come before free is read: it orders the probe's write before the read
        // and keeps the captured local alive for as long as the thread uses it.
        probe.join();
        ++asked;
        // The violation is counted here and judged at the end of the test, so one run covers each
        // of the calls that ask.
        if (!free) {
            ++asked_under_lock;
        }
        return true;
    }
    uint16_t GetHistoryMultiMins() const override { return 0; }
    bool bSendRequest(const STPacketInfo&, const qvb::bbdata_t&) const override { return false; }

    // The counters are mutable because the override that raises them is const.
    mutable int asked = 0;
    mutable int asked_under_lock = 0;
};

TEST(CDMMemory, RegistrationIsAskedWithoutTheMemoryLock) {
    LockCheckingHost host;
    feedtest::QuoteMarketFixture fixture(0x01, kStateLayouts);
    ASSERT_EQ(fixture.init_result(), DM_OK);
    const qvb::ref_ptr<CDMMemory> memory = fixture.memory("600001");
    ASSERT_EQ(memory->GetState(), 0);
    std::vector<unsigned short> changed;
    bool no_trade = false;
    // In state 0 a record for a registered symbol is copied but still answered with DM_FAILED, as
    // in the state table; the memory must ask the host to know which way to go.
    EXPECT_EQ(memory->dmRecvNewMemory(feedtest::OneRecord({{125, 10}}, 2), changed, no_trade), DM_FAILED);
    memory->vOnNewDay();
    EXPECT_EQ(memory->dmRecvMemoryRecovery(feedtest::OneRecord({{125, 10}}, 2)), DM_OK);
    // One question each for the record, the new day and the answer. The exact count also proves
    // that the lock check really ran, since zero questions would leave asked_under_lock at 0 too.
    EXPECT_EQ(host.asked, 3);
    EXPECT_EQ(host.asked_under_lock, 0);
}

TEST(CDMMemory, DerivedItemsAnswerInAnyLayout) {
    feedtest::TestStoreHost host;
    feedtest::QuoteMarketFixture fixture(0x01, kStateLayouts);
    ASSERT_EQ(fixture.init_result(), DM_OK);
    // The two dates differ so that a mix-up shows: 144 must give 20240307 and 145 must give
    // 20240308.
    fixture.market().vSetMarketStatus(1, qvb::xdate(20240307), qvb::xdate(20240308));
    for (const char* id : {"600002", "000001"}) {
        SCOPED_TRACE(id);
        const qvb::ref_ptr<CDMMemory> memory = fixture.memory(id);
        // 1018 and 144 in a layout of their own, in an order no record of the market has.
        const CRecordInfo wanted(std::vector<uint16_t>{2020, 144, 145, 1018});
        // The 0xEE filling makes a field that the read left untouched differ from the expected
        // text or date.
        std::vector<uint8_t> record(wanted.GetTotalBytes(), 0xEE);
        // The result is 0 although a request was allowed: none of these four items makes the
        // symbol one to be asked for.
        EXPECT_EQ(memory->iGetRecordByItemNo(wanted, record.data(), true), 0);
        CItemInfo info{};
        std::string text;
        ASSERT_TRUE(wanted.GetItemInfoByItemno(1018, info));
        CItemReader(record.data() + info.offset, info.type, info.length, 2).Read(text);
        EXPECT_EQ(text, id);
        ASSERT_TRUE(wanted.GetItemInfoByItemno(2020, info));
        CItemReader(record.data() + info.offset, info.type, info.length, 2).Read(text);
        EXPECT_EQ(text, std::string(id) == "000001" ? "Index" : "Beta");
        qvb::xdate date;
        ASSERT_TRUE(wanted.GetItemInfoByItemno(144, info));
        CItemReader(record.data() + info.offset, info.type, info.length, 2).Read(date);
        EXPECT_EQ(date.get_date(), 20240307u);
        ASSERT_TRUE(wanted.GetItemInfoByItemno(145, info));
        CItemReader(record.data() + info.offset, info.type, info.length, 2).Read(date);
        EXPECT_EQ(date.get_date(), 20240308u);

        qvb::xdate through_hub;
        // The symbol's own date call has to agree with item 144, not with the later date in 145.
        EXPECT_EQ(fixture.symbol(id)->dmGetMemoryDate(through_hub), DM_OK);
        EXPECT_EQ(through_hub.get_date(), 20240307u);
    }
}

TEST(CDMMemory, ItemsNobodyKnowsLeaveTheFieldAlone) {
    feedtest::TestStoreHost host;
    feedtest::QuoteMarketFixture fixture(0x01, kStateLayouts);
    ASSERT_EQ(fixture.init_result(), DM_OK);
    const qvb::ref_ptr<CDMMemory> memory = fixture.memory("600001");
    const CRecordInfo wanted(std::vector<uint16_t>{125, 577, 1230});
    std::vector<uint8_t> record(wanted.GetTotalBytes(), 0xEE);
    // The symbol was never registered with this host, so the answer reports DM_FAILED, but its
    // values are kept and the read below finds them.
    ASSERT_EQ(memory->dmRecvMemoryRecovery(feedtest::OneRecord({{125, 10}}, 2)), DM_FAILED);
    memory->iGetRecordByItemNo(wanted, record.data(), false);
    CItemInfo info{};
    ASSERT_TRUE(wanted.GetItemInfoByItemno(125, info));
    qvb::tagSPRICE last = 0;
    // The field is copied out bytewise because its offset in the record need not be aligned for
    // the type.
    std::memcpy(&last, record.data() + info.offset, sizeof last);
    // Prices are stored scaled by their decimals: 10 with 2 decimals is 1000.
    EXPECT_EQ(last, 1000);
    for (uint16_t unknown : {577, 1230}) {
        ASSERT_TRUE(wanted.GetItemInfoByItemno(unknown, info));
        EXPECT_EQ(record[info.offset], 0xEE) << unknown;
        float value = 7.25f;
        // A single read must follow the same rule as the record read: it reports DM_ITEM_NOT_HELD
        // and leaves the caller's 7.25 as it was.
        EXPECT_EQ(feedtest::ReadItem(*memory, unknown, value, 2), DM_ITEM_NOT_HELD);
        EXPECT_EQ(value, 7.25f);
    }
}

TEST(CDMMemory, StaticRecordsComeFromStatmemFiles) {
    feedtest::TestStoreHost host;
    qvtest::InstallTree tree;
    tree.write_market(feedtest::QuoteMarket(0x01, kStateLayouts));
    // 127 is a static item, 129 is not; 999999 is no symbol of the market.
    tree.write_statmem(0x01, {127, 129}, {{"600001", {1234, 999}}, {"999999", {1, 1}}, {"600003", {2500, 7}}});
    CDMMarket market(0x01);
    ASSERT_EQ(market.dmInitialize(), DM_OK);

    // With 2 decimals the stored 1234 reads as 12.34 and 2500 as 25.0. 600002 belongs to the
    // market but has no record in the file, so it has no memory yet and its reference reads 0.
    const struct {
        const char* id;
        bool has_memory;
        double reference;
    } cases[] = {{"600001", true, 12.34}, {"600003", true, 25.0}, {"600002", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        qvb::ref_ptr<CDMSymbol> symbol;
        ASSERT_EQ(market.dmGetSymbol(c.id, symbol), DM_OK);
        qvb::ref_ptr<CDMMemory> memory;
        // With true the call only looks for an existing memory; with false it also makes one. This
        // order matters: after the second call 600002 would have a memory and the first check
        // could no longer tell that the file gave it none.
        EXPECT_EQ(symbol->dmGetMemory(memory, true), c.has_memory ? DM_OK : DM_NOT_FOUND);
        ASSERT_EQ(symbol->dmGetMemory(memory, false), DM_OK);
        double reference = -1;
        EXPECT_EQ(feedtest::ReadItem(*memory, 127, reference, 2), DM_OK);
        EXPECT_EQ(reference, c.reference);
        double close = -1;
        // The file holds 999 and 7 for item 129, so reading 0 shows that the loader left them out
        // and did not merely find nothing.
        EXPECT_EQ(feedtest::ReadItem(*memory, 129, close, 2), DM_OK);
        EXPECT_EQ(close, 0) << "129 is not a static item";
    }
}

TEST(CDMMemory, StatmemFilesWithoutSymbolIdsArePassedOver) {
    feedtest::TestStoreHost host;
    qvtest::InstallTree tree;
    tree.write_market(feedtest::QuoteMarket(0x01, kStateLayouts));
    // The layout deliberately lacks 1018, so nothing in a record says which symbol it belongs to.
    const CRecordInfo layout(std::vector<uint16_t>{127, 129});
    std::vector<qvb::fieldinfo> table;
    for (unsigned i = 0; i < layout.GetItemCount(); ++i) {
        CItemInfo info{};
        layout.GetItemInfo(i, info);
        table.push_back(QVItemInfo2FieldInfo(info));
    }
    const std::string file = tree.db(0x01, "STATMEM_MI.RS");
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    {
        // The block ends the writer's life before the market opens its files, so the two never
        // hold the file at the same time.
        qvb::rsfile rs;
        ASSERT_TRUE(rs.create(file.c_str(), static_cast<uint16_t>(table.size()), table.data(), 0));
        rs.begin_append();
        ASSERT_TRUE(rs.flush());
    }
    CDMMarket market(0x01);
    // A file that can't be used must not stop the market: initialization still succeeds, and no
    // memory has been made for the symbol.
    ASSERT_EQ(market.dmInitialize(), DM_OK);
    qvb::ref_ptr<CDMSymbol> symbol;
    ASSERT_EQ(market.dmGetSymbol("000001", symbol), DM_OK);
    qvb::ref_ptr<CDMMemory> memory;
    EXPECT_EQ(symbol->dmGetMemory(memory, true), DM_NOT_FOUND);
}

}  // namespace
