// For test programs with a main of their own (fuzz replays, model drivers): what the program
// logs goes under a scratch install root, never into its folder in the build tree. The folder
// is made under $TMPDIR (else /tmp) and removed when the object goes.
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

private:
    std::string root_;
};

}  // namespace qvtest
