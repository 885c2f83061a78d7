// CQVAlert: the alert engine. It watches the price/volume alerts of its symbols on every quote and
// new minute (UI thread, through the data-event dispatch) and evaluates its formula alerts once per
// start over daily history on a worker thread; every fired alert goes to the result sink. It owns
// the two alert files of the configuration folder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/market_status.h"
#include "base/recordset.h"
#include "base/symbol_info.h"
#include "clientdata/session/qv_session.h"
#include "platform/sys/sync.h"
#include "platform/sys/thread.h"
#include "platform/sys/thread_annotations.h"
#include "screener/screener_export.h"
#include "study/study_formula.h"

class CTAData;

// How the quote check reads one item of a symbol, looked up once per start.
struct tagAlertItemLook {
    uint8_t digits = 0;
    bool useDecimals = true;  // the record's own decimals
    float unit = 0;           // the section's volume unit; 0 when the item is not divided
};

// The price/volume alert of one symbol: the stored fields, then what a run fills in.
struct QV_SCREENER_API tagPVAlert {
    uint8_t market = 0;
    char symbol[12] = {};  // zero-terminated, at most 11 characters
    float upPrice = 0;     // 0: no up-break check
    uint8_t upHint = 0;    // 0 none, 1 buy, 2 sell
    float downPrice = 0;
    uint8_t downHint = 0;
    uint8_t cross = 0;     // the intraday average-line cross check
    float turnover = 0;    // percent; 0 off
    float premium = 0;     // percent; 0 off

    // What a run fills in; what every quote reads comes first, so a quote touches few lines.
    uint8_t decimals = 2;
    uint8_t turnoverLatch = 0;
    uint8_t premiumLatch = 0;
    float referencePrice = 0;  // item 129
    float lastPrice = 0;       // item 125; 0 until the first quote
    float volume = 0;          // item 410, in the section's unit when the item says so
    uint32_t minuteCount = 0;  // as seen by the last cross check
    // Filled by Start(): the place of the quote published to the worker and the look-ups of the
    // items the checks read, in the order of kAlertLookedItems.
    uint32_t slot = 0;
    tagAlertItemLook looks[7];
    std::string name;
    CMarketStatus status;

    CSymbolInfo Symbol() const { return CSymbolInfo(market, symbol); }
};

struct QV_SCREENER_API tagFormulaAlert {
    std::string name;  // a screening formula of the study table
    bool enabled = true;  // not stored
    std::vector<int32_t> params;  // in the formula's order
    CompileResult compiled;       // filled by Start()
};

// Kinds of tagAlertResult.
enum : uint8_t {
    kAlertFormula = 0,
    kAlertUpBreak = 1,  // 1-3: hint none, buy, sell
    kAlertDownBreak = 4,  // 4-6
    kAlertTurnover = 7,
    kAlertPremium = 8,
    kAlertGoldenCross = 9,
    kAlertDeadCross = 10,
};

struct QV_SCREENER_API tagAlertResult {
    virtual ~tagAlertResult() = default;
    uint8_t kind = 0;
    std::string formula;  // empty for every kind produced here
    uint8_t market = 0;
    std::string symbol;
    std::string name;
    std::string time;    // "%02d:%02d"
    std::string price;   // with the record's decimals
    std::string volume;  // "%.0f"
    std::string text;
};

// Where fired alerts go. Called on the UI thread and on the engine's worker: an implementation
// must be safe on both and must not wait on the UI thread.
class QV_SCREENER_API CQVBaseAlertResult {
public:
    virtual ~CQVBaseAlertResult() = default;
    virtual void OnAlert(const tagAlertResult& result) { (void)result; }
};

class QV_SCREENER_API CQVAlert : public CQVSession {
public:
    CQVAlert();
    ~CQVAlert() override;
    CQVAlert(const CQVAlert&) = delete;
    CQVAlert& operator=(const CQVAlert&) = delete;

    // The files of the configuration folder. A loader answers false for a file it could not take
    // whole (nothing or only its whole leading alerts loaded); such a file is kept as ".bak" before
    // the first save replaces it, beside any copy an earlier start kept (qvp::KeepFileCopy). A saver
    // answers false when the file was not replaced.
    bool LoadPVAlerts();
    bool SavePVAlerts();
    bool LoadFormulaAlerts();
    bool SaveFormulaAlerts();
    void SetChanged() { m_bChanged = true; }
    bool IsChanged() const { return m_bChanged; }
    // True when nothing had changed or both files were saved; else the flag stays.
    bool SaveIfChanged();

    // Watching: quotes and minutes of the listed symbols, and one formula pass on the worker.
    // Every edit of the lists is made between Stop() and the following Start(). UI thread.
    void Start();
    void Stop();
    bool IsWorkerRunning() const;
    // Whether Start() has run without a Stop() after it.
    bool IsStarted() const { return m_bStarted; }

