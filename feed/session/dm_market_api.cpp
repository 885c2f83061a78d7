// The market exports: thin fronts of the market and its calendar.
#include "feed/dm_market_api.h"

#include <algorithm>

#include "feed/session/dm_export_guard.h"
#include "feed/session/dm_market_api_internal.h"
#include "feed/session/data_module.h"
#include "feed/stores/dm_calendar.h"

namespace {

// The export's market, or null for an unknown service.
qvb::ref_ptr<CDMMarket> dm_market_of(unsigned char service) {
    // Anything but DM_OK empties the reference, so callers need to test only the pointer and
    // cannot end up using a market from a failed lookup.
    qvb::ref_ptr<CDMMarket> market;
    if (CDataModule::GetInstance()->dmGetMarket(service, market) != DM_OK) {
        market.reset();
    }
    return market;
}

// Runs fn on the market of the service; `failed` for an unknown one.
template <class Result, class Fn>
Result dm_with_market(const char* name, unsigned char service, Result failed, Fn fn) {
    // The failure value sets the result type: false makes it bool, and -1 makes it int. The same
    // value answers both an unknown service and an exception, but only the exception is logged.
    // The market is held by a local until fn has returned.
    return DMExportGuard(name, failed, [&]() -> Result {
        const qvb::ref_ptr<CDMMarket> market = dm_market_of(service);
        return market ? fn(*market) : failed;
    });
}

// Every market in ascending service id.
template <class Fn>
void dm_each_market(Fn fn) {
    // The ids are collected first and each market is then looked up again, so one that can no
    // longer be found is skipped. There is no guard inside: an exception from fn ends the loop,
    // and the markets after it are not visited.
    std::vector<unsigned char> ids;
    CDataModule::GetInstance()->vGetAllServiceID(ids);
    for (unsigned char id : ids) {
        const qvb::ref_ptr<CDMMarket> market = dm_market_of(id);
        if (market) {
            fn(*market);
        }
    }
}

// The A-share lists; built and read on the GUI thread.
std::vector<CSymbolInfo> g_dmShSzSymbols;
// Filled and emptied together with the symbols, in the same section order, so an index fits both
// lists when a section gives one name for each id.
std::vector<std::string> g_dmShSzNames;

void dm_fill_shsz_cache() {
    // A list that holds anything is taken as complete, so later changes to the sections do not
    // show until DMClearShSzASymbols has run. An empty result is not remembered: a call made
    // before the markets have symbols tries again next time.
    if (!g_dmShSzSymbols.empty()) {
        return;
    }
    // The test above looks at the symbols only, so names are emptied here to keep a second try
    // from adding to what is left of the first.
    g_dmShSzNames.clear();
    const struct {
        unsigned char service;
        unsigned char section;
    } parts[] = {{27, 7}, {26, 1}, {26, 2}, {26, 48}};
    // The table's order is the order of the result: section 7 of service 27 comes first, then
    // sections 1, 2 and 48 of service 26.
    for (const auto& part : parts) {
        std::vector<std::string> ids;
        std::vector<std::string> names;
        // The answer is not needed: the call empties both lists first, so an unknown service
        // simply adds nothing and the loop goes on with the next section.
        DM_bGetSectionSymbolID(ids, names, part.service, part.section);
        for (const std::string& id : ids) {
            // The section gives bare ids, so the service has to be added: an id from the first row
            // is stored as service 27 with that id.
            g_dmShSzSymbols.emplace_back(part.service, id);
        }
        g_dmShSzNames.insert(g_dmShSzNames.end(), names.begin(), names.end());
    }
}

}  // namespace

// DM_bUninitialize calls this. The list objects stay, so references handed out by
// DM_GetShSzASymbols still refer to a list, now an empty one, but references and iterators to its
// elements become invalid.
void DMClearShSzASymbols() {
    g_dmShSzSymbols.clear();
    g_dmShSzNames.clear();
}

bool DM_bRequestAllMarketStatus(unsigned char service) {
    return dm_with_market("DM_bRequestAllMarketStatus", service, false,
                          [](CDMMarket& m) { return DM_SUCCEEDED(m.dmRequestMarketStatus()); });
}

bool DM_bGetSection(std::vector<unsigned char>& ids, std::vector<std::string>& names, unsigned char service) {
    // The market writes over what the lists hold; they are emptied only when it cannot.
    if (dm_with_market("DM_bGetSection", service, false,
                       [&](CDMMarket& m) { return DM_SUCCEEDED(m.dmGetSection(ids, names)); }))
        return true;
    ids.clear();
    names.clear();
    return false;
}

