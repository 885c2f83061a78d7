/*
 * Checks the DES block cipher and the functions built on it. des64x is tested first against known
 * answers: Setkey prepares the round keys, then Encrypt and Decrypt change eight bytes in place.
 * sen_encrypt and sen_decrypt are then compared with chaining and padding done by hand on des64x,
 * including input that must be refused. The last tests cover sen_strtokey, which folds a text into
 * key bytes the caller has already filled.
 */
#include "base/des.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/fstr.h"

namespace {

using namespace qvb;

// A malformed constant fails the test here with its text, though the helper still returns whatever
// was parsed.
bbdata_t hex(const char* text) {
    bbdata_t out;
    EXPECT_TRUE(fstr_parse_hexstr(out, text)) << text;
    return out;
}

std::string hex_of(const unsigned char* p, int n) {
    return fstr_create_hexstr(p, n);
}

// The same key as in the first row of the vector table, so the answers there hold for it too.
const unsigned char kKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
const unsigned char kIv[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};

TEST(Des, PublishedVectorsBothWays) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        // NBS variable-plaintext and variable-key known answers.
        {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
        {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
        {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
        {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
        // Parity bits do not matter: 0000000000000000 is the same key as 0101010101010101.
        {"0000000000000000", "8000000000000000", "95F8A5E5DD31D900"},
    };
    for (const Case& c : cases) {
        bbdata_t key = hex(c.key);
        bbdata_t block = hex(c.plain);
        des64x des;
        des.Setkey(key.get_ptr());
        des.Encrypt(block.get_ptr());
        EXPECT_EQ(hex_of(block.get_ptr(), 8), c.cipher) << c.key << " / " << c.plain;
        // The block now holds the ciphertext, because Encrypt worked in place, so Decrypt must
        // bring back the plain text.
        des.Decrypt(block.get_ptr());
        EXPECT_EQ(hex_of(block.get_ptr(), 8), c.plain) << c.key << " / " << c.cipher;
    }
}

TEST(Des, CopiesKeepTheRoundKeys) {
    des64x des;
    des.Setkey(kKey);
    des64x copy;
    // The copy never gets a Setkey of its own; it must encrypt with the round keys taken over by
    // the assignment.
    copy = des;
    bbdata_t block = hex("0123456789ABCDEF");
    copy.Encrypt(block.get_ptr());
    EXPECT_EQ(hex_of(block.get_ptr(), 8), "85E813540F0AB405");
}

TEST(Des, CbcWithPaddingKnownAnswer) {
    // Two blocks: "12345678" then eight bytes of padding 08, each chained on the one before.
    bbdata_t data = sen_encrypt("12345678", kKey, kIv);
    ASSERT_EQ(data.get_len(), 16u);
    unsigned char block[8];
    des64x des;
    des.Setkey(kKey);
    for (int i = 0; i < 8; ++i) {
        // In CBC the first block is mixed with the start vector before it is enciphered.
        block[i] = static_cast<unsigned char>("12345678"[i] ^ kIv[i]);
    }
    des.Encrypt(block);
    EXPECT_EQ(0, std::memcmp(block, data.get_ptr(), 8));
    for (int i = 0; i < 8; ++i) {
        // block still holds the first ciphertext, so this mixes it with the padding value 8 to
        // form the input of the second block.
        block[i] = static_cast<unsigned char>(8 ^ block[i]);
    }
    des.Encrypt(block);
    EXPECT_EQ(0, std::memcmp(block, data.get_ptr() + 8, 8));
}

TEST(Des, EncryptPadsToWholeBlocksAndDecryptRestores) {
    struct Case {
        size_t length;
        uint32_t enciphered;
    };
    // Padding is added even to whole blocks, so the size is (length / 8 + 1) * 8: 7 gives 8, 8
    // gives 16 and 1000 gives 1008.
    const Case cases[] = {{0, 8}, {1, 8}, {7, 8}, {8, 16}, {9, 16}, {15, 16}, {16, 24}, {1000, 1008}};
    for (const Case& c : cases) {
        std::string text;
        for (size_t i = 0; i < c.length; ++i) {
            // 37 is odd, so the low byte runs through all 256 values within the 1000-byte text,
            // zero included.
            text.push_back(static_cast<char>(i * 37 + 1));
        }
        bbdata_t data = sen_encrypt(text, kKey, kIv);
        EXPECT_EQ(data.get_len(), c.enciphered) << c.length;
        std::string back = "junk";
        ASSERT_TRUE(sen_decrypt(back, data, kKey, kIv)) << c.length;
        EXPECT_EQ(back, text) << c.length;
    }
    // The empty text enciphers one block of eight padding bytes of value 8.
    bbdata_t empty = sen_encrypt("", kKey, kIv);
    des64x des;
    des.Setkey(kKey);
    // Decrypt undoes only the cipher, so the start vector is still mixed in and the check below
    // removes it.
    des.Decrypt(empty.get_ptr());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(empty.get_ptr()[i] ^ kIv[i], 8) << i;
    }
}

TEST(Des, DecryptRefusesBadInput) {
    std::string text = "unchanged";
    EXPECT_FALSE(sen_decrypt(text, bbdata_t(), kKey, kIv)) << "empty data";
    EXPECT_FALSE(sen_decrypt(text, bbdata_t(12u), kKey, kIv)) << "not whole blocks";

    // Blocks whose deciphered last byte is 0 or 9.
    for (unsigned char last : {0, 9, 255}) {
        unsigned char plain[8] = {1, 2, 3, 4, 5, 6, 7, last};
        // Mixing in the start vector and enciphering by hand makes sen_decrypt arrive at exactly
        // these bytes. Valid padding is 1 to 8, so 0, 9 and 255 must be refused.
        for (int i = 0; i < 8; ++i) {
            plain[i] ^= kIv[i];
        }
        des64x des;
        des.Setkey(kKey);
        des.Encrypt(plain);
        EXPECT_FALSE(sen_decrypt(text, bbdata_t(plain, 8), kKey, kIv)) << "last byte " << int(last);
    }
    // The same string went through every refused call, so none of them may touch the output.
    EXPECT_EQ(text, "unchanged");
}

TEST(Des, StrToKeyIsDeterministicAndSensitive) {
    auto fold = [](const char* text, unsigned char start, unsigned char length = 8) {
        unsigned char key[8];
        // The fold mixes into what the key already holds, so the start bytes are part of the input
        // and must be set.
        std::memset(key, start, sizeof key);
        sen_strtokey(text, key, length);
        return hex_of(key, 8);
    };
    const std::string base = fold("user01", 0x11);
    EXPECT_EQ(fold("user01", 0x11), base);
    EXPECT_NE(fold("user02", 0x11), base) << "a character";
    EXPECT_NE(fold("user01x", 0x11), base) << "the length";
    EXPECT_NE(fold("user0", 0x11), base) << "the length";
    EXPECT_NE(fold("user01", 0x12), base) << "the starting bytes";
    EXPECT_NE(fold("", 0x11), fold("", 0x12)) << "an empty text is one pass with 0";

    // Only the first length bytes are touched.
    unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // With length 4 the bytes from index 4 on must keep their 5 to 8.
    sen_strtokey("abc", key, 4);
    EXPECT_EQ(key[4], 5);
    EXPECT_EQ(key[7], 8);
}

TEST(Des, StrToKeyFollowsTheFold) {
    // One pass by hand, with the constants the fold is defined with.
    unsigned char key[2] = {0x10, 0x20};
    unsigned char expected[2] = {0x10, 0x20};
    // The text "A" takes two passes, one for the letter and a closing one with 0.
    for (unsigned char c : {static_cast<unsigned char>('A'), static_cast<unsigned char>(0)}) {
        for (int i = 0; i < 2; ++i) {
            // The byte before the first is the last one, so index 0 uses expected[1]. Index 1 then
            // uses expected[0] as already changed in this pass, so the order of the loop matters.
            unsigned char prev = expected[i == 0 ? 1 : 0];
            unsigned char v =
                static_cast<unsigned char>((prev ^ expected[i] ^ c) * kStrToKeyMultiplier + kStrToKeyAddend);
            // Swaps the two halves of the byte: 0x3A becomes 0xA3.
            expected[i] = static_cast<unsigned char>(v << 4 | v >> 4);
        }
    }
    sen_strtokey("A", key, 2);
    EXPECT_EQ(key[0], expected[0]);
    EXPECT_EQ(key[1], expected[1]);
}

}  // namespace
