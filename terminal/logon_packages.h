// Applying the packages the logon downloads: the skin package (look-and-feel files into the
// configuration folder, INI files merged key by key) and the refresh package (single files of the
// installation brought up to the versions its list names). A skin that carries more than
// look-and-feel files, or any of the user's own files, and every refresh package apply only with
// a good signature over their own manifest and a serial above the last applied; a refused
// package, or one already applied, is skipped with a log line. Called on the logon worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qvterm {

enum class PackageOutcome {
    Applied,
    Refused,  // unsafe entries or the signature it needs is missing or bad: nothing written
    Failed,   // unreadable package or an entry that could not be extracted: stopped there; or a file
              // that could not be put in place (named in the log): the rest went in, but not its
              // serial, so that the package stays due for the next logon; or what it records could
              // not be written: that is left to the next start or logon; or another process held
              // the install tree or its record past kTreeWaitMs (tree_hold.h): nothing put in place
    Stopped,  // given up at progress.stop: nothing put in place
    AlreadyApplied,  // signed with the serial last applied: served again, nothing written
};

// Progress of the extraction and of the refresh list: range(1, n) first, then pos(i) per step.
// stop is asked before each entry is checked, unpacked or made ready to go in place, every few
// thousand lines while an INI file is read or merged, and every kTreeWaitPollMs while another
// process holds the install tree or its record: true gives the package up (Cancel, the logon
// deadline) with nothing of it in place. What it holds goes in place in one short step that
// takes no stop, recorded first so that a kill there is finished at the next start or logon.
struct PackageProgress {
    std::function<void(int low, int high)> range;
    std::function<void(int pos)> pos;
    std::function<bool()> stop = {};
};

// The skin package at zip is unpacked into its own folder; then top-level ".ini" files merge
// into the configuration folder's file of the same name, other top-level files replace theirs,
// and sub-folders go below the install root the same way. A skin writes the configuration folder
// only: one holding anything else (Bin, the run-once batch) or Version.ini is refused, signed or
// not. A user's own file (layouts, blocks, studies, alerts, drawn lines, per-user settings) is
// replaced only by a signed skin, which keeps the user's copy beside it ("<file>.user", then
// "<file>.user.2", ...); so are the files the settings manager writes back for the user. A skin
// that needs its signature applies once: served again with the serial last applied it changes
// nothing. A skin applied unsigned merges at most these into the configuration, or is refused:
// INI files of kSkinIniMaxBytes together (as their entries declare), no merged file past
// kSkinIniMaxBytes, kSkinIniMaxKeys keys and kSkinIniMaxSections sections. Target folders are not
// created.
inline constexpr uint64_t kSkinIniMaxBytes = 1u << 20;
inline constexpr size_t kSkinIniMaxKeys = 10000;
inline constexpr size_t kSkinIniMaxSections = 1000;
// Nor does a skin applied unsigned fill the disk, however many logons bring one: it may replace
// the installation's look-and-feel files with files of at most kSkinFileMaxBytes each, and add
// files under new names (or those the last skin added) of at most kSkinAddedMaxFiles and
// kSkinAddedMaxBytes together, all as their entries declare; past that it needs a signature. The
// files it adds are listed in Version.ini [SKIN_ADDED] with the put-in-place, and the next skin
// applied takes them away unless it puts them in place again: the configuration folder holds one
// skin's additions at most. The bounds are generous for a look and feel: the configuration folder
// the build ships holds about fifty files and 400 KB, its largest picture 22 KB.
inline constexpr uint64_t kSkinFileMaxBytes = 1u << 20;
inline constexpr size_t kSkinAddedMaxFiles = 1000;
inline constexpr uint64_t kSkinAddedMaxBytes = 8u << 20;
PackageOutcome ApplySkinPackage(const std::string& zip, const PackageProgress& progress = {});

// The refresh package at zip, signed with a serial above the last one applied, is
// unpacked into its own folder; its DownLoad.ini lists files whose version differs from the one
// Version.ini [FILE_VERTION] records: each is copied to its place below the install root and its
// version recorded, unless that version is older than the installed one (`CompareVersions`) or
// the place is Version.ini. The package's serial is recorded as the last applied once every file
// it lists went in place.
PackageOutcome ApplyRefreshPackage(const std::string& zip, const PackageProgress& progress = {});

// Writes every key of every section of source into target (other keys of target stay): the
// source's whole key lists are read once and target is written once. False when target could
// not be written or source not read.
bool MergeIniFile(const std::string& source, const std::string& target);

}  // namespace qvterm
