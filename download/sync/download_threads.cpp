// The download workers and the main download thread.
#include "download/sync/internal/download_threads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "feed/session/messages/data_events.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "util/install_paths.h"
#include "util/wait_thread.h"

namespace {

// Text beyond 511 bytes is cut. The arguments go through C varargs, so strings must be passed as
// c_str().
template <class... Args>
std::string Format(const char* format, Args... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

bool EndsWithZip(const std::string& name) {
    // A shorter name would make size() - 4 wrap around. With four or more characters the test
    // ignores case: "a.Zip" has the tail ".Zip", which becomes ".ZIP".
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::toupper(c); });
    return tail == ".ZIP";
}

// The worker whose records the acknowledgement serves: the one made last.
std::atomic<CQVFileDownloadThread*> g_currentFileWorker{nullptr};

}  // namespace

void JoinPumping(qvp::Thread& thread) {
    // A close message next in the queue ends the pumping wait early; it stays queued while the
    // messages the worker sends are still taken in, so the worker can end.
    while (QV_WaitThreadWithHandleMsg(&thread) == QVWAIT_INTERRUPTED && !thread.join(10)) {
        // PeekMessage delivers messages sent by other threads even when it removes nothing.
        // Without it a worker blocked in a send to this thread could not end.
        MSG msg;
        ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    // Whichever way the loop was left, the caller may free what the thread uses only after this
    // join.
    thread.join(INFINITE);
}

// Takes over the thread object and frees it after the join. The event may be null only when there
// is no thread.
bool StopThread(std::unique_ptr<qvp::Thread> thread, qvp::Event* stop) {
    if (!thread)
        return false;
    stop->set();
    JoinPumping(*thread);
    return true;
}

// ---- base worker

CQVBaseDownloadThread::CQVBaseDownloadThread(CQVDownloadMainThread* mainThread, CQVBaseProgress* progress,
                                             const std::vector<CSymbolInfo>* symbols)
    : m_pMainThread(mainThread), m_pProgress(progress), m_pSymbols(symbols) {}

// Virtual dispatch no longer reaches a derived class here, and Body calls Run and Leave on the
// derived part. Derived destructors therefore stop the thread themselves, while their members
// still exist.
CQVBaseDownloadThread::~CQVBaseDownloadThread() {
    CQVBaseDownloadThread::Stop();
}

bool CQVBaseDownloadThread::Start() {
    qvp::ScopedLock hold(m_lock);
    // A thread that has finished by itself still counts as present here; Stop must take it away
    // before the worker can run again.
    if (m_pThread)
        return true;
    if (!m_hStop)
        m_hStop = std::make_unique<qvp::Event>(true, false);
    // The event is kept between runs, so a stop request from an earlier run has to be cleared.
    m_hStop->reset();
    auto thread = std::make_unique<qvp::Thread>();
    // The new thread may be running before m_pThread is set. The lock held here makes a concurrent
    // Stop wait until both are consistent.
    if (!thread->start([this] {
            Body();
            return 0u;
        }))
        return false;
    m_pThread = std::move(thread);
    return true;
}

// Everything the thread does, in a fixed order: Enter, Run, Leave, then the report to the main
// thread. An exception is logged and swallowed, since one escaping the thread would end the
// process.
void CQVBaseDownloadThread::Body() {
    try {
        Enter();
        Run();
    } catch (const std::exception& e) {
        DM_GetMainLog().Warn("%s: the download ended: %s\n", GetName().c_str(), e.what());
    } catch (...) {
        DM_GetMainLog().Warn("%s: the download ended by an unknown failure\n", GetName().c_str());
    }
    // Outside the try block, so a failed Run is also taken off the session before the next worker
    // starts.
    Leave();
    // The main thread's queue moves on at this signal, so it is sent after failures too.
    if (m_pMainThread)
        m_pMainThread->WorkerDone();
}

bool CQVBaseDownloadThread::Stop() {
    // The thread and its stop event are read together: the main download thread may start this
    // worker while the user cancels, and a stop event read before the start would be none.
    std::unique_ptr<qvp::Thread> thread;
    qvp::Event* stop = nullptr;
    {
        qvp::ScopedLock hold(m_lock);
        // Moving the thread out lets exactly one of several concurrent callers join it; the others
        // find none.
        thread = std::move(m_pThread);
        stop = m_hStop.get();
    }
    // Joined after the lock is released, so IsRunning and GetThreadHandle do not block for the
    // length of the join.
    StopThread(std::move(thread), stop);
    return true;
}

// The bare pointer is good until Stop takes the thread away; it also stays non-null after the
// thread has finished.
qvp::Thread* CQVBaseDownloadThread::GetThreadHandle() {
    qvp::ScopedLock hold(m_lock);
    return m_pThread.get();
}

bool CQVBaseDownloadThread::IsRunning() {
    qvp::ScopedLock hold(m_lock);
    // Holding a thread object is not enough, because it remains after the thread has ended; the
    // exit code tells the two apart.
    return m_pThread && m_pThread->exit_code() == qvp::kStillActive;
}

std::string CQVBaseDownloadThread::GetName() const {
    return "CQVBaseDownloadThread";
}

bool CQVBaseDownloadThread::Pause(uint32_t ms) {
    return PauseFrom(GetTickCount(), ms);
}

// Checks for a stop between short waits and returns false if one cuts the pause short. With since
// 1000 and ms 1000, tick 1400 gives 400 elapsed and the wait goes on until 2000.
bool CQVBaseDownloadThread::PauseFrom(uint32_t since, uint32_t ms) {
    while (qvp::TickElapsed(since, GetTickCount()) < ms) {
        if (StopRequested(5))
            return false;
    }
    return true;
}

// ---- memory worker

CQVMemoryDownloadThread::CQVMemoryDownloadThread(CQVDownloadMainThread* mainThread, CQVBaseProgress* progress,
                                                 const std::vector<CSymbolInfo>* symbols,
                                                 const std::vector<unsigned short>* items, bool convert)
    : CQVBaseDownloadThread(mainThread, progress, symbols), CQVSession(0), m_pItems(items), m_bConvert(convert) {
    m_nPollMs = 1;
}

CQVMemoryDownloadThread::~CQVMemoryDownloadThread() {
    // Deregistered before the thread is stopped and the members go, so session callbacks are cut
    // off first.
    CQVSession::DelClientData(this);
    CQVBaseDownloadThread::Stop();
}

std::string CQVMemoryDownloadThread::GetName() const {
    return m_bConvert ? "正在转档行情数据......" : "正在刷新行情数据......";
}

bool CQVMemoryDownloadThread::Stop() {
    CQVSession::DelClientData(this);
    return CQVBaseDownloadThread::Stop();
}

void CQVMemoryDownloadThread::Enter() {
    CQVSession::AddClientData(this);
}

void CQVMemoryDownloadThread::Leave() {
    CQVSession::DelClientData(this);
}

void CQVMemoryDownloadThread::Run() {
    const std::vector<CSymbolInfo>& symbols = *m_pSymbols;
    // Rounds up. If kBatch were 100, 250 symbols would give 349 / 100 = 3 batches. An empty list
    // gives 0, so the loop and its division by batches are never reached.
    const int batches = static_cast<int>((symbols.size() + kBatch - 1) / kBatch);
    if (m_pProgress) {
        m_pProgress->SetRange(batches);
        m_pProgress->SetMessage(m_bConvert ? "开始转档行情数据......" : "开始刷新行情数据......");
    }
    int sent = 0;
    // Runs until each batch has been both sent and counted, so the worker also waits for the
    // answer to its last batch.
    while (sent < batches || m_nCount.load() < batches) {
        if (StopRequested(m_nPollMs))
            return;
        // One batch is open at a time: a count below sent means the previous one is unanswered.
        // The second test covers the wait after the last batch.
        if (m_nCount.load() < sent || sent >= batches)
            continue;
        if (m_pProgress)
            m_pProgress->SetMessage(Format("%d%%", 100 * sent / batches));
        // The last batch may be short: with the same 250 symbols, sent = 2 covers indexes 200 to
        // 249.
        const size_t first = static_cast<size_t>(sent) * kBatch;
        const std::vector<CSymbolInfo> batch(symbols.begin() + static_cast<std::ptrdiff_t>(first),
                                             symbols.begin() +
                                                 static_cast<std::ptrdiff_t>(std::min(first + kBatch, symbols.size())));
        {
            // Filled in before the request, because the answer may arrive before the call returns.
            // It is sorted because the reply check uses std::includes.
            qvp::ScopedLock hold(m_batchLock);
            m_outstanding = batch;
            std::sort(m_outstanding.begin(), m_outstanding.end());
        }
        if (DM_RequestMultiMemory(batch, *m_pItems, true) != DM_REQUESTED) {
            // No answer will come: the batch counts now.
            {
                qvp::ScopedLock hold(m_batchLock);
                m_outstanding.clear();
            }
            if (m_pProgress)
                m_pProgress->Forward(1);
            ++m_nCount;
        }
        ++sent;
    }
}

void CQVMemoryDownloadThread::vRecvMultiMemoryRecovery(const std::vector<CSymbolInfo>& symbols,
                                                       const qvb::recordset&) {
    // Repeats are removed because std::includes counts them: a symbol named twice in the reply but
    // once in the batch would not match.
    std::vector<CSymbolInfo> named = symbols;
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    {
        // The server answers only the symbols it knows: a reply naming part of the batch and
        // nothing else answers it. Anything else is another view's reply and leaves the batch open.
        qvp::ScopedLock hold(m_batchLock);
        // The empty test is needed since std::includes accepts an empty range. For an open batch
        // {A, B, C}, a reply {B, B} closes it and {B, X} is ignored.
        if (named.empty() || !std::includes(m_outstanding.begin(), m_outstanding.end(), named.begin(), named.end()))
            return;
        // With the set empty, a second copy of the same reply matches nothing, so a batch is
        // counted once.
        m_outstanding.clear();
    }
    // Saved before the count rises, so Run neither sends the next batch nor ends while these
    // symbols are still being converted.
    if (m_bConvert) {
        for (const CSymbolInfo& symbol : symbols)
            DM_SaveTADailyBased(symbol);
    }
    if (m_pProgress)
        m_pProgress->Forward(1);
    ++m_nCount;
}

// ---- history worker

CQVTADownloadThread::CQVTADownloadThread(CQVDownloadMainThread* mainThread, CQVBaseProgress* progress,
                                         const std::vector<CSymbolInfo>* symbols, const qvb::xdate& start,
                                         const qvb::xdate& end, history_t period, const CDividenMode& mode)
    : CQVBaseDownloadThread(mainThread, progress, symbols),
      CQVSession(0),
      m_start(start),
      m_end(end),
      m_period(period),
      m_mode(mode) {
    m_nPollMs = 5;
}

CQVTADownloadThread::~CQVTADownloadThread() {
    CQVSession::DelClientData(this);
    CQVBaseDownloadThread::Stop();
}

std::string CQVTADownloadThread::GetName() const {
    switch (m_period) {
    case 'D':
        return "正在下载日线数据......";
    case 'W':
        return "正在下载周线数据......";
    case 'M':
        return "正在下载月线数据......";
    case '1':
        return "正在下载1分钟线数据......";
    case '5':
        return "正在下载5分钟线数据......";
    default:
        return "";
    }
}

void CQVTADownloadThread::Enter() {
    CQVSession::AddClientData(this);
}

void CQVTADownloadThread::Leave() {
    CQVSession::DelClientData(this);
}

// Replies erase from the set in a callback while Run reads it, hence the lock.
size_t CQVTADownloadThread::PendingCount() {
    qvp::ScopedLock hold(m_pendingLock);
    return m_pending.size();
}

void CQVTADownloadThread::Run() {
    const std::vector<CSymbolInfo>& symbols = *m_pSymbols;
    const int total = static_cast<int>(symbols.size());
    if (m_pProgress) {
        m_pProgress->SetRange(total);
        m_pProgress->SetMessage("开始下载行情数据......");
    }
    for (int i = 1; i <= total; ++i) {
        // The body runs at least once per symbol, so stop, connection and repeat requests are
        // checked even when the pending set has room.
        do {
            if (StopRequested(m_nPollMs))
                return;
            // The bars are deleted only to be fetched again: offline they would just be lost.
            if (!DM_bIsConnect()) {
                DM_GetMainLog().Warn("%s: the connection is gone, the download ends\n", GetName().c_str());
                return;
            }
            // Reads and clears the flag in one step. A reconnect during AskAgain sets it again and
            // is served on the next turn.
            if (m_bAskAgain.exchange(false))
                AskAgain();
        } while (PendingCount() >= kMaxPending);
        const CSymbolInfo& symbol = symbols[static_cast<size_t>(i - 1)];
        if (m_pProgress)
            m_pProgress->SetMessage(Format("%s (%d/%d)", symbol.symbol_id.c_str(), i, total));
        {
            // Inserted before the request, or a quick answer would find nothing to erase and the
            // symbol would hold its slot.
            qvp::ScopedLock hold(m_pendingLock);
            m_pending.insert(symbol);
        }
        DM_DeleteHistoryDataByDateToEnd(symbol, m_period, m_start);
        // Nothing was requested, so no answer will free the slot.
        if (!Request(symbol)) {
            qvp::ScopedLock hold(m_pendingLock);
            m_pending.erase(symbol);
        }
        // Progress counts symbols handled by this loop, not answers received.
        if (m_pProgress)
            m_pProgress->Forward(1);
        ++m_nCount;
    }
}

// The local results are thrown away, as the call serves to trigger the download. True means an
// answer is to be expected in vRecvHistoryRecovery.
bool CQVTADownloadThread::Request(const CSymbolInfo& symbol) {
    qvb::recordset bars;
    std::vector<XdrData> xdr;
    return DM_GetHistoryByDate(bars, xdr, symbol, m_period, m_start, m_end, m_mode, true) == DM_REQUESTED;
}

// Repeats the request for each symbol still unanswered. It works from a copy, so the lock is not
// held during requests while callbacks need it to erase.
void CQVTADownloadThread::AskAgain() {
    std::vector<CSymbolInfo> waiting;
    {
        qvp::ScopedLock hold(m_pendingLock);
        waiting.assign(m_pending.begin(), m_pending.end());
    }
    for (const CSymbolInfo& symbol : waiting) {
        if (!Request(symbol)) {
            qvp::ScopedLock hold(m_pendingLock);
            m_pending.erase(symbol);
        }
    }
}

void CQVTADownloadThread::vRecvHistoryRecovery(const CSymbolInfo& symbol, unsigned char type) {
    // A reply for another period of the same symbol must not free the slot: a 'W' reply says
    // nothing about a pending 'D' request.
    if (type != m_period)
        return;
    qvp::ScopedLock hold(m_pendingLock);
    m_pending.erase(symbol);
}

void CQVTADownloadThread::vRecvLogonRecovery(int) {
    // The callback just leaves a mark; the repeated requests are made by the worker's own thread
    // in Run.
    m_bAskAgain = true;
}

void CQVTADownloadThread::vReConnectServer() {
    m_bAskAgain = true;
}

void CQVTADownloadThread::vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) {
    // Other market status changes leave the pending requests as they are.
    if (event.new_day)
        m_bAskAgain = true;
}

