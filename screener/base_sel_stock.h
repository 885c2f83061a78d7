// CQVBaseSelStock: a screening run over a list of symbols on worker threads. Workers take the
// symbols in order from a shared counter, test each with TestSymbol and hand the outcomes in
// batches to OnOutcomes; the owner's UI thread puts them back in symbol order (CSelOutcomeOrder),
// so that what it commits is exactly what one worker would have given. The workers only post:
// they never wait on the UI thread, so StopThread may join them while it dispatches messages.
#pragma once

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "platform/sys/sync.h"
#include "platform/sys/thread.h"
#include "platform/sys/thread_annotations.h"
#include "screener/screener_export.h"

// Results of TestSymbol.
enum SelResult : int {
    kSelMatch = 0,
    kSelNoMatch = 1,
    kSelAbort = 2,    // the run ends after this symbol
    kSelStopped = 3,  // the stop came while the symbol was tested: no match, its line stays open
};

// One symbol's outcome: its position in the run's list, the result and what it wrote to the log.
struct SelOutcome {
    int index = 0;
    int result = kSelNoMatch;
    std::string log;
};
using SelOutcomeBatch = std::vector<SelOutcome>;

// The UI thread's side: outcomes of any worker in, outcomes in symbol order out. An abort or a
// stopped symbol is the last outcome given; a symbol never tested leaves a gap that nothing passes.
class QV_SCREENER_API CSelOutcomeOrder {
public:
    void Reset();
    std::vector<SelOutcome> Add(SelOutcomeBatch batch);
    bool Closed() const { return m_bClosed; }
    int Committed() const { return m_iNext; }

private:
    std::map<int, SelOutcome> m_Pending;
    int m_iNext = 0;
    bool m_bClosed = false;
};

class QV_SCREENER_API CQVBaseSelStock {
public:
    static constexpr int kDefaultWorkers = 2;

    CQVBaseSelStock();
    // Stops the workers first. A derived class stops them in its own destructor already, since
    // the workers call its TestSymbol.
    virtual ~CQVBaseSelStock();
    CQVBaseSelStock(const CQVBaseSelStock&) = delete;
    CQVBaseSelStock& operator=(const CQVBaseSelStock&) = delete;

    // Stops a run still going, then starts the workers over m_vecSymbol; false when no thread
    // could be made. UI thread.
    bool StartThread();
    // Signals the stop event and joins every worker, dispatching the calling thread's messages
    // while it waits. UI thread.
    void StopThread();
    bool IsRunning() const { return !m_Threads.empty(); }
    // 1 gives a single worker; takes effect at the next start.
    void SetWorkerCount(int workers) { m_nWorkers = workers < 1 ? 1 : workers; }
    int GetWorkerCount() const { return m_nWorkers; }

protected:
    // UI thread, before the workers start: empties the match list; false starts no worker and
    // finishes the run at once.
    virtual bool ClearResult();
    // Worker thread: the last worker to end calls it once per run.
    virtual void OnFinished() {}
    // Worker thread: one SelResult for the symbol, with its log text appended to `log`.
    virtual int TestSymbol(int worker, const CSymbolInfo& symbol, std::string& log);
    // Worker thread: a batch of outcomes, in the order this worker tested them.
    virtual void OnOutcomes(std::unique_ptr<SelOutcomeBatch> batch) { (void)batch; }
    // The stop event, tested without waiting.
    bool StopRequested() const;

    // Set by the owner before StartThread; read-only while the workers run.
    std::vector<CSymbolInfo> m_vecSymbol;
    // The indices of the matching symbols, appended by the owner as it commits matches.
    std::vector<int> m_vecSelected;

private:
    unsigned Run(int worker);
    bool TakeSymbol(int& index);
    void NoteAbort(int index);
    bool WorkerEnded();

    std::unique_ptr<qvp::Event> m_pStopEvent;  // manual reset; lives while workers may test it
    std::vector<std::unique_ptr<qvp::Thread>> m_Threads;
    int m_nWorkers = kDefaultWorkers;

    qvp::CheckedMutex m_Lock;  // guards the run's shared counters below
    int m_iNext GUARDED_BY(m_Lock) = 0;        // the next symbol to hand out
    int m_iAbortAt GUARDED_BY(m_Lock) = INT_MAX;  // the first symbol that aborted the run
    int m_nLive GUARDED_BY(m_Lock) = 0;         // workers still running
};
