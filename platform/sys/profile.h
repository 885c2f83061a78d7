// The profile (INI) functions with the original's observable rules. Texts are GBK bytes;
// file names go through qvp::ResolvePath. Safe to call from any thread. Only a regular file is
// read (opened without waiting): anything else at the name reads as a missing file, and a write
// leaves it, as any file it could not read, as it is and fails.
#pragma once

#include "platform/sys/platform_export.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Copies the trimmed, unquoted value into buf (cut to size-1 and NUL-terminated) and answers
// the number of characters copied. A null section lists the section names, a null key the
// keys of section: each NUL-terminated, then one more NUL; a cut list answers size-2.
QV_PLATFORM_API uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                                 uint32_t size, const char* file);

// The value's leading decimal number (optionally signed; a negative one as its two's complement),
// 0 when it starts with no digit, def when the key is missing or its value empty.
QV_PLATFORM_API uint32_t GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

// Sets key in section (both created when missing), keeping the rest of the file, its comments
// and order. A null value deletes the key, a null key the whole section. Section and key lose
// their outer blanks as the file's names do (for reads too). CR, LF or NUL in a written section, key
// or value is refused, and so are names a line cannot carry: ']' in a section, '=' in a key, or
// a key starting with '[' or ';'.
QV_PLATFORM_API bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// The section names, each NUL-terminated, then one more NUL.
QV_PLATFORM_API uint32_t GetPrivateProfileSectionNames(char* buf, uint32_t size, const char* file);

// The lines of section as "key=value", each NUL-terminated, then one more NUL.
QV_PLATFORM_API uint32_t GetPrivateProfileSection(const char* section, char* buf, uint32_t size, const char* file);

// Reads size bytes written by WritePrivateProfileStruct; false when the key is missing, the
// length differs or the check sum does not match.
QV_PLATFORM_API bool GetPrivateProfileStruct(const char* section, const char* key, void* data, uint32_t size,
                             const char* file);

// Writes data as upper-case hex bytes followed by the hex of their sum modulo 256.
QV_PLATFORM_API bool WritePrivateProfileStruct(const char* section, const char* key, const void* data, uint32_t size,
                               const char* file);

namespace qvp {

// One value of a profile file.
struct ProfileEntry {
    std::string section;
    std::string key;
    std::string value;
};

// Asked now and then while a long read or merge goes on: true gives it up.
using ProfileStop = std::function<bool()>;

// Every key of every section of file, each once with the value GetPrivateProfileString reads
// for it, in file order; whole lists, however long. False when the file cannot be read, or
// when stop gave the reading up (out is then partial).
QV_PLATFORM_API bool ReadProfileEntries(const char* file, std::vector<ProfileEntry>& out,
                                        const ProfileStop& stop = {});

// The same over bytes already read: what ReadProfileEntries gives for a file holding them.
QV_PLATFORM_API bool ParseProfileEntries(std::string_view bytes, std::vector<ProfileEntry>& out,
                                         const ProfileStop& stop = {});

// What of bytes the profile functions do not read as it stands, for a file that must be read
// whole: a NUL or another control byte (but TAB, and CR as a line end), or a line before the
// first section that is neither blank nor a comment (a byte-order mark there hides the first
// section's header). Empty when there is none.
QV_PLATFORM_API std::string UnreadProfileText(std::string_view bytes);

// Sets every entry as WritePrivateProfileString would, reading and writing the file once.
// Entries it would refuse are left out (with a message); false when any was, or the file could
// not be written.
QV_PLATFORM_API bool WriteProfileEntries(const char* file, const std::vector<ProfileEntry>& entries);

// Deletes every entry for each of keys in the sections called section, reading and writing the
// file once (not at all when none is there). False when the file could not be written.
QV_PLATFORM_API bool RemoveProfileKeys(const char* file, const char* section, const std::vector<std::string>& keys);

enum class MergeOutcome {
    Merged,
    SomeRefused,  // entries WritePrivateProfileString would refuse were left out (with a message)
    Stopped,      // stop gave it up: bytes are as they were
};
// What WriteProfileEntries makes of a file holding bytes, made in bytes instead of the file.
QV_PLATFORM_API MergeOutcome MergeProfileText(std::string& bytes, const std::vector<ProfileEntry>& entries,
                                              const ProfileStop& stop = {});

// For tests: hook runs on the reading thread with the file's on-disk path before any profile file
// is read (empty: none), so that a test can hold a reader there as a slow disk would.
QV_PLATFORM_API void SetProfileReadHookForTests(std::function<void(const std::string& os_path)> hook);
// For tests: the same, run once a file's new content is made from what it held and before it
// replaces the file, so that a test can hold a writer between its read and its write.
QV_PLATFORM_API void SetProfileWriteHookForTests(std::function<void(const std::string& os_path)> hook);

}  // namespace qvp
