// A market's configuration, sections and symbols, and its minute positions.
#include "feed/stores/dm_market.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "base/folders.h"
#include "base/fstr.h"
#include "base/qv_except.h"
#include "base/rsfile.h"
#include "base/framing.h"
#include "base/market_status_messages.h"
#include "feed/stores/dm_clear_files.h"
#include "feed/stores/dm_log.h"
#include "feed/stores/dm_signal_maps.h"
#include "feed/stores/dm_store_host.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"

namespace {

// A session whose end is not after its start gets this added, so that its length comes out
// positive across midnight.
constexpr int kMinutesPerDay = 1440;

// unique_ptr calls its deleter for a non-null pointer only, so a failed fopen never reaches fclose
// and every early return still closes an opened file.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// The [ITEMNO] keys in reading order with the layout each fills.
struct ItemKey {
    const char* key;
    DMLayout layout;
};
// dmLoadItemLayouts walks this table from the top and stops at the first list that throws, so the
// layouts after it are then not loaded. The two TMK layouts have no key here because they are
// derived from the HIS_1M pair.
constexpr ItemKey kItemKeys[] = {
    {"ACTIVEMEMORY", DML_ACTIVEMEMORY},
    {"STATICMEMORY", DML_STATICMEMORY},
    {"ACTIVEMEMORY_MI", DML_ACTIVEMEMORY_MI},
    {"STATICMEMORY_MI", DML_STATICMEMORY_MI},
    {"TICK", DML_TICK},
    {"TICK_MI", DML_TICK_MI},
    {"MIN", DML_MIN},
    {"MIN_MI", DML_MIN_MI},
    {"HIS_DAILY", DML_HIS_DAILY},
    {"HIS_DAILY_MI", DML_HIS_DAILY_MI},
    {"HIS_MDAY", DML_HIS_MDAY},
    {"HIS_MDAY_MI", DML_HIS_MDAY_MI},
    {"HIS_1M", DML_HIS_1M},
    {"HIS_1M_MI", DML_HIS_1M_MI},
    {"BUYSIGNAL", DML_BUYSIGNAL},
};

// The item dmLoadItemLayouts takes out of the one-minute history lists to get the TMK lists.
constexpr uint16_t kItemMarketDate = 144;

// Minutes since midnight, with the seconds dropped: 09:30:59 gives 9 * 60 + 30 = 570.
int minutes_of(const qvb::xtime& t) {
    return t.get_hour() * 60 + t.get_minute();
}

// A decimal number after optional blanks; end is left at the first byte after it.
bool read_decimal(const char* text, long& value, const char*& end) {
    char* stop = nullptr;
    // strtol reports a value out of range through errno and never resets it, so a stale ERANGE
    // from an earlier call would otherwise fail a good number.
    errno = 0;
    value = std::strtol(text, &stop, 10);
    end = stop;
    return errno != ERANGE;
}

}  // namespace

// m_tradeDate starts from m_marketDate, and members are initialised in the order of their
// declaration, so m_marketDate has to stay declared ahead of it. Both start as today and keep that
// when the status file has no entry for the market.
CDMMarket::CDMMarket(uint8_t service_id)
    : m_serviceId(service_id),
      m_calendar(std::make_unique<CDMCalendar>(service_id)),
      m_marketDate(qvb::xdate::get_currdate().get_date()),
      m_tradeDate(m_marketDate.load()),
      m_xdr(service_id),
      m_lists(std::make_unique<CDMSignalMaps>(this)) {
    (void)bLoadMarketStatusFile();  // a missing entry leaves status 0 and today
    // Made last, because the thread is handed this market and may read it: the members and the
    // saved status have to be in place first.
    m_clearThread = qvb::make_thread<CClearFileThread>(this);
}

CDMMarket::~CDMMarket() {
    // The cleanup reads the market: it ends first.
    m_clearThread.reset();
    // A destructor is noexcept by default, so an exception leaving it would end the process. If
    // saving the status throws, the snapshots are not attempted either, as both share this block.
    try {
        (void)bSaveMarketStatusFile();
        (void)dmSaveMemoryFile();
    } catch (const std::exception& e) {
        DMMainLog().Error("[%02X]status and snapshots not saved: %s", m_serviceId, e.what());
    }
}

// The pattern must hold exactly one integer conversion, which receives the service id: for service
// 0x0A, "SYM_%02X" becomes SYM_0A in the market's system folder.
std::string CDMMarket::sys_file(const char* pattern) const {
    return qvp::ResolvePath(qvCombinePath(qvGetSysPath(m_serviceId), qvb::fstr_format(pattern, m_serviceId)));
}

