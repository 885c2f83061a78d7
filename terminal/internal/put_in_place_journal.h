// The journal of a put-in-place: its lines as StagedFiles writes them, and the reader that the
// recovery at the next start or logon trusts nothing of before it has checked it. A journal is
// "<pid>.<n>.journal" in Dat/PutInPlace; its first line names the format; then one line per
// staging before it is made ("S staging"), then, flushed before the first rename, the whole
// put-in-place: the record file ("F"), each rename with what its target and its staging were when
// it was written ("P staging target before after"), each recorded entry with the rename it waits
// for ("R n|- section key value"), and the line "C" that makes it binding; renames that failed
// are added after it ("X n"). Fields are separated by tabs, with '%', tab, CR and LF written as
// %XX. Text alone but FileIdentity, RealFolders and OtherRoot, which look at the file system; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/profile.h"

namespace qvterm {

inline constexpr char kJournalFirstLine[] = "QVTerminal put-in-place\n";
inline constexpr char kJournalSuffix[] = ".journal";
inline constexpr char kStagedSuffix[] = ".tmp.staged";
// No put-in-place writes a longer journal (StagedFiles stops first): a longer one was not written
// by one and is removed unread.
inline constexpr uint64_t kMaxJournalBytes = 16u << 20;

// What a put-in-place of the install root may write, as program paths (GBK, '/' between steps,
// as ResolvePath gives them).
struct PutInPlaceScope {
    std::string root;            // the install root, no final '/'
    std::string record_file;     // the only file recorded entries go into: Sys/Version.ini
    std::string journal_folder;  // where the journals are
};

// The staging of target written by process pid, beside it.
std::string StagingOf(const std::string& target, long pid);

// Whether every step of path ('/' between steps) is a name: none empty, "." or "..".
bool PlainSteps(std::string_view path);

// Whether a put-in-place may name path as a target, by its text alone: below the root, with no
// empty, "." or ".." step and no control character, not the record file, nothing in the journal
// folder, not named like a staging. Whether its folders are real ones is the file system's to
// say (RealFolders).
bool MayName(const std::string& path, const PutInPlaceScope& scope);
// Whether every step of path between the root and its last one is a folder, not a link or
// anything else, and the last one is not a folder: nothing the put-in-place does there reaches
// outside the install root.
bool RealFolders(const std::string& path, const PutInPlaceScope& scope);

// One journal line of these fields, escaped, with its final LF.
std::string JournalLine(std::initializer_list<std::string_view> fields);

// What stands at a name (on-disk form), the name itself and not what a link points to: "-" when
// nothing does, else "<inode>:<size>:<modification time in ns>". A rename keeps all three, so the
// staging's identity is its target's once it is put in place; anything else written there since
// shows as another identity.
std::string FileIdentity(const std::string& os_path);

// A recorded entry waits for its rename, or for the whole put-in-place (kWhole).
inline constexpr size_t kWhole = SIZE_MAX;
struct JournalRename {
    std::string staging;  // StagingOf(target, pid)
    std::string target;
    std::string before;  // the target's FileIdentity as the journal was written
    std::string after;   // the staging's
};
struct JournalEntry {
    size_t rename = kWhole;
    qvp::ProfileEntry entry;
};
struct JournalRead {
    // How it breaks the rules (then all else is empty but the stagings listed before, each as a
    // put-in-place makes them); empty when it keeps them.
    std::string broken;
    bool binding = false;
    std::string record_file;
    std::vector<std::string> stagings;  // S lines
    std::vector<JournalRename> renames;
    std::vector<JournalEntry> record;
    std::vector<bool> failed;  // per rename: an X line
};

// The install root of another tree whose journals are kept in scope's journal folder (its data
// folder is this tree's, through a link) when text is the journal of a put-in-place there: the
// folder above the first path text names whose journal folder is scope's. Empty for any other
// text, and for this tree under another name (a link, a bind mount), which goes to this_tree when
// given. Looks at the file system.
std::string OtherRoot(std::string_view text, const PutInPlaceScope& scope, std::string* this_tree = nullptr);

// The record of the process that holds an install tree whose journals cannot be locked
// (tree_hold.h), as it stands in the journal folder under kHolderRecordName: its first line, then
// "host NAME", "machine ID", "boot ID", "namespaces PID NET" and "process PID START", each with its
// LF.
inline constexpr char kHolderRecordName[] = "tree.holder";
inline constexpr char kHolderFirstLine[] = "QVTerminal install tree holder\n";
inline constexpr size_t kMaxHolderRecordBytes = 1024;
struct HolderRecord {
    std::string host;     // 1 to 255 bytes, none a blank, a control byte or DEL
    std::string machine;  // the machine's id (/etc/machine-id): 1 to 64 of [0-9a-f]; "-" when unknown
    std::string boot;     // the kernel's boot id: 1 to 64 of [0-9a-f-]
    uint64_t pid_ns = 0;  // the inode of the process's pid namespace; 0 when unknown
    uint64_t net_ns = 0;  // that of its network namespace; 0 when unknown
    long pid = 0;         // in its pid namespace: above 0, at most 9 digits
    uint64_t start = 0;   // when the process started, in clock ticks after boot
};
// The record's text; empty when a field breaks the rules above.
std::string HolderRecordText(const HolderRecord& record);
// Reads text as HolderRecordText writes it, nothing more nor less; false otherwise.
bool ReadHolderRecord(std::string_view text, HolderRecord& record);

// Reads the journal text of process pid. A last line with no LF (a write the kill cut short) is
// not read; a text that is a cut-short first line holds nothing. Every line must be one a
// put-in-place of scope writes, in the order it writes them: a staging or target MayName allows,
// the staging of this pid beside its target, each target once, identities as FileIdentity makes
// them, the record file of scope, entries of the applied serials (for the whole put-in-place) or
// of [FILE_VERTION] or [SKIN_ADDED] (for one rename: the file it puts in place), each a line the
// record reads back as written and whole (qvp::UnreadRecordEntry), indexes of renames listed
// before.
JournalRead ReadJournal(std::string_view text, long pid, const PutInPlaceScope& scope);

}  // namespace qvterm
