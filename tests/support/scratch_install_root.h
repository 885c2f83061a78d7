// A scratch install root for a whole test program (test programs, fuzz replays, model drivers):
// what the program logs goes there, never into its folder in the build tree. The folder is made
// under $TMPDIR (else /tmp) and removed when the object goes.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// From the base library, when the program links it; weak so that programs without it link too.
void qvSetInstallRoot(const std::string& root) __attribute__((weak));

namespace qvtest {

class ScratchInstallRoot {
public:
    ScratchInstallRoot() {
        if (qvSetInstallRoot == nullptr) {
            return;
        }
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qvscratch-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            root_ = pattern;
            qvSetInstallRoot(root_);
        }
    }
    ~ScratchInstallRoot() {
        if (!root_.empty()) {
            qvSetInstallRoot("");
            std::error_code ec;
            std::filesystem::remove_all(root_, ec);
        }
    }
    ScratchInstallRoot(const ScratchInstallRoot&) = delete;
    ScratchInstallRoot& operator=(const ScratchInstallRoot&) = delete;

    // Empty when the program has no base library or no folder could be made.
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

}  // namespace qvtest
