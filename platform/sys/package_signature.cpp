#include "platform/sys/package_signature.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qvp {

namespace {

// The whole file, unless it is larger than max: a file is measured before it is read.
bool ReadAll(const std::string& path, std::string& out, size_t max) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > max) {
        return false;
    }
    // Bounded also while reading: the file may grow after it was measured.
    out.clear();
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        const size_t n = static_cast<size_t>(in.gcount());
        if (n > max - out.size()) {
            return false;
        }
        out.append(buffer, n);
    }
    return !in.bad();
}

// A key file holds 64 hexadecimal digits and perhaps a line end.
constexpr size_t kKeyFileMax = 256;

bool ReadKey(const std::string& key_file, unsigned char (&key)[crypto_sign_PUBLICKEYBYTES]) {
    std::string text;
    if (!ReadAll(key_file, text, kKeyFileMax)) {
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

// The signature file: missing, of the wrong size (checked before it is read) or its bytes.
Signature ReadSignature(const std::string& sig_file, std::string& sig) {
    std::error_code error;
    if (!std::filesystem::exists(sig_file, error)) {
        return Signature::Missing;
    }
    if (!ReadAll(sig_file, sig, crypto_sign_BYTES) || sig.size() != crypto_sign_BYTES) {
        return Signature::Bad;
    }
    return Signature::Good;
}

Signature Verify(std::string_view message, const std::string& sig_file, const std::string& key_file) {
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (sodium_init() < 0 || !ReadKey(key_file, key)) {
        return Signature::NoKey;
    }
    std::string sig;
    const Signature read = ReadSignature(sig_file, sig);
    if (read != Signature::Good) {
        return read;
    }
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       key) == 0
               ? Signature::Good
               : Signature::Bad;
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

Signature CheckDetachedSignature(std::string_view bytes, const std::string& sig_file, const std::string& key_file) {
    return Verify(bytes, sig_file, key_file);
}

Signature CheckPackageSignature(const std::string& file, const std::string& key_file) {
    std::string body;
    const bool read = ReadAll(file, body, SIZE_MAX);
    const Signature checked = CheckDetachedSignature(body, file + ".sig", key_file);
    // An unreadable package is no signed one, unless there was nothing to check it with.
    return read || checked == Signature::NoKey || checked == Signature::Missing ? checked : Signature::Bad;
}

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
    unsigned char digest[crypto_hash_sha512_BYTES];
    crypto_hash_sha512(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[2 * crypto_hash_sha512_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return "QVPatcher update package\nversion " + std::string(version) + "\nsha512 " + hex + "\n";
}

Signature CheckUpdateSignature(std::string_view version, std::string_view bytes, const std::string& sig_file,
                               const std::string& key_file) {
    if (sodium_init() < 0) {
        return Signature::NoKey;
    }
    return Verify(UpdateManifest(version, bytes), sig_file, key_file);
}

Signature CheckUpdatePackage(const std::string& file, std::string_view version, const std::string& key_file) {
    std::string body;
    const bool read = ReadAll(file, body, SIZE_MAX);
    const Signature checked = CheckUpdateSignature(version, body, file + ".sig", key_file);
    return read || checked == Signature::NoKey || checked == Signature::Missing ? checked : Signature::Bad;
}

}  // namespace qvp
