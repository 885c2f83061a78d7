// CBinaryLogFile: a daily file of timestamped binary records (hour, minute, second, u32 length,
// data), kept open until the day changes. Any thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/lock.h"
#include "base/core_export.h"

class QV_CORE_API CBinaryLogFile {
public:
    // Files are folder/NAME-yyyymmdd.LOG; the folder must exist.
    CBinaryLogFile(const std::string& folder, const std::string& name);
    ~CBinaryLogFile();
    CBinaryLogFile(const CBinaryLogFile&) = delete;
    CBinaryLogFile& operator=(const CBinaryLogFile&) = delete;

    // Appends one record; true only when all of it was written.
    bool WriteBlock(const void* data, const uint32_t& length);
    // Closes the file; the next write opens it again.
    void CloseFile();

private:
    bool _check_logpath();
    void close_locked();

    const std::string folder_;
    const std::string name_;  // upper-cased
    qvb::CriticalSection lock_{1024};
    // Guarded by lock_:
    int fd_ = -1;
    uint32_t day_ = 0;
    std::string path_;
};
