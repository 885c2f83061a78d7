// DES with the tables of FIPS 46-3 (bit 1 is the most significant bit of the first byte),
// and the string cipher on it. Stateless apart from a des64x's round keys.
#include "base/des.h"

#include <cstring>

namespace qvb {

namespace {

// clang-format off
const uint8_t kIP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17,  9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// The inverse of kIP: kIP puts input bit 58 first, and entry 58 here is 1, which sends it back.
const uint8_t kFP[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41,  9, 49, 17, 57, 25};

// Widens 32 bits to 48: each group of six is four bits of the half with the neighbouring bit on
// either side, wrapping round from 32 to 1.
const uint8_t kE[48] = {
    32,  1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,
     8,  9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25,
    24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32,  1};

const uint8_t kP[32] = {
    16,  7, 20, 21, 29, 12, 28, 17,  1, 15, 23, 26,  5, 18, 31, 10,
     2,  8, 24, 14, 32, 27,  3,  9, 19, 13, 30,  6, 22, 11,  4, 25};

// Bits 8, 16 and so on to 64 are absent, so the lowest bit of each key byte has no effect. The
// first 28 entries form one half of the key state, the last 28 the other.
const uint8_t kPC1[56] = {
    57, 49, 41, 33, 25, 17,  9,  1, 58, 50, 42, 34, 26, 18,
    10,  2, 59, 51, 43, 35, 27, 19, 11,  3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15,  7, 62, 54, 46, 38, 30, 22,
    14,  6, 61, 53, 45, 37, 29, 21, 13,  5, 28, 20, 12,  4};

// The first 24 entries draw only on bits 1 to 28 and the last 24 only on 29 to 56, so each half of
// the key state feeds its own half of the round key.
const uint8_t kPC2[48] = {
    14, 17, 11, 24,  1,  5,  3, 28, 15,  6, 21, 10,
    23, 19, 12,  4, 26,  8, 16,  7, 27, 20, 13,  2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, so after the last round both halves are back where they began.
const uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Each box is four rows of 16, the row chosen by the outer bits of its six.
const uint8_t kSBox[8][64] = {
    {14,  4, 13,  1,  2, 15, 11,  8,  3, 10,  6, 12,  5,  9,  0,  7,
      0, 15,  7,  4, 14,  2, 13,  1, 10,  6, 12, 11,  9,  5,  3,  8,
      4,  1, 14,  8, 13,  6,  2, 11, 15, 12,  9,  7,  3, 10,  5,  0,
     15, 12,  8,  2,  4,  9,  1,  7,  5, 11,  3, 14, 10,  0,  6, 13},
    {15,  1,  8, 14,  6, 11,  3,  4,  9,  7,  2, 13, 12,  0,  5, 10,
      3, 13,  4,  7, 15,  2,  8, 14, 12,  0,  1, 10,  6,  9, 11,  5,
      0, 14,  7, 11, 10,  4, 13,  1,  5,  8, 12,  6,  9,  3,  2, 15,
     13,  8, 10,  1,  3, 15,  4,  2, 11,  6,  7, 12,  0,  5, 14,  9},
    {10,  0,  9, 14,  6,  3, 15,  5,  1, 13, 12,  7, 11,  4,  2,  8,
     13,  7,  0,  9,  3,  4,  6, 10,  2,  8,  5, 14, 12, 11, 15,  1,
     13,  6,  4,  9,  8, 15,  3,  0, 11,  1,  2, 12,  5, 10, 14,  7,
      1, 10, 13,  0,  6,  9,  8,  7,  4, 15, 14,  3, 11,  5,  2, 12},
    { 7, 13, 14,  3,  0,  6,  9, 10,  1,  2,  8,  5, 11, 12,  4, 15,
     13,  8, 11,  5,  6, 15,  0,  3,  4,  7,  2, 12,  1, 10, 14,  9,
     10,  6,  9,  0, 12, 11,  7, 13, 15,  1,  3, 14,  5,  2,  8,  4,
      3, 15,  0,  6, 10,  1, 13,  8,  9,  4,  5, 11, 12,  7,  2, 14},
    { 2, 12,  4,  1,  7, 10, 11,  6,  8,  5,  3, 15, 13,  0, 14,  9,
     14, 11,  2, 12,  4,  7, 13,  1,  5,  0, 15, 10,  3,  9,  8,  6,
      4,  2,  1, 11, 10, 13,  7,  8, 15,  9, 12,  5,  6,  3,  0, 14,
     11,  8, 12,  7,  1, 14,  2, 13,  6, 15,  0,  9, 10,  4,  5,  3},
    {12,  1, 10, 15,  9,  2,  6,  8,  0, 13,  3,  4, 14,  7,  5, 11,
     10, 15,  4,  2,  7, 12,  9,  5,  6,  1, 13, 14,  0, 11,  3,  8,
      9, 14, 15,  5,  2,  8, 12,  3,  7,  0,  4, 10,  1, 13, 11,  6,
      4,  3,  2, 12,  9,  5, 15, 10, 11, 14,  1,  7,  6,  0,  8, 13},
    { 4, 11,  2, 14, 15,  0,  8, 13,  3, 12,  9,  7,  5, 10,  6,  1,
     13,  0, 11,  7,  4,  9,  1, 10, 14,  3,  5, 12,  2, 15,  8,  6,
      1,  4, 11, 13, 12,  3,  7, 14, 10, 15,  6,  8,  0,  5,  9,  2,
      6, 11, 13,  8,  1,  4, 10,  7,  9,  5,  0, 15, 14,  2,  3, 12},
    {13,  2,  8,  4,  6, 15, 11,  1, 10,  9,  3, 14,  5,  0, 12,  7,
      1, 15, 13,  8, 10,  3,  7,  4, 12,  5,  6, 11,  0, 14,  9,  2,
      7, 11,  4,  1,  9, 12, 14,  2,  0,  6, 10, 13, 15,  3,  5,  8,
      2,  1, 14,  7,  4, 10,  8, 13, 15, 12,  9,  0,  3,  5,  6, 11},
};
// clang-format on

// Bit i (1-based, FIPS numbering) of a width-bit value held right-aligned in a uint64_t.
uint64_t permute(uint64_t in, int in_width, const uint8_t* table, int out_width) {
    uint64_t out = 0;
    for (int i = 0; i < out_width; ++i) {
        // Table entries count from the top while shifts count from the bottom: in a 64-bit value,
        // bit 58 is reached by a shift of 6. The first entry ends up as the highest bit of the
        // result.
        out = out << 1 | (in >> (in_width - table[i]) & 1);
    }
    return out;
}

// The first byte becomes the most significant, which is what the bit numbering of the tables
// relies on; store64 is the exact reverse.
uint64_t load64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = v << 8 | p[i];
    }
    return v;
}

void store64(uint64_t v, unsigned char* p) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v);
        v >>= 8;
    }
}