// Returns an empty string both for a missing key and for a key without a value, so callers cannot
// tell the two apart. The file is opened afresh through the profile call each time, with nothing
// cached here.
std::string CDMMarket::config_value(const char* section, const char* key, uint32_t size) const {
    std::string buf(size, '\0');
    const std::string file = sys_file("CONFIG_%02X.INI");
    const uint32_t n = GetPrivateProfileString(section, key, "", buf.data(), size, file.c_str());
    // The call returns the number of characters without the terminator. A value longer than size -
    // 1 arrives cut, so size must cover the longest list expected.
    buf.resize(n);
    return buf;
}

// Holidays and XDR data are optional and cost a warning, while a failure in any of the five steps
// between them ends initialisation with that step's result.
DMRESULT CDMMarket::dmInitialize() {
    if (!m_calendar->bLoadHolidayFile()) {
        DMMainLog().Warn("Load Holiday config file failed [%02X]", m_serviceId);
    }
    // The order matters: dmLoadSymbols looks up each record's section for its digits and drops
    // records without one, so the sections must be loaded before it.
    for (DMRESULT (CDMMarket::*step)() :
         {&CDMMarket::dmLoadConfigNames, &CDMMarket::dmLoadMarketTimes, &CDMMarket::dmLoadItemLayouts,
          &CDMMarket::dmLoadSections, &CDMMarket::dmLoadSymbols}) {
        const DMRESULT result = (this->*step)();
        if (!DM_SUCCEEDED(result)) {
            return result;
        }
    }
    if (dmLoadXdrInfo() != DM_OK) {
        DMMainLog().Warn("Load XDR file info failed [%02X]", m_serviceId);
    }
    return DM_OK;
}

// A market that keeps no XDR files counts as loaded, so dmInitialize does not warn about it.
DMRESULT CDMMarket::dmLoadXdrInfo() {
    if (!DMKeepsXdrFiles(m_serviceId)) {
        return DM_OK;
    }
    qvb::ScopedLock hold(m_xdrLock);
    return m_xdr.bLoadXdrFile() ? DM_OK : DM_FAILED;
}

// Copies the records of one symbol with from <= date <= to, both ends included. An empty from
// means no lower bound, an empty to means the market date. An unknown id is not an error: it gives
// DM_OK with an empty list.
DMRESULT CDMMarket::dmGetDividenDataByDate(std::vector<XdrData>& out, const std::string& id, const qvb::xdate& from,
                                           const qvb::xdate& to) const {
    out.clear();
    const qvb::xdate last = to.isempty() ? GetMarketDate() : to;
    // Held until the copying ends, because records points at data owned by m_xdr, which
    // dmLoadXdrInfo reloads under the same lock.
    qvb::ScopedLock hold(m_xdrLock);
    const std::vector<XdrData>* records = m_xdr.FindXdrData(id);
    if (records == nullptr) {
        return DM_OK;
    }
    for (const XdrData& r : *records) {
        if ((from.isempty() || r.date >= from) && r.date <= last) {
            out.push_back(r);
        }
    }
    return DM_OK;
}

// Both names are optional: a missing one is left empty and the step still succeeds.
DMRESULT CDMMarket::dmLoadConfigNames() {
    m_shortName = config_value("CONFIG", "SHORT_NAME", 260);
    m_exchangeName = config_value("CONFIG", "EX_NAME", 260);
    return DM_OK;
}

// Takes hours:minutes in the 24-hour range and leaves out untouched on failure. Numbers are read
// in base 10, so "09:05" gives 9 and 5 and the leading zero does not make them octal.
bool CDMMarket::bParseHourMinute(const std::string& text, qvb::xtime& out) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    long hours = 0;
    long minutes = 0;
    const char* end = nullptr;
    // The number must stop exactly at the colon, which refuses text such as "9x:30".
    if (!read_decimal(text.c_str(), hours, end) || end != text.c_str() + colon || hours < 0 || hours > 23) {
        return false;
    }
    // The minutes must run to the end of the text, so "9:30:00" and "9:30 " with a trailing blank
    // are both refused.
    if (!read_decimal(text.c_str() + colon + 1, minutes, end) || *end != '\0' || minutes < 0 ||
        minutes > 59) {
        return false;
    }
    out = qvb::xtime(static_cast<uint8_t>(hours), static_cast<uint8_t>(minutes), 0);
    return true;
}

