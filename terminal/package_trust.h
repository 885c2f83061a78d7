// Trust in what the update server hands out: a detached Ed25519 signature over a package,
// checked against the public key the build puts into the program folder (where no package
// writes), and the versions an update may be offered for.
#pragma once

#include <string>

#include "platform/sys/package_signature.h"

namespace qvterm {

// The check itself and the key file's name are the platform's, shared with the updater.
using qvp::CheckPackageSignature;
using qvp::kPackageKeyFile;
using qvp::Signature;

using qvp::CheckUpdatePackage;
using qvp::CompareVersions;
using qvp::IsPlainVersion;

// True when an update to `offered` may be proposed: a plain version name (`IsPlainVersion`, the
// updater's rule) newer than `current` (`CompareVersions`; any plain name when current is empty).
bool IsOfferableVersion(const std::string& offered, const std::string& current);

}  // namespace qvterm