    tagPVAlert* FindPVAlert(const CSymbolInfo& symbol) const;
    // Null for an empty symbol or a code longer than a record holds.
    tagPVAlert* AddPVAlert(const CSymbolInfo& symbol);
    void RemovePVAlert(const CSymbolInfo& symbol);
    // That record itself, also when the file listed its symbol twice.
    void RemovePVRecord(const tagPVAlert* record);
    void ClearPVAlerts();
    tagFormulaAlert* FindFormulaAlert(const std::string& name) const;
    tagFormulaAlert* AddFormulaAlert(const std::string& name);
    void RemoveFormulaAlert(const std::string& name);
    void RemoveFormulaRecord(const tagFormulaAlert* alert);
    void ClearFormulaAlerts();
    const std::vector<std::unique_ptr<tagPVAlert>>& PVAlerts() const { return m_vecPVAlert; }
    const std::vector<std::unique_ptr<tagFormulaAlert>>& FormulaAlerts() const { return m_vecFormulaAlert; }

    // Replaces (and deletes) the sink. Only while stopped: the worker calls it.
    void SetResultSink(std::unique_ptr<CQVBaseAlertResult> sink);
    // The worker's pause before each symbol (100 ms), for tests that run a pass quickly.
    void SetSymbolWait(uint32_t ms) { m_uSymbolWait = ms; }
    // The files' folder, normally the configuration folder; for tests.
    void SetFolder(const std::string& folder) { m_strFolder = folder; }

    void vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) override;
    void vRecvMemoryRecovery(const CSymbolInfo& symbol) override;
    void vRecvMultiMemoryRecovery(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records) override;
    // A new trading day of a market: its records read the market's status again, or a terminal
    // left running overnight would check yesterday's minutes and keep yesterday's turnover latch.
    void vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) override;
    void vRecvNewMin(const CSymbolInfo& symbol) override;
    void vRecvMinRecovery(const CSymbolInfo& symbol, const qvb::xdate& date) override;

    static const std::vector<unsigned short>& QuoteItems();

private:
    // What the worker reads of a record while the UI thread updates it.
    struct QuoteCopy {
        float lastPrice = 0;
        float volume = 0;
        uint8_t decimals = 2;
    };

    std::string PVPath() const;
    std::string FormulaPath() const;
    bool KeepBackup(const std::string& path, bool& keep);
    void LoadLooks();
    static tagAlertItemLook LookUp(const tagPVAlert& record, uint16_t item);
    static const tagAlertItemLook& Look(const tagPVAlert& record, uint16_t item);
    bool CompileFormulas();
    void QuoteCheck(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records);
    // Where a set's records hold the items the quote check reads, in the order of
    // tagPVAlert::looks; length 0 where a set lacks one. Every quote of the process passes here and
    // the sets of one source share their field table, so the last table seen is kept with what
    // was found in it.
    static constexpr int kQuoteFieldCount = 5;
    struct QuoteFields {
        qvb::fieldinfo at[kQuoteFieldCount] = {};
        bool any = false;
    };
    const QuoteFields& FindQuoteFields(const qvb::recordset& records);
    std::vector<qvb::fieldinfo> m_vecLastTable;  // with the record size in the last entry's offset
    QuoteFields m_LastFields;
    void QuoteCheckRecord(tagPVAlert& record, const QuoteFields& fields, const uint8_t* bytes);
    void CrossCheck(tagPVAlert& record);
    void Publish(const tagPVAlert& record);
    void Fire(const tagPVAlert& record, uint8_t kind, const std::string& text);
    void FireWith(const tagPVAlert& record, const QuoteCopy& quote, uint8_t kind, const std::string& text,
                  const std::string& time = std::string());
    unsigned WorkerPass();
    void TestFormulas(const tagPVAlert& record, size_t slot, const CTAData& data, int first, int last,
                      std::set<std::string>& refused);

    std::vector<std::unique_ptr<tagPVAlert>> m_vecPVAlert;
    // A symbol as two words (its code of at most 11 bytes, its length and market), so the look-up
    // that every quote event of the process makes neither hashes nor compares a string.
    struct SymbolKey {
        uint64_t word[2] = {};
        bool operator==(const SymbolKey&) const = default;
    };
    // False for a code too long to be watched.
    static bool KeyOf(const CSymbolInfo& symbol, SymbolKey& key);
    static size_t HashOf(const SymbolKey& key);
    // The first record of each symbol in an open-addressed table of a power-of-two size at most
    // half full: a look-up reads one line where a node-based map reads a bucket and a node.
    struct IndexSlot {
        SymbolKey key;
        tagPVAlert* record = nullptr;  // null: free
    };
    void IndexPVAlert(tagPVAlert* record);
    void RebuildIndex();
    std::vector<IndexSlot> m_vecIndex;
    size_t m_uIndexed = 0;
    std::vector<std::unique_ptr<tagFormulaAlert>> m_vecFormulaAlert;
    bool m_bChanged = false;
    bool m_bStarted = false;
    // Whether the file on disk holds only what was loaded; if not, a save keeps it as ".bak".
    bool m_bPVFileKept = false;
    bool m_bFormulaFileKept = false;
    std::string m_strFolder;


    std::unique_ptr<CQVBaseAlertResult> m_pSink;  // called by the worker too; replaced only while stopped
    std::unique_ptr<qvp::Thread> m_pWorker;       // kept after its pass until Stop()
    std::unique_ptr<qvp::Event> m_pStopEvent;     // manual reset
    uint32_t m_uSymbolWait = 100;

    mutable qvp::CheckedMutex m_QuoteLock;  // the quotes the UI thread publishes to the worker
    std::vector<QuoteCopy> m_vecQuoteCopy GUARDED_BY(m_QuoteLock);
};
