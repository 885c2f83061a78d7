// Trust in what an update server hands out: a detached Ed25519 signature in "<file>.sig" over a
// manifest that names what the package is for, checked against a public key file of 64
// hexadecimal digits that lies where no package writes. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/platform_export.h"
#include "platform/sys/profile.h"

namespace qvp {

// The public key's file in the program folder.
inline constexpr const char* kPackageKeyFile = "package-key.pub";
// The updater's backups, one folder per version, in the program folder where no download writes;
// a backup whose install has not ended holds the marker. The terminal looks for it at start.
inline constexpr const char* kUpdateBackupFolder = "UpdateBackup";
inline constexpr const char* kInstallMarker = "install-under-way";

enum class Signature {
    Good,
    Bad,        // present but not made by the key over this package's manifest
    Missing,    // no signature file
    NoKey,      // no usable public key: nothing can be trusted as signed
};

// A version name that may become a file name and the VERSION of Version.ini: 1 to 29 characters
// out of [0-9A-Za-z._-], not "." or "..". The terminal and the updater use this one rule.
QV_PLATFORM_API bool IsPlainVersion(std::string_view version);
// Orders two version names part by part: runs of digits compare as numbers, other runs as text
// ignoring ASCII case and before any number, '.', '-' and '_' only separate. Where one name ends,
// a further number orders the other after it and further text before it, so that a pre-release
// comes before its release ("2.0-beta" < "2.0-rc1" < "2.0" < "2.0.9" < "2.0.10" < "2.1"): <0, 0 or >0.
QV_PLATFORM_API int CompareVersions(std::string_view a, std::string_view b);

// No signature is over a package's bytes alone: it is over a manifest naming what the package is
// for, so that one made for one purpose is never good for another. Files are measured before they
// are read and must be plain files (a link, a FIFO or a device is Bad, never waited on).

// An update package's manifest names its version and the SHA-512 of its bytes:
// "QVPatcher update package\nversion V\nsha512 HEX\n" (scripts/sign-package --update KEY PACKAGE V).
// Its "<file>.sig" is the 64-byte signature over it.
QV_PLATFORM_API std::string UpdateManifest(std::string_view version, std::string_view bytes);
// Checks sig_file as the signature of the update package of version whose bytes are given: Bad
// also when the package was signed for another version (or without one).
QV_PLATFORM_API Signature CheckUpdateSignature(std::string_view version, std::string_view bytes,
                                               const std::string& sig_file, const std::string& key_file);
// The same for the package file and "<file>.sig".
QV_PLATFORM_API Signature CheckUpdatePackage(const std::string& file, std::string_view version,
                                             const std::string& key_file);

// The terminal's own signed packages: the skin package, the refresh package and the run-once batch.
enum class PackageKind { Skin, Refresh, RunOnce };

// Their manifest names the kind, the product it is for, a serial number that grows with each
// package of the kind, and the SHA-512 of the package's bytes, e.g.
// "QVTerminal skin package\nproduct 17\nserial 42\nsha512 HEX\n" (the first line is
// "QVTerminal refresh package" or "QVTerminal run-once batch" for the others). Their "<file>.sig"
// holds the manifest followed by the 64-byte signature over it, so the serial is known only
// from what was signed (scripts/sign-package --skin|--refresh|--run-once KEY FILE PRODUCT SERIAL).
QV_PLATFORM_API std::string PackageManifest(PackageKind kind, long product, uint64_t serial, std::string_view bytes);
// Checks sig_file as the signature of a package of kind for product with these bytes; when Good,
// *serial is the serial it was signed with.
QV_PLATFORM_API Signature CheckPackageSignature(PackageKind kind, long product, std::string_view bytes,
                                                const std::string& sig_file, const std::string& key_file,
                                                uint64_t* serial);
// The same for the package file and "<file>.sig".
QV_PLATFORM_API Signature CheckSignedPackage(const std::string& file, PackageKind kind, long product,
                                             const std::string& key_file, uint64_t* serial);

// The serial of the last package of each kind applied is kept in [PACKAGE_SERIAL] of the
// installation's Version.ini (SKIN, REFRESH, RUNONCE), which the program alone writes. A package
// of a kind applies only with a serial above it.
inline constexpr const char* kPackageSerialSection = "PACKAGE_SERIAL";
// The version of each file the refresh package put in place, by its entry's name: what guards
// the refresh package against putting an older file back.
inline constexpr const char* kFileVersionSection = "FILE_VERTION";
// The files the last skin applied unsigned added to the configuration folder, which the next
// skin takes away: each one's path below the install root and the `ContentDigest` of the bytes
// it was put in place with, so that a file written since by anything else is never taken.
inline constexpr const char* kSkinAddedSection = "SKIN_ADDED";
QV_PLATFORM_API const char* PackageSerialKey(PackageKind kind);
// A serial as written there: decimal digits only, below 2^64. False for anything else (a sign,
// a blank, a letter, nothing, a number too large): such a value is no serial at all.
QV_PLATFORM_API bool ParseSerial(std::string_view text, uint64_t& serial);

// Version.ini as both programs read what the program recorded there. A record that cannot be
// read whole may hide [PACKAGE_SERIAL] (a byte-order mark before its header when it is the first
// section, a NUL byte in an earlier line, a control byte, a CR inside a line, a line before the
// first section, a line that names [PACKAGE_SERIAL] without being its header, a key there that is
// no plain name) and is taken as damaged: nothing in it can be told apart from nothing applied.
struct AppliedRecord {
    bool whole = true;   // a missing file is whole and records nothing
    std::string damage;  // when not whole, what hides part of it
    std::vector<ProfileEntry> entries;  // as ReadProfileEntries gives them
};
// Read from version_ini (a name for the profile functions), following a link but never waiting
// (a FIFO or device is no record) and no larger than kAppliedRecordMax.
inline constexpr size_t kAppliedRecordMax = 16u << 20;
QV_PLATFORM_API AppliedRecord ReadAppliedRecord(const std::string& version_ini);
// What a line of entry would make of a record that holds it, judged as ReadAppliedRecord judges
// the record: the damage that keeps the record from being read whole, or that the line reads back
// as another entry (a blank around a name, an '=' in a key, a quoted value). Empty when the line
// reads back as written and leaves the record whole. Whatever writes the record asks this first.
QV_PLATFORM_API std::string UnreadRecordEntry(const ProfileEntry& entry);
// The lock file that whatever reads and then writes the record holds alone (flock) for the whole
// of it, so that no program's entries are lost to another's write, in the install root's
// Dat/PutInPlace (the terminal's journal folder): the terminal holds it for each record it writes,
// the updater while it backs up, installs or restores.
inline constexpr const char* kRecordLockName = "record.lock";

// What [PACKAGE_SERIAL] records for a kind. The terminal and the updater read it the same way.
struct AppliedSerial {
    bool whole = true;      // the record reads whole; when not, it is damaged (damage says how)
    std::string damage;
    bool recorded = false;  // the key is there (none yet: nothing of the kind was applied)
    bool plain = true;      // its value is a serial (`ParseSerial`); when not, the record is damaged
    uint64_t serial = 0;    // the serial when recorded and plain, else 0
    std::string value;      // the value as it stands
};
// Read from version_ini as ReadAppliedRecord reads it.
QV_PLATFORM_API AppliedSerial ReadAppliedSerial(const std::string& version_ini, PackageKind kind);

// A short digest of bytes (32 hexadecimal digits, lower case) that tells whether a file still
// holds what was written to it.
QV_PLATFORM_API std::string ContentDigest(std::string_view bytes);
// Whether text is written as ContentDigest writes one.
QV_PLATFORM_API bool IsContentDigest(std::string_view text);

}  // namespace qvp
