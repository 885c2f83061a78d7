// The process-wide study table: records in load order, a name index, the study folder.
// Lock order: g_write_mutex before g_table.lock. Records live on the heap so that a pointer
// handed out stays valid while the vector grows; only a new initialisation frees them.
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/sys/path.h"
#include "study/calc_log.h"
#include "study/study_info.h"

namespace {

enum StudyFileKind { kSystemFile = 0, kUserFile = 1 };
const char* const kStudyFileNames[2] = {"TAStudySys.dat", "TAStudyUse.dat"};

struct StudyTable {
    std::shared_mutex lock;
    bool initialised = false;
    std::string folder;
    std::vector<std::unique_ptr<TAStudyInfo>> records;
    std::unordered_map<std::string, size_t> index;  // hashed: the manager looks up every study it shows
    // A file that exists but did not load whole is kept beside itself before it is first written
    // over (guarded by g_write_mutex).
    bool keepBeforeWrite[2] = {false, false};
};

StudyTable& Table() {
    // Never destroyed: worker threads may still look up while static objects are torn down.
    static StudyTable* table = new StudyTable;
    return *table;
}

std::mutex g_write_mutex;
std::mutex g_sink_mutex;
StudyReportSink g_sink;

void Report(const std::string& text) {
    StudyReportSink sink;
    {
        std::lock_guard<std::mutex> hold(g_sink_mutex);
        sink = g_sink;
    }
    if (sink) {
        sink(text);
    } else {
        QVCalcLog().Error("%s", text.c_str());
    }
}

std::string StudyFilePath(const std::string& folder, StudyFileKind kind) {
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path.push_back('/');
    }
    return path + kStudyFileNames[kind];
}

// Position of `name`, or -1 (also for an index entry past the end). Under the lock.
long Find(const StudyTable& t, const std::string& name) {
    const auto it = t.index.find(name);
    if (it == t.index.end() || it->second >= t.records.size()) {
        return -1;
    }
    return static_cast<long>(it->second);
}

// Writes one of the two files; false with the failure reported.
bool WriteOne(StudyTable& t, StudyFileKind kind, const std::vector<TAStudyInfo>& list) {
    const std::string path = StudyFilePath(t.folder, kind);
    if (t.keepBeforeWrite[kind]) {
        std::string kept;
        if (!qvp::KeepFileCopy(path, &kept)) {
            Report("保存技术指标文件失败。\r\n文件：" + path +
                   "\r\n原文件未能完整读取，也无法另存为.bak，未写入。");
            return false;
        }
        QVCalcLog().Warn("study file %s did not load whole: kept as %s before writing it", path.c_str(), kept.c_str());
        t.keepBeforeWrite[kind] = false;
    }
    CStudyFile file;
    if (!file.Write(path, list)) {
        Report(file.ErrorText());
        return false;
    }
    return true;
}

}  // namespace

void SetStudyReportSink(StudyReportSink sink) {
    std::lock_guard<std::mutex> hold(g_sink_mutex);
    g_sink = std::move(sink);
}

bool TAF_InitTAStudyInfo(const std::string& folder, bool force) {
    StudyTable& t = Table();
    std::lock_guard<std::mutex> writing(g_write_mutex);
    {
        std::shared_lock<std::shared_mutex> hold(t.lock);
        if (!t.records.empty() && !force) {
            return true;
        }
    }
    // Read and indexed outside the table's lock, so that lookups go on meanwhile and a failure
    // part way (memory) leaves the table as it was rather than half replaced.
    std::vector<std::unique_ptr<TAStudyInfo>> records;
    std::unordered_map<std::string, size_t> index;
    std::string keptFolder;
    bool keep[2] = {false, false};
    try {
        std::vector<TAStudyInfo> loaded;
        for (StudyFileKind kind : {kSystemFile, kUserFile}) {
            const std::string path = StudyFilePath(folder, kind);
            CStudyFile file;
            if (!file.Read(path, loaded, kind == kUserFile) && qvp::FileExists(qvp::ResolvePath(path))) {
                keep[kind] = true;
                QVCalcLog().Warn("study file %s read only in part: code %d", path.c_str(), file.ErrorCode());
            }
        }
        records.reserve(loaded.size());
        for (TAStudyInfo& r : loaded) {
            index[r.name] = records.size();
            records.push_back(std::make_unique<TAStudyInfo>(std::move(r)));
        }
        keptFolder = folder;
    } catch (const std::exception& e) {
        QVCalcLog().Error("study table not loaded from %s: %s", folder.c_str(), e.what());
        return false;
    }
    std::unique_lock<std::shared_mutex> hold(t.lock);
    if (!t.records.empty() && !force) {
        return true;
    }
    t.initialised = true;
    t.folder.swap(keptFolder);
    t.keepBeforeWrite[0] = keep[0];
    t.keepBeforeWrite[1] = keep[1];
    t.records.swap(records);
    t.index.swap(index);
    return true;
}