// Reads the four fixed times and then the trading sessions, all required. Results go straight into
// the members, so a failure part way leaves the values read before it in place.
DMRESULT CDMMarket::dmLoadMarketTimes() {
    const std::pair<const char*, qvb::xtime*> keys[] = {{"PREOPEN_TIME", &m_times.preopen},
                                                        {"OPEN_TIME", &m_times.open},
                                                        {"CLOSE_TIME", &m_times.close},
                                                        {"CLOSEMARKET_TIME", &m_times.closemarket}};
    for (const auto& [key, time] : keys) {
        if (!bParseHourMinute(config_value("TIME", key, 260), *time)) {
            DMMainLog().Error("[%02X]CONFIG [TIME] %s is missing or not hours:minutes", m_serviceId, key);
            return DM_FAILED;
        }
    }
    // Emptied first so that a second load replaces the sessions instead of adding to them.
    m_sessions.clear();
    m_overnight = 0;
    // Sessions are numbered from 1 and the first missing key ends the list: with SECTION_1 and
    // SECTION_3 alone, SECTION_3 is never read.
    for (int n = 1;; ++n) {
        const std::string key = qvb::fstr_format("SECTION_%d", n);
        const std::string value = config_value("TIME", key.c_str(), 260);
        if (value.empty()) {
            break;
        }
        const size_t dash = value.find('-');
        qvb::xtime start;
        qvb::xtime end;
        // The npos test must come first, since dash + 1 is used as a position further on.
        // "09:30-11:30" splits into its two times; a blank before the dash makes the start time
        // fail to parse.
        if (dash == std::string::npos || !bParseHourMinute(value.substr(0, dash), start) ||
            !bParseHourMinute(value.substr(dash + 1), end)) {
            DMMainLog().Error("[%02X]CONFIG [TIME] %s is not start-end", m_serviceId, key.c_str());
            return DM_FAILED;
        }
        // One session such as 21:00-02:30 is enough to set the flag for the whole market. Equal
        // start and end do not set it.
        if (end < start) {
            m_overnight = 1;
        }
        m_sessions.emplace_back(start, end);
    }
    if (m_sessions.empty()) {
        DMMainLog().Error("[%02X]CONFIG [TIME] has no SECTION_1", m_serviceId);
        return DM_FAILED;
    }
    return DM_OK;
}

// Splits at blanks, commas and dots. Tokens that are not whole numbers from 1 to 65535 are dropped
// without a message, while order and duplicates are kept for the caller to deal with.
std::vector<uint16_t> CDMMarket::ParseItemList(const std::string& value) {
    std::vector<uint16_t> items;
    size_t pos = 0;
    while (pos < value.size()) {
        // find_first_of gives npos for the last token, and min turns that into the end of the
        // text.
        const size_t stop = std::min(value.find_first_of(" ,.", pos), value.size());
        const std::string token = value.substr(pos, stop - pos);
        pos = stop + 1;
        if (token.empty()) {
            continue;
        }
        char* end = nullptr;
        errno = 0;
        // Base 0 lets the prefix choose the base: "144" and "0x90" both give 144, but "010" is
        // octal and gives 8.
        const long number = std::strtol(token.c_str(), &end, 0);
        // The whole token has to be consumed, so "12a" is dropped rather than read as 12. The
        // range test comes before the cast, which would turn 70000 into 4464.
        if (errno == 0 && *end == '\0' && number >= 1 && number <= 65535) {
            items.push_back(static_cast<uint16_t>(number));
        }
    }
    return items;
}

// 0 for a built layout, 100 for an empty list; an unknown or repeated item number throws.
DMRESULT CDMMarket::dmLoadItemLayout(const char* key, CRecordInfo& layout) {
    // Cleared before the list is read, so an empty or refused list leaves an empty layout and not
    // the one from an earlier load.
    layout.Clear();
    const std::vector<uint16_t> items = ParseItemList(config_value("ITEMNO", key, 4096));
    if (items.empty()) {
        return DM_FAILED;
    }
    layout = CRecordInfo(items);
    return DM_OK;
}

DMRESULT CDMMarket::dmLoadItemLayouts() {
    for (const ItemKey& k : kItemKeys) {
        // An empty list is tolerated, but a bad item number stops the load and, through
        // dmInitialize, the market.
        try {
            (void)dmLoadItemLayout(k.key, m_layouts[k.layout]);  // an empty list only leaves no store
        } catch (const qvb::qv_except& e) {
            DMMainLog().Error("[%02X]CONFIG [ITEMNO] %s holds an unknown or repeated item number (%d)",
                              m_serviceId, k.key, e.code());
            return DM_FAILED;
        }
    }
    // The TMK layouts are the one-minute history layouts without the date.
    const std::pair<DMLayout, DMLayout> tmk[] = {{DML_HIS_1M, DML_TMK}, {DML_HIS_1M_MI, DML_TMK_MI}};
    for (const auto& [from, to] : tmk) {
        std::vector<uint16_t> items;
        m_layouts[from].GetItemnoVec(items);
        // The remaining items keep their order, so the TMK list is the source list with 144 taken
        // out.
        std::erase(items, kItemMarketDate);
        m_layouts[to].Clear();
        // An empty source, or one holding nothing but 144, leaves the TMK layout empty, as cleared
        // above.
        if (!items.empty()) {
            m_layouts[to] = CRecordInfo(items);
        }
    }
    return DM_OK;
}

