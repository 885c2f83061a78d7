// File names as the system spells them (either separator, any letter case) mapped onto the
// Linux file system, plus atomic file replacement and the program folder.
#pragma once

#include "platform/sys/platform_export.h"

#include <string>
#include <string_view>

namespace qvp {

// Accepts '\' and '/'; answers a '/' path in which every component that does not exist as
// spelt is replaced by the first existing entry equal to it ignoring ASCII case. The part
// from the first component with no match on is kept as given.
QV_PLATFORM_API std::string ResolvePath(std::string_view path);

// True when name is one plain path component: not empty, no separator, no NUL, not "." or "..".
QV_PLATFORM_API bool IsPlainComponent(std::string_view name);

// Writes bytes to a fresh temporary file in the same folder (path.tmp.XXXXXX), flushes it to
// disk and renames it over path, so readers see the old or the new content, never a mix; a
// link at path is replaced, not followed. The file keeps the mode of the one it replaces (new:
// 0644). Temporary files of path older than a minute, left by a save that was killed, go first.
QV_PLATFORM_API bool ReplaceFileAtomic(const std::string& path, std::string_view bytes);
// The same with the given mode whatever the old file had (for files only the user may read).
QV_PLATFORM_API bool ReplaceFileAtomic(const std::string& path, std::string_view bytes, unsigned mode);

// Folder of the running executable, no trailing slash.
QV_PLATFORM_API std::string ProgramDir();
// Overrides ProgramDir (an empty text restores the real one).
QV_PLATFORM_API void SetProgramDirForTests(std::string dir);

QV_PLATFORM_API bool FileExists(const std::string& path);
QV_PLATFORM_API bool DirExists(const std::string& path);
// Creates path and its missing parents; true when it exists as a folder afterwards.
QV_PLATFORM_API bool CreateDirs(const std::string& path);

}  // namespace qvp
