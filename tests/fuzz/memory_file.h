// One in-memory file per fuzz run for targets whose input is a whole file: rewritten for each
// input and reached by a path, so the code under test opens it as it would a file on disk.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Replaces the file's content with the input; false when it could not be written.
inline bool LoadMemoryFile(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(MemoryFilePath().c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace qvfuzz
