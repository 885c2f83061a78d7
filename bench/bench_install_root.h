// A benchmark's own install root: what its views read and save goes there, never into the
// build's Sys, which the other benchmarks of a smoke run read beside it.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/folders.h"
#include "platform/sys/path.h"
#include "util/install_paths.h"

namespace qvbench {

// Points the base library, the program folder and the folders the utilities remember at root;
// an empty root points them back at the program's own.
inline void PointInstallRoot(const std::string& root) {
    qvSetInstallRoot(root);
    qvp::SetProgramDirForTests(root.empty() ? std::string() : root + "/Bin");
    QV_ResetPathsForTests();
}

// A root under $TMPDIR (else /tmp) with an empty Sys and Bin, current while the object lives and
// removed with it.
class ScratchInstallRoot {
public:
    explicit ScratchInstallRoot(const char* prefix) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
        root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        std::filesystem::create_directories(Sys());
        std::filesystem::create_directories(root_ + "/Bin");
        PointInstallRoot(root_);
    }
    ~ScratchInstallRoot() {
        PointInstallRoot("");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ScratchInstallRoot(const ScratchInstallRoot&) = delete;
    ScratchInstallRoot& operator=(const ScratchInstallRoot&) = delete;

    std::string Sys() const { return root_ + "/Sys"; }

private:
    std::string root_;
};

}  // namespace qvbench
