// Zips built by a test from a table of entries, and a signing key pair of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "feed/dm_api.h"
#include "platform/sys/codepage.h"
#include "platform/sys/process.h"
#include "platform/sys/profile.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "tests/peers/peer_control.h"
#include "tests/support/install_tree.h"
#include "tests/support/package_signing.h"

namespace qvtermtest {

struct ZipEntry {
    std::string name;
    std::string bytes;
    mode_t mode = S_IFREG | 0644;
};

// stored: the entries as they are, not deflated (much quicker for packages of many entries).
inline std::string MakeZip(const std::string& path, const std::vector<ZipEntry>& entries, bool stored = false) {
    std::filesystem::remove(path);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(zip, nullptr);
    for (const ZipEntry& e : entries) {
        zip_source_t* src = zip_source_buffer(zip, e.bytes.data(), e.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(zip, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0) << e.name;
        if (stored) {
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(e.mode) << 16);
    }
    EXPECT_EQ(zip_close(zip), 0);
    return path;
}

// A zip of one entry holding bytes whose directory declares only `declared` bytes, in the local
// header and the central directory alike: an entry that inflates past what it claims.
inline std::string MakeLyingZip(const std::string& path, const std::string& name, const std::string& bytes,
                                uint32_t declared) {
    MakeZip(path, {{name, bytes}});
    std::string zip;
    {
        std::ifstream in(path, std::ios::binary);
        zip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto put32 = [&zip](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            zip[at + i] = static_cast<char>(v >> (8 * i));
        }
    };
    EXPECT_EQ(zip.compare(0, 4, "PK\x03\x04"), 0);
    put32(22, declared);  // local header: uncompressed size
    const size_t central = zip.find("PK\x01\x02");
    EXPECT_NE(central, std::string::npos);
    put32(central + 24, declared);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << zip;
    return path;
}

// Warnings go to the main log of root from now on: once the log has read the level written
// here (it looks at it again every two seconds or so).
inline void LogWarnings(const qvtest::InstallTree& root) {
    std::filesystem::create_directories(root.path("Log"));
    root.set_log_level(2);
    const uint32_t start = GetTickCount();
    while (!DM_GetMainLog().IsLevelEnable(LL_WARN) && GetTickCount() - start < 10000) {
        Sleep(20);
    }
    ASSERT_TRUE(DM_GetMainLog().IsLevelEnable(LL_WARN));
}

// The main log's files below root, one after the other.
inline std::string MainLog(const qvtest::InstallTree& root) {
    std::string text;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root.path("Log"))) {
        if (e.is_regular_file() && e.path().filename().string().rfind("DMMAIN", 0) == 0) {
            text += root.read(e.path().string());
        }
    }
    return text;
}

// What a profile file holds at section and key ("<none>" when nothing).
inline std::string Ini(const std::string& file, const char* section, const char* key) {
    char value[256] = {};
    GetPrivateProfileString(section, key, "<none>", value, sizeof value, file.c_str());
    return value;
}

// Files named like a put-in-place's stagings anywhere below root.
inline int StagedLeft(const qvtest::InstallTree& root) {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root.root())) {
        n += e.path().filename().string().find(".tmp.staged") != std::string::npos;
    }
    return n;
}

// What Version.ini [SKIN_ADDED] lists, by path: the files the last skin applied unsigned added.
inline std::map<std::string, std::string> ListedAdded(const std::string& version_ini) {
    std::vector<qvp::ProfileEntry> entries;
    qvp::ReadProfileEntries(version_ini.c_str(), entries);
    std::map<std::string, std::string> listed;
    for (const qvp::ProfileEntry& e : entries) {
        if (qvp::AsciiCompareNoCase(e.section, "SKIN_ADDED") == 0) {
            listed[e.key] = e.value;
        }
    }
    return listed;
}

// The bytes of the files below folder, less those below the folders named in skip.
inline uint64_t BytesBelow(const std::string& folder, const std::vector<std::string>& skip = {}) {
    uint64_t bytes = 0;
    for (auto e = std::filesystem::recursive_directory_iterator(folder);
         e != std::filesystem::recursive_directory_iterator(); ++e) {
        if (e->is_directory() && std::find(skip.begin(), skip.end(), e->path().filename().string()) != skip.end()) {
            e.disable_recursion_pending();
        } else if (e->is_regular_file() && !e->is_symlink()) {
            bytes += e->file_size();
        }
    }
    return bytes;
}

using qvtest::SignBytesAlone;
using qvtest::SignPackage;

// A lock on the file at path held by another process, alone or shared, for as long as the object
// lives, as a stopped terminal or another user may hold the install tree's locks.
class LockedElsewhere {
public:
    explicit LockedElsewhere(const std::string& path, bool alone = true) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::string hold = std::string("import fcntl, os, sys, time\n") +
                                 "fd = os.open(sys.argv[1], os.O_RDONLY | os.O_CREAT, 0o644)\n" +
                                 "fcntl.flock(fd, fcntl." + (alone ? "LOCK_EX" : "LOCK_SH") + ")\n" +
                                 "time.sleep(600)\n";
        EXPECT_TRUE(qvtest::StartPeer(holder_, "/usr/bin/python3", {"-c", hold, path}));
        // Held once a lock that it excludes cannot be had; a file it has not made yet is not held.
        const uint32_t start = GetTickCount();
        for (;;) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const bool free = fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (fd >= 0) {
                ::close(fd);
            }
            if (!free || GetTickCount() - start > 20000) {
                EXPECT_FALSE(free) << path << " not held by the other process";
                return;
            }
            Sleep(10);
        }
    }
    ~LockedElsewhere() { Release(); }
    LockedElsewhere(const LockedElsewhere&) = delete;
    LockedElsewhere& operator=(const LockedElsewhere&) = delete;
    // Its holder ended, and the lock free.
    void Release() {
        if (holder_.pid() > 0) {
            qvtest::EndPeer(holder_);
        }
    }

private:
    qvp::Process holder_;
};

}  // namespace qvtermtest
