// A throw-away install root (Bin and Sys under a temporary folder) for tests that read or
// write the Sys files; the program folder points at its Bin while it lives.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys/path.h"
#include "util/install_paths.h"

class UtilTestRoot {
public:
    UtilTestRoot() {
        char pattern[] = "/tmp/qvutil-XXXXXX";
        m_root = mkdtemp(pattern);
        std::filesystem::create_directories(m_root + "/Bin");
        std::filesystem::create_directories(m_root + "/Sys");
        qvp::SetProgramDirForTests(m_root + "/Bin");
        QV_ResetPathsForTests();
    }
    ~UtilTestRoot() {
        qvp::SetProgramDirForTests("");
        QV_ResetPathsForTests();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    UtilTestRoot(const UtilTestRoot&) = delete;
    UtilTestRoot& operator=(const UtilTestRoot&) = delete;

    const std::string& root() const { return m_root; }
    std::string sys(const std::string& name) const { return m_root + "/Sys/" + name; }
    void write(const std::string& path, const std::string& bytes) const {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string m_root;
};
