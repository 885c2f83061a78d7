#include "terminal/package_trust.h"

#include <sodium.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

namespace qvterm {

namespace {

bool ReadAll(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool ReadKey(const std::string& key_file, unsigned char (&key)[crypto_sign_PUBLICKEYBYTES]) {
    std::vector<unsigned char> text;
    if (!ReadAll(key_file, text)) {
        return false;
    }
    while (!text.empty() && std::isspace(text.back())) {
        text.pop_back();
    }
    size_t used = 0;
    return text.size() == 2 * crypto_sign_PUBLICKEYBYTES &&
           sodium_hex2bin(key, sizeof key, reinterpret_cast<const char*>(text.data()), text.size(), nullptr, &used,
                          nullptr) == 0 &&
           used == sizeof key;
}

}  // namespace

Signature CheckPackageSignature(const std::string& file, const std::string& key_file) {
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (sodium_init() < 0 || !ReadKey(key_file, key)) {
        return Signature::NoKey;
    }
    std::vector<unsigned char> sig;
    if (!ReadAll(file + ".sig", sig)) {
        return Signature::Missing;
    }
    std::vector<unsigned char> body;
    if (sig.size() != crypto_sign_BYTES || !ReadAll(file, body)) {
        return Signature::Bad;
    }
    return crypto_sign_verify_detached(sig.data(), body.data(), body.size(), key) == 0 ? Signature::Good
                                                                                        : Signature::Bad;
}

bool IsOfferableVersion(const std::string& offered, const std::string& current) {
    if (offered.empty() || offered.size() > 29) {
        return false;
    }
    for (unsigned char c : offered) {
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    if (offered.size() != current.size()) {
        return true;
    }
    for (size_t i = 0; i < offered.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(offered[i])) != std::tolower(static_cast<unsigned char>(current[i]))) {
            return true;
        }
    }
    return false;
}

}  // namespace qvterm
