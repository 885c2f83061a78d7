// A scratch folder for what a test program writes back only as it ends (after every destructor
// that could remove it has run): named after the process, so that the next program to make one
// removes those whose process is gone. Made under $TMPDIR (else /tmp).
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qvtest {

// "" when no folder could be made.
inline std::string ProcessScratchFolder(const std::string& prefix) {
    const char* env = std::getenv("TMPDIR");
    const std::filesystem::path base = env != nullptr && *env != '\0' ? env : "/tmp";
    const std::string lead = prefix + "-";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, lead.size(), lead) != 0) {
            continue;
        }
        const std::string rest = name.substr(lead.size());
        const size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash) {
            continue;
        }
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
    std::string pattern = (base / (lead + std::to_string(::getpid()) + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace qvtest
