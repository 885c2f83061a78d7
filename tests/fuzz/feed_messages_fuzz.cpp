// Fuzz target over every message reader of the quote-server protocol and the news messages:
// the first byte picks the function number, the rest is the body. No input may crash, read
// out of bounds or make a reader allocate far beyond the body; what parses must combine and
// parse again. The last pick runs the capped inflate step with an announced length.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "base/market_status_messages.h"
#include "base/qv_except.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/inflate_limit.h"
#include "feed/session/messages/login_messages.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/session/messages/session_messages.h"
#include "news/news_bodies.h"
#include "tests/fuzz/alloc_cap.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

constexpr uint32_t kCap = 1u << 16;

using Factory = std::function<std::unique_ptr<CSPacket>()>;

template <class T>
Factory of() {
    return [] { return std::unique_ptr<CSPacket>(std::make_unique<T>(1, CSymbolInfo(1, "600000"))); };
}

const std::vector<Factory>& factories() {
    static const std::vector<Factory> all = {
        of<CLogonRequest>(),           of<CLogonResponse>(),         of<CAliveRequest>(),
        of<CAliveResponse>(),          of<CRegisterSymbolRequest>(), of<CNMSClientLogonRequest>(),
        of<CNMSClientLogonResponse>(), of<CClientOperationLog>(),    of<CMemoryBroadcast>(),
        of<CSignalBroadcast>(),        of<CTradeSignalBroadcast>(),  of<CRankDataBroadcast>(),
        of<CMemoryRequest>(),          of<CMemoryResponse>(),        of<CMultiMemoryRequest>(),
        of<CMultiMemoryResponse>(),    of<CTickFileRequest>(),       of<CTickFileResponse>(),
        of<CHistoryRequest>(),         of<CHistoryResponse>(),       of<CMinFileRequest>(),
        of<CMinFileResponse>(),        of<CTmkFileRequest>(),        of<CTmkFileResponse>(),
        of<CSignalRequest>(),          of<CSignalResponse>(),        of<CTradeSignalRequest>(),
        of<CTradeSignalResponse>(),    of<CRankDataRequest>(),       of<CRankDataResponse>(),
        of<CMarketStatusBroadcast>(),  of<CMarketStatusRequest>(),   of<CMarketStatusResponse>(),
        of<CHeadLineBroadcast>(),      of<CNewsStoryBroadcast>(),    of<CHeadLineRequest>(),
        of<CHeadLineResponse>(),       of<CNewsStoryRequest>(),      of<CNewsStoryReponse>(),
    };
    return all;
}

void inflate(const uint8_t* data, size_t size) {
    if (size < 4) {
        return;
    }
    const uint32_t announced = data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24;
    qvb::bbdata_t out;
    if (NM_bInflate(data + 4, static_cast<uint32_t>(size - 4), announced, out)) {
        check(out.get_len() <= announced && announced <= kCap);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    NM_SetMaxUncompressedLength(kCap);
    const std::vector<Factory>& all = factories();
    const size_t pick = data[0] % (all.size() + 1);
    const uint8_t* body = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    fuzz_alloc::reset();
    if (pick == all.size()) {
        inflate(body, length);
        check(fuzz_alloc::largest() <= kCap + 4096);
        return 0;
    }
    const std::unique_ptr<CSPacket> m = all[pick]();
    const bool parsed = m->bParse(body, length);
    // Record headers are at most two bytes per wire byte of their field list, records are
    // copied from the body, and an unpacked block is bounded by the cap.
    check(fuzz_alloc::largest() <= 4 * size + kCap + 4096);
    if (!parsed) {
        return 0;
    }
    qvb::bbdata_t again;
    m->vCombine(again);
    const std::unique_ptr<CSPacket> copy = all[pick]();
    check(copy->bParse(again.get_ptr(), again.get_len()));
    qvb::bbdata_t third;
    copy->vCombine(third);
    check(third.get_len() == again.get_len());
    return 0;
}