uint32_t rotl28(uint32_t v, int n) {
    // v must fit in 28 bits. The mask removes what the left shift pushes past the top: 0x8000000
    // turned by 1 becomes 1.
    return (v << n | v >> (28 - n)) & 0x0FFFFFFF;
}

// The round function: widen the half to 48 bits, mix in the round key, replace each six bits by
// four through the boxes, then reorder the 32 bits that result.
uint32_t feistel(uint32_t r, uint64_t round_key) {
    uint64_t x = permute(r, 32, kE, 48) ^ round_key;
    uint32_t s = 0;
    for (int box = 0; box < 8; ++box) {
        unsigned six = static_cast<unsigned>(x >> (42 - 6 * box) & 0x3F);
        // The first and last of the six bits give the row, the middle four the column. For 101101
        // that is row 3 and column 6, and the first box yields 1.
        unsigned row = (six >> 4 & 2) | (six & 1);
        unsigned col = six >> 1 & 0x0F;
        s = s << 4 | kSBox[box][row * 16 + col];
    }
    return static_cast<uint32_t>(permute(s, 32, kP, 32));
}

void xor_block(unsigned char* block, const unsigned char* with) {
    for (int i = 0; i < 8; ++i) {
        block[i] ^= with[i];
    }
}

}  // namespace

// Reads 8 bytes of key and fills all sixteen round keys, replacing any earlier ones. It has to run
// before desData, which only reads them.
void des64x::Setkey(const unsigned char* key) {
    uint64_t cd = permute(load64(key), 64, kPC1, 56);
    uint32_t c = static_cast<uint32_t>(cd >> 28);
    uint32_t d = static_cast<uint32_t>(cd & 0x0FFFFFFF);
    for (int round = 0; round < 16; ++round) {
        // The rotation builds up from round to round, since each round key is picked from the
        // halves as the round before left them.
        c = rotl28(c, kShifts[round]);
        d = rotl28(d, kShifts[round]);
        uint64_t k = permute(static_cast<uint64_t>(c) << 28 | d, 56, kPC2, 48);
        // Stored highest byte first; desData puts the 48 bits together again in the same order.
        for (int i = 5; i >= 0; --i) {
            m_round_keys[round][i] = static_cast<uint8_t>(k);
            k >>= 8;
        }
    }
}

