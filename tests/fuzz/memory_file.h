// One in-memory file per fuzz run for targets whose input is a whole file: rewritten for each
// input and reached by a path, so the code under test opens it as it would a file on disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qvfuzz {

inline const std::string& MemoryFilePath() {
    static const std::string path = [] {
        const int fd = ::memfd_create("fuzz_input", 0);
        if (fd < 0) {
            std::abort();
        }
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

// A file in a private folder on a memory file system where there is one (removed at exit), for
// code that replaces a file by renaming a new one over it, which a memory file's path cannot take.
inline const std::string& ScratchFilePath() {
    static const std::string path = [] {
        std::string dir = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/qv-fuzz-XXXXXX";
        if (::mkdtemp(dir.data()) == nullptr) {
            std::abort();
        }
        return dir + "/input";
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            std::remove(path.c_str());
            ::rmdir(path.substr(0, path.rfind('/')).c_str());
        });
        return true;
    }();
    (void)cleanup;
    return path;
}

// A folder beside the scratch file, removed with all it holds at exit, before the scratch folder.
// Kept for the life of the process: other exit handlers may still read it.
inline const std::string& ScratchFolder() {
    static const std::string& dir = *[] {
        const std::string& input = ScratchFilePath();
        auto* made = new std::string(input.substr(0, input.rfind('/')) + "/folder");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchFolder(), ec);
        });
        return made;
    }();
    return dir;
}

// ScratchFolder()/out, made afresh and empty for each input; the scratch folder holds nothing
// else, so a write that escapes it by one level shows there.
inline std::string FreshOutFolder() {
    const std::string out = ScratchFolder() + "/out";
    std::error_code ec;
    std::filesystem::remove_all(ScratchFolder(), ec);
    if (!std::filesystem::create_directories(out, ec) || ec) {
        std::abort();
    }
    return out;
}

// Replaces the content of the file at path with the input; false when it could not be written.
inline bool LoadFileAt(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline bool LoadMemoryFile(const uint8_t* data, size_t size) {
    return LoadFileAt(MemoryFilePath(), data, size);
}

}  // namespace qvfuzz