std::string StudyTableFolder() {
    StudyTable& t = Table();
    std::shared_lock<std::shared_mutex> hold(t.lock);
    return t.folder;
}

bool TAF_GetTAStudyNameList(std::vector<TAStudyName>& list, int mask) {
    StudyTable& t = Table();
    list.clear();
    std::shared_lock<std::shared_mutex> hold(t.lock);
    for (const auto& r : t.records) {
        if ((r->flags & mask) == mask) {
            list.push_back({r->name, r->description});
        }
    }
    return true;
}

bool TAF_GetTAStudyInfo(const std::string& name, TAStudyInfo& record) {
    StudyTable& t = Table();
    std::shared_lock<std::shared_mutex> hold(t.lock);
    const long at = Find(t, name);
    if (at < 0) {
        return false;
    }
    record = *t.records[static_cast<size_t>(at)];
    return true;
}

const TAStudyInfo* TAF_GetTAStudyInfoPtr(const std::string& name) {
    StudyTable& t = Table();
    std::shared_lock<std::shared_mutex> hold(t.lock);
    const long at = Find(t, name);
    return at < 0 ? nullptr : t.records[static_cast<size_t>(at)].get();
}

namespace {

bool StepName(std::string& name, bool forward) {
    StudyTable& t = Table();
    std::shared_lock<std::shared_mutex> hold(t.lock);
    const size_t n = t.records.size();
    if (n == 0) {
        return false;
    }
    const long at = Find(t, name);
    size_t next = 0;  // an unknown name gives the first record either way
    if (at >= 0) {
        const size_t i = static_cast<size_t>(at);
        next = forward ? (i + 1) % n : (i + n - 1) % n;
    }
    name = t.records[next]->name;
    return true;
}

}  // namespace

bool TAF_GetNextStudyName(std::string& name) {
    return StepName(name, true);
}

bool TAF_GetPrevStudyName(std::string& name) {
    return StepName(name, false);
}

bool TAF_SaveTAStudyInfo(const TAStudyInfo& record, bool replace) {
    // A record the study file cannot hold would later fail the whole write back.
    std::string body;
    if (!EncodeStudyBody(record, body)) {
        return false;
    }
    StudyTable& t = Table();
    std::unique_lock<std::shared_mutex> hold(t.lock);
    const long at = Find(t, record.name);
    if (at >= 0) {
        if (!replace) {
            return false;
        }
        *t.records[static_cast<size_t>(at)] = record;
        return true;
    }
    t.index[record.name] = t.records.size();
    t.records.push_back(std::make_unique<TAStudyInfo>(record));
    return true;
}

bool TAF_DeleteTAStudyInfo(const std::string& name, bool mark) {
    StudyTable& t = Table();
    std::unique_lock<std::shared_mutex> hold(t.lock);
    const long at = Find(t, name);
    if (at < 0) {
        return false;
    }
    t.records[static_cast<size_t>(at)]->deleted = mark;
    return true;
}

void TAF_WriteTAStudyInfoFile() {
    StudyTable& t = Table();
    std::lock_guard<std::mutex> writing(g_write_mutex);
    std::vector<TAStudyInfo> lists[2];
    {
        std::shared_lock<std::shared_mutex> hold(t.lock);
        if (!t.initialised || t.folder.empty()) {
            return;  // nowhere to write, and nothing loaded that could be written over
        }
        for (const auto& r : t.records) {
            if (!r->deleted) {
                lists[(r->flags & STUDY_SYSTEM) != 0 ? kSystemFile : kUserFile].push_back(*r);
            }
        }
    }
    if (WriteOne(t, kSystemFile, lists[kSystemFile])) {
        WriteOne(t, kUserFile, lists[kUserFile]);
    }
}

bool TAF_ReadTAStudyInfoFile(const std::string& path, std::vector<TAStudyInfo>& records, std::string& error) {
    CStudyFile file;
    if (!file.Read(path, records, true)) {
        error = file.ErrorText();
        return false;
    }
    return true;
}

bool TAF_WriteTAStudyInfoFile(const std::string& path, const std::vector<TAStudyInfo>& records,
                              std::string& error) {
    CStudyFile file;
    if (!file.Write(path, records)) {
        error = file.ErrorText();
        return false;
    }
    return true;
}
