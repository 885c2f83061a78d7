// Trust in what the update server hands out: a detached Ed25519 signature over a manifest naming
// what the package is for, checked against the public key the build puts into the program folder
// (where no package writes); the serial of the last signed package of each kind applied, kept in
// Version.ini; and the versions an update may be offered for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/package_signature.h"
#include "platform/sys/profile.h"

namespace qvterm {

// The check itself and the key file's name are the platform's, shared with the updater.
using qvp::kPackageKeyFile;
using qvp::PackageKind;
using qvp::Signature;

using qvp::CheckUpdatePackage;
using qvp::CompareVersions;
using qvp::IsPlainVersion;

// A signed package of the terminal's own (skin, refresh package, run-once batch) as checked for
// this installation: its signature names the installation's product, and its serial is above the
// last one of its kind applied here. The same serial again is that package served again: it
// changes nothing a second time. A damaged record of the last serial, or a record that cannot be
// read whole, refuses every signed package of the kind until it is mended.
struct SignedPackage {
    PackageKind kind = PackageKind::Skin;
    Signature signature = Signature::Missing;
    uint64_t serial = 0;  // the signed serial, when the signature is good
    qvp::AppliedSerial last;  // the last serial of the kind applied here
    // Nothing of the kind applied yet, any serial is above.
    bool Usable() const {
        return signature == Signature::Good && Readable() && (!last.recorded || serial > last.serial);
    }
    // Good, and its serial is the last one applied.
    bool AlreadyApplied() const {
        return signature == Signature::Good && Readable() && last.recorded && serial == last.serial;
    }
    // The last serial applied is known: the record reads whole and its value is plain.
    bool Readable() const { return last.whole && last.plain; }
    // For a log line: "good", "bad", "missing", "no key to check it", the serial already applied
    // or older than the last applied, or the damaged record.
    std::string Why() const;
};

// Checks "<file>.sig" (program paths) against the key in key_file for the product and the last
// serial version_ini records.
SignedPackage CheckInstalledPackage(const std::string& file, PackageKind kind, const std::string& version_ini,
                                    const std::string& key_file);

// The product this installation is: [SYSTEM] ProductID of version_ini, read as it stands now.
long InstalledProduct(const std::string& version_ini);
// The entry that records serial as the last one of kind applied, for `WriteProfileEntries` on
// version_ini together with whatever else the package changes there.
qvp::ProfileEntry PackageSerialEntry(PackageKind kind, uint64_t serial);

// True when an update to `offered` may be proposed: a plain version name (`IsPlainVersion`, the
// updater's rule) newer than `current` (`CompareVersions`; any plain name when current is empty).
bool IsOfferableVersion(const std::string& offered, const std::string& current);

}  // namespace qvterm
