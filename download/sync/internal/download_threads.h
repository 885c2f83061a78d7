// The download workers and the main download thread that runs them one after another. A dialog
// makes the workers, hands them to a main thread (which then owns them), starts it, and stops and
// deletes it on the UI thread. Workers that wait for market data take the data module's events as
// observers while they run; those events arrive on the UI thread.
#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "base/xdate.h"
#include "clientdata/session/qv_session.h"
#include "download/fetch/fdc_api.h"
#include "platform/sys/sync.h"
#include "platform/sys/thread.h"
#include "platform/sys/thread_annotations.h"
#include "platform/ui/window.h"
#include "platform/zip/zip_archive.h"
#include "ta_base_data.h"
#include "util/progress.h"

class CQVDownloadMainThread;

class CQVBaseDownloadThread {
public:
    // Neither the main thread, the progress sink nor the symbols are owned; all outlive the worker.
    CQVBaseDownloadThread(CQVDownloadMainThread* mainThread, CQVBaseProgress* progress,
                          const std::vector<CSymbolInfo>* symbols);
    virtual ~CQVBaseDownloadThread();
    CQVBaseDownloadThread(const CQVBaseDownloadThread&) = delete;
    CQVBaseDownloadThread& operator=(const CQVBaseDownloadThread&) = delete;

    // True at once when the thread exists; false when it cannot start.
    virtual bool Start();
    // Signals the stop event and waits for the thread while dispatching the caller's messages.
    // UI thread only; always true.
    virtual bool Stop();
    virtual qvp::Thread* GetThreadHandle();
    virtual std::string GetName() const;

    bool IsRunning();
    // Units of work done so far; read by the main thread while the worker and the UI thread add.
    int Count() const { return m_nCount.load(); }

protected:
    virtual void Run() = 0;
    // True when the stop event came within ms.
    bool StopRequested(uint32_t ms) { return m_hStop->wait(ms); }
    // Waits ms on the platform clock (which tests drive); false when the stop event came first.
    bool Pause(uint32_t ms);
    bool PauseFrom(uint32_t since, uint32_t ms);
    // Before the first batch of work; the observers join the registry here.
    virtual void Enter() {}
    // After Run, on the worker thread: observers leave the registry.
    virtual void Leave() {}

    CQVDownloadMainThread* m_pMainThread;
    CQVBaseProgress* m_pProgress;  // may be null
    const std::vector<CSymbolInfo>* m_pSymbols;
    std::atomic<int> m_nCount{0};
    uint32_t m_nPollMs = 10;

private:
    void Body();

    qvp::CheckedMutex m_lock;  // guards the thread handle; Start runs on the main thread, Stop on the UI thread
    std::unique_ptr<qvp::Thread> m_pThread GUARDED_BY(m_lock);
    // Made by the first Start (under m_lock, before the thread exists) and kept until the worker is
    // deleted, so the body never outlives it and reads it freely; Stop reads it with the thread.
    std::unique_ptr<qvp::Event> m_hStop;
};

// Refreshes the quote snapshots of the symbols in batches of 20, one batch outstanding at a time.
class CQVMemoryDownloadThread : public CQVBaseDownloadThread, public CQVSession {
public:
    CQVMemoryDownloadThread(CQVDownloadMainThread* mainThread, CQVBaseProgress* progress,
                            const std::vector<CSymbolInfo>* symbols, const std::vector<unsigned short>* items,
                            bool convert);
    ~CQVMemoryDownloadThread() override;

    std::string GetName() const override;
    bool Stop() override;
    void vRecvMultiMemoryRecovery(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records) override;

    static constexpr size_t kBatch = 20;

protected:
    void Run() override;
    void Enter() override;
    void Leave() override;

private:
    const std::vector<unsigned short>* m_pItems;
    bool m_bConvert;
    qvp::CheckedMutex m_batchLock;
    // The symbols of the request in flight: only their answer counts, not a view's snapshot.
    std::vector<CSymbolInfo> m_outstanding GUARDED_BY(m_batchLock);
};

// Downloads one period's bars of the symbols again, at most three requests open at a time.
class CQVTADownloadThread : public CQVBaseDownloadThread, public CQVSession {
public:
    CQVTADownloadThread(CQVDownloadMainThread* mainThread, CQVBaseProgress* progress,
                        const std::vector<CSymbolInfo>* symbols, const qvb::xdate& start, const qvb::xdate& end,
                        history_t period, const CDividenMode& mode);
    ~CQVTADownloadThread() override;

    std::string GetName() const override;
    void vRecvHistoryRecovery(const CSymbolInfo& symbol, unsigned char type) override;
    // The data module forgets the requests it has open when it logs on again or a market starts a
    // new day, and drops their answers: what is still pending is asked for again.
    void vRecvLogonRecovery(int value) override;
    void vReConnectServer() override;
    void vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) override;

    static constexpr size_t kMaxPending = 3;