DMRESULT CDMMarket::dmLoadSections() {
    const std::string path = sys_file("SEC_%02X");
    FilePtr file(std::fopen(qvp::OsName(path).c_str(), "rb"));
    if (!file) {
        DMMainLog().Error("[%02X]Open section file %s failed", m_serviceId, path.c_str());
        return DM_FILE_OPEN_FAILED;
    }
    // Done after the file has opened, so a failed open leaves the sections of an earlier load
    // standing.
    m_sections.clear();
    DMSectionRecord record{};
    // Records are read as raw bytes of a fixed size, so DMSectionRecord must match the file byte
    // for byte. A partial record at the end makes fread return 0 and is dropped.
    while (std::fread(&record, sizeof record, 1, file.get()) == 1) {
        m_sections.emplace(record.id, record);  // the first record of an id wins
    }
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
    if (std::ferror(file.get())) {
        DMMainLog().Error("[%02X]Read section file %s failed", m_serviceId, path.c_str());
        return DM_FILE_NO_DATA;
    }
    return DM_OK;
}

// Builds the symbols from the fixed-size records, sorts them, then fills their memories from the
// saved files. That order is needed because bLoadMemoryRecords passes over records whose symbol
// does not exist yet.
DMRESULT CDMMarket::dmLoadSymbols() {
    const std::string path = sys_file("SYM_%02X");
    FilePtr file(std::fopen(qvp::OsName(path).c_str(), "rb"));
    if (!file) {
        DMMainLog().Error("[%02X]Open symbol file %s failed", m_serviceId, path.c_str());
        return DM_FILE_OPEN_FAILED;
    }
    DMSymbolRecord record{};
    while (std::fread(&record, sizeof record, 1, file.get()) == 1) {
        const std::string id = qvb::fstr_read(record.id, sizeof record.id);
        if (id.empty()) {
            continue;
        }
        // Every store names its files after the id: it must not climb out of a folder.
        if (!qvp::IsPlainComponent(id)) {
            DMMainLog().Warn("[%02X]Symbol id [%s] is not a plain file name, skipped", m_serviceId,
                             id.c_str());
            continue;
        }
        const auto section = m_sections.find(record.section);
        // The digits come from the section, so a symbol without a known section cannot be built
        // and is skipped silently.
        if (section == m_sections.end()) {
            continue;
        }
        const DMRESULT result = dmAddSymbol(id, qvb::fstr_read(record.name, sizeof record.name),
                                            record.section, section->second.digits, record.kind == 1);
        if (!DM_SUCCEEDED(result)) {
            return result;
        }
    }
    // Taken before the file is closed, since ferror needs the open stream. The error is reported
    // at the very end, so the symbols read before it are still sorted and given their saved data.
    const bool read_error = std::ferror(file.get()) != 0;
    file.reset();
    vSortSymbols();
    (void)dmLoadStaticMemoryFile();
    (void)dmLoadMemoryFile();
    if (read_error) {
        DMMainLog().Error("[%02X]Read symbol file %s failed", m_serviceId, path.c_str());
        return DM_FILE_NO_DATA;
    }
    return DM_OK;
}

// Appends the symbol to the end of the order. A caller that needs the sorted order must call
// vSortSymbols afterwards, as dmLoadSymbols does once for the whole file.
DMRESULT CDMMarket::dmAddSymbol(const std::string& id, const std::string& name, uint8_t section,
                                uint8_t digits, bool index) {
    qvb::ref_ptr<CDMSymbol> symbol(new CDMSymbol(this, id, name, section, digits, index ? 1 : 0));
    (void)dmRemoveSymbol(id);  // a later record of an id replaces the earlier one
    // m_symbols and m_order change under one hold so that they list the same ids. Without the
    // removal before it, a repeated id would replace its map entry but stand twice in m_order.
    qvb::ScopedLock hold(m_lock);
    m_symbols[id] = symbol;
    m_order.push_back(id);
    return DM_OK;
}

// Drops the market's own reference. A caller that got the symbol from dmGetSymbol holds a ref_ptr
// and can go on using it.
DMRESULT CDMMarket::dmRemoveSymbol(const std::string& id) {
    qvb::ScopedLock hold(m_lock);
    if (m_symbols.erase(id) == 0) {
        return DM_NOT_FOUND;
    }
    const auto at = std::find(m_order.begin(), m_order.end(), id);
    if (at != m_order.end()) {
        m_order.erase(at);
    }
    return DM_OK;
}

// Sorts by the plain byte order of the ids, which is also the order dmGetPrevNextSymbolID steps
// through.
void CDMMarket::vSortSymbols() {
    qvb::ScopedLock hold(m_lock);
    std::stable_sort(m_order.begin(), m_order.end());
}

