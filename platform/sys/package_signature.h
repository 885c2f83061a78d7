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

}  // namespace qvp
