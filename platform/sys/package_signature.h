// Trust in what an update server hands out: a detached Ed25519 signature (64 raw bytes in
// "<file>.sig") over a package, checked against a public key file of 64 hexadecimal digits that
// lies where no package writes. Safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/sys/platform_export.h"

namespace qvp {

// The public key's file in the program folder.
inline constexpr const char* kPackageKeyFile = "package-key.pub";
// The updater's backups, one folder per version, in the program folder where no download writes;
// a backup whose install has not ended holds the marker. The terminal looks for it at start.
inline constexpr const char* kUpdateBackupFolder = "UpdateBackup";
inline constexpr const char* kInstallMarker = "install-under-way";

enum class Signature {
    Good,
    Bad,        // present but not made by the key over these bytes
    Missing,    // no signature file
    NoKey,      // no usable public key: nothing can be trusted as signed
};

// Checks the signature in sig_file over bytes already read (so what is checked is what is used).
QV_PLATFORM_API Signature CheckDetachedSignature(std::string_view bytes, const std::string& sig_file,
                                                 const std::string& key_file);
// Checks "<file>.sig" over the bytes of file.
QV_PLATFORM_API Signature CheckPackageSignature(const std::string& file, const std::string& key_file);

// A version name that may become a file name and the VERSION of Version.ini: 1 to 29 characters
// out of [0-9A-Za-z._-], not "." or "..". The terminal and the updater use this one rule.
QV_PLATFORM_API bool IsPlainVersion(std::string_view version);
// Orders two version names part by part: runs of digits compare as numbers, other runs as text
// ignoring ASCII case and before any number, '.', '-' and '_' only separate. Where one name ends,
// a further number orders the other after it and further text before it, so that a pre-release
// comes before its release ("2.0-beta" < "2.0-rc1" < "2.0" < "2.0.9" < "2.0.10" < "2.1"): <0, 0 or >0.
QV_PLATFORM_API int CompareVersions(std::string_view a, std::string_view b);

// An update package's signature covers its version too: what is signed is this manifest, naming
// the version and the SHA-512 of the package's bytes (scripts/sign-package KEY PACKAGE VERSION).
QV_PLATFORM_API std::string UpdateManifest(std::string_view version, std::string_view bytes);
// Checks sig_file as the signature of the update package of version whose bytes are given: Bad
// also when the package was signed for another version (or without one).
QV_PLATFORM_API Signature CheckUpdateSignature(std::string_view version, std::string_view bytes,
                                               const std::string& sig_file, const std::string& key_file);
// The same for the package file and "<file>.sig".
QV_PLATFORM_API Signature CheckUpdatePackage(const std::string& file, std::string_view version,
                                             const std::string& key_file);

}  // namespace qvp
