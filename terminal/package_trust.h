// Trust in what the update server hands out: a detached Ed25519 signature over a package,
// checked against the public key the build puts into the program folder (where no package
// writes), and the versions an update may be offered for.
#pragma once

#include <string>

namespace qvterm {

// The public key's file in the program folder: 64 hexadecimal digits.
inline constexpr const char* kPackageKeyFile = "package-key.pub";

enum class Signature {
    Good,
    Bad,        // present but not made by the key over these bytes
    Missing,    // no "<file>.sig"
    NoKey,      // no usable public key: nothing can be trusted as signed
};

// Checks "<file>.sig" (64 raw bytes) against the key of key_file.
Signature CheckPackageSignature(const std::string& file, const std::string& key_file);

// True when an update to `offered` may be proposed: a plain version name of 1 to 29 characters
// out of [0-9A-Za-z._-] that differs from `current` other than in case.
bool IsOfferableVersion(const std::string& offered, const std::string& current);

}  // namespace qvterm
