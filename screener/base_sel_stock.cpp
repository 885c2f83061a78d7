// The workers of a screening run and the order in which their outcomes are committed.
#include "screener/base_sel_stock.h"

#include "base/log.h"
#include "feed/dm_api.h"
#include "platform/controls/pumping_wait.h"
#include "platform/sys/tick.h"

namespace {

// A batch goes to the UI thread after this many outcomes or this much time, whichever first.
constexpr size_t kBatchSize = 16;
constexpr uint32_t kBatchMs = 50;

}  // namespace

void CSelOutcomeOrder::Reset() {
    m_Pending.clear();
    m_iNext = 0;
    m_bClosed = false;
}

std::vector<SelOutcome> CSelOutcomeOrder::Add(SelOutcomeBatch batch) {
    std::vector<SelOutcome> due;
    if (m_bClosed)
        return due;
    for (SelOutcome& o : batch)
        if (o.index >= m_iNext)
            m_Pending.emplace(o.index, std::move(o));
    for (auto it = m_Pending.begin(); it != m_Pending.end() && it->first == m_iNext; it = m_Pending.erase(it)) {
        ++m_iNext;
        const bool last = it->second.result == kSelAbort || it->second.result == kSelStopped;
        due.push_back(std::move(it->second));
        if (last) {
            m_bClosed = true;
            m_Pending.clear();
            break;
        }
    }
    return due;
}

CQVBaseSelStock::CQVBaseSelStock() = default;

CQVBaseSelStock::~CQVBaseSelStock() {
    StopThread();
}

bool CQVBaseSelStock::ClearResult() {
    m_vecSelected.clear();
    return true;
}

int CQVBaseSelStock::TestSymbol(int, const CSymbolInfo&, std::string&) {
    return kSelNoMatch;
}

bool CQVBaseSelStock::StopRequested() const {
    return m_pStopEvent && m_pStopEvent->wait(0);
}

bool CQVBaseSelStock::StartThread() {
    StopThread();
    m_pStopEvent = std::make_unique<qvp::Event>(true, false);
    {
        qvp::ScopedLock hold(m_Lock);
        m_iNext = 0;
        m_iAbortAt = INT_MAX;
        m_nLive = m_nWorkers;
    }
    if (!ClearResult()) {
        {
            qvp::ScopedLock hold(m_Lock);
            m_nLive = 0;
        }
        OnFinished();
        return true;
    }
    for (int w = 0; w < m_nWorkers; ++w) {
        auto thread = std::make_unique<qvp::Thread>();
        if (!thread->start([this, w] { return Run(w); })) {
            DM_GetMainLog().Error("screening: worker %d could not start\n", w);
            // The ones started see the stop and end; none of them finishes the run.
            m_pStopEvent->set();
            {
                qvp::ScopedLock hold(m_Lock);
                m_nLive = w + 1;  // the w started ones never bring it to 0: no end of run
            }
            StopThread();
            m_pStopEvent.reset();
            return false;
        }
        m_Threads.push_back(std::move(thread));
    }
    return true;
}

void CQVBaseSelStock::StopThread() {
    if (m_Threads.empty())
        return;
    m_pStopEvent->set();
    // Taken out first: the messages dispatched while waiting may stop the run again.
    std::vector<std::unique_ptr<qvp::Thread>> threads;
    threads.swap(m_Threads);
    for (;;) {
        std::vector<qvp::Thread*> running;
        for (const auto& t : threads)
            if (t->exit_code() == qvp::kStillActive)
                running.push_back(t.get());
        if (running.empty())
            break;
        const uint32_t r = qvp::MsgWaitForAny({}, running, INFINITE);
        // A quit (posted again for the outer loop) or a failed wait: the workers only post and
        // end soon after the stop, so a plain join cannot hang.
        if (r == qvp::kWaitQuit || r == qvp::kWaitFailed)
            break;
    }
    for (const auto& t : threads)
        t->join(INFINITE);
}

bool CQVBaseSelStock::TakeSymbol(int& index) {
    qvp::ScopedLock hold(m_Lock);
    if (m_iNext >= static_cast<int>(m_vecSymbol.size()) || m_iNext > m_iAbortAt)
        return false;
    index = m_iNext++;
    return true;
}

void CQVBaseSelStock::NoteAbort(int index) {
    qvp::ScopedLock hold(m_Lock);
    if (index < m_iAbortAt)
        m_iAbortAt = index;
}

bool CQVBaseSelStock::WorkerEnded() {
    qvp::ScopedLock hold(m_Lock);
    return --m_nLive == 0;
}

unsigned CQVBaseSelStock::Run(int worker) {
    auto batch = std::make_unique<SelOutcomeBatch>();
    uint32_t flushed = GetTickCount();
    int index = 0;
    while (!StopRequested() && TakeSymbol(index)) {
        SelOutcome outcome;
        outcome.index = index;
        try {
            outcome.result = TestSymbol(worker, m_vecSymbol[static_cast<size_t>(index)], outcome.log);
        } catch (const std::exception& e) {
            DM_GetMainLog().Error("screening: %s failed: %s\n", m_vecSymbol[static_cast<size_t>(index)].symbol_id.c_str(),
                                  e.what());
            outcome.result = kSelAbort;
        } catch (...) {
            DM_GetMainLog().Error("screening: %s failed\n", m_vecSymbol[static_cast<size_t>(index)].symbol_id.c_str());
            outcome.result = kSelAbort;
        }
        const bool last = outcome.result == kSelAbort || outcome.result == kSelStopped;
        if (outcome.result == kSelAbort)
            NoteAbort(index);
        batch->push_back(std::move(outcome));
        if (last)
            break;
        const uint32_t now = GetTickCount();
        if (batch->size() >= kBatchSize || qvp::TickElapsed(flushed, now) >= kBatchMs) {
            OnOutcomes(std::move(batch));
            batch = std::make_unique<SelOutcomeBatch>();
            flushed = now;
        }
    }
    if (!batch->empty())
        OnOutcomes(std::move(batch));
    if (WorkerEnded())
        OnFinished();
    return 0;
}