DMRESULT CDMMarket::dmGetSymbol(const std::string& id, qvb::ref_ptr<CDMSymbol>& out) const {
    // Releases whatever the caller held before the lock is taken, so that a last release does not
    // run under m_lock.
    out.reset();
    qvb::ScopedLock hold(m_lock);
    const auto it = m_symbols.find(id);
    if (it == m_symbols.end()) {
        return DM_NOT_FOUND;
    }
    out = it->second;
    return DM_OK;
}

// Hands out a copy, which lets the loops over all symbols run without m_lock. A symbol may be
// removed meanwhile, so those loops look each id up again and skip the ones not found.
bool CDMMarket::bGetSymbolID(std::vector<std::string>& out) const {
    qvb::ScopedLock hold(m_lock);
    out = m_order;
    return !out.empty();
}

// Reads the symbol file again instead of the loaded symbols, so the result is in file order and
// includes repeated ids and records dmLoadSymbols skipped. An empty file still gives true.
bool CDMMarket::bGetSymbolIDTable(std::vector<std::string>& ids, std::vector<std::string>& names) const {
    ids.clear();
    names.clear();
    FilePtr file(std::fopen(qvp::OsName(sys_file("SYM_%02X")).c_str(), "rb"));
    if (!file) {
        return false;
    }
    DMSymbolRecord record{};
    while (std::fread(&record, sizeof record, 1, file.get()) == 1) {
        if (record.id[0] != '\0') {
            ids.push_back(qvb::fstr_read(record.id, sizeof record.id));
            names.push_back(qvb::fstr_read(record.name, sizeof record.name));
        }
    }
    return true;
}

DMRESULT CDMMarket::dmGetSection(std::vector<unsigned char>& ids, std::vector<std::string>& names) const {
    // Written over in place: the main menu reads every market's sections again at each build,
    // into the lists it read them into the last time, where they mostly stand already.
    ids.resize(m_sections.size());
    names.resize(m_sections.size());
    size_t at = 0;
    for (const auto& [id, record] : m_sections) {
        ids[at] = id;
        // The name field may be filled to its last byte without a terminator, so its length is
        // bounded by the field size.
        const std::string_view name(record.name, strnlen(record.name, sizeof record.name));
        if (names[at] != name)
            names[at].assign(name);
        ++at;
    }
    // With no sections both lists have been resized to nothing and the result is DM_FAILED.
    return m_sections.empty() ? DM_FAILED : DM_OK;
}

DMRESULT CDMMarket::dmGetSectionName(unsigned char section, std::string& name) const {
    const auto it = m_sections.find(section);
    if (it == m_sections.end()) {
        return DM_FAILED;
    }
    name = qvb::fstr_read(it->second.name, sizeof it->second.name);
    return DM_OK;
}

// Adds to ids without clearing it, so the caller can collect several sections in one list. Section
// 0 stands for all symbols and needs no lookup of them.
DMRESULT CDMMarket::dmGetSectionSymbolID(std::vector<std::string>& ids, unsigned char section) const {
    std::vector<std::string> order;
    bGetSymbolID(order);
    if (section == 0) {
        ids.insert(ids.end(), order.begin(), order.end());
        return DM_OK;
    }
    std::vector<std::string> names;
    return dmGetSectionSymbolID(ids, names, section);
}

// Adds to both lists in step, so names[i] belongs to ids[i] if they came in with equal lengths.
// Here too section 0 takes every symbol.
DMRESULT CDMMarket::dmGetSectionSymbolID(std::vector<std::string>& ids, std::vector<std::string>& names,
                                         unsigned char section) const {
    std::vector<std::string> order;
    bGetSymbolID(order);
    for (const std::string& id : order) {
        qvb::ref_ptr<CDMSymbol> symbol;
        if (dmGetSymbol(id, symbol) == DM_OK && (section == 0 || symbol->GetSectionID() == section)) {
            ids.push_back(id);
            names.push_back(symbol->GetName());
        }
    }
    return DM_OK;
}

// A next of 1 steps forward and any other value steps back, wrapping at both ends: with A, B, C
// the one after C is A and the one before A is C. A lone symbol is its own neighbour.
DMRESULT CDMMarket::dmGetPrevNextSymbolID(std::string& out, const std::string& id, unsigned char next) const {
    qvb::ScopedLock hold(m_lock);
    const auto at = std::find(m_order.begin(), m_order.end(), id);
    if (at == m_order.end()) {
        return DM_NOT_FOUND;
    }
    if (next == 1) {
        out = at + 1 == m_order.end() ? m_order.front() : *(at + 1);
    } else {
        out = at == m_order.begin() ? m_order.back() : *(at - 1);
    }
    return DM_OK;
}

