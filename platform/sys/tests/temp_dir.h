// A scratch folder for one test, removed with its contents when the test ends.
#pragma once

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace qvp::testing {

// Owns the folder from construction to destruction. path_ stays empty when the folder could not be
// created, and the destructor then removes nothing.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // string; it then holds the real path.
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qvp_test_XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempDir() {
        if (!path_.empty()) {
            // FTW_DEPTH visits contents before their folder, which must be empty to be removed;
            // FTW_PHYS removes a symbolic link itself instead of following it.
            nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    // A non-zero result makes nftw stop the walk.
    static int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes can be read back on
    // return.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace qvp::testing
