// Started by bench_startup from an install root's Bin, once per timed start: a program linking
// the terminal's object library on the headless backend that logs the market-data module on to
// the quote simulator named by Sys/QVSock.ini, registers the first symbols of the section
// "上证A股" and prints "FIRST_QUOTE" as soon as the first of them has a last price.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "feed/dm_api.h"
#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "feed/nm_api.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"

namespace {

constexpr unsigned char kMarket = 0x1B;
constexpr unsigned char kSection = 7;  // 上证A股
constexpr uint32_t kWaitMs = 20000;

int fail(const char* why) {
    std::fprintf(stderr, "bench_startup_driver: %s\n", why);
    return 1;
}

// The last price of the symbol as the quote memory holds it; with ask set, the memory is asked for.
int32_t last_price(const CSymbolInfo& symbol, bool ask) {
    qvb::recordset out;
    if (DM_GetMemoryByItemNo(out, {symbol}, {125}, ask) >= 100 || out.get_reccount() < 1)
        return 0;
    int32_t price = 0;
    std::memcpy(&price, out.get_record(0), sizeof price);
    return price;
}

}  // namespace

int main() {
    setenv("QV_BACKEND", "headless", 1);
    if (!DM_bInitialize())
        return fail("the market-data module did not start");
    std::vector<std::string> ids;
    if (!DM_bGetSectionSymbolID(ids, kMarket, kSection) || ids.empty())
        return fail("the section 上证A股 has no symbols");
    if (!NM_InitNetPlatform("bench", "bench", "1", "1.0.0"))
        return fail("no quote server configured");
    const uint32_t start = GetTickCount();
    while (!DM_bIsConnect()) {
        if (GetTickCount() - start > kWaitMs)
            return fail("no logon");
        Sleep(1);
    }
    std::vector<CSymbolInfo> shown;
    for (size_t i = 0; i < ids.size() && i < 30; ++i)
        shown.emplace_back(kMarket, ids[i]);
    DM_RegisterSymbol(shown, {});
    bool ask = true;
    while (last_price(shown.front(), ask) == 0) {
        ask = false;
        qvb::ref_ptr<CEventBase> event;
        while (DM_bGetQueueEvent(event)) {
        }
        if (GetTickCount() - start > kWaitMs)
            return fail("no quote");
        Sleep(1);
    }
    std::printf("FIRST_QUOTE\n");
    std::fflush(stdout);
    NM_CloseNetPlatform();
    DM_bUninitialize();
    return 0;
}
