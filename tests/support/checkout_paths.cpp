/*
 * Finds the build folder by walking up from the running program, then reads the checkout's path
 * out of that build's CMake cache. The other folders are fixed names appended to one of these two.
 * Both searches run once, on first use, and keep their result in a function static; a failed
 * search aborts the program instead of returning an empty path.
 */
#include "tests/support/checkout_paths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qvtest {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "checkout paths: %s\n", what.c_str());
    std::abort();
}

}  // namespace

std::string BuildDir() {
    static const std::string dir = [] {
        std::error_code ec;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec)
            Fail("cannot read /proc/self/exe");
        for (std::filesystem::path at = program.parent_path(); !at.empty(); at = at.parent_path()) {
            if (std::filesystem::exists(at / "CMakeCache.txt", ec))
                return at.string();
            // The parent of / is / itself, so the path never becomes empty; without this check the
            // loop would not end.
            if (at == at.root_path())
                break;
        }
        Fail("no CMakeCache.txt above " + program.string());
    }();
    return dir;
}

std::string SourceDir() {
    static const std::string dir = [] {
        const std::string cache = BuildDir() + "/CMakeCache.txt";
        std::ifstream in(cache);
        const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        // A cache that can't be opened yields no lines and so ends in Fail too.
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, key.size(), key) == 0)
                return line.substr(key.size());
        Fail("no " + key + " in " + cache);
    }();
    return dir;
}

std::string DistSysDir() {
    return SourceDir() + "/dist/Sys";
}

std::string BinDir() {
    return BuildDir() + "/Bin";
}

std::string TestPluginDir() {
    return BuildDir() + "/tests";
}

std::string ScriptsDir() {
    return SourceDir() + "/scripts";
}

}  // namespace qvtest
