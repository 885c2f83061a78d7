// The company view's worker: its queue, the client's callback and the check of a downloaded
// topic index.
#include "board/f10_fetcher.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <set>

#include "feed/dm_api.h"
#include "board/f10_topics.h"
#include "include/qv_message.h"
#include "platform/sys/path.h"
#include "platform/sys/thread_annotations.h"

struct CF10Fetcher::State {
    struct Job {
        tag_FDCDownLoadInfo record{};
        uint32_t round = 0;
        bool relogon = false;
    };

    explicit State(HWND view) : view(view) {}
    unsigned Run();
    void Post(const tag_FDCDownLoadInfo& record);

    const HWND view;
    qvp::CheckedMutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs GUARDED_BY(lock);
    bool quit GUARDED_BY(lock) = false;
    bool transferring GUARDED_BY(lock) = false;
    // The job the worker runs, and the last progress it posted; the worker's alone (the
    // client's callback runs on it).
    Job current;
    int posted_percent = -1;
};

namespace {

// The workers whose reports may still reach their view. Never destroyed: a worker left running
// at exit may still look.
struct LiveWorkers {
    qvp::CheckedMutex lock;
    std::set<const CF10Fetcher::State*> states GUARDED_BY(lock);
};

LiveWorkers& Live() {
    static auto* live = new LiveWorkers;
    return *live;
}

constexpr uint32_t kJoinMs = 60000;
constexpr size_t kMaxIndexBytes = kF10HeaderSize + 32767 * kF10RecordSize;

std::string ReadBounded(const std::string& path, size_t most) {
    std::string bytes;
    FILE* f = qvp::OpenFile(path, "rb");
    if (!f)
        return bytes;
    char buffer[65536];
    size_t n = 0;
    while (bytes.size() < most && (n = std::fread(buffer, 1, std::min(sizeof buffer, most - bytes.size()), f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// "<name>.new" -> "<name>".
std::string WithoutNew(const std::string& path) {
    const std::string tail = ".new";
    return path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0
               ? path.substr(0, path.size() - tail.size())
               : path;
}

}  // namespace

bool F10IsMissingFileError(const std::string& text) {
    return text.find(" not find on server.") != std::string::npos;
}

bool F10IndexAcceptable(std::string_view bytes) {
    if (bytes.size() < kF10HeaderSize || bytes.size() > kMaxIndexBytes)
        return false;
    const auto count = static_cast<int16_t>(static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8);
    if (count < 0 || static_cast<size_t>(count) > (bytes.size() - kF10HeaderSize) / kF10RecordSize)
        return false;
    const std::vector<tagF10Topic> topics = ParseF10Index(bytes);
    return std::all_of(topics.begin(), topics.end(), [](const tagF10Topic& t) { return F10TopicFetchable(t); });
}

void CF10Fetcher::State::Post(const tag_FDCDownLoadInfo& record) {
    if (record.status == FDC_STATUS_LOADING) {
        if (record.percent == posted_percent)
            return;  // progress is shown in whole percent
        posted_percent = record.percent;
    }
    auto ack = std::make_unique<tagF10DownloadAck>();
    ack->info = record;
    ack->info.data = nullptr;
    ack->round = current.round;
    if (record.status == FDC_STATUS_DONE && record.data && record.length > 0 && record.length <= kF10MaxOnlineLength)
        ack->bytes.assign(reinterpret_cast<const char*>(record.data), static_cast<size_t>(record.length));
    if (record.status == FDC_STATUS_FAILED) {
        // A whole file is listed first and so known missing by the text; a range is fetched
        // unlisted, so the server's list is asked what it has of that name.
        std::vector<tag_FDCFileInfo> listed;
        ack->missing = F10IsMissingFileError(FDC_GetLastError()) ||
                       (record.length != -1 && FDC_bGetFileList(listed, record.serverName) && listed.empty());
    }
    if (record.status == FDC_STATUS_DONE && current.record.tag2 == 0) {
        // An index from the server replaces the local one only when it reads as one.
        const std::string fetched = record.localPath;
        const std::string place = WithoutNew(fetched);
        const std::string bytes = ReadBounded(fetched, kMaxIndexBytes + 1);
        if (place == fetched || !F10IndexAcceptable(bytes) || !qvp::ReplaceFileAtomic(place, bytes)) {
            DM_GetMainLog().Warn("F10: refused the topic index %s\n", fetched.c_str());
            ack->info.status = FDC_STATUS_FAILED;
        }
        std::remove(qvp::OsPath(fetched).c_str());
        std::snprintf(ack->info.localPath, sizeof ack->info.localPath, "%s", place.c_str());
    }
    PostOwned(view, WM_F10_DOWNLOAD_ACK, 0, std::move(ack));
}

unsigned CF10Fetcher::State::Run() {
    for (;;) {
        Job job;
        {
            qvp::UniqueLock held(lock);
            while (!quit && jobs.empty())
                wake.wait(held.native());
            if (quit)
                return 0;
            job = jobs.front();
            jobs.pop_front();
            transferring = !job.relogon;
        }
        if (job.relogon) {
            FDC_LogoutFromServer();
            FDC_LogonToServer();
        } else {
            current = job;
            posted_percent = -1;
            // Registered before each transfer: a logon elsewhere makes its own callback the only one.
            FDCAckFunc ack = &CF10Fetcher::Ack;
            FDC_ResetAckFunc(ack, true);
            tag_FDCDownLoadInfo record = job.record;
            record.owner = this;
            FDC_DownLoadOneFile(&record);
        }
        qvp::ScopedLock held(lock);
        transferring = false;
    }
}

CF10Fetcher::CF10Fetcher(HWND view) : m_state(std::make_shared<State>(view)) {
    {
        qvp::ScopedLock held(Live().lock);
        Live().states.insert(m_state.get());
    }
    std::shared_ptr<State> state = m_state;
    if (!m_thread.start([state] { return state->Run(); }))
        DM_GetMainLog().Error("F10: the download worker did not start\n");
}

CF10Fetcher::~CF10Fetcher() {
    {
        qvp::ScopedLock held(Live().lock);
        Live().states.erase(m_state.get());
    }
    bool busy = false;
    {
        qvp::ScopedLock held(m_state->lock);
        m_state->quit = true;
        m_state->jobs.clear();
        busy = m_state->transferring;
    }
    m_state->wake.notify_all();
    if (busy)
        FDC_StopDownLoadCurrentFile();
    if (m_thread.joinable() && !m_thread.join(kJoinMs)) {
        DM_GetMainLog().Error("F10: the download worker did not end in %u ms; left to end on its own\n", kJoinMs);
        m_thread.detach();
    }
}

void CF10Fetcher::Fetch(const tag_FDCDownLoadInfo& record, uint32_t round) {
    {
        qvp::ScopedLock held(m_state->lock);
        State::Job job;
        job.record = record;
        job.round = round;
        m_state->jobs.push_back(job);
    }
    m_state->wake.notify_all();
}

void CF10Fetcher::Relogon() {
    {
        qvp::ScopedLock held(m_state->lock);
        State::Job job;
        job.relogon = true;
        m_state->jobs.push_back(job);
    }
    m_state->wake.notify_all();
}

void CF10Fetcher::Cancel() {
    bool busy = false;
    {
        qvp::ScopedLock held(m_state->lock);
        m_state->jobs.clear();
        busy = m_state->transferring;
    }
    // The client stops its one current transfer: only ask when it is this worker's.
    if (busy)
        FDC_StopDownLoadCurrentFile();
}

void CF10Fetcher::Ack(tag_FDCDownLoadInfo* record) {
    if (!record || record->tag1 != 2 || !record->owner)
        return;
    auto* state = static_cast<State*>(record->owner);
    {
        qvp::ScopedLock held(Live().lock);
        if (!Live().states.count(state))
            return;  // another caller's record, or a view that has gone
    }
    // A record owned by a live worker reports that worker's own transfer, on its own thread.
    state->Post(*record);
}