// ---- file worker

std::string DownloadFileName(const char* serverName) {
    const std::string name(serverName);
    // Cuts at the last backslash: "day\a.zip" gives "a.zip". A name without one is returned whole,
    // and a forward slash does not count as a separator.
    const size_t slash = name.rfind('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

CQVFileDownloadThread::CQVFileDownloadThread(CQVDownloadMainThread* mainThread, CQVBaseProgress* progress,
                                             std::vector<tag_FDCDownLoadInfo>* records, HWND notify)
    : CQVBaseDownloadThread(mainThread, progress, &m_noSymbols), m_pRecords(records), m_hNotify(notify) {
    // The acknowledgement callback is static and finds its worker through this pointer, so it is
    // set before the thread can start.
    g_currentFileWorker.store(this);
}

CQVFileDownloadThread::~CQVFileDownloadThread() {
    CQVFileDownloadThread::Stop();
    CQVFileDownloadThread* self = this;
    // Clears the pointer only if it still names this worker; a worker made later keeps its entry.
    g_currentFileWorker.compare_exchange_strong(self, nullptr);
}

std::string CQVFileDownloadThread::GetName() const {
    return "CQVFileDownloadThread";
}

bool CQVFileDownloadThread::Stop() {
    // Run may be deep inside FDC_DownLoadOneFile, where it does not look at the stop event, so the
    // transfer is told to stop before the join.
    if (GetThreadHandle())
        FDC_StopDownLoadCurrentFile();
    return CQVBaseDownloadThread::Stop();
}

void CQVFileDownloadThread::OnAck(tag_FDCDownLoadInfo* record) {
    CQVFileDownloadThread* worker = g_currentFileWorker.load();
    // Run marks each record with its worker before downloading it, so an acknowledgement for
    // another worker's record is dropped.
    if (record && worker && record->owner == worker)
        worker->Acknowledge(*record);
}

void CQVFileDownloadThread::Acknowledge(const tag_FDCDownLoadInfo& record) {
    const std::string name = DownloadFileName(record.serverName);
    switch (record.status) {
    case FDC_STATUS_LOADING:
        // The percentage goes in directly, which relies on the bar's range being 100, as Run sets
        // it and Unpack restores it.
        if (m_pProgress)
            m_pProgress->SetPos(record.percent);
        break;
    case FDC_STATUS_DONE:
        if (m_pProgress) {
            m_pProgress->SetPos(100);
            m_pProgress->SetMessage(Format("文件 %s 下载成功", name.c_str()));
        }
        // An archive whose signature file is in the same list is left packed here.
        if (EndsWithZip(name) && !IsSignedPackage(*m_pRecords, record))
            Unpack(record, name);
        break;
    case FDC_STATUS_CURRENT: {
        // The second counts from the message, so whoever reads it cannot move the clock first.
        const uint32_t since = GetTickCount();
        if (m_pProgress) {
            m_pProgress->SetPos(100);
            m_pProgress->SetMessage(Format("文件 %s 已经是最新", name.c_str()));
        }
        PauseFrom(since, 1000);
        break;
    }
    case FDC_STATUS_FAILED:
        if (m_pProgress)
            m_pProgress->SetMessage(Format("文件 %s 下载失败(%s)", name.c_str(), FDC_GetLastError().c_str()));
        // A fresh session before the next file.
        FDC_LogoutFromServer();
        FDC_LogonToServer();
        // Keeps the failure text visible for a second; a stop request ends the pause early.
        Pause(1000);
        break;
    default:
        break;
    }
}

qvp::ZipLimits UnzipLimits() {
    qvp::ZipLimits limits;
    const std::string file = QV_SysFile("QVSock.ini");
    // Accepts a whole decimal number above zero and otherwise keeps the default: "5000" gives
    // 5000, while "5000x" and "0" give def.
    auto bound = [&file](const char* key, uint64_t def) {
        char text[32] = {};
        GetPrivateProfileString("QVDownloadUrl", key, "", text, sizeof text, file.c_str());
        char* end = nullptr;
        const unsigned long long n = std::strtoull(text, &end, 10);
        return text[0] != '\0' && *end == '\0' && n > 0 ? static_cast<uint64_t>(n) : def;
    };
    limits.max_entries = bound("UNZIP_MAX_ENTRIES", limits.max_entries);
    limits.max_bytes = bound("UNZIP_MAX_BYTES", limits.max_bytes);
    return limits;
}

bool IsSignedPackage(const std::vector<tag_FDCDownLoadInfo>& records, const tag_FDCDownLoadInfo& record) {
    // Both sides go through LocalPathOf, so a relative and an absolute spelling of one path still
    // match. For "data/a.zip" the partner is "data/a.zip.sig".
    const std::string signature = LocalPathOf(record.localPath) + ".sig";
    return std::any_of(records.begin(), records.end(),
                       [&](const tag_FDCDownLoadInfo& r) { return LocalPathOf(r.localPath) == signature; });
}

std::string LocalPathOf(const char* localPath) {
    std::string path(localPath);
    // A path without a leading slash or backslash is taken from the program folder, not from the
    // current directory, which may change while the program runs.
    if (path.empty() || (path[0] != '/' && path[0] != '\\'))
        path = qvp::ProgramDir() + "/" + path;
    return qvp::ResolvePath(path);
}

// Tells an unreadable archive from one that opened but failed. On either failure why is written,
// so it must not be null; progress may be.
UnpackResult UnpackPackage(const std::string& archive, const std::string& folder, const qvp::ZipLimits& limits,
                           CQVBaseProgress* progress, std::string* why) {
    qvp::CZipArchive zip;
    if (!zip.Open(archive)) {
        *why = zip.LastError();
        return UnpackResult::kNotArchive;
    }
    // The limits are checked for the archive before the first entry is extracted, so one that
    // exceeds them writes nothing.
    bool unpacked = zip.CheckEntries(limits);
    if (progress && unpacked)
        progress->SetRange(static_cast<int>(zip.GetCount()));
    // Stops at the first entry that fails; entries already extracted are not removed here.
    for (size_t i = 0; unpacked && i < zip.GetCount(); ++i) {
        if (progress)
            progress->SetPos(static_cast<int>(i) + 1);
        unpacked = zip.ExtractFile(i, folder);
    }
    if (unpacked)
        return UnpackResult::kDone;
    *why = zip.LastError();
    return UnpackResult::kFailed;
}

void CQVFileDownloadThread::Unpack(const tag_FDCDownLoadInfo& record, const std::string& name) {
    if (m_pProgress)
        m_pProgress->SetMessage(Format("正在解压缩文件 %s ... ...", name.c_str()));
    const std::string local = LocalPathOf(record.localPath);
    std::string why;
    // The target is the archive's own folder: "/app/data/a.zip" unpacks into "/app/data".
    const UnpackResult result = UnpackPackage(local, local.substr(0, local.rfind('/')), UnzipLimits(), m_pProgress, &why);
    // The bar's range has not been changed in this case, so it needs no restoring.
    if (result == UnpackResult::kNotArchive) {
        DM_GetMainLog().Warn("%s: not an archive that can be read: %s\n", name.c_str(), why.c_str());
        return;
    }
    // UnpackPackage set the range to the number of entries. The next file reports percentages, so
    // 100 is put back after success and failure alike.
    if (m_pProgress)
        m_pProgress->SetRange(100);
    if (result == UnpackResult::kDone)
        return;
    DM_GetMainLog().Warn("%s: not unpacked: %s\n", name.c_str(), why.c_str());
    // The worker goes on with the list; the window tells the user from its own thread.
    if (m_hNotify)
        ::PostMessage(m_hNotify, WM_QV_UNZIP_FAILED, 0, 0);
}

void CQVFileDownloadThread::Run() {
    FDCAckFunc ack = &CQVFileDownloadThread::OnAck;
    FDC_ResetAckFunc(ack, true);
    if (m_pProgress)
        m_pProgress->SetRange(100);
    for (tag_FDCDownLoadInfo& record : *m_pRecords) {
        // Leaves the loop rather than the method, so the acknowledgement function is still
        // withdrawn below.
        if (StopRequested(m_nPollMs))
            break;
        if (m_pProgress) {
            m_pProgress->SetMessage(Format("正在下载文件 %s ......", DownloadFileName(record.serverName).c_str()));
            m_pProgress->SetPos(0);
        }
        // Must be set before the download starts, because OnAck drops records whose owner is not
        // the current worker.
        record.owner = this;
        FDC_DownLoadOneFile(&record);
        // Counts the file whatever its outcome; success or failure is reported through the
        // acknowledgement.
        ++m_nCount;
    }
    FDC_ResetAckFunc(ack, false);
}

// ---- main thread

CQVDownloadMainThread::CQVDownloadMainThread(CQVBaseProgress* progress, Completion completion, void* userData)
    : m_pProgress(progress), m_completion(completion), m_pUserData(userData) {}

CQVDownloadMainThread::~CQVDownloadMainThread() {
    Stop();
    // Freed here, while the lock and events still exist, since a worker signals this object when
    // it ends.
    m_workers.clear();
}

// To be called before Start: Run and Stop go through m_workers without a lock. The units make up
// the overall range, so they should match what the worker's Count() reaches.
void CQVDownloadMainThread::AddWorker(std::unique_ptr<CQVBaseDownloadThread> worker, int units) {
    m_workers.push_back(std::move(worker));
    m_nTotal += units;
}

bool CQVDownloadMainThread::Start() {
    qvp::ScopedLock hold(m_lock);
    if (m_pThread)
        return true;
    m_bStopRequested = false;
    m_hStop = std::make_unique<qvp::Event>(true, false);
    // Created already signalled, so the first pass of Run takes the same path as after a finished
    // worker and starts the first one.
    m_hWorkerDone = std::make_unique<qvp::Event>(false, true);
    auto thread = std::make_unique<qvp::Thread>();
    if (!thread->start([this] {
            try {
                Run();
            } catch (...) {
                DM_GetMainLog().Warn("download main thread: ended by a failure\n");
            }
            return 0u;
        })) {
        m_hStop.reset();
        m_hWorkerDone.reset();
        return false;
    }
    m_pThread = std::move(thread);
    return true;
}

bool CQVDownloadMainThread::Stop() {
    // Raised before the workers are stopped. Their endings signal Run, which would otherwise start
    // the next worker in the queue.
    m_bStopRequested = true;
    for (const std::unique_ptr<CQVBaseDownloadThread>& worker : m_workers)
        worker->Stop();
    std::unique_ptr<qvp::Thread> thread;
    {
        qvp::ScopedLock hold(m_lock);
        thread = std::move(m_pThread);
    }
    // Without a thread, as before Start or on a second Stop, there is nothing more to end.
    if (!StopThread(std::move(thread), m_hStop.get()))
        return true;
    // A worker started while the others were being stopped ends here.
    for (const std::unique_ptr<CQVBaseDownloadThread>& worker : m_workers)
        worker->Stop();
    return true;
}

void CQVDownloadMainThread::Run() {
    if (m_pProgress)
        m_pProgress->SetRange(m_nTotal);
    size_t next = 0;
    CQVBaseDownloadThread* current = nullptr;
    int done = 0;
    // The stop event is checked before each step; the wait below then gives the loop its pace of
    // about 10 ms.
    while (!m_hStop->wait(1)) {
        if (m_hWorkerDone->wait(10)) {
            if (current) {
                // Catches up on what was counted since the last look: a worker ending at 200 with
                // 180 already shown moves the bar by 20.
                const int count = current->Count();
                if (m_pProgress && count != done)
                    m_pProgress->Forward(count - done);
                // The next worker counts from zero again.
                done = 0;
                current = nullptr;
            }
            // Starts nothing more and loops until Stop sets the event that ends the thread.
            if (m_bStopRequested)
                continue;
            // The last worker has finished; an empty queue gets here on the first pass.
            if (next >= m_workers.size())
                break;
            current = m_workers[next++].get();
            if (m_pProgress)
                m_pProgress->SetMessage(current->GetName());
            if (!current->Start()) {
                // Counted as finished, or the queue would wait until cancelled.
                DM_GetMainLog().Warn("%s: the thread did not start\n", current->GetName().c_str());
                m_hWorkerDone->set();
            }
        } else if (m_pProgress && current && current->IsRunning()) {
            // While the worker runs, its growing count is passed on as differences, because the
            // bar is shared by all workers and moves forward from where it stands.
            const int count = current->Count();
            if (count != done) {
                m_pProgress->Forward(count - done);
                done = count;
            }
        }
    }
    // Reached when the queue is finished and also after a stop, with the event still to be joined
    // by the stopping thread, so the callback must not wait for that thread.
    if (m_completion)
        m_completion(m_pUserData);
}