// Mode 0 encrypts and any other value decrypts. The whole input block is loaded before anything is
// stored, so in and out may be the same address, as both callers below use it.
void des64x::desData(int mode, const unsigned char* in, unsigned char* out) const {
    uint64_t block = permute(load64(in), 64, kIP, 64);
    uint32_t l = static_cast<uint32_t>(block >> 32);
    uint32_t r = static_cast<uint32_t>(block);
    for (int round = 0; round < 16; ++round) {
        // Decryption is the same sequence of rounds with the keys taken from last to first.
        const uint8_t* rk = m_round_keys[mode == 0 ? round : 15 - round];
        uint64_t k = 0;
        for (int i = 0; i < 6; ++i) {
            k = k << 8 | rk[i];
        }
        uint32_t next = l ^ feistel(r, k);
        l = r;
        r = next;
    }
    // The halves are swapped once more before the final permutation.
    store64(permute(static_cast<uint64_t>(r) << 32 | l, 64, kFP, 64), out);
}

// Cipher block chaining: each plain block is mixed with the cipher block before it, the first with
// iv, and then encrypted. Both key and iv must supply 8 bytes.
bbdata_t sen_encrypt(const std::string& text, const unsigned char* key, const unsigned char* iv) {
    // Buffers have 32-bit lengths, and the padding needs up to one more block.
    if (text.size() > UINT32_MAX - 8) {
        throw qv_except(QVE_BADARG);
    }
    uint32_t len = static_cast<uint32_t>(text.size());
    // There is at least one byte of padding, and each padding byte holds the padding's length.
    // Five bytes of text give a total of 8 and a pad of 3; eight give 16 and a pad of 8.
    uint32_t total = len / 8 * 8 + 8;
    uint8_t pad = static_cast<uint8_t>(total - len);
    bbdata_t data(total);
    uint8_t* bytes = data.get_ptr();
    std::memcpy(bytes, text.data(), len);
    std::memset(bytes + len, pad, pad);
    des64x des;
    des.Setkey(key);
    const unsigned char* chain = iv;
    for (uint32_t off = 0; off < total; off += 8) {
        xor_block(bytes + off, chain);
        des.desData(0, bytes + off, bytes + off);
        // The block was encrypted in place, so this points at ciphertext, ready for the next round
        // of mixing.
        chain = bytes + off;
    }
    return data;
}

// Undoes sen_encrypt, given the same key and iv. On false, text keeps its former value, as it is
// assigned only at the end.
bool sen_decrypt(std::string& text, const bbdata_t& data, const unsigned char* key, const unsigned char* iv) {
    uint32_t len = data.get_len();
    // Encrypted data is a whole number of blocks and never empty; the read of the last byte
    // further down depends on that.
    if (len == 0 || len % 8 != 0) {
        return false;
    }
    // A real copy of the bytes. Copying the handle would share the block, and decrypting in place
    // would then overwrite the caller's data.
    bbdata_t plain(data.get_ptr(), len);
    uint8_t* bytes = plain.get_ptr();
    des64x des;
    des.Setkey(key);
    // Last block first, so each block's predecessor is still ciphertext when it is needed.
    for (uint32_t off = len; off != 0; off -= 8) {
        uint8_t* block = bytes + off - 8;
        des.desData(1, block, block);
        xor_block(block, off == 8 ? iv : block - 8);
    }
    uint8_t pad = bytes[len - 1];
    // The range keeps len - pad from going below zero, as len is at least 8 here. A pad of 8 on a
    // single block gives an empty text.
    if (pad < 1 || pad > 8) {
        return false;
    }
    text.assign(reinterpret_cast<const char*>(bytes), len - pad);
    return true;
}

// Stirs the text into what key already holds, so the caller must set those bytes first, and the
// same start is needed to get the same key again.
void sen_strtokey(const char* text, unsigned char* key, unsigned char length) {
    if (length == 0) {
        return;
    }
    const char* p = text;
    // The test comes after the pass, so the closing zero is stirred in too and an empty text still
    // changes the key once.
    do {
        uint8_t c = static_cast<uint8_t>(*p);
        for (unsigned i = 0; i < length; ++i) {
            // The first byte takes the last one as its neighbour, while later bytes take one
            // already changed in this pass, so the order of the loop matters.
            uint8_t prev = key[i == 0 ? length - 1 : i - 1];
            uint8_t v = static_cast<uint8_t>((prev ^ key[i] ^ c) * kStrToKeyMultiplier + kStrToKeyAddend);
            // Swaps the two halves of the byte: A7 becomes 7A.
            key[i] = static_cast<uint8_t>(v << 4 | v >> 4);
        }
    } while (*p++ != '\0');
}

}  // namespace qvb
