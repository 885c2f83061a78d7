// The alert engine's lists, files, start and stop, and its formula worker.
#include "screener/alert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clientdata/series/ta_data.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "platform/controls/dialog.h"
#include "platform/sys/path.h"
#include "platform/sys/wall_time.h"
#include "screener/internal/alert_files.h"
#include "study/study_info.h"
#include "util/install_paths.h"
#include "util/profile_helpers.h"

namespace {

constexpr int kScreeningMask = 0x20;

// False when the file cannot be opened or a read fails; an empty file is a good read of nothing.
// The loaders then ask whether the file exists, to tell an absent one from an unreadable one.
bool ReadWhole(const std::string& path, std::string& bytes) {
    FILE* f = qvp::OpenFile(path, "rb");
    if (f == nullptr)
        return false;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Decimals and name of a record, as a new alert gets them.
void Describe(tagPVAlert& record) {
    int decimals = 2;
    int unit = 0;
    QV_GetBaseUnitBySectionID(record.market, 1, decimals, unit, record.symbol);
    record.decimals = static_cast<uint8_t>(decimals);
    DM_GetSymbolName(record.Symbol(), record.name);
}

bool EmptySymbol(uint8_t market, const std::string& code) {
    return market == 0 && code.empty();
}

}  // namespace

CQVAlert::CQVAlert() : CQVSession(0) {}

CQVAlert::~CQVAlert() {
    DelClientData(this);
    // Joins the worker while the lists, the sink and the quote copies it reads still exist.
    Stop();
}

const std::vector<unsigned short>& CQVAlert::QuoteItems() {
    static const std::vector<unsigned short> items = {125, 129, 410, 190, 169};
    return items;
}

std::string CQVAlert::PVPath() const {
    return (m_strFolder.empty() ? QV_GetSysPath(0) : m_strFolder) + "\\StockPVAlert.bin";
}

std::string CQVAlert::FormulaPath() const {
    return (m_strFolder.empty() ? QV_GetSysPath(0) : m_strFolder) + "\\StockFAlert.bin";
}

bool CQVAlert::KeepBackup(const std::string& path, bool& kept) {
    // The flag starts out false, so a save with no load before it also copies an existing file.
    // Once it is set, later saves replace the file without another copy.
    if (kept || !qvp::FileExists(path)) {
        kept = true;
        return true;
    }
    std::string copy;
    // Without a copy the save is given up, since replacing the file would lose what could not be
    // loaded from it.
    if (!qvp::KeepFileCopy(path, &copy)) {
        DM_GetMainLog().Error("alerts: %s could not be kept as .bak; not replaced\n", path.c_str());
        return false;
    }
    DM_GetMainLog().Warn("alerts: %s did not load whole: kept as %s\n", path.c_str(), copy.c_str());
    kept = true;
    return true;
}

bool CQVAlert::LoadPVAlerts() {
    ClearPVAlerts();
    std::string bytes;
    if (!ReadWhole(PVPath(), bytes)) {
        // No file means nothing to keep. One that exists but could not be read clears the flag, so
        // the next save copies it before replacing it.
        m_bPVFileKept = !qvp::FileExists(PVPath());
        return true;
    }
    const qvalert::PVFileContent content = qvalert::DecodePVFile(bytes);
    m_bPVFileKept = content.valid;
    if (!content.valid) {
        DM_GetMainLog().Warn("alerts: %s has %zu bytes, no whole number of records\n", PVPath().c_str(), bytes.size());
        return false;
    }
    for (const qvalert::PVFileRecord& r : content.records) {
        if (EmptySymbol(r.market, r.code))
            continue;
        auto record = std::make_unique<tagPVAlert>();
        record->market = r.market;
        std::snprintf(record->symbol, sizeof record->symbol, "%s", r.code.c_str());
        record->upPrice = r.upPrice;
        record->upHint = r.upHint;
        record->downPrice = r.downPrice;
        record->downHint = r.downHint;
        record->cross = r.cross;
        record->turnover = r.turnover;
        record->premium = r.premium;
        Describe(*record);
        // The index holds the bare pointer, which stays good because a growing list moves the
        // unique_ptrs and not the records. A symbol listed twice enters the list twice but the
        // index once.
        IndexPVAlert(record.get());
        m_vecPVAlert.push_back(std::move(record));
    }
    return true;
}

bool CQVAlert::SavePVAlerts() {
    if (!KeepBackup(PVPath(), m_bPVFileKept))
        return false;
    std::string bytes;
    for (const auto& p : m_vecPVAlert) {
        qvalert::PVFileRecord r;
        r.market = p->market;
        r.code = p->symbol;
        r.upPrice = p->upPrice;
        r.upHint = p->upHint;
        r.downPrice = p->downPrice;
        r.downHint = p->downHint;
        r.cross = p->cross;
        r.turnover = p->turnover;
        r.premium = p->premium;
        bytes += qvalert::EncodePVRecord(r);
    }
    if (!qvp::ReplaceFileAtomic(PVPath(), bytes)) {
        DM_GetMainLog().Error("alerts: %s not saved\n", PVPath().c_str());
        return false;
    }
    return true;
}

bool CQVAlert::LoadFormulaAlerts() {
    ClearFormulaAlerts();
    std::string bytes;
    if (!ReadWhole(FormulaPath(), bytes)) {
        m_bFormulaFileKept = !qvp::FileExists(FormulaPath());
        return true;
    }
    const qvalert::FormulaFileContent content = qvalert::DecodeFormulaFile(bytes);
    m_bFormulaFileKept = content.valid && content.whole;
    // Alerts decoded from a file that is not whole are used all the same; the cleared flag makes
    // the next save copy that file first.
    for (const qvalert::FormulaFileAlert& a : content.alerts) {
        auto alert = std::make_unique<tagFormulaAlert>();
        alert->name = a.name;
        alert->params = a.params;
        m_vecFormulaAlert.push_back(std::move(alert));
    }
    if (!m_bFormulaFileKept)
        DM_GetMainLog().Warn("alerts: %s read only in part (%zu alerts)\n", FormulaPath().c_str(), content.alerts.size());
    return m_bFormulaFileKept;
}

bool CQVAlert::SaveFormulaAlerts() {
    if (!KeepBackup(FormulaPath(), m_bFormulaFileKept))
        return false;
    // Name and parameters are all that is stored: a disabled alert is written too and comes back
    // enabled.
    std::vector<qvalert::FormulaFileAlert> alerts;
    for (const auto& a : m_vecFormulaAlert)
        alerts.push_back({a->name, a->params});
    if (!qvp::ReplaceFileAtomic(FormulaPath(), qvalert::EncodeFormulaFile(alerts))) {
        DM_GetMainLog().Error("alerts: %s not saved\n", FormulaPath().c_str());
        return false;
    }
    return true;
}

bool CQVAlert::SaveIfChanged() {
    if (!m_bChanged)
        return true;
    // Both saves are tried even when the first fails. The flag falls when both succeed, so after a
    // failure a later call writes both files again.
    const bool pv = SavePVAlerts();
    const bool formulas = SaveFormulaAlerts();
    if (pv && formulas)
        m_bChanged = false;
    return !m_bChanged;
}

// Lays the code out from byte 0, its length in byte 14 and the market in byte 15, the rest zero,
// so equal symbols give equal words. Code "600000" in market 1 fills bytes 0 to 5, leaves 6 to 13
// zero, and sets byte 14 to 6 and byte 15 to 1.
bool CQVAlert::KeyOf(const CSymbolInfo& symbol, SymbolKey& key) {
    const size_t size = symbol.symbol_id.size();
    if (size > qvalert::kMaxCode)
        return false;
    uint8_t bytes[sizeof key.word] = {};
    std::memcpy(bytes, symbol.symbol_id.data(), size);
    bytes[14] = static_cast<uint8_t>(size);
    bytes[15] = symbol.service_id;
    std::memcpy(key.word, bytes, sizeof bytes);
    return true;
}

size_t CQVAlert::HashOf(const SymbolKey& key) {
    uint64_t h = key.word[0] ^ (key.word[1] * 0x9E3779B97F4A7C15ull);
    // The callers keep the low bits of the result. On a little-endian machine length and market
    // sit in the top bytes of the second word, and a multiplication carries bits upwards, so
    // without these right shifts one code in two markets would start at the same slot.
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return static_cast<size_t>(h ^ (h >> 31));
}

tagPVAlert* CQVAlert::FindPVAlert(const CSymbolInfo& symbol) const {
    SymbolKey key;
    // An empty table is answered here, because size() - 1 would wrap round and the loop would have
    // no slot to read.
    if (m_vecIndex.empty() || !KeyOf(symbol, key))
        return nullptr;
    const size_t mask = m_vecIndex.size() - 1;
    // Walks on from the hashed slot, in a table of 16 from slot 15 to slot 0. At least half the
    // slots are free, so the walk ends; a free slot means the symbol is not indexed, and its null
    // record is the answer.
    for (size_t i = HashOf(key) & mask;; i = (i + 1) & mask) {
        const IndexSlot& slot = m_vecIndex[i];
        if (slot.record == nullptr || slot.key == key)
            return slot.record;
    }
}

void CQVAlert::IndexPVAlert(tagPVAlert* record) {
    SymbolKey key;
    if (!KeyOf(record->Symbol(), key))
        return;
    // Grows before the table would pass half full: the first record makes 16 slots, the ninth
    // gives 18 > 16 and makes 32. A slot depends on the mask, so the old records are placed anew;
    // these inner calls find room enough and do not grow the table again.
    if ((m_uIndexed + 1) * 2 > m_vecIndex.size()) {
        std::vector<IndexSlot> old = std::move(m_vecIndex);
        m_vecIndex.assign(std::max<size_t>(16, old.size() * 2), IndexSlot{});
        m_uIndexed = 0;
        for (const IndexSlot& slot : old)
            if (slot.record != nullptr)
                IndexPVAlert(slot.record);
    }
    const size_t mask = m_vecIndex.size() - 1;
    for (size_t i = HashOf(key) & mask;; i = (i + 1) & mask) {
        IndexSlot& slot = m_vecIndex[i];
        if (slot.record != nullptr && slot.key == key)
            return;  // the first record of a symbol answers for it
        if (slot.record == nullptr) {
            slot = {key, record};
            ++m_uIndexed;
            return;
        }
    }
}

// A single slot is not freed on removal, as the gap would end a probe before the records placed
// behind it. Going through the list from the front keeps the first record of a symbol as the one
// found.
void CQVAlert::RebuildIndex() {
    m_vecIndex.clear();
    m_uIndexed = 0;
    for (const auto& p : m_vecPVAlert)
        IndexPVAlert(p.get());
}

// Returns the record already listed for the symbol, if there is one, so no double arises here.
// Like the other edits of the lists it leaves the changed flag alone; without a SetChanged() by
// the caller, SaveIfChanged() writes nothing.
tagPVAlert* CQVAlert::AddPVAlert(const CSymbolInfo& symbol) {
    // A zero inside the code would end the stored text early: "AB", zero, "C" would be kept as
    // "AB", another symbol.
    if (EmptySymbol(symbol.service_id, symbol.symbol_id) || symbol.symbol_id.size() > qvalert::kMaxCode ||
        symbol.symbol_id.find('\0') != std::string::npos)
        return nullptr;
    if (tagPVAlert* found = FindPVAlert(symbol))
        return found;
    auto record = std::make_unique<tagPVAlert>();
    record->market = symbol.service_id;
    std::snprintf(record->symbol, sizeof record->symbol, "%s", symbol.symbol_id.c_str());
    Describe(*record);
    IndexPVAlert(record.get());
    m_vecPVAlert.push_back(std::move(record));
    return m_vecPVAlert.back().get();
}

void CQVAlert::RemovePVAlert(const CSymbolInfo& symbol) {
    RemovePVRecord(FindPVAlert(symbol));
}

void CQVAlert::RemovePVRecord(const tagPVAlert* record) {
    auto it = std::find_if(m_vecPVAlert.begin(), m_vecPVAlert.end(), [record](const auto& p) { return p.get() == record; });
    if (record == nullptr || it == m_vecPVAlert.end())
        return;
    // Asked before the erase, which deletes the record. A double that the index does not hold
    // needs no rebuild.
    const bool indexed = FindPVAlert(record->Symbol()) == record;
    m_vecPVAlert.erase(it);
    // A later record of the same symbol, listed twice in the file, now answers for it.
    if (indexed)
        RebuildIndex();
}

void CQVAlert::ClearPVAlerts() {
    m_vecIndex.clear();
    m_uIndexed = 0;
    m_vecPVAlert.clear();
}

tagFormulaAlert* CQVAlert::FindFormulaAlert(const std::string& name) const {
    for (const auto& a : m_vecFormulaAlert)
        if (a->name == name)
            return a.get();
    return nullptr;
}

tagFormulaAlert* CQVAlert::AddFormulaAlert(const std::string& name) {
    if (tagFormulaAlert* found = FindFormulaAlert(name))
        return found;
    m_vecFormulaAlert.push_back(std::make_unique<tagFormulaAlert>());
    m_vecFormulaAlert.back()->name = name;
    return m_vecFormulaAlert.back().get();
}

void CQVAlert::RemoveFormulaAlert(const std::string& name) {
    RemoveFormulaRecord(FindFormulaAlert(name));
}

void CQVAlert::RemoveFormulaRecord(const tagFormulaAlert* alert) {
    std::erase_if(m_vecFormulaAlert, [alert](const auto& a) { return a.get() == alert; });
}

void CQVAlert::ClearFormulaAlerts() {
    m_vecFormulaAlert.clear();
}

void CQVAlert::SetResultSink(std::unique_ptr<CQVBaseAlertResult> sink) {
    m_pSink = std::move(sink);
}

void CQVAlert::Start() {
    AddClientData(this);
    std::vector<CSymbolInfo> symbols;
    for (const auto& p : m_vecPVAlert)
        symbols.push_back(p->Symbol());
    const std::vector<CSymbolInfo> before = GetRegisteredSymbols();
    RegisterSymbol(symbols, before);
    LoadLooks();
    {
        qvp::ScopedLock hold(m_QuoteLock);
        m_vecQuoteCopy.assign(m_vecPVAlert.size(), QuoteCopy());
    }
    // Slot and list position are the same number: Publish writes a copy by slot, and the worker
    // reads it by its loop index.
    for (size_t i = 0; i < m_vecPVAlert.size(); ++i)
        m_vecPVAlert[i]->slot = static_cast<uint32_t>(i);
    if (!symbols.empty()) {
        qvb::recordset records;
        // An answer below 100 counts as success. With no last price yet, a price already past its
        // level fires here: up level 10, first quote 10.5.
        if (DM_GetMemoryByItemNo(records, symbols, QuoteItems(), true) < 100)
            QuoteCheck(symbols, records);
    }
    for (const auto& p : m_vecPVAlert) {
        DM_bGetMarketStatus(p->market, p->symbol, p->status);
        if (p->cross)
            CrossCheck(*p);
    }
    m_bStarted = true;
    // Quotes and minutes are watched whatever happens below. A worker kept from an earlier start
    // rules out a second pass until Stop() has removed it.
    if (m_vecFormulaAlert.empty() || m_pWorker || !CompileFormulas())
        return;
    m_pStopEvent = std::make_unique<qvp::Event>(true, false);
    m_pWorker = std::make_unique<qvp::Thread>();
    // Publish does nothing without a worker object, so the object is made first; the copies are
    // filled before the thread runs, so it finds the quotes read above.
    for (const auto& p : m_vecPVAlert)
        Publish(*p);
    if (!m_pWorker->start([this] { return WorkerPass(); })) {
        DM_GetMainLog().Error("alerts: the formula worker could not start\n");
        m_pWorker.reset();
        m_pStopEvent.reset();
    }
}

void CQVAlert::Stop() {
    DelClientData(this);
    m_bStarted = false;
    if (!m_pWorker)
        return;
    // Set before the join, which has no time limit; the worker sees it at its next wait. A sink
    // that waited for this thread would hang both.
    m_pStopEvent->set();
    m_pWorker->join(INFINITE);
    m_pWorker.reset();
    m_pStopEvent.reset();
}

bool CQVAlert::IsWorkerRunning() const {
    return m_pWorker && m_pWorker->exit_code() == qvp::kStillActive;
}

// Runs before the worker is started, which then reads the compiled results without a lock. One
// enabled formula that is missing or does not compile shows a message and keeps the whole pass
// from starting; disabled ones are passed over.
bool CQVAlert::CompileFormulas() {
    for (const auto& a : m_vecFormulaAlert) {
        if (!a->enabled)
            continue;
        a->compiled = CompileResult();
        const TAStudyInfo* study = TAF_GetTAStudyInfoPtr(a->name);
        if (study == nullptr) {
            AfxMessageBox(("读取\"" + a->name + "\"选股公式信息失败！").c_str());
            return false;
        }
        std::vector<std::string> names;
        for (const TAStudyParam& p : study->params)
            names.push_back(p.name);
        CompileErrorInfo error;
        if (!TAF_CompileStudyFormula(study->formula, std::move(names), a->compiled, error)) {
            AfxMessageBox(("编译\"" + a->name + "\"选股公式失败:" + error.text).c_str());
            return false;
        }
    }
    return true;
}

unsigned CQVAlert::WorkerPass() {
    const std::tm now = qvp::LocalNow();
    const qvb::xdate today(static_cast<uint16_t>(now.tm_year + 1900), static_cast<uint8_t>(now.tm_mon + 1),
                           static_cast<uint8_t>(now.tm_mday));
    const size_t count = m_vecPVAlert.size();
    // Refused evaluations are logged once per formula and pass, not once per symbol.
    std::set<std::string> refused;
    for (size_t i = 0; i < count; ++i) {
        if (m_pStopEvent->wait(m_uSymbolWait))
            return 0;
        const tagPVAlert& record = *m_vecPVAlert[i];
        // Stored history only: a read that asks the server answers "not yet" on this feed and
        // would skip every symbol whose history is not complete; the watched symbols' quotes
        // still give today's bar.
        CTAData data(false);
        data.SetSymbolInfo(record.Symbol());
        if (!data.ReadHistoryData(qvb::xdate(19720101), qvb::xdate(29000101)) || data.GetRecCount() == 0)
            continue;
        const int first = data.FindIdxByDate(today, -1);
        if (first < 0)
            continue;
        const int later = data.FindIdxByDate(today, 1);
        const int last = later < 0 ? data.GetRecCount() - 1 : later - 1;
        // An empty span must not reach TestFormulas: its loop would test no bar and the formula
        // would count as holding.
        if (last < first)
            continue;
        TestFormulas(record, i, data, first, last, refused);
        if (m_pStopEvent->wait(0))
            return 0;
    }
    return 0;
}

void CQVAlert::TestFormulas(const tagPVAlert& record, size_t slot, const CTAData& data, int first, int last,
                            std::set<std::string>& refused) {
    for (const auto& alert : m_vecFormulaAlert) {
        if (m_pStopEvent->wait(10))
            return;
        if (!alert->enabled)
            continue;
        const std::vector<double> params(alert->params.begin(), alert->params.end());
        TAStudyData out;
        // The loop below reads up to index last, so a result needs more bars than that: at least
        // 250 when last is 249.
        if (!TAF_CalcStudyFormula(data, params, alert->compiled, out) || out.outputLines < 1 || out.bars <= last) {
            if (refused.insert(alert->name).second)
                DM_GetMainLog().Warn("alerts: formula %s could not be evaluated; it fires nothing\n",
                                     alert->name.c_str());
            continue;
        }
        bool holds = true;
        for (int b = first; b <= last && holds; ++b) {
            const double v = out.values[static_cast<size_t>(b)];
            holds = v != 0 && v != kStudyNoValue;
        }
        if (!holds)
            continue;
        // The list supplies the alert's text. A formula that holds but is not in it fires nothing.
        std::vector<TAStudyName> names;
        if (!TAF_GetTAStudyNameList(names, kScreeningMask))
            continue;
        for (const TAStudyName& n : names) {
            if (n.name != alert->name)
                continue;
            QuoteCopy quote;
            {
                // The lock covers the copy alone; the sink is called after it, so the UI thread's
                // next Publish does not wait for the sink.
                qvp::ScopedLock hold(m_QuoteLock);
                if (slot < m_vecQuoteCopy.size())
                    quote = m_vecQuoteCopy[slot];
            }
            // The record is passed for its market, symbol and name, which quotes do not change;
            // price and volume come from the copy.
            FireWith(record, quote, kAlertFormula, n.description);
            break;
        }
    }
}
