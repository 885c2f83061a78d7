/*
 * Decides whether a signed package may apply to this installation and words the result for the
 * log. CheckInstalledPackage gathers two independent facts, the last serial on record and the
 * signature verdict with the signed serial, and the struct's own tests combine them.
 * PackageSerialEntry builds the entry that, once written, a later check reads back as that last
 * serial.
 */
#include "terminal/package_trust.h"

#include "platform/sys/path.h"

namespace qvterm {

std::string SignedPackage::Why() const {
    // Indexed by the numeric value of Signature, so the order must follow the enumerators'.
    static const char* const kSig[] = {"good", "bad", "missing", "no key to check it"};
    if (signature != Signature::Good || Usable()) {
        return kSig[static_cast<int>(signature)];
    }
    if (!last.whole) {
        return "good, but the version file's record of the last serials applied cannot be read whole (" +
               last.damage + "): no signed package of its kind applies until it is mended";
    }
    if (!last.plain) {
        return "good, but the last serial applied, [" + std::string(qvp::kPackageSerialSection) + "] " +
               qvp::PackageSerialKey(kind) + " of the version file, \"" + last.value +
               "\", is no plain decimal number: no signed package of its kind applies until it is mended";
    }
    // Only a readable record with a serial not above it gets here: with 7 on record, 7 is "already
    // applied" and 5 is "older than the last applied, 7".
    return "good, serial " + std::to_string(serial) +
           (serial == last.serial ? " already applied"
                                  : " older than the last applied, " + std::to_string(last.serial));
}

SignedPackage CheckInstalledPackage(const std::string& file, PackageKind kind, const std::string& version_ini,
                                    const std::string& key_file) {
    SignedPackage checked;
    checked.kind = kind;
    checked.last = qvp::ReadAppliedSerial(qvp::ResolvePath(version_ini), kind);
    checked.signature = qvp::CheckSignedPackage(qvp::OsPath(file), kind, InstalledProduct(version_ini),
                                                qvp::OsPath(key_file), &checked.serial);
    return checked;
}

long InstalledProduct(const std::string& version_ini) {
    // Going through int first keeps a negative ProductID negative where long is wider than int.
    return static_cast<long>(
        static_cast<int>(GetPrivateProfileInt("SYSTEM", "ProductID", 0, qvp::ResolvePath(version_ini).c_str())));
}

qvp::ProfileEntry PackageSerialEntry(PackageKind kind, uint64_t serial) {
    return {qvp::kPackageSerialSection, qvp::PackageSerialKey(kind), std::to_string(serial)};
}

bool IsOfferableVersion(const std::string& offered, const std::string& current) {
    // A release older than the installed one is never offered: the updater would refuse it.
    return qvp::IsPlainVersion(offered) && (current.empty() || qvp::CompareVersions(offered, current) > 0);
}

}  // namespace qvterm
