// DES (FIPS 46-3) on single 8-byte blocks, and the string cipher of the logon exchange built
// on it: CBC with PKCS #5 padding, and a fold of a text into key bytes.
#pragma once

#include <cstdint>
#include <string>

#include "base/bbdata.h"
#include "base/core_export.h"

namespace qvb {

// The fold of sen_strtokey. Every party that derives the same key from the same text uses
// these same values, so they are fixed here and nowhere else.
inline constexpr uint8_t kStrToKeyMultiplier = 0x9D;
inline constexpr uint8_t kStrToKeyAddend = 0x5B;

class QV_CORE_API des64x {
public:
    des64x() = default;

    // The 16 round keys of an 8-byte key; the parity bits are ignored.
    void Setkey(const unsigned char* key);
    // One 8-byte block in place.
    void Encrypt(unsigned char* block) const { desData(0, block, block); }
    void Decrypt(unsigned char* block) const { desData(1, block, block); }

private:
    // mode 0 enciphers with round keys 1..16, mode 1 deciphers with 16..1; in may equal out.
    void desData(int mode, const unsigned char* in, unsigned char* out) const;

    friend bbdata_t sen_encrypt(const std::string&, const unsigned char*, const unsigned char*);
    friend bool sen_decrypt(std::string&, const bbdata_t&, const unsigned char*, const unsigned char*);

    uint8_t m_round_keys[16][6] = {};
};

// Text padded with 1..8 bytes of the pad length, then DES-CBC under key and iv (8 bytes each).
QV_CORE_API bbdata_t sen_encrypt(const std::string& text, const unsigned char* key, const unsigned char* iv);
// False, text unchanged, for empty data, a length not a multiple of 8, or a last byte outside
// 1..8 after deciphering.
QV_CORE_API bool sen_decrypt(std::string& text, const bbdata_t& data, const unsigned char* key, const unsigned char* iv);
// Folds text (its terminating zero included) into the length key bytes, whose content on
// entry takes part.
QV_CORE_API void sen_strtokey(const char* text, unsigned char* key, unsigned char length);

}  // namespace qvb