// For an unknown service the name is left as the caller passed it.
bool DM_bGetSectionName(unsigned char service, unsigned char section, std::string& out) {
    return dm_with_market("DM_bGetSectionName", service, false,
                          [&](CDMMarket& m) { return DM_SUCCEEDED(m.dmGetSectionName(section, out)); });
}

// Emptied before the lookup, so an unknown service gives an empty list and not the ids of an
// earlier call.
bool DM_bGetSectionSymbolID(std::vector<std::string>& ids, unsigned char service, unsigned char section) {
    ids.clear();
    return dm_with_market("DM_bGetSectionSymbolID", service, false,
                          [&](CDMMarket& m) { return DM_SUCCEEDED(m.dmGetSectionSymbolID(ids, section)); });
}

// The A-share fill uses this form. It has its own guard, so an exception in one section is logged
// here and answered with false, and the fill can carry on with the next.
bool DM_bGetSectionSymbolID(std::vector<std::string>& ids, std::vector<std::string>& names, unsigned char service,
                            unsigned char section) {
    ids.clear();
    names.clear();
    return dm_with_market("DM_bGetSectionSymbolID", service, false, [&](CDMMarket& m) {
        return DM_SUCCEEDED(m.dmGetSectionSymbolID(ids, names, section));
    });
}

// The unnamed string takes no part in the choice; the service alone decides. The list is not
// emptied here, so for an unknown service it keeps its old content.
bool DM_bGetSymbolID(std::vector<std::string>& ids, unsigned char service, const std::string&) {
    return dm_with_market("DM_bGetSymbolID", service, false, [&](CDMMarket& m) { return m.bGetSymbolID(ids); });
}

bool DM_bGetSymbolIDTable(std::vector<std::string>& ids, std::vector<std::string>& names, unsigned char service,
                          const std::string&) {
    return dm_with_market("DM_bGetSymbolIDTable", service, false,
                          [&](CDMMarket& m) { return m.bGetSymbolIDTable(ids, names); });
}

// Gives the caller copies, which a later clearing of the lists does not touch. Both outputs are
// emptied ahead of the guard, so if the fill throws they stay empty.
void DM_GetShSzASymbols(std::vector<CSymbolInfo>& symbols, std::vector<std::string>& names) {
    symbols.clear();
    names.clear();
    DMExportGuard("DM_GetShSzASymbols", false, [&] {
        dm_fill_shsz_cache();
        symbols = g_dmShSzSymbols;
        names = g_dmShSzNames;
        return true;
    });
}

// Returns the shared list itself and not a copy, so its content changes under the caller when the
// lists are cleared or refilled. If the fill throws, the reference is still returned, with
// whatever the list holds.
const std::vector<CSymbolInfo>& DM_GetShSzASymbols() {
    DMExportGuard("DM_GetShSzASymbols", false, [] {
        dm_fill_shsz_cache();
        return true;
    });
    return g_dmShSzSymbols;
}

// Mixes the two other forms: names are copied to the caller, symbols are returned by reference. If
// the fill throws, the caller's names keep their old content.
const std::vector<CSymbolInfo>& DM_GetShSzASymbols(std::vector<std::string>& names) {
    DMExportGuard("DM_GetShSzASymbols", false, [&] {
        dm_fill_shsz_cache();
        names = g_dmShSzNames;
        return true;
    });
    return g_dmShSzSymbols;
}

// The trading hours belong to the market as a whole, so the symbol argument is ignored.
bool DM_bGetMarketTime(CMarketTime& out, unsigned char service, const std::string&) {
    return dm_with_market("DM_bGetMarketTime", service, false,
                          [&](CDMMarket& m) { return DM_SUCCEEDED(m.dmGetMarketTime(out)); });
}

bool DM_bGetSectionTime(CSectionTime& out, unsigned char service, const std::string&) {
    return dm_with_market("DM_bGetSectionTime", service, false,
                          [&](CDMMarket& m) { return DM_SUCCEEDED(m.dmGetSectionTime(out)); });
}

bool DM_bIsTradeDay(unsigned char service, const qvb::xdate& date) {
    return dm_with_market("DM_bIsTradeDay", service, false, [&](CDMMarket& m) {
        const CDMCalendar& calendar = m.GetCalendar();
        // A date without a day number gives 0 and is never a trade day. Holidays are tested before
        // weekends, so a date listed as a holiday is refused even if it is also listed as a
        // weekend trade day.
        const int day = CDMCalendar::GetDayNumber(date);
        if (day == 0 || calendar.bIsHoliday(date)) {
            return false;
        }
        // A weekday passes at once. A Saturday passes only if the calendar lists that date as a
        // weekend trade day.
        return !calendar.bIsWeekend(day) || calendar.bIsWeekendTradeDay(date);
    });
}

