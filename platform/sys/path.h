// File names as the system spells them (either separator, any letter case, GBK text) mapped
// onto the Linux file system, whose names are UTF-8, plus atomic file replacement, listings
// and the program folder. Every path given to or answered by these functions is GBK; only
// OsPath answers the on-disk form, for the one call that hands it to the system.
#pragma once

#include "platform/sys/platform_export.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qvp {

// Accepts '\' and '/'; answers a '/' path in which every component that does not exist as
// spelt is replaced by the first existing entry equal to it ignoring ASCII case. The part
// from the first component with no match on is kept as given. An entry whose name GBK cannot
// hold (or that is not UTF-8) stands as its GBK form, with one '?' for each such character,
// and that form finds it again. A path that is not GBK text comes back unresolved, with '/'
// for '\\'. A '\\' byte that ends a GBK character is not a separator.
QV_PLATFORM_API std::string ResolvePath(std::string_view path);

// The resolved path as the file system spells it (UTF-8), for open, stat, exec and the like;
// empty, with a message on stderr, when the path is not GBK text. ASCII paths without '?'
// come back as ResolvePath gives them, with no conversion.
QV_PLATFORM_API std::string OsPath(std::string_view path);
// The same conversion without resolution, for a path already resolved or to be used as spelt
// (a file about to be made): ASCII paths come back untouched with no look-up; only a path
// holding '?' is resolved, so the form listings give to names GBK cannot hold finds them.
QV_PLATFORM_API std::string OsName(std::string_view path);
// The GBK form of a name read from the file system ('?' for what GBK cannot hold).
QV_PLATFORM_API std::string FromOsName(std::string_view name);

// fopen on the resolved path; nullptr with errno EILSEQ when the path is not GBK text.
QV_PLATFORM_API FILE* OpenFile(const std::string& path, const char* mode);
// The whole file at path, found as ResolvePath finds it, into bytes (emptied first); false when
// it cannot be opened or read. A path that exists as spelt is opened without resolving it.
QV_PLATFORM_API bool ReadWholeFile(const std::string& path, std::string& bytes);

struct DirEntry {
    std::string name;     // GBK, as ResolvePath accepts it back
    std::string os_name;  // as on disk
    bool is_dir = false;  // links followed
};
// The entries of a folder but "." and "..", in on-disk byte order; empty when it cannot be read.
QV_PLATFORM_API std::vector<DirEntry> ListDir(const std::string& dir);

// True when name is one plain path component: not empty, no separator, no NUL, not "." or "..".
QV_PLATFORM_API bool IsPlainComponent(std::string_view name);

// Writes bytes to a fresh temporary file in the same folder (path.tmp.XXXXXX), flushes it to
// disk and renames it over path, so readers see the old or the new content, never a mix; a
// link at path is replaced, not followed. The file keeps the mode of the one it replaces (new:
// 0644). Temporary files of path older than a minute, left by a save that was killed, go first.
QV_PLATFORM_API bool ReplaceFileAtomic(const std::string& path, std::string_view bytes);
// The same with the given mode whatever the old file had (for files only the user may read).
QV_PLATFORM_API bool ReplaceFileAtomic(const std::string& path, std::string_view bytes, unsigned mode);

// A user's file that did not read whole is copied beside itself before it is first written over.
// Such a kept copy is never replaced, so that a second damaged start cannot put a worse copy over
// the first: the copies are "<path>.bak", then "<path>.bak2" .. "<path>.bak10".
inline constexpr int kMaxKeptCopies = 10;
// The name of kept copy n (1 .. kMaxKeptCopies) of path.
QV_PLATFORM_API std::string KeptCopyName(const std::string& path, int n);
// Copies the file at path (GBK) to the first kept-copy name nothing stands at (a name matched
// ignoring case is taken, a link is never followed), made whole beside it and then given the
// name, never over anything.
// True when a copy of its bytes is kept, also when one of the kept copies already holds them
// (*kept_as, when given, names it); false when the file cannot be read or every name is taken.
QV_PLATFORM_API bool KeepFileCopy(const std::string& path, std::string* kept_as = nullptr);
// KeepFileCopy with the names name(path, 1) .. name(path, count) in place of the kept-copy names.
QV_PLATFORM_API bool KeepFileCopyAs(const std::string& path, std::string (*name)(const std::string& path, int n),
                                    int count, std::string* kept_as = nullptr);

// Folder of the running executable (GBK), no trailing slash.
QV_PLATFORM_API std::string ProgramDir();
// Overrides ProgramDir (an empty text restores the real one).
QV_PLATFORM_API void SetProgramDirForTests(std::string dir);

// Writes all of bytes to the open file fd, going on after interruptions; false on an error.
QV_PLATFORM_API bool WriteAll(int fd, std::string_view bytes);
// Flushes a folder (its on-disk name): names made or renamed in it last only once it is.
QV_PLATFORM_API void FlushFolder(const std::string& os_folder);

QV_PLATFORM_API bool FileExists(const std::string& path);
QV_PLATFORM_API bool DirExists(const std::string& path);
// Creates path and its missing parents; true when it exists as a folder afterwards.
QV_PLATFORM_API bool CreateDirs(const std::string& path);

}  // namespace qvp
