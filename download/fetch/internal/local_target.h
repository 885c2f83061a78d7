// Where a download may write: the record's local path, relative ones taken from the program
// folder, must name a file in a folder inside the install root (links resolved). Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace qvfetch {

struct LocalTarget {
    std::string path;  // the on-disk path of the file
    std::string temp;  // path + ".txl"
};

// False, with why set, when the path leaves the install root or its folder does not exist (said
// as the open-file error of a download into it).
bool ResolveLocalTarget(const std::string& local_path, LocalTarget& target, std::string& why);

// A file's last-write time as a FILETIME (100 ns since 1601) and back, exactly.
uint64_t FileTimeOf(int64_t seconds, int64_t nanoseconds);
void UnixTimeOf(uint64_t file_time, int64_t& seconds, int64_t& nanoseconds);

}  // namespace qvfetch