DMRESULT CDMMarket::dmGetMarketTime(CMarketTime& out) const {
    out = m_times;
    return DM_OK;
}

// The caller provides room for four times, filled in the order preopen, open, close, closemarket.
void CDMMarket::GetMarketTimes(qvb::xtime out[4]) const {
    out[0] = m_times.preopen;
    out[1] = m_times.open;
    out[2] = m_times.close;
    out[3] = m_times.closemarket;
}

DMRESULT CDMMarket::dmGetSectionTime(CSectionTime& out) const {
    out = m_sessions;
    return DM_OK;
}

namespace {

// A 00:00-00:00 session closes the list, and those after it are ignored. It has to be tested
// before session_minutes, which would count it as a full day of 1440.
bool is_end_mark(const std::pair<qvb::xtime, qvb::xtime>& session) {
    return minutes_of(session.first) == 0 && minutes_of(session.second) == 0;
}

// Minutes a session contributes: overnight sessions (start not before end) wrap past midnight.
int session_minutes(int start, int end) {
    // 21:00-02:30 is 1260 to 150, giving 150 - 1260 + 1440 = 330 minutes.
    return start < end ? end - start : end - start + kMinutesPerDay;
}

}  // namespace

// Sessions 09:30-11:30 and 13:00-15:00 give 120 + 120 = 240; the break between them does not
// count.
int CDMMarket::iGetTotalMinCount() const {
    int total = 0;
    for (const auto& session : m_sessions) {
        if (is_end_mark(session)) {
            break;
        }
        total += session_minutes(minutes_of(session.first), minutes_of(session.second));
    }
    return total;
}

// Turns a clock time into a zero-based minute position, counting trading minutes only. With
// 09:30-11:30 and 13:00-15:00, 10:00 gives 30, 13:00 gives 120, and 12:00 in the break gives 119,
// the last minute before it. Times before the preopen give -1.
int CDMMarket::iGetMinPosByTradeTime(const qvb::xtime& t) const {
    const int c = minutes_of(t);
    const int preopen = minutes_of(m_times.preopen);
    // When open is not before close, the trading day spans midnight and an early hour may belong
    // to it. Then -1 is for times after the close and before the preopen: with close 02:30 and
    // preopen 20:55, 16:00 is refused but 01:00 is not.
    if (m_times.open < m_times.close) {
        if (c < preopen) {
            return -1;
        }
    } else if (c < preopen && c > minutes_of(m_times.close)) {
        return -1;
    }
    int passed = 0;
    for (size_t i = 0; i < m_sessions.size(); ++i) {
        if (is_end_mark(m_sessions[i])) {
            break;
        }
        const int e = minutes_of(m_sessions[i].first);
        const int r = minutes_of(m_sessions[i].second);
        bool stop = false;
        if (e < r) {
            // The end minute is outside the session: 11:30 in a 09:30-11:30 session adds its 120
            // minutes to passed and goes on to the next one.
            if (c < r) {
                stop = true;
            } else {
                passed += r - e;
            }
        } else {
            if (c > r) {
                stop = true;
            } else if (c >= e) {
                return passed + (c - e);
            } else if (c < r) {
                // The part after midnight: in 21:00-02:30, 01:00 gives 60 - 1260 + 1440 = 240
                // minutes from the start.
                return passed + (c - e) + kMinutesPerDay;
            } else {
                passed += r - e + kMinutesPerDay;
            }
        }
        if (stop) {
            if (c >= e) {
                return passed + (c - e);
            }
            // Before the first session the position is held at 0; ahead of a later one it stays on
            // the last minute of the session before.
            return i == 0 ? 0 : passed - 1;
        }
    }
    // Past the last session the position stays on the final minute, 239 in the example of 240.
    // Without any session passed is 0 and the result is -1.
    return passed - 1;
}

// The reverse of iGetMinPosByTradeTime for positions inside a session: with 09:30-11:30 and
// 13:00-15:00, 119 gives 11:29 and 120 gives 13:00. Position 240 is past the end, gives false and
// leaves out untouched.
bool CDMMarket::bGetMinTradeTimeByPos(const unsigned& pos, qvb::xtime& out) const {
    long n = pos;
    for (const auto& session : m_sessions) {
        if (is_end_mark(session)) {
            return false;
        }
        const int e = minutes_of(session.first);
        const int r = minutes_of(session.second);
        const int length = session_minutes(e, r);
        if (n < length) {
            // The remainder brings an overnight session back onto the clock: position 240 in
            // 21:00-02:30 is 1260 + 240 = 1500, which becomes 60, or 01:00.
            const int minute = static_cast<int>((e + n) % kMinutesPerDay);
            out = qvb::xtime(static_cast<uint8_t>(minute / 60), static_cast<uint8_t>(minute % 60), 0);
            return true;
        }
        n -= length;
    }
    return false;
}

