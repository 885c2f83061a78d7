#include "platform/sys/package_signature.h"

#include <sodium.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

namespace qvp {

namespace {

bool ReadAll(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool ReadKey(const std::string& key_file, unsigned char (&key)[crypto_sign_PUBLICKEYBYTES]) {
    std::string text;
    if (!ReadAll(key_file, text)) {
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

}  // namespace

Signature CheckDetachedSignature(std::string_view bytes, const std::string& sig_file, const std::string& key_file) {
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (sodium_init() < 0 || !ReadKey(key_file, key)) {
        return Signature::NoKey;
    }
    std::string sig;
    if (!ReadAll(sig_file, sig)) {
        return Signature::Missing;
    }
    if (sig.size() != crypto_sign_BYTES) {
        return Signature::Bad;
    }
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       key) == 0
               ? Signature::Good
               : Signature::Bad;
}

Signature CheckPackageSignature(const std::string& file, const std::string& key_file) {
    std::string body;
    const bool read = ReadAll(file, body);
    const Signature checked = CheckDetachedSignature(body, file + ".sig", key_file);
    // An unreadable package is no signed one, unless there was nothing to check it with.
    return read || checked == Signature::NoKey || checked == Signature::Missing ? checked : Signature::Bad;
}

}  // namespace qvp
