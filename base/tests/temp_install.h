// A throw-away install root for tests that touch folders or logs: made under /tmp, set as
// the base library's install root, and removed (with the root reset) when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/folders.h"

class TempInstall {
public:
    TempInstall() {
        char pattern[] = "/tmp/qvbase-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        root_ = made != nullptr ? made : "";
        qvSetInstallRoot(root_);
    }
    ~TempInstall() {
        qvSetInstallRoot("");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempInstall(const TempInstall&) = delete;
    TempInstall& operator=(const TempInstall&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    // Writes Sys/QVDM.INI with [LOG] LOGLEVEL.
    void set_log_level(int level) const {
        std::filesystem::create_directories(path("Sys"));
        std::ofstream(path("Sys/QVDM.INI")) << "[LOG]\nLOGLEVEL=" << level << "\n";
    }

    static std::string read_file(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string root_;
};
