// The limit-up signal blocks.
#include "board/signal_blocks.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "base/market_status.h"
#include "feed/dm_api.h"
#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "feed/dm_signal_api.h"
#include "feed/dms_api.h"

namespace board_signals {
namespace {

// Keeps three blocks in step with the records of the limit-up signal. A record's kind picks its
// block and its code, joined to the stream's market, names the member to add. Prepare sets up the
// streams and takes in what is already held, AddRecords files the records of a stream, and Renew
// starts another day. Prepare and Renew share one remembered day, so the blocks are emptied once
// for it however many boards call them.
constexpr uint16_t kItemCode = 1018;
constexpr uint16_t kItemKind = 1994;

struct tagSignalBlock {
    const char* type;
    const char* name;
};
// The position in this table is the signal kind, so reordering the rows would send records to
// other blocks.
const tagSignalBlock kBlocks[] = {{kBlockTypeSelfSymbol, "涨停预测"},
                                  {kBlockTypeSelfBlock, "第一起涨点"},
                                  {kBlockTypeSelfBlock, "重点关注"}};

// The trading day whose start emptied the blocks; one per process.
qvb::xdate& EmptiedDay() {
    static qvb::xdate day;
    return day;
}

// Empties the three blocks unless this day already did.
void EmptyOnce(const qvb::xdate& day) {
    // An unknown date empties nothing; otherwise a failed date lookup would wipe the members
    // gathered so far.
    if (day.isempty() || EmptiedDay().get_date() == day.get_date())
        return;
    EmptiedDay() = day;
    for (const tagSignalBlock& b : kBlocks)
        DMS_DeleteBlockAllRelationship(CBlockInfo(b.type, b.name));
}

std::string RecordCode(const qvb::recordset& records, int index) {
    const qvb::fieldinfo* field = records.get_fieldinfobyitem(kItemCode);
    const uint8_t* record = records.get_record(index);
    if (!field || !record)
        return {};
    const char* text = reinterpret_cast<const char*>(record + field->offset);
    // The length is capped at the field's width, since a code that fills the field has no
    // terminating zero.
    return std::string(text, strnlen(text, field->length));
}

uint8_t RecordKind(const qvb::recordset& records, int index) {
    const qvb::fieldinfo* field = records.get_fieldinfobyitem(kItemKind);
    const uint8_t* record = records.get_record(index);
    return field && record && field->length >= 1 ? record[field->offset] : 0;
}

}  // namespace

// For a kind past the table, out is left as it was.
bool BlockOfKind(uint8_t kind, CBlockInfo& out) {
    if (kind >= std::size(kBlocks))
        return false;
    out = CBlockInfo(kBlocks[kind].type, kBlocks[kind].name);
    return true;
}

int KindOfBlock(const CBlockInfo& block) {
    for (size_t k = 0; k < std::size(kBlocks); ++k)
        if (block.GetBlockType() == kBlocks[k].type && block.GetBlockName() == kBlocks[k].name)
            return static_cast<int>(k);
    return -1;
}

bool IsSignalStream(const CSymbolInfo& symbol) {
    return symbol.symbol_id == kSignalId &&
           std::find(std::begin(kSignalMarkets), std::end(kSignalMarkets), symbol.service_id) !=
               std::end(kSignalMarkets);
}

qvb::xdate MarketDate() {
    CMarketStatus status;
    return DM_bGetMarketStatus(kSignalMarkets[0], "000001", status) ? status.market_date : qvb::xdate();
}

tagSignalAdded AddRecords(uint8_t market, const qvb::recordset& records) {
    tagSignalAdded added;
    for (unsigned i = 0; i < records.get_reccount(); ++i) {
        const int index = static_cast<int>(i);
        const uint8_t kind = RecordKind(records, index);
        CBlockInfo block;
        if (!BlockOfKind(kind, block))
            continue;
        const CSymbolInfo member(market, RecordCode(records, index));
        // Members already present are skipped, so reading the same records again adds nothing and
        // reports nothing.
        if (member.symbol_id.empty() || DMS_bHaveBlockSymbolRelationship(block, member))
            continue;
        if (DMS_AddBlockSymbolRelationship(block, member) != DM_OK)
            continue;  // not reported: the next signal tries again
        // Additions of kinds 0 and 2 give 1 | 4 = 5.
        added.kinds |= 1u << kind;
        if (kind == 0)
            added.kind0.push_back(member);
    }
    return added;
}

void Prepare() {
    const qvb::xdate date = MarketDate();
    // Without a connection the blocks keep their members, and the day is not marked as emptied.
    if (DM_bIsConnect())
        EmptyOnce(date);
    std::vector<unsigned char> services;
    DM_bGetAllServiceID(services);
    // Without the first signal market among the services, neither the subscription nor any request
    // is made.
    if (std::find(services.begin(), services.end(), kSignalMarkets[0]) == services.end())
        return;
    std::vector<CSymbolInfo> streams;
    for (uint8_t market : kSignalMarkets)
        streams.emplace_back(market, kSignalId);
    DM_RegisterSymbol(streams, {});  // kept for the process: the blocks outlive any board
    std::vector<qvb::xdate> days;
    if (!date.isempty() && DM_bGetTradeDays(kSignalMarkets[0], days, date, 2, true)) {
        for (const qvb::xdate& day : days) {
            for (uint8_t market : kSignalMarkets) {
                unsigned count = 0;
                // The count itself is not used; the call is made to have the day's records
                // requested.
                DM_GetSignalCount(count, market, kSignalId, kSignalAllKinds, day, true);
            }
        }
    }
    // Records already held arrive as no recovery: take them now.
    for (uint8_t market : kSignalMarkets) {
        // This follows the emptying above; the other way round, the members added here would be
        // deleted again.
        qvb::recordset held;
        if (!date.isempty() &&
            DM_GetSignalByPos(held, market, kSignalId, kSignalAllKinds, date, 0, 0, false) == DM_OK)
            AddRecords(market, held);
    }
}

void Renew(uint8_t market, const qvb::xdate& date) {
    if (std::find(std::begin(kSignalMarkets), std::end(kSignalMarkets), market) == std::end(kSignalMarkets))
        return;
    // Emptying comes before the request, so records that arrive for the new day land in blocks
    // already cleared of the old one.
    EmptyOnce(date);
    unsigned count = 0;
    DM_GetSignalCount(count, market, kSignalId, kSignalAllKinds, date, true);
}

void ForgetEmptiedDay() {
    EmptiedDay() = qvb::xdate();
}

}  // namespace board_signals