// Returns a reference into m_layouts, so it must not outlive the market.
const CRecordInfo& CDMMarket::min_layout_of(const CDMSymbol& symbol) const {
    return m_layouts[symbol.IsIndex() ? DML_MIN_MI : DML_MIN];
}

// An empty id asks about the market as a whole, where either of the two minute layouts is enough.
bool CDMMarket::bIsTAMinAllow(const std::string& id) const {
    if (id.empty()) {
        return !m_layouts[DML_MIN].IsEmpty() || !m_layouts[DML_MIN_MI].IsEmpty();
    }
    qvb::ref_ptr<CDMSymbol> symbol;
    if (dmGetSymbol(id, symbol) != DM_OK) {
        return false;
    }
    return !min_layout_of(*symbol).IsEmpty();
}

bool CDMMarket::bGetMinItemNo(std::vector<unsigned short>& out, const std::string& id) const {
    const CRecordInfo* layout = nullptr;
    if (id.empty()) {
        // Without an id the ordinary minute layout goes first, and the index one stands in when
        // that is empty.
        layout = !m_layouts[DML_MIN].IsEmpty() ? &m_layouts[DML_MIN] : &m_layouts[DML_MIN_MI];
    } else {
        qvb::ref_ptr<CDMSymbol> symbol;
        if (dmGetSymbol(id, symbol) != DM_OK) {
            return false;
        }
        layout = &min_layout_of(*symbol);
    }
    if (layout->IsEmpty()) {
        return false;
    }
    layout->GetItemnoVec(out);
    return true;
}

// Succeeds in any case, since a missing memory file is no error.
DMRESULT CDMMarket::dmLoadStaticMemoryFile() {
    vLoadStaticMemoryFile("STATMEM.RS");
    vLoadStaticMemoryFile("STATMEM_MI.RS");
    return DM_OK;
}

void CDMMarket::vLoadStaticMemoryFile(const char* name) {
    if (bLoadMemoryRecords(qvp::ResolvePath(qvCombinePath(qvGetDBPath(m_serviceId), name)),
                           &CDMMemory::vLoadStaticRecord)) {
        DMMainLog().Debug("[%02X]Load Static memory file %s ok", m_serviceId, name);
    }
}

// Hands each record of a memory file to its symbol's memory through `load`. A missing file, or one
// without the symbol id, is passed over silently (false); so are records of unknown symbols.
bool CDMMarket::bLoadMemoryRecords(const std::string& path,
                                   void (CDMMemory::*load)(const CFieldsInfo&, const unsigned char*)) {
    qvb::rsfile file(true, false, false);
    if (path.empty() || !file.open(path.c_str())) {
        return false;
    }
    const qvb::fieldinfo* idField = file.get_fieldinfobyitem(1018);
    if (idField == nullptr) {
        return false;
    }
    // The field table is copied out of the file once and then serves every record, as the layout
    // is the same for the whole file.
    std::vector<qvb::fieldinfo> table(file.get_fieldcount());
    for (uint16_t i = 0; i < file.get_fieldcount(); ++i) {
        table[i] = *file.get_fieldinfo(i);
    }
    const CFieldsInfo fields(static_cast<uint16_t>(table.size()), table.data());
    for (bool more = file.first(); more; more = file.next()) {
        const uint8_t* record = file.get_record();
        std::string id;
        // A record whose id cannot be read is passed over and the loop goes on, so one bad record
        // does not cost the rest.
        if (record == nullptr || !F_ReadRecordItem(idField, 0, record, id)) {
            continue;
        }
        qvb::ref_ptr<CDMSymbol> symbol;
        qvb::ref_ptr<CDMMemory> memory;
        if (dmGetSymbol(id, symbol) != DM_OK || symbol->dmGetMemory(memory, false) != DM_OK) {
            continue;
        }
        (memory.get()->*load)(fields, record);
    }
    return true;
}

DMRESULT CDMMarket::dmGetMarketStatus(CMarketStatus& out) const {
    out.status_text.clear();
    out.market_date = GetMarketDate();
    out.time = qvb::xtime(m_marketTime.load(std::memory_order_relaxed));
    out.state = m_status.load(std::memory_order_relaxed);
    out.second_date = GetTradeDate();
    return DM_OK;
}

void CDMMarket::vSetMarketStatus(uint8_t status, const qvb::xdate& marketDate, const qvb::xdate& secondDate) {
    m_status.store(status, std::memory_order_relaxed);
    m_marketDate.store(marketDate.get_date(), std::memory_order_relaxed);
    // An empty second date means the trade date is the same as the market date.
    m_tradeDate.store(secondDate.isempty() ? marketDate.get_date() : secondDate.get_date(),
                      std::memory_order_relaxed);
}

