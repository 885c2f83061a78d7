// StagedFiles: the new content of each target is written to "<target>.tmp.staged" beside it, so
// that the put-in-place is one rename per file. A staging left by a killed process is written
// over by the next one, or swept as a stale temporary when the target is next saved.
#include "terminal/internal/staged_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"

namespace qvterm {

namespace {

constexpr char kStagedSuffix[] = ".tmp.staged";

std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

StagedFiles::~StagedFiles() {
    Discard();
}

StagedFiles::Staged* StagedFiles::Stage(const std::string& target) {
    const std::string resolved = qvp::ResolvePath(target);
    const std::string key = qvp::AsciiLower(resolved);
    if (const auto it = by_target_.find(key); it != by_target_.end()) {
        return &staged_[it->second];
    }
    // A target named like a staging would meet another target's.
    const size_t tail = sizeof kStagedSuffix - 1;
    if (resolved.empty() ||
        (key.size() >= tail && key.compare(key.size() - tail, tail, kStagedSuffix) == 0) ||
        qvp::DirExists(resolved) || !qvp::DirExists(ParentOf(resolved))) {
        return nullptr;
    }
    by_target_.emplace(key, staged_.size());
    staged_.push_back({target, resolved, resolved + kStagedSuffix});
    return &staged_.back();
}

bool StagedFiles::Write(Staged& staged, const std::string& bytes) {
    struct stat st {};
    const unsigned mode =
        ::stat(qvp::OsName(staged.resolved).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (!qvp::ReplaceFileAtomic(staged.temp, bytes, mode)) {
        return false;
    }
    staged.written = true;
    return true;
}

bool StagedFiles::Copy(const std::string& source, const std::string& target) {
    std::string bytes;
    if (!qvp::ReadWholeFile(source, bytes)) {
        return false;
    }
    Staged* staged = Stage(target);
    return staged && Write(*staged, bytes);
}

bool StagedFiles::Merge(const std::string& source, const std::string& target) {
    std::vector<qvp::ProfileEntry> entries;
    if (!qvp::ReadProfileEntries(qvp::ResolvePath(source).c_str(), entries)) {
        return false;
    }
    Staged* staged = Stage(target);
    if (!staged) {
        return false;
    }
    if (!staged->written) {
        std::string bytes;
        if (qvp::FileExists(staged->resolved) && !qvp::ReadWholeFile(staged->resolved, bytes)) {
            return false;
        }
        if (!Write(*staged, bytes)) {
            return false;
        }
    }
    return qvp::WriteProfileEntries(staged->temp.c_str(), entries);
}

std::vector<std::string> StagedFiles::Commit() {
    std::vector<std::string> failed;
    std::set<std::string> folders;
    for (Staged& staged : staged_) {
        if (!staged.written) {
            continue;
        }
        const std::string temp = qvp::OsName(staged.temp);
        if (std::rename(temp.c_str(), qvp::OsName(staged.resolved).c_str()) != 0) {
            std::remove(temp.c_str());
            failed.push_back(staged.target);
            continue;
        }
        folders.insert(ParentOf(qvp::OsName(staged.resolved)));
    }
    staged_.clear();
    by_target_.clear();
    // The renames themselves are durable only once their folders are flushed.
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return failed;
}

void StagedFiles::Discard() {
    for (const Staged& staged : staged_) {
        if (staged.written) {
            std::remove(qvp::OsName(staged.temp).c_str());
        }
    }
    staged_.clear();
    by_target_.clear();
}

}  // namespace qvterm