// The step is passed on signed and unlimited, unlike the count in DM_bGetTradeDays. The calendar
// takes it before the date.
bool DM_bGetNextTradeDay(unsigned char service, const qvb::xdate& date, int n, qvb::xdate& out) {
    return dm_with_market("DM_bGetNextTradeDay", service, false,
                          [&](CDMMarket& m) { return m.GetCalendar().bGetNextTradeDay(n, date, out); });
}

bool DM_bGetTradeDays(unsigned char service, std::vector<qvb::xdate>& out, const qvb::xdate& date, int n,
                      bool backward) {
    // A negative count asks for one day like 0 and 1 do, not for four billion.
    const unsigned wanted = static_cast<unsigned>(std::max(n, 0));
    return dm_with_market("DM_bGetTradeDays", service, false, [&](CDMMarket& m) {
        return m.GetCalendar().bGetTradeDays(out, wanted, backward, date);
    });
}

// What each market answers is dropped, so true means that all of them were tried, not that each
// file was loaded. False comes only from an exception, which also leaves the remaining markets
// without their load.
bool DM_bLoadMemoryFile() {
    return DMExportGuard("DM_bLoadMemoryFile", false, [] {
        dm_each_market([](CDMMarket& m) { m.dmLoadMemoryFile(); });
        return true;
    });
}

// Like the load, true does not prove that every market was saved.
bool DM_bSaveMemoryFile() {
    return DMExportGuard("DM_bSaveMemoryFile", false, [] {
        dm_each_market([](CDMMarket& m) { m.dmSaveMemoryFile(); });
        return true;
    });
}

// Here the symbol does matter and is passed to the market, unlike in the minute position exports
// below.
bool DM_bIsTAMinAllow(const unsigned char& service, const std::string& symbol) {
    return dm_with_market("DM_bIsTAMinAllow", service, false,
                          [&](CDMMarket& m) { return m.bIsTAMinAllow(symbol); });
}

bool DM_bGetMinItemNo(std::vector<unsigned short>& out, const unsigned char& service, const std::string& symbol) {
    return dm_with_market("DM_bGetMinItemNo", service, false,
                          [&](CDMMarket& m) { return m.bGetMinItemNo(out, symbol); });
}

int DM_iGetTotalMinCount(const unsigned char& service, const std::string&) {
    return dm_with_market("DM_iGetTotalMinCount", service, 0, [](CDMMarket& m) { return m.iGetTotalMinCount(); });
}

// An unknown service answers -1 and not 0, so it cannot be mistaken for position 0.
int DM_iGetMinPosByTradeTime(const qvb::xtime& time, const unsigned char& service, const std::string&) {
    return dm_with_market("DM_iGetMinPosByTradeTime", service, -1,
                          [&](CDMMarket& m) { return m.iGetMinPosByTradeTime(time); });
}

bool DM_bGetMinTradeTimeByPos(qvb::xtime& out, const unsigned int& pos, const unsigned char& service,
                              const std::string&) {
    return dm_with_market("DM_bGetMinTradeTimeByPos", service, false, [&](CDMMarket& m) {
        // Reset before the market is asked, so a refused position leaves an empty time. An unknown
        // service does not get this far, and the caller's time then stays as it was.
        out = qvb::xtime();
        // The excluded value is what -1 becomes as an unsigned int, so a failed
        // DM_iGetMinPosByTradeTime result passed on here is refused without asking the market.
        return pos != 0xFFFFFFFFu && m.bGetMinTradeTimeByPos(pos, out);
    });
}

// The four exports from here on answer the same code for any input. They look up nothing and leave
// their outputs untouched, so a caller must not read a count or rows after them.
DMRESULT DM_GetOBOTickCount(unsigned int&, const CSymbolInfo&, const qvb::xdate&, bool) {
    return DM_NOT_SUPPORTED;
}

DMRESULT DM_GetOBOTickByPos(qvb::recordset&, const CSymbolInfo&, const qvb::xdate&, const unsigned int&,
                            const unsigned int&, bool) {
    return DM_NOT_SUPPORTED;
}

DMRESULT DM_GetOrderOffTickCount(unsigned int&, const CSymbolInfo&, bool) {
    return DM_NOT_SUPPORTED;
}

DMRESULT DM_GetOrderOffTickByPos(qvb::recordset&, const CSymbolInfo&, const unsigned int&, const unsigned int&,
                                 bool) {
    return DM_NOT_SUPPORTED;
}
