// The inflate step under the announced-length cap.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "feed/session/messages/inflate_limit.h"

namespace {

// Compresses a known text and checks when NM_bInflate accepts it, depending on the announced
// length and the cap. The cap is library state set through NM_SetMaxUncompressedLength and
// outlasts a test, so the fixture puts the default back after each one.
std::vector<uint8_t> pack(const std::string& text) {
    // The worst-case size comes first; compress2 then sets n to the bytes really written, and the
    // resize cuts the rest.
    uLongf n = compressBound(text.size());
    std::vector<uint8_t> out(n);
    EXPECT_EQ(compress2(out.data(), &n, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6), Z_OK);
    out.resize(n);
    return out;
}

class Inflate : public ::testing::Test {
protected:
    void TearDown() override { NM_SetMaxUncompressedLength(kDefaultMaxUncompressedLength); }
};

TEST_F(Inflate, TheCapDefaultsTo64MiB) {
    EXPECT_EQ(NM_GetMaxUncompressedLength(), 64u << 20);
}

TEST_F(Inflate, AnnouncedLengthsDecideTheOutcome) {
    const std::string text(1000, 'q');
    const std::vector<uint8_t> packed = pack(text);
    struct Case {
        const char* name;
        uint32_t announced;
        uint32_t cap;
        bool ok;
        uint32_t length;
    };
    // The cap is inclusive: 1000 passes under a cap of 1000 and fails under 999. An announcement
    // may exceed the real length, but not fall short of it.
    const Case cases[] = {
        {"exact", 1000, kDefaultMaxUncompressedLength, true, 1000},
        {"announced longer: the payload is what inflated", 1500, kDefaultMaxUncompressedLength, true, 1000},
        {"announced shorter: zlib runs out of room", 999, kDefaultMaxUncompressedLength, false, 0},
        {"announced above the cap", 1000, 999, false, 0},
        {"announced at the cap", 1000, 1000, true, 1000},
        {"a hostile 4 GiB announcement", 0xFFFFFFFFu, kDefaultMaxUncompressedLength, false, 0},
    };
    for (const Case& c : cases) {
        NM_SetMaxUncompressedLength(c.cap);
        qvb::bbdata_t out;
        EXPECT_EQ(NM_bInflate(packed.data(), static_cast<uint32_t>(packed.size()), c.announced, out), c.ok)
            << c.name;
        // A refused case has no output to compare, so its length of 0 is not looked at.
        if (c.ok) {
            ASSERT_EQ(out.get_len(), c.length) << c.name;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.get_ptr()), out.get_len()), text)
                << c.name;
        }
    }
}

TEST_F(Inflate, GarbageIsRefused) {
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    qvb::bbdata_t out;
    // The announced 100 is far below the cap, so it is the data that gets refused.
    EXPECT_FALSE(NM_bInflate(junk, sizeof junk, 100, out));
    EXPECT_FALSE(NM_bInflate(nullptr, 0, 100, out));
}

}  // namespace
