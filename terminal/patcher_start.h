// Handing a downloaded update to the updater program: it is started from the program folder with
// an argument vector (a process handle of this program it may wait on, this process id, the new
// version, this program's name), never through a shell. UI thread.
#pragma once

#include <string>

namespace qvterm {

// The updater's file in the program folder.
inline constexpr const char* kPatcherProgram = "QVPatcher";

// The local path of the update package for version (below the install root's Update folder).
std::string UpdatePackagePath(const std::string& version);

// Starts the updater for version; false (with a log line) when the version is not a plain
// version name, the updater program is missing or it could not be started.
bool StartPatcher(const std::string& version);

// True when an install in the program folder binFolder did not end (the updater was killed): its
// marker is still in a backup folder. Only the updater judges whether that install is this tree's.
bool HasInterruptedInstall(const std::string& binFolder);
// Starts the updater in its restart form: it waits for this program to end, puts the interrupted
// install back and starts this program again. False (with a log line) when it could not start.
bool StartPatcherToFinish();

}  // namespace qvterm
