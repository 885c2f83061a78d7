// Internals of the file helpers shared by the platform's system sources (the profile reader).
// Nothing above the platform includes it.
#pragma once

#include <sys/types.h>

#include <string>

namespace qvp {

// The whole regular file at os_path (on-disk form) and its permission bits. Opened without
// waiting, so that a pipe or device standing there is refused rather than waited on or read;
// with follow false a link is refused too.
bool ReadRegularFile(const std::string& os_path, std::string* bytes, mode_t* mode, bool follow = true);

}  // namespace qvp
