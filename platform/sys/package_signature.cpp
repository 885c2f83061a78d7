#include "platform/sys/package_signature.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"

namespace qvp {

namespace {

enum class Read { Done, Absent, Refused };

// The whole of a plain file no larger than max. It is opened without following a link (unless
// follow) and without waiting (a FIFO or a device is refused as it stands) and measured before
// it is read.
Read ReadPlainFile(const std::string& path, std::string& out, size_t max, bool follow = false) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW) | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? Read::Absent : Read::Refused;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max) {
        return Read::Refused;
    }
    out.clear();
    out.reserve(static_cast<size_t>(st.st_size));
    // Bounded also while reading: the file may grow after it was measured.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 || static_cast<size_t>(n) > max - out.size()) {
            return Read::Refused;
        }
        if (n == 0) {
            return Read::Done;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

// A key file holds 64 hexadecimal digits and perhaps a line end.
constexpr size_t kKeyFileMax = 256;
// A manifest of the terminal's own packages is four short lines.
constexpr size_t kManifestMax = 512;

bool ReadKey(const std::string& key_file, unsigned char (&key)[crypto_sign_PUBLICKEYBYTES]) {
    std::string text;
    if (ReadPlainFile(key_file, text, kKeyFileMax) != Read::Done) {
        return false;
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    size_t used = 0;
    return text.size() == 2 * crypto_sign_PUBLICKEYBYTES &&
           sodium_hex2bin(key, sizeof key, text.data(), text.size(), nullptr, &used, nullptr) == 0 &&
           used == sizeof key;
}

// The signature file, at most max bytes: missing, refused (too large, not a plain file) or read.
Signature ReadSignature(const std::string& sig_file, std::string& sig, size_t max) {
    switch (ReadPlainFile(sig_file, sig, max)) {
        case Read::Absent:
            return Signature::Missing;
        case Read::Refused:
            return Signature::Bad;
        case Read::Done:
            break;
    }
    return Signature::Good;
}

bool Verified(std::string_view message, std::string_view sig, const unsigned char* key) {
    return sig.size() == crypto_sign_BYTES &&
           crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       key) == 0;
}

std::string Sha512Hex(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha512_BYTES];
    crypto_hash_sha512(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[2 * crypto_hash_sha512_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

const char* ManifestHeader(PackageKind kind) {
    switch (kind) {
        case PackageKind::Skin:
            return "QVTerminal skin package";
        case PackageKind::Refresh:
            return "QVTerminal refresh package";
        case PackageKind::RunOnce:
            return "QVTerminal run-once batch";
    }
    return "";
}

// The serial a manifest of kind for product states; false when it is no such manifest. Whether
// the rest is as it must be is seen by building the manifest again from it.
bool StatedSerial(std::string_view manifest, PackageKind kind, long product, uint64_t& serial) {
    const std::string head =
        std::string(ManifestHeader(kind)) + "\nproduct " + std::to_string(product) + "\nserial ";
    if (manifest.substr(0, head.size()) != head) {
        return false;
    }
    const char* first = manifest.data() + head.size();
    const auto [end, error] = std::from_chars(first, manifest.data() + manifest.size(), serial);
    return error == std::errc() && end != first;
}

bool IsDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsVersionDigit(char c) {
    return c >= '0' && c <= '9';
}

// The next run of digits or of other characters, the separators '.', '-' and '_' skipped.
std::string_view NextPart(std::string_view& rest) {
    while (!rest.empty() && (rest.front() == '.' || rest.front() == '-' || rest.front() == '_')) {
        rest.remove_prefix(1);
    }
    size_t end = 0;
    const bool digits = !rest.empty() && IsVersionDigit(rest.front());
    while (end < rest.size() && rest[end] != '.' && rest[end] != '-' && rest[end] != '_' &&
           IsVersionDigit(rest[end]) == digits) {
        ++end;
    }
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end);
    return part;
}

// Numbers as numbers; text ignoring ASCII case; text before a number.
int ComparePart(std::string_view a, std::string_view b) {
    const bool x_digits = IsDigits(a), y_digits = IsDigits(b);
    if (x_digits != y_digits) {
        return x_digits ? 1 : -1;
    }
    if (x_digits) {
        while (a.size() > 1 && a.front() == '0') {
            a.remove_prefix(1);
        }
        while (b.size() > 1 && b.front() == '0') {
            b.remove_prefix(1);
        }
        if (a.size() != b.size()) {
            return a.size() < b.size() ? -1 : 1;
        }
        return a == b ? 0 : (a < b ? -1 : 1);
    }
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

bool IsPlainVersion(std::string_view version) {
    if (version.empty() || version.size() > 29 || version == "." || version == "..") {
        return false;
    }
    return std::all_of(version.begin(), version.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

int CompareVersions(std::string_view a, std::string_view b) {
    for (;;) {
        const std::string_view x = NextPart(a), y = NextPart(b);
        if (x.empty() || y.empty()) {
            if (x.empty() == y.empty()) {
                return 0;
            }
            // Past the shorter one's end a number makes a later release ("2.0.1"), text an
            // earlier one ("2.0-rc1", "2.0a" before "2.0").
            const std::string_view more = x.empty() ? y : x;
            const int longer = IsDigits(more) ? 1 : -1;
            return x.empty() ? -longer : longer;
        }
        const int order = ComparePart(x, y);
        if (order != 0) {
            return order;
        }
    }
}

std::string UpdateManifest(std::string_view version, std::string_view bytes) {
    if (sodium_init() < 0) {
        return {};
    }
    return "QVPatcher update package\nversion " + std::string(version) + "\nsha512 " + Sha512Hex(bytes) + "\n";
}

Signature CheckUpdateSignature(std::string_view version, std::string_view bytes, const std::string& sig_file,
                               const std::string& key_file) {
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (sodium_init() < 0 || !ReadKey(key_file, key)) {
        return Signature::NoKey;
    }
    std::string sig;
    const Signature read = ReadSignature(sig_file, sig, crypto_sign_BYTES);
    if (read != Signature::Good) {
        return read;
    }
    return Verified(UpdateManifest(version, bytes), sig, key) ? Signature::Good : Signature::Bad;
}

Signature CheckUpdatePackage(const std::string& file, std::string_view version, const std::string& key_file) {
    std::string body;
    const bool read = ReadPlainFile(file, body, SIZE_MAX) == Read::Done;
    const Signature checked = CheckUpdateSignature(version, body, file + ".sig", key_file);
    // An unreadable package is no signed one, unless there was nothing to check it with.
    return read || checked == Signature::NoKey || checked == Signature::Missing ? checked : Signature::Bad;
}

std::string PackageManifest(PackageKind kind, long product, uint64_t serial, std::string_view bytes) {
    if (sodium_init() < 0) {
        return {};
    }
    return std::string(ManifestHeader(kind)) + "\nproduct " + std::to_string(product) + "\nserial " +
           std::to_string(serial) + "\nsha512 " + Sha512Hex(bytes) + "\n";
}

Signature CheckPackageSignature(PackageKind kind, long product, std::string_view bytes, const std::string& sig_file,
                                const std::string& key_file, uint64_t* serial) {
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (sodium_init() < 0 || !ReadKey(key_file, key)) {
        return Signature::NoKey;
    }
    std::string file;
    const Signature read = ReadSignature(sig_file, file, kManifestMax + crypto_sign_BYTES);
    if (read != Signature::Good) {
        return read;
    }
    if (file.size() <= crypto_sign_BYTES) {
        return Signature::Bad;
    }
    const std::string_view manifest = std::string_view(file).substr(0, file.size() - crypto_sign_BYTES);
    const std::string_view sig = std::string_view(file).substr(manifest.size());
    uint64_t stated = 0;
    if (!StatedSerial(manifest, kind, product, stated) ||
        manifest != PackageManifest(kind, product, stated, bytes) || !Verified(manifest, sig, key)) {
        return Signature::Bad;
    }
    if (serial) {
        *serial = stated;
    }
    return Signature::Good;
}

Signature CheckSignedPackage(const std::string& file, PackageKind kind, long product, const std::string& key_file,
                             uint64_t* serial) {
    std::string body;
    const bool read = ReadPlainFile(file, body, SIZE_MAX) == Read::Done;
    const Signature checked = CheckPackageSignature(kind, product, body, file + ".sig", key_file, serial);
    return read || checked == Signature::NoKey || checked == Signature::Missing ? checked : Signature::Bad;
}

const char* PackageSerialKey(PackageKind kind) {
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

bool ParseSerial(std::string_view text, uint64_t& serial) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars alone would take "5x" as 5; a sign it refuses, a value past 2^64 it reports.
    if (!IsDigits(text) || std::from_chars(text.data(), end, value).ec != std::errc()) {
        return false;
    }
    serial = value;
    return true;
}

namespace {

bool PlainName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// What of the entries hides the serials from the reader: a line naming their section taken for
// an entry of another (what stood before its '[' kept it from being a header), or a key of their
// section that is no plain name (what stands before it is part of the key). Empty when none.
std::string HiddenSerials(const std::vector<ProfileEntry>& entries) {
    const std::string header = AsciiLower("[" + std::string(kPackageSerialSection) + "]");
    for (const ProfileEntry& e : entries) {
        if (AsciiCompareNoCase(e.section, kPackageSerialSection) == 0 ? !PlainName(e.key)
                                                                       : AsciiLower(e.key).find(header) !=
                                                                             std::string::npos) {
            return "a line \"" + e.key + "\" in [" + e.section + "]";
        }
    }
    return {};
}

// The record's text as read: its entries, and what of it cannot be read whole.
AppliedRecord RecordOf(std::string_view bytes) {
    AppliedRecord record;
    ParseProfileEntries(bytes, record.entries);
    record.damage = UnreadProfileText(bytes);
    if (record.damage.empty()) {
        record.damage = HiddenSerials(record.entries);
    }
    record.whole = record.damage.empty();
    return record;
}

}  // namespace

AppliedRecord ReadAppliedRecord(const std::string& version_ini) {
    std::string bytes;
    switch (ReadPlainFile(OsPath(version_ini), bytes, kAppliedRecordMax, true)) {
        case Read::Absent:
            return {};
        case Read::Refused: {
            AppliedRecord record;
            record.whole = false;
            record.damage = "it cannot be read as a plain file of at most " + std::to_string(kAppliedRecordMax) +
                            " bytes";
            return record;
        }
        case Read::Done:
            break;
    }
    return RecordOf(bytes);
}

std::string UnreadRecordEntry(const ProfileEntry& entry) {
    // Judged as the reader judges a record holding that line; what damages a record is in the line
    // itself and its section, whatever stands around it.
    const std::string line = entry.key + "=" + entry.value;
    const AppliedRecord record = RecordOf("[" + entry.section + "]\n" + line + "\n");
    if (!record.whole) {
        return record.damage;
    }
    if (record.entries.size() != 1 || record.entries[0].section != entry.section ||
        record.entries[0].key != entry.key || record.entries[0].value != entry.value) {
        return "the line \"" + line + "\" reads back as another entry";
    }
    return {};
}

AppliedSerial ReadAppliedSerial(const std::string& version_ini, PackageKind kind) {
    AppliedSerial applied;
    const AppliedRecord record = ReadAppliedRecord(version_ini);
    applied.whole = record.whole;
    applied.damage = record.damage;
    // Each key is listed once, with the value the profile functions read for it.
    for (const ProfileEntry& e : record.entries) {
        if (AsciiCompareNoCase(e.section, kPackageSerialSection) == 0 &&
            AsciiCompareNoCase(e.key, PackageSerialKey(kind)) == 0) {
            applied.recorded = true;
            applied.value = e.value;
            applied.plain = ParseSerial(e.value, applied.serial);
            return applied;
        }
    }
    return applied;
}

std::string ContentDigest(std::string_view bytes) {
    if (sodium_init() < 0) {
        return {};
    }
    return Sha512Hex(bytes).substr(0, 32);
}

bool IsContentDigest(std::string_view text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace qvp
