#include "terminal/package_trust.h"

#include <charconv>

#include "platform/sys/path.h"

namespace qvterm {

namespace {

// Version.ini is written by the program only: no skin writes it and no refresh list may name it,
// so a package cannot lower the serial it is checked against.
constexpr const char* kSerialSection = "PACKAGE_SERIAL";

const char* SerialKey(PackageKind kind) {
    switch (kind) {
        case PackageKind::Skin:
            return "SKIN";
        case PackageKind::Refresh:
            return "REFRESH";
        case PackageKind::RunOnce:
            return "RUNONCE";
    }
    return "";
}

}  // namespace

std::string SignedPackage::Why() const {
    static const char* const kSig[] = {"good", "bad", "missing", "no key to check it"};
    if (signature == Signature::Good && serial < last) {
        return "serial " + std::to_string(serial) + " older than the last applied, " + std::to_string(last);
    }
    return kSig[static_cast<int>(signature)];
}

SignedPackage CheckInstalledPackage(const std::string& file, PackageKind kind, const std::string& version_ini,
                                    const std::string& key_file) {
    SignedPackage checked;
    checked.last = LastPackageSerial(version_ini, kind);
    checked.signature = qvp::CheckSignedPackage(qvp::OsPath(file), kind, InstalledProduct(version_ini),
                                                qvp::OsPath(key_file), &checked.serial);
    return checked;
}

long InstalledProduct(const std::string& version_ini) {
    return static_cast<long>(
        static_cast<int>(GetPrivateProfileInt("SYSTEM", "ProductID", 0, qvp::ResolvePath(version_ini).c_str())));
}

uint64_t LastPackageSerial(const std::string& version_ini, PackageKind kind) {
    char text[32] = {};
    GetPrivateProfileString(kSerialSection, SerialKey(kind), "", text, sizeof text,
                            qvp::ResolvePath(version_ini).c_str());
    uint64_t serial = 0;
    const char* end = text + std::char_traits<char>::length(text);
    // Anything but a number is no record: nothing was applied under it.
    return std::from_chars(text, end, serial).ptr == end ? serial : 0;
}

qvp::ProfileEntry PackageSerialEntry(PackageKind kind, uint64_t serial) {
    return {kSerialSection, SerialKey(kind), std::to_string(serial)};
}

bool IsOfferableVersion(const std::string& offered, const std::string& current) {
    // A release older than the installed one is never offered: the updater would refuse it.
    return qvp::IsPlainVersion(offered) && (current.empty() || qvp::CompareVersions(offered, current) > 0);
}

}  // namespace qvterm