protected:
    void Run() override;
    void Enter() override;
    void Leave() override;

private:
    size_t PendingCount();
    // Asks for the symbol's bars; false when no answer will come.
    bool Request(const CSymbolInfo& symbol);
    void AskAgain();

    qvb::xdate m_start;
    qvb::xdate m_end;
    history_t m_period;
    CDividenMode m_mode;
    qvp::CheckedMutex m_pendingLock;
    std::set<CSymbolInfo> m_pending GUARDED_BY(m_pendingLock);
    // Set on the UI thread by the events above, taken by the worker, which alone asks.
    std::atomic<bool> m_bAskAgain{false};
};

// Fetches the records' files from the file-download server one after another.
class CQVFileDownloadThread : public CQVBaseDownloadThread {
public:
    // notify: the window told of a package that could not be unpacked (WM_QV_UNZIP_FAILED), or null.
    CQVFileDownloadThread(CQVDownloadMainThread* mainThread, CQVBaseProgress* progress,
                          std::vector<tag_FDCDownLoadInfo>* records, HWND notify = nullptr);
    ~CQVFileDownloadThread() override;

    std::string GetName() const override;
    bool Stop() override;

protected:
    void Run() override;

private:
    static void OnAck(tag_FDCDownLoadInfo* record);
    void Acknowledge(const tag_FDCDownLoadInfo& record);
    void Unpack(const tag_FDCDownLoadInfo& record, const std::string& name);

    std::vector<CSymbolInfo> m_noSymbols;
    std::vector<tag_FDCDownLoadInfo>* m_pRecords;
    HWND m_hNotify;
};

// Posted to the file worker's notify window when a package was refused or failed to unpack.
inline constexpr UINT WM_QV_UNZIP_FAILED = WM_APP + 0x133;
// The bounds of one package, from the download settings (UNZIP_MAX_ENTRIES, UNZIP_MAX_BYTES).
qvp::ZipLimits UnzipLimits();
enum class UnpackResult { kDone, kNotArchive, kFailed };
// The file worker's unpacking of a package into folder: checked whole, then entry by entry, the
// bar following the entries. why: the cause when it is not done.
UnpackResult UnpackPackage(const std::string& archive, const std::string& folder, const qvp::ZipLimits& limits,
                           CQVBaseProgress* progress, std::string* why);
// A package whose signature the list fetches beside it (a record whose local path is the
// package's with ".sig" appended): the caller checks the signature and reads the package itself,
// so the download tools keep it packed, whatever its name. An update is one.
bool IsSignedPackage(const std::vector<tag_FDCDownLoadInfo>& records, const tag_FDCDownLoadInfo& record);
// A record's local file as a '/' path; relative paths start at the program folder.
std::string LocalPathOf(const char* localPath);

// The part of the server name after the last backslash.
std::string DownloadFileName(const char* serverName);

class CQVDownloadMainThread {
public:
    using Completion = void (*)(void* userData);
    // progress: the overall sink, or null; not owned.
    CQVDownloadMainThread(CQVBaseProgress* progress, Completion completion, void* userData);
    virtual ~CQVDownloadMainThread();
    CQVDownloadMainThread(const CQVDownloadMainThread&) = delete;
    CQVDownloadMainThread& operator=(const CQVDownloadMainThread&) = delete;

    // Takes the worker; units is its share of the overall progress. Before Start only.
    void AddWorker(std::unique_ptr<CQVBaseDownloadThread> worker, int units);
    bool Start();
    // Stops every worker and then the main thread itself; UI thread only; always true.
    bool Stop();
    int Total() const { return m_nTotal; }

    // A worker's thread has ended.
    void WorkerDone() { m_hWorkerDone->set(); }

protected:
    virtual void Run();

private:
    std::atomic<bool> m_bStopRequested{false};
    qvp::CheckedMutex m_lock;  // guards the thread handle
    std::unique_ptr<qvp::Thread> m_pThread GUARDED_BY(m_lock);
    std::unique_ptr<qvp::Event> m_hStop;
    std::unique_ptr<qvp::Event> m_hWorkerDone;
    CQVBaseProgress* m_pProgress;
    std::vector<std::unique_ptr<CQVBaseDownloadThread>> m_workers;
    Completion m_completion;
    void* m_pUserData;
    int m_nTotal = 0;
};

// Joins a worker thread while dispatching the calling UI thread's messages, so the worker's
// messages to its dialog are taken in meanwhile.
void JoinPumping(qvp::Thread& thread);
// Signals the stop event and joins the thread as above; false when there was no thread.
bool StopThread(std::unique_ptr<qvp::Thread> thread, qvp::Event* stop);
