// FDC_DownLoadOneFile: one record through a temporary file beside its place, resumed when the
// local copy is the start of the server's file, checked against the server's list, renamed into
// place. The caller's record is never written: callbacks get a copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "download/fetch/fdc_api.h"
#include "download/fetch/internal/fdc_client.h"
#include "download/fetch/internal/fdc_receivers.h"
#include "download/fetch/internal/fdc_reply.h"
#include "download/fetch/internal/local_target.h"

namespace qvfetch {

namespace {

// The local file as the list compares it: a regular file, not a link.
struct LocalFile {
    bool exists = false;
    int64_t size = 0;
    uint64_t time = 0;  // FILETIME
};

LocalFile Examine(const std::string& path) {
    struct stat st {};
    LocalFile f;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        f.exists = true;
        f.size = st.st_size;
        f.time = FileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    return f;
}

uint64_t EntryTime(const tag_FDCFileInfo& e) {
    return static_cast<uint64_t>(e.timeHigh) << 32 | e.timeLow;
}

// Copies the local file into the fresh temporary file fd; false with errno set.
bool CopyInto(const std::string& from, int fd) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t put = 0; put < n;) {
            const ssize_t w = ::write(fd, buf + put, static_cast<size_t>(n - put));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                ok = false;
                break;
            }
            put += w;
        }
        if (!ok) {
            break;
        }
    }
    const int saved = errno;
    ::close(in);
    errno = saved;
    return ok;
}

}  // namespace

class OneDownload {
public:
    OneDownload(FdcClient& client, const tag_FDCDownLoadInfo& record) : client_(client), copy_(record) {
        copy_.data = nullptr;
        copy_.percent = 0;
    }

    // The whole download under the transfer lock: logs on first when there is no transfer object.
    bool Start() EXCLUDES(client_.transfer_lock) {
        qvb::ScopedLock lock(client_.transfer_lock);
        if (const auto down = client_.Transfer()) {
            down->m_bStopRequest.store(false);
        } else if (!client_.LogonAll()) {
            return false;  // no callback: the record was never started
        }
        client_.SetLastError(std::string());
        return Run();
    }

private:
    bool Run() REQUIRES(client_.transfer_lock);
    bool Fail(std::string text) {
        if (!text.empty()) {
            client_.SetLastError(std::move(text));
        }
        return Finish(FDC_STATUS_FAILED, false);
    }
    bool Finish(int32_t status, bool ok) {
        copy_.status = status;
        for (FDCAckFunc ack : client_.Callbacks()) {
            if (ack != nullptr) {
                ack(&copy_);
            }
        }
        return ok;
    }
    // Checks the local file against the list: false when the run is over (current or failed).
    bool AgainstList(bool& done_ok) REQUIRES(client_.transfer_lock);

    FdcClient& client_;
    tag_FDCDownLoadInfo copy_;
    LocalTarget target_;
    bool listed_ = false;
    tag_FDCFileInfo entry_;
    bool resume_ = false;
    int64_t local_size_ = 0;
};

bool OneDownload::AgainstList(bool& done_ok) {
    std::vector<tag_FDCFileInfo> files;
    if (!client_.FileList(copy_.serverName, files)) {
        done_ok = Fail(std::string());
        return false;
    }
    if (files.empty()) {
        done_ok = Fail(std::string("file ") + copy_.serverName + " not find on server.");
        return false;
    }
    listed_ = true;
    entry_ = files.front();
    const LocalFile local = Examine(target_.path);
    const bool same_time = local.exists && local.time == EntryTime(entry_);
    if (same_time && local.size == entry_.size) {
        done_ok = Finish(FDC_STATUS_CURRENT, true);
        return false;
    }
    // Only a shorter copy of the same file is its start; anything else is fetched whole.
    if (same_time && local.size < entry_.size) {
        resume_ = true;
        local_size_ = local.size;
    }
    return true;
}

bool OneDownload::Run() {
    std::string why;
    if (!ResolveLocalTarget(copy_.localPath, target_, why)) {
        return Fail(why);
    }
    int32_t offset = copy_.offset;
    if (copy_.length == -1) {
        bool done_ok = false;
        if (!AgainstList(done_ok)) {
            return done_ok;
        }
        if (resume_) {
            offset = static_cast<int32_t>(local_size_);
        }
    }
    const int fd = ::open(target_.temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 || (resume_ && !CopyInto(target_.path, fd))) {
        const int cause = errno;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(target_.temp.c_str());
        }
        char text[320];
        std::snprintf(text, sizeof text, "Open file error: [%d]%.259s", cause, std::strerror(cause));
        return Fail(text);
    }
    ::lseek(fd, 0, SEEK_END);
    int64_t most = copy_.length;
    if (copy_.length == -1 && entry_.size >= 0) {
        most = static_cast<int64_t>(entry_.size) - offset;
    }
    CReceiver_fdown receiver(fd, &copy_, client_.Callbacks(), most < 0 && copy_.length == -1 ? -1 : most,
                             client_.Limits());
    const int result = client_.DownloadRequest(copy_.serverName, offset, copy_.length, receiver);
    if (result == 0 && receiver.m_nCode == 0 && listed_) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_size != entry_.size) {
            receiver.Set(-3, kDataError);  // what arrived is not the listed file
        } else {
            timespec times[2];
            int64_t sec = 0, nsec = 0;
            UnixTimeOf(EntryTime(entry_), sec, nsec);
            times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(sec);
            times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(nsec);
            ::futimens(fd, times);
        }
    }
    ::close(fd);
    if (result != 0 || receiver.m_nCode != 0) {
        ::unlink(target_.temp.c_str());
        const int code = result != 0 ? result : receiver.m_nCode;
        const std::string text = result != 0 ? CInetDown::GetErrorText(result) : receiver.m_strMessage;
        return Fail("[" + std::to_string(code) + "]" + text + ".");
    }
    if (::rename(target_.temp.c_str(), target_.path.c_str()) != 0) {
        const int cause = errno;
        ::unlink(target_.temp.c_str());
        return Fail("Copy File Failed.(" + std::to_string(cause) + ")");
    }
    // The receiver, and the bytes copy_.data points at, live until the callbacks are done.
    return Finish(FDC_STATUS_DONE, true);
}

}  // namespace qvfetch

bool FDC_DownLoadOneFile(tag_FDCDownLoadInfo* record) {
    if (record == nullptr) {
        return false;
    }
    qvfetch::OneDownload one(qvfetch::FdcClient::Instance(), *record);
    return one.Start();
}
