// Parameter sets: typed parameters, shared references, lifetimes across copies and message
// records handed to a receiver that frees them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/symbol_info.h"
#include "util/message_records.h"
#include "util/param_set.h"

namespace {

// Counts live instances so that a test sees exactly when a parameter dies.
std::atomic<int> g_live{0};
// The destructor overrides a virtual one, so the count falls even when a set deletes the parameter
// through its base pointer. The counter is shared by the tests, so each must release its
// parameters before the next one starts.
class CountedParam : public TQVParam<int, QVPT_INT> {
public:
    explicit CountedParam(int v) : TQVParam(v) { ++g_live; }
    ~CountedParam() override { --g_live; }
};

using SymbolParam = TQVParam<CSymbolInfo, QVPT_SYMBOL>;
using LayoutParam = TQVParam<std::string, QVPT_LAYOUT>;

// The cast is unchecked: the index must be in range and the entry must be a CountedParam, not a
// null entry or another type.
int ValueAt(const CQVParamSet& set, int i) {
    return static_cast<const CountedParam*>(set.GetParam(i))->m_value;
}

TEST(ParamSet, TypedParametersReadBackThroughTheirTemplate) {
    CQVParamSet set;
    set.Add(new SymbolParam(CSymbolInfo(0x1A, "600000")));
    set.Add(new LayoutParam("默认"));
    set.Add(new TQVParam<uint16_t, QVPT_ITEMNO>(125));
    ASSERT_EQ(set.GetCount(), 3);
    // The type number is what tells a reader which template to cast to, so it is asserted before
    // the first cast.
    ASSERT_EQ(set.GetParam(0)->GetType(), QVPT_SYMBOL);
    EXPECT_EQ(static_cast<const SymbolParam*>(set.GetParam(0))->m_value.symbol_id, "600000");
    EXPECT_EQ(static_cast<const LayoutParam*>(set.GetParam(1))->m_value, "默认");
    EXPECT_EQ(set.GetParam(2)->GetType(), QVPT_ITEMNO);
    EXPECT_EQ(CQVParam().GetType(), 0);
}

TEST(ParamSet, IndexesOutOfRangeAndEmptyEntries) {
    CQVParamSet set;
    EXPECT_EQ(set.IsEmpty(), 1);
    // A null entry takes a place: it counts towards GetCount and makes the set non-empty, while
    // GetParam answers null for it just as for a bad index.
    set.Add(nullptr);
    set.Add(new CountedParam(1));
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_EQ(set.IsEmpty(), 0);
    EXPECT_EQ(set.GetParam(0), nullptr);
    for (int bad : {-1, 2}) {
        EXPECT_EQ(set.GetParam(bad), nullptr) << bad;
        set.Delete(bad);
        EXPECT_EQ(set.GetCount(), 2) << bad;
    }
    // Deleting the null entry moves the counted parameter from index 1 down to 0.
    set.Delete(0);
    EXPECT_EQ(ValueAt(set, 0), 1);
    set.Clear();
    EXPECT_EQ(g_live, 0);
}

TEST(ParamSet, CopiesShareParametersUntilTheLastSetLetsGo) {
    {
        // The inner block ends the lives of all three sets before the last count is taken.
        CQVParamSet a;
        a.Add(new CountedParam(7));
        CQVParamSet b(a);
        EXPECT_EQ(b.GetParam(0), a.GetParam(0));
        a.Clear();
        EXPECT_EQ(g_live, 1);
        EXPECT_EQ(ValueAt(b, 0), 7);
        CQVParamSet c;
        c.Add(new CountedParam(8));
        // Two parameters live before this line, 7 shared with b and 8 held by c alone. The
        // assignment drops the 8, which leaves one.
        c = b;  // c's own parameter goes
        EXPECT_EQ(g_live, 1);
        b.Clear();
        EXPECT_EQ(ValueAt(c, 0), 7);
    }
    EXPECT_EQ(g_live, 0);
}

TEST(ParamSet, SelfAssignmentAndSelfAppend) {
    CQVParamSet set;
    set.Add(new CountedParam(1));
    set.Add(new CountedParam(2));
    CQVParamSet& same = set;
    set = same;
    EXPECT_EQ(set.GetCount(), 2);
    // The set grows while it is also the source, so it must append just the two entries it started
    // with. Indexes 2 and 3 then repeat 0 and 1, and the live count stays at 2 because entries are
    // shared, not cloned.
    set += set;
    ASSERT_EQ(set.GetCount(), 4);
    EXPECT_EQ(set.GetParam(2), set.GetParam(0));
    EXPECT_EQ(ValueAt(set, 3), 2);
    EXPECT_EQ(g_live, 2);
    set.Clear();
    EXPECT_EQ(g_live, 0);
}

TEST(ParamSet, SetsOnOtherThreadsShareSafely) {
    CQVParamSet source;
    source.Add(new CountedParam(3));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The capture copies the set on this thread while the source still holds its parameter.
        // That is why the Clear after the loop may run while the threads are working.
        threads.emplace_back([copy = source]() mutable {
            for (int i = 0; i < 1000; ++i) {
                CQVParamSet local(copy);
                local += copy;
                // Appending gives the local set a second entry, so index 1 exists. Each round
                // takes and drops shared references, which is where an unguarded count would go
                // wrong.
                ASSERT_EQ(ValueAt(local, 1), 3);
            }
        });
    }
    source.Clear();
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(g_live, 0);
}

TEST(MessageRecords, TheReceiverFreesTheRecordAndItsParameters) {
    CQVParamSet senderSet;
    senderSet.Add(new CountedParam(5));
    auto* record = new tagQVMessageStr;
    record->params = senderSet;
    senderSet.Clear();  // the sender keeps nothing
    // The pointer travels as an integer, as in a window message, and ownership goes with it:
    // whoever casts it back must delete the record exactly once.
    const intptr_t lParam = reinterpret_cast<intptr_t>(record);

    // What a receiving window does with the lParam.
    auto* received = reinterpret_cast<tagQVMessageStr*>(lParam);
    EXPECT_EQ(ValueAt(received->params, 0), 5);
    delete received;
    EXPECT_EQ(g_live, 0);
}

TEST(MessageRecords, MapRecordsCopyTheNumberAndShareParameters) {
    tagQVMessageMapStr entry;
    entry.msg = 0xC123;
    entry.message.params.Add(new CountedParam(9));
    std::vector<tagQVMessageMapStr> entries{entry, entry};
    EXPECT_EQ(entries[1].msg, 0xC123u);
    EXPECT_EQ(entries[1].message.params.GetParam(0), entry.message.params.GetParam(0));
    entries.clear();
    // Clearing the vector drops two of the three references; the entry itself keeps the parameter
    // alive until the test ends.
    EXPECT_EQ(g_live, 1);
}

}  // namespace
