// A temporary install root (Bin and Sys) for fuzz targets that drive views on the headless
// backend: made on first use, removed with all it holds at exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/folders.h"
#include "platform/sys/path.h"
#include "util/install_paths.h"

namespace qvfuzz {

// Kept to the end of the process: the exit handler still needs it.
inline const std::string& HeadlessInstallRoot() {
    static const std::string& root = *new std::string([] {
        setenv("QV_BACKEND", "headless", 0);
        std::string base = std::filesystem::temp_directory_path().string() + "/qv-fuzz-root-" +
                           std::to_string(::getpid());
        std::filesystem::create_directories(base + "/Bin");
        std::filesystem::create_directories(base + "/Sys");
        qvSetInstallRoot(base);
        qvp::SetProgramDirForTests(base + "/Bin");
        QV_ResetPathsForTests();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(HeadlessInstallRoot(), ec);
        });
        return base;
    }());
    return root;
}

}  // namespace qvfuzz
