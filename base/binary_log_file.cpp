// Daily binary record log.
#include "base/binary_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/folders.h"
#include "base/fstr.h"
#include "base/log.h"
#include "platform/sys/path.h"

namespace {

// Loops because write may take only part of the bytes or be interrupted by a signal. With n = 0 it
// succeeds without touching p, which is how a record with null data and length 0 passes.
bool write_all(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

CBinaryLogFile::CBinaryLogFile(const std::string& folder, const std::string& name)
    : folder_(folder), name_(qvb::fstr_upper(name)) {}

CBinaryLogFile::~CBinaryLogFile() {
    CloseFile();
}

// The caller holds lock_. Setting fd_ to -1 makes a second call harmless and tells WriteBlock to
// open the file again.
void CBinaryLogFile::close_locked() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void CBinaryLogFile::CloseFile() {
    qvb::ScopedLock guard(lock_);
    close_locked();
    // No real date is 0, so the next write checks the folder and builds the path afresh.
    day_ = 0;
    path_.clear();
}

bool CBinaryLogFile::_check_logpath() {
    const std::tm now = QVLogNow();
    // tm_year counts from 1900 and tm_mon from 0, so 7 March 2024 gives 20240307.
    const uint32_t today =
        static_cast<uint32_t>((now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday);
    if (today == day_) {
        return true;
    }
    close_locked();
    const std::string folder = qvp::ResolvePath(folder_);
    if (!qvp::DirExists(folder)) {
        return false;
    }
    // Set only once the folder is found; after a failure the day still differs and the next write
    // tries again.
    day_ = today;
    path_ = qvCombinePath(folder, qvb::fstr_format("%s-%u.LOG", name_.c_str(), today));
    return true;
}

bool CBinaryLogFile::WriteBlock(const void* data, const uint32_t& length) {
    if (data == nullptr && length != 0) {
        return false;
    }
    // Held across both writes, so records from threads sharing this object do not mix.
    qvb::ScopedLock guard(lock_);
    if (!_check_logpath()) {
        return false;
    }
    if (fd_ < 0) {
        fd_ = ::open(qvp::OsName(path_).c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            return false;
        }
    }
    const std::tm now = QVLogNow();
    // The length goes low byte first: 300 is stored as 2C 01 00 00.
    const uint8_t header[7] = {static_cast<uint8_t>(now.tm_hour), static_cast<uint8_t>(now.tm_min),
                               static_cast<uint8_t>(now.tm_sec),  static_cast<uint8_t>(length),
                               static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16),
                               static_cast<uint8_t>(length >> 24)};
    if (!write_all(fd_, header, sizeof header)) {
        return false;
    }
    return write_all(fd_, static_cast<const uint8_t*>(data), length);
}