void CDMMarket::vSetMarketTime(const qvb::xtime& t) {
    // Within a day the time only moves forward, so a late message with an older time is ignored.
    // An overnight market takes any time, because its clock goes from 23:59 back to 00:00.
    if (bIsOvernight() || m_marketTime.load(std::memory_order_relaxed) < t.get_time()) {
        m_marketTime.store(t.get_time(), std::memory_order_relaxed);
    }
}

// Works from a copy of the ids, so the symbols are called without m_lock held; the signal and rank
// lists are told after them.
void CDMMarket::vOnConnectChanged() {
    std::vector<std::string> order;
    bGetSymbolID(order);
    for (const std::string& id : order) {
        qvb::ref_ptr<CDMSymbol> symbol;
        if (dmGetSymbol(id, symbol) == DM_OK) {
            symbol->vOnConnectChanged();
        }
    }
    m_lists->vOnConnectChanged();
}

// An empty id clears the flag on all symbols and lists. Otherwise the id is tried as a symbol
// first and then as a signal, so a symbol hides a signal with the same id.
DMRESULT CDMMarket::dmDisableRequestedFlag(const std::string& id) {
    if (!id.empty()) {
        qvb::ref_ptr<CDMSymbol> symbol;
        if (dmGetSymbol(id, symbol) == DM_OK) {
            symbol->vDisableRequestedFlag();
            return DM_OK;
        }
        qvb::ref_ptr<CDMSignal> signal;
        if (dmGetSignalObject(id, signal) != DM_OK) {
            return DM_FAILED;
        }
        signal->vDisableRequestedFlag();
        return DM_OK;
    }
    std::vector<std::string> order;
    bGetSymbolID(order);
    for (const std::string& each : order) {
        qvb::ref_ptr<CDMSymbol> symbol;
        if (dmGetSymbol(each, symbol) == DM_OK) {
            symbol->vDisableRequestedFlag();
        }
    }
    m_lists->vDisableRequestedFlag();
    return DM_OK;
}

void CDMMarket::vOnMarketStatusChanged(unsigned char status, const qvb::xdate& marketDate, bool newDay) {
    std::vector<std::string> order;
    bGetSymbolID(order);
    for (const std::string& id : order) {
        qvb::ref_ptr<CDMSymbol> symbol;
        if (dmGetSymbol(id, symbol) == DM_OK) {
            symbol->vOnMarketStatusChanged(marketDate, newDay);
        }
    }
    // The lists also receive the status itself, while the symbols get just the date and the
    // new-day flag.
    m_lists->vOnMarketStatusChanged(status, marketDate, newDay);
}

// The request goes out under a new sequence number for the pseudo symbol ^MKTSTAT. DM_OK means
// that the host accepted it for sending; the answer is not waited for here.
DMRESULT CDMMarket::dmRequestMarketStatus() {
    CMarketStatusRequest request(QV_GetNewTXSeq(), CSymbolInfo(m_serviceId, "^MKTSTAT"));
    qvb::bbdata_t payload;
    try {
        request.vCombine(payload);
    } catch (const qvb::qv_except& e) {
        DMMainLog().Error("market status request not built [%02X]: %s", m_serviceId, e.what());
        return DM_FAILED;
    }
    return DMGetStoreHost().bSendRequest(request.GetPacketInfo(), payload) ? DM_OK : DM_FAILED;
}

// Calls found on the caller's thread, without m_lock held by this method, for symbols with a new
// minute or TMK record. The changes object is reused for the next symbol, so a callback that needs
// it later must copy it.
void CDMMarket::vCheckNewMinTmk(const std::function<void(const std::string& id, const DMSymbolChanges&)>& found) {
    std::vector<std::string> order;
    bGetSymbolID(order);
    DMSymbolChanges changes;
    for (const std::string& id : order) {
        qvb::ref_ptr<CDMSymbol> symbol;
        if (dmGetSymbol(id, symbol) != DM_OK) {
            continue;
        }
        symbol->vCheckNewMinTmk(changes);
        if (changes.new_min || changes.new_tmk) {
            found(id, changes);
        }
    }
}

DMRESULT CDMMarket::dmGetSignalObject(const std::string& id, qvb::ref_ptr<CDMSignal>& out) {
    return m_lists->dmGetSignal(id, out);
}

DMRESULT CDMMarket::dmGetTradeSignalObject(const std::string& id, qvb::ref_ptr<CDMTradeSignal>& out) {
    return m_lists->dmGetTradeSignal(id, out);
}

DMRESULT CDMMarket::dmGetRankObject(const std::string& id, qvb::ref_ptr<CDMRank>& out) {
    return m_lists->dmGetRank(id, out);
}
