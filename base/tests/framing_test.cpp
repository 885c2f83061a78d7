// "SF" framing: composing, finding frames in a damaged or chunked stream, and reassembly.
#include "base/framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/xdate.h"
#include "platform/sys/tick.h"
#include "tests/support/install_tree.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The fixed logon id has four different bytes, so a test that compares raw header bytes also shows
// their order. uncompressed_len starts at 0, and tests that care about it set it afterwards.
STPacketInfo make_info(uint16_t func, uint32_t seq, uint8_t service, const std::string& symbol) {
    STPacketInfo info;
    info.function_no = func;
    info.tx_seq = seq;
    info.uncompressed_len = 0;
    info.logon_id = 0x01020304;
    info.service_id = service;
    info.symbol_id = symbol;
    return info;
}

// Builds a payload that can be recomputed from its length and salt, so a test need not keep what
// it sent. Since 131 * 256 is a multiple of 256, the first term repeats after 256 bytes; the i >>
// 8 term shifts each block, so a lost or swapped frame changes the result. With salt 0 the bytes
// start 0, 131, 6, 137. The salt counts modulo 256.
Bytes pattern(size_t n, uint32_t salt) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>((i * 131 + salt * 7 + (i >> 8)) & 0xFF);
    }
    return b;
}

// Copies the frames into plain vectors that can be indexed, cut and compared. A refused message
// marks the test as failed but does not stop it, so this helper suits messages that are expected
// to compose; the refusal tests call ComposePackage directly.
std::vector<Bytes> compose(const STPacketInfo& info, const Bytes& payload) {
    std::vector<qvb::bbdata_t> frames;
    EXPECT_TRUE(
        QVPacketCache::ComposePackage(info, payload.data(), static_cast<unsigned>(payload.size()), frames));
    std::vector<Bytes> out;
    for (const auto& f : frames) {
        out.emplace_back(f.get_ptr(), f.get_ptr() + f.get_len());
    }
    return out;
}

void append(Bytes& stream, const Bytes& more) {
    stream.insert(stream.end(), more.begin(), more.end());
}

struct Delivered {
    Bytes payload;
    STPacketInfo info;
};

// Calls GetPackage until it answers false, so one call collects what the bytes appended so far
// complete. msg is reused between rounds, which is why its bytes are copied into the result. A
// cache that gave up early at damaged bytes would show here as missing messages.
std::vector<Delivered> drain(QVPacketCache& cache) {
    std::vector<Delivered> out;
    qvb::bbdata_t msg;
    STPacketInfo info;
    while (cache.GetPackage(msg, info)) {
        out.push_back({Bytes(msg.get_ptr(), msg.get_ptr() + msg.get_len()), info});
    }
    return out;
}

// Feeds the stream in a single append to a cache of its own. The cache ends with the call, so a
// message still incomplete then is lost and nothing carries over to another call.
std::vector<Delivered> feed_all(const Bytes& stream) {
    QVPacketCache cache;
    cache.AppendData(stream.data(), static_cast<unsigned>(stream.size()));
    return drain(cache);
}

// Frame header fields at their offsets.
uint16_t frame_len(const Bytes& f) {
    // Low byte first: 0xB4 0x05 reads as 0x05B4, or 1460. The value counts the whole frame, header
    // and symbol included.
    return static_cast<uint16_t>(f[2] | (f[3] << 8));
}
uint8_t frame_segment(const Bytes& f) {
    // The low seven bits hold the segment number, counted from 1, and the top bit marks the last
    // frame. 0x83 is thus the third and last frame, 0x81 a message of one frame.
    return f[10];
}

}  // namespace

// Lost and refused messages are logged: the log's folders come from a throw-away install root.
class Framing : public ::testing::Test {
protected:
    // As a fixture member it is in place before the test body runs and goes after it, so caches
    // created in the body find their log folders even when their destructors log.
    const qvtest::InstallTree install_;
};

// A message without payload still needs a frame to announce it. The size is 20 fixed header bytes,
// 6 for the symbol and 1 for its NUL.
TEST_F(Framing, EmptyPayloadIsOneHeaderOnlyFrame) {
    const auto frames = compose(make_info(0x2048, 5, 1, "600000"), {});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 27u);
    EXPECT_EQ(frame_len(frames[0]), 27);
    EXPECT_EQ(frame_segment(frames[0]), 0x81);
    EXPECT_EQ(frames[0][0], 'S');
    EXPECT_EQ(frames[0][1], 'F');
    EXPECT_EQ(frames[0][26], 0);  // the symbol's NUL
}

// A frame holds at most 1460 bytes, and 27 of them go to header, symbol and NUL, leaving 1433 for
// payload. 3000 bytes split into 1433 + 1433 + 134, and 134 + 27 gives the last size of 161.
TEST_F(Framing, LargePayloadIsCutIntoFullFramesAndARest) {
    const auto frames = compose(make_info(1, 9, 1, "600000"), pattern(3000, 1));
    ASSERT_EQ(frames.size(), 3u);
    const unsigned sizes[] = {1460, 1460, 161};
    const uint8_t segments[] = {0x01, 0x02, 0x83};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].size(), sizes[i]) << "frame " << i;
        EXPECT_EQ(frame_len(frames[i]), sizes[i]) << "frame " << i;
        EXPECT_EQ(frame_segment(frames[i]), segments[i]) << "frame " << i;
    }
}

// Multi-byte fields get different values in their bytes, so a swapped order or shifted offset
// shows up in the comparison. The length 25 is 20 header bytes, 2 for the symbol, its NUL and 2 of
// payload.
TEST_F(Framing, HeaderFieldsAreLittleEndianAtTheirOffsets) {
    STPacketInfo info = make_info(0x2F08, 0xA1B2C3D4, 0x21, "AB");
    info.uncompressed_len = 0x11223344;
    const auto frames = compose(info, Bytes{9, 8});
    ASSERT_EQ(frames.size(), 1u);
    const Bytes expected = {'S',  'F',  25,   0,    0x08, 0x2F, 0xD4, 0xC3, 0xB2, 0xA1, 0x81, 0x44, 0x33,
                            0x22, 0x11, 0x04, 0x03, 0x02, 0x01, 0x21, 'A',  'B',  0,    9,    8};
    EXPECT_EQ(frames[0], expected);
}

TEST_F(Framing, SymbolThatLeavesNoRoomForPayloadIsRefused) {
    struct Case {
        size_t symbol_len;
        bool accepted;
    };
    // 20 header bytes + symbol + NUL: 1438 leaves one payload byte per frame, 1439 none.
    const Case cases[] = {{0, true}, {1438, true}, {1439, false}, {5000, false}};
    for (const Case& c : cases) {
        // Starts with two entries so that the check below proves a refusal empties the caller's
        // vector, rather than finding it empty from the start.
        std::vector<qvb::bbdata_t> frames(2);
        const Bytes payload = pattern(3, 2);
        const bool ok = QVPacketCache::ComposePackage(make_info(1, 1, 1, std::string(c.symbol_len, 'x')),
                                                      payload.data(), 3, frames);
        EXPECT_EQ(ok, c.accepted) << "symbol of " << c.symbol_len;
        EXPECT_EQ(frames.empty(), !c.accepted) << "symbol of " << c.symbol_len;
        // At 1438 characters the 3 payload bytes travel in three frames of one byte, so this round
        // trip also covers reassembly at the smallest room per frame.
        if (ok) {
            QVPacketCache cache;
            for (const auto& f : frames) {
                cache.AppendData(f.get_ptr(), f.get_len());
            }
            const auto got = drain(cache);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].payload, payload);
        }
    }
}

// On the wire the symbol ends at its NUL. With an embedded one, the symbol would seem to end after
// "60" and its remaining characters would be counted as payload.
TEST_F(Framing, SymbolWithNulIsRefused) {
    std::vector<qvb::bbdata_t> frames;
    // The explicit length 4 keeps the NUL inside the string. The literal is written in two pieces
    // because "\00" in one piece would be read as a single octal escape, and the final '0' would
    // be lost.
    EXPECT_FALSE(QVPacketCache::ComposePackage(make_info(1, 1, 1,
                                                         std::string("60\0"
                                                                     "0",
                                                                     4)),
                                               "x", 1, frames));
    EXPECT_TRUE(frames.empty());
}

// The seed is fixed, so a failure can be repeated with the same messages, garbage and chunk sizes.
// The stream is built completely first and then cut without regard to frame borders.
TEST_F(Framing, RandomChunksWithGarbageDeliverEveryMessageInOrder) {
    std::mt19937 rng(12345);
    std::vector<std::pair<STPacketInfo, Bytes>> sent;
    Bytes stream;
    // Garbage holds no "S" directly before an "F", so it never looks like a header.
    auto garbage = [&](size_t n) {
        Bytes g(n);
        for (auto& b : g) {
            b = static_cast<uint8_t>(rng() % 256);
            // Garbage may still end in 'S'. Together with the frame behind it that reads "SSF",
            // and the search has to settle on the second 'S'.
            if (b == 'F') {
                b = 'G';
            }
        }
        return g;
    };
    for (uint32_t i = 0; i < 300; ++i) {
        append(stream, garbage(rng() % 3 == 0 ? rng() % 40 : 0));
        // About a quarter of the messages may reach 8999 bytes and so take several frames; the
        // others stay below 300 and fit into one. A length of 0 can occur in both groups.
        const size_t len = rng() % 4 == 0 ? rng() % 9000 : rng() % 300;
        STPacketInfo info = make_info(static_cast<uint16_t>(i), 1000 + i, static_cast<uint8_t>(i % 7),
                                      std::string(rng() % 8, static_cast<char>('A' + i % 26)));
        // A value unrelated to the payload size: the framing has to carry this field as it was
        // given.
        info.uncompressed_len = i;
        Bytes payload = pattern(len, i);
        for (const auto& f : compose(info, payload)) {
            append(stream, f);
        }
        sent.emplace_back(info, std::move(payload));
    }
    append(stream, garbage(5));

    QVPacketCache cache;
    std::vector<Delivered> got;
    for (size_t pos = 0; pos < stream.size();) {
        // Takes 1 to 4096 bytes, limited to what is left, so the loop moves forward in each round
        // and ends exactly at the end of the stream.
        const size_t n = std::min<size_t>(1 + rng() % 4096, stream.size() - pos);
        cache.AppendData(stream.data() + pos, static_cast<unsigned>(n));
        pos += n;
        for (auto& d : drain(cache)) {
            got.push_back(std::move(d));
        }
    }
    // An assertion, because the loop below indexes got by the positions in sent.
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(got[i].payload, sent[i].second) << "message " << i;
        EXPECT_EQ(got[i].info.function_no, sent[i].first.function_no) << "message " << i;
        EXPECT_EQ(got[i].info.tx_seq, sent[i].first.tx_seq) << "message " << i;
        EXPECT_EQ(got[i].info.uncompressed_len, sent[i].first.uncompressed_len) << "message " << i;
        EXPECT_EQ(got[i].info.logon_id, sent[i].first.logon_id) << "message " << i;
        EXPECT_EQ(got[i].info.service_id, sent[i].first.service_id) << "message " << i;
        EXPECT_EQ(got[i].info.symbol_id, sent[i].first.symbol_id) << "message " << i;
    }
}

TEST_F(Framing, FrameSplitAtAnyByteIsFoundOnceTheRestArrives) {
    const Bytes payload = pattern(50, 3);
    const Bytes frame = compose(make_info(7, 70, 1, "000001"), payload)[0];
    // Covers cuts inside the magic, length, symbol and payload. Cut 0 appends nothing at first; a
    // cut at frame.size() is left out because the first append would then already deliver the
    // message.
    for (size_t cut = 0; cut < frame.size(); ++cut) {
        QVPacketCache cache;
        cache.AppendData(frame.data(), static_cast<unsigned>(cut));
        EXPECT_TRUE(drain(cache).empty()) << "cut at " << cut;
        cache.AppendData(frame.data() + cut, static_cast<unsigned>(frame.size() - cut));
        const auto got = drain(cache);
        ASSERT_EQ(got.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(got[0].payload, payload) << "cut at " << cut;
    }
}

TEST_F(Framing, DamagedHeadersLoseFourBytesAndTheNextFrameIsDelivered) {
    const Bytes good_payload = pattern(10, 4);
    const Bytes good = compose(make_info(2, 2, 1, "X"), good_payload)[0];
    struct Case {
        const char* what;
        Bytes prefix;
    };
    // 0xB5 0x05 is 1461, one above the largest frame. In the third case the symbol "ABC" ends with
    // its NUL at offset 23, so a frame needs at least 24 bytes, yet the length says 22. The last
    // two cases put an 'S' directly before the good header, which must not hide it.
    const Case cases[] = {
        {"length 1461", {'S', 'F', 0xB5, 0x05}},
        {"length 0", {'S', 'F', 0, 0}},
        {"length below the symbol's end",
         {'S', 'F', 22, 0, 1, 0, 1, 0, 0, 0, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'A', 'B', 'C', 0}},
        {"lone S before a header", {'S'}},
        {"S then not F", {'S', 'S', 'x', 'S'}},
    };
    for (const Case& c : cases) {
        Bytes stream = c.prefix;
        append(stream, good);
        // drain stops at the first false answer, so GetPackage has to step over the damage by
        // itself and reach the good frame within the same call.
        const auto got = feed_all(stream);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].payload, good_payload) << c.what;
    }
}

// GetPackage hands out one message per call even when more are complete. A receiver that called it
// once per receive would leave the second message waiting, so callers loop as drain does.
TEST_F(Framing, TwoMessagesInOneReceiveNeedTwoCalls) {
    Bytes stream;
    append(stream, compose(make_info(1, 1, 1, "A"), pattern(5, 1))[0]);
    append(stream, compose(make_info(1, 2, 1, "B"), pattern(6, 2))[0]);
    QVPacketCache cache;
    cache.AppendData(stream.data(), static_cast<unsigned>(stream.size()));
    qvb::bbdata_t msg;
    STPacketInfo info;
    EXPECT_TRUE(cache.GetPackage(msg, info));
    EXPECT_EQ(info.symbol_id, "A");
    EXPECT_TRUE(cache.GetPackage(msg, info));
    EXPECT_EQ(info.symbol_id, "B");
    EXPECT_FALSE(cache.GetPackage(msg, info));
}

// Segment numbers have seven bits, so frame n carries n modulo 128: frame 127 has 127, frame 128
// has 0 and frame 129 has 1 again. The last one, 200, gives 72 plus the last-frame bit. Neither a
// 0 nor a second 1 may be taken for the start of a new message.
TEST_F(Framing, MessageOf200SegmentsWrapsItsSegmentNumbers) {
    // Empty symbol: 1439 payload bytes per frame.
    const Bytes payload = pattern(199 * 1439 + 5, 9);
    const auto frames = compose(make_info(3, 33, 0, ""), payload);
    ASSERT_EQ(frames.size(), 200u);
    EXPECT_EQ(frame_segment(frames[126]), 127);
    EXPECT_EQ(frame_segment(frames[127]), 0);
    EXPECT_EQ(frame_segment(frames[128]), 1);
    EXPECT_EQ(frame_segment(frames[199]), 0x80 | 72);
    Bytes stream;
    for (const auto& f : frames) {
        append(stream, f);
    }
    const auto got = feed_all(stream);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, payload);
}

// Once the order breaks, the remaining frames of that sequence go too, even when they would fit
// again, as in the repeated segment. The following message has its own sequence and must come
// through untouched.
TEST_F(Framing, BrokenSegmentOrderLosesTheWholeMessageOnly) {
    const Bytes big = pattern(5000, 5);  // four frames with symbol "S1"
    const auto m = compose(make_info(4, 40, 1, "S1"), big);
    ASSERT_EQ(m.size(), 4u);
    const Bytes next_payload = pattern(20, 6);
    const Bytes next = compose(make_info(4, 41, 1, "S2"), next_payload)[0];
    struct Case {
        const char* what;
        std::vector<int> order;  // frame indexes of m
    };
    const Case cases[] = {
        {"segment 2 missing", {0, 2, 3}},
        {"segment 2 repeated", {0, 1, 1, 2, 3}},
        {"segments 2 and 3 swapped", {0, 2, 1, 3}},
        {"first frame missing", {1, 2, 3}},
        {"last frame repeated at the start", {3, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Bytes stream;
        for (int i : c.order) {
            append(stream, m[static_cast<size_t>(i)]);
        }
        append(stream, next);
        const auto got = feed_all(stream);
        // This case is picked out by its label, so the text here and in the table must stay the
        // same. It is the one case with two deliveries: the stray frame has the last-frame bit,
        // which ends the loss, and frame 1 of the same sequence can then start afresh.
        if (std::string(c.what) == "last frame repeated at the start") {
            // A stray last frame is dropped; the message that follows in order is whole.
            ASSERT_EQ(got.size(), 2u) << c.what;
            EXPECT_EQ(got[0].payload, big) << c.what;
            EXPECT_EQ(got[1].payload, next_payload) << c.what;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].info.tx_seq, 41u) << c.what;
        EXPECT_EQ(got[0].payload, next_payload) << c.what;
    }
}

// There is room for one message in assembly. B1 therefore throws away A1, and when A2 and A3
// arrive after B is complete they have no first frame to join.
TEST_F(Framing, NewSequenceMidMessageDiscardsThePartialOne) {
    const auto a = compose(make_info(5, 50, 1, "A"), pattern(4000, 1));
    const Bytes b_payload = pattern(3000, 2);
    const auto b = compose(make_info(5, 51, 1, "B"), b_payload);
    // Interleaved: A1 B1 B2 B3 A2 A3: B is whole, A is lost.
    Bytes stream;
    append(stream, a[0]);
    for (const auto& f : b) {
        append(stream, f);
    }
    append(stream, a[1]);
    append(stream, a[2]);
    const auto got = feed_all(stream);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].info.tx_seq, 51u);
    EXPECT_EQ(got[0].payload, b_payload);
}

// What a connection that ended left behind is forgotten: the next connection's messages, a
// small one first as a logon reply is, arrive whole and nothing of the old one with them.
TEST_F(Framing, ResetForgetsWhatTheLastConnectionLeftUnfinished) {
    const auto old_message = compose(make_info(5, 60, 1, "OLD"), pattern(3000, 3));
    // The old message has three frames, so index whole_frames is valid in all cases, even when
    // cut_bytes is 0. The 25 bytes of the first case are its complete 24-byte header with the
    // symbol "OLD", plus one payload byte.
    const struct Case {
        const char* left;
        size_t whole_frames;  // of the old message
        size_t cut_bytes;     // of its next frame
    } cases[] = {
        {"part of a frame", 0, 25},
        {"the first frames of a message", 2, 0},
        {"frames and part of the next", 1, 700},
    };
    const Bytes reply = pattern(40, 4), broadcast = pattern(2500, 5);
    Bytes next;
    for (const auto& f : compose(make_info(0x141, 1, 0, ""), reply)) {
        append(next, f);
    }
    // This message has sequence 0 and needs two frames, so 0 has to work as an ordinary sequence
    // during assembly.
    for (const auto& f : compose(make_info(0x2000, 0, 1, "600000"), broadcast)) {
        append(next, f);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        QVPacketCache cache;
        Bytes left;
        for (size_t i = 0; i < c.whole_frames; ++i) {
            append(left, old_message[i]);
        }
        left.insert(left.end(), old_message[c.whole_frames].begin(),
                    old_message[c.whole_frames].begin() + c.cut_bytes);
        cache.AppendData(left.data(), static_cast<unsigned>(left.size()));
        EXPECT_TRUE(drain(cache).empty());
        // Without this call the cut frame would still wait for the rest of its 1460 bytes. In the
        // first case the next 1435 bytes, the whole reply among them, would be swallowed as its
        // payload.
        cache.Reset();
        cache.AppendData(next.data(), static_cast<unsigned>(next.size()));
        const auto got = drain(cache);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].info.function_no, 0x141);
        EXPECT_EQ(got[0].payload, reply);
        EXPECT_EQ(got[1].payload, broadcast);
    }
}

// The order is A1 B1 A2 B2 A3 B3. B1 ends A, then A2 ends B, and the later frames find no
// beginning to continue. Unlike the test where B arrives in one run, nothing survives.
TEST_F(Framing, InterleavedFramesOfTwoMessagesLoseBoth) {
    const auto a = compose(make_info(5, 60, 1, "A"), pattern(3000, 1));
    const auto b = compose(make_info(5, 61, 1, "B"), pattern(3000, 2));
    Bytes stream;
    for (size_t i = 0; i < a.size(); ++i) {
        append(stream, a[i]);
        append(stream, b[i]);
    }
    EXPECT_TRUE(feed_all(stream).empty());
}

// The payload takes three frames, so the sequence is compared during assembly. All ones must not
// double as a mark for "no message in progress".
TEST_F(Framing, SequenceAllOnesIsAssembledLikeAnyOther) {
    const Bytes payload = pattern(4000, 8);
    Bytes stream;
    for (const auto& f : compose(make_info(6, 0xFFFFFFFF, 2, "Z"), payload)) {
        append(stream, f);
    }
    const auto got = feed_all(stream);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].info.tx_seq, 0xFFFFFFFFu);
    EXPECT_EQ(got[0].payload, payload);
}

TEST_F(Framing, OversizedMessageIsDroppedWithALogLineAndTheNextOneDelivered) {
    qvtest::InstallTree install;
    install.set_log_level(2);
    qvp::TestClock clock(GetTickCount() + 100000);  // makes the base log read the level again

    QVPacketCache cache;
    EXPECT_EQ(cache.GetMaxMessageSize(), 64u << 20);
    // The cap counts payload alone. "FIT" has exactly 3000 bytes and passes although its three
    // frames add 72 bytes of headers, while "BIG" passes the cap with its third frame of 1436
    // bytes.
    cache.SetMaxMessageSize(3000);
    const Bytes fits = pattern(3000, 1);
    const Bytes next = pattern(100, 3);
    Bytes stream;
    for (const auto& f : compose(make_info(8, 80, 1, "BIG"), pattern(5000, 2))) {
        append(stream, f);
    }
    for (const auto& f : compose(make_info(8, 81, 1, "FIT"), fits)) {
        append(stream, f);
    }
    append(stream, compose(make_info(8, 82, 1, "NEXT"), next)[0]);
    cache.AppendData(stream.data(), static_cast<unsigned>(stream.size()));
    const auto got = drain(cache);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload, fits);
    EXPECT_EQ(got[1].payload, next);

    const std::string log = qvtest::InstallTree::read_file(
        qvGetLogPath(0) + "/" + "QVCORE-" + std::to_string(qvb::xdate::get_currdate().get_date()) + ".LOG");
    // The prefix is the symbol and the service id as two hex digits, while function and sequence
    // are decimal. The check stops at "bytes", leaving the rest of the line open.
    EXPECT_NE(log.find("WN> (BIG.01 framing: message func 8 seq 80 exceeds 3000 bytes"), std::string::npos)
        << log;
}

// The payload needs two frames, so the fields have to survive assembly. The uncompressed length of
// 123456 has no relation to the 2000 bytes sent and must be passed on without a check against
// them.
TEST_F(Framing, FirstFrameHeaderFieldsDescribeTheMessage) {
    STPacketInfo info = make_info(0x2049, 77, 0x2B, "000001");
    info.uncompressed_len = 123456;
    info.logon_id = 0xCAFEBABE;
    Bytes stream;
    for (const auto& f : compose(info, pattern(2000, 1))) {
        append(stream, f);
    }
    const auto got = feed_all(stream);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].info.function_no, 0x2049);
    EXPECT_EQ(got[0].info.tx_seq, 77u);
    EXPECT_EQ(got[0].info.uncompressed_len, 123456u);
    EXPECT_EQ(got[0].info.logon_id, 0xCAFEBABEu);
    EXPECT_EQ(got[0].info.service_id, 0x2B);
    EXPECT_EQ(got[0].info.symbol_id, "000001");
}

// ---- messages longer than the 128 segment numbers ----

namespace {

// Symbol "600000": 1433 payload bytes per frame.
constexpr size_t kRoom = 1433;

// Payload length of a message of n frames (the last one part full).
size_t bytes_of(unsigned frames) {
    return (frames - 1) * kRoom + 700;
}

// One message as it goes on the stream: its sequence and length, frames (1-based) left out,
// and the range of its frames sent here (a message may be sent in two parts).
struct Part {
    uint32_t seq;
    size_t bytes;
    std::vector<unsigned> missing = {};
    unsigned from = 1;
    // Larger than the frame count of the messages used here; stream_of limits it to the real
    // number of frames, so the default means "to the end".
    unsigned to = 0xFFFF;
};

std::vector<unsigned> range(unsigned first, unsigned last) {
    std::vector<unsigned> r;
    for (unsigned n = first; n <= last; ++n) {
        r.push_back(n);
    }
    return r;
}

// The logon id is derived from the sequence, so header fields taken from the wrong message are
// noticed. Sequence 10 gives 0x0A00000A; for 0xFFFFFFFF the sum wraps to 0x09FFFFFF.
STPacketInfo long_info(uint32_t seq) {
    STPacketInfo info = make_info(0x2049, seq, 0x21, "600000");
    info.uncompressed_len = 0;
    info.logon_id = 0x0A000000 + seq;
    return info;
}

// The length is that of the whole message even when the part sends a few of its frames. Salting
// with the sequence lets the checking side rebuild the content and tell messages apart.
Bytes long_payload(const Part& p) {
    return pattern(p.bytes, p.seq);
}

// Frame 129 and later rounds carry other header values, which must not reach the message.
void disturb_round_starts(std::vector<Bytes>& frames) {
    // Index 128 is frame 129, whose segment number is 1 again. An assembler that took the header
    // from any frame with segment 1 would pick up these values. Sequence, segment and symbol stay
    // as they are, so the frame still belongs to its message.
    for (size_t i = 128; i < frames.size(); i += 128) {
        Bytes& f = frames[i];
        f[4] ^= 0x55;                             // function number
        f[11] = 0x77;                             // uncompressed length
        f[15] = 0xEE;                             // logon id
        f[19] = static_cast<uint8_t>(f[19] + 1);  // service
    }
}

Bytes stream_of(const std::vector<Part>& parts) {
    Bytes stream;
    for (const Part& p : parts) {
        // The message is composed in full and frames are left out afterwards, so those that remain
        // keep the segment numbers and last-frame bit of the complete message. Composing a shorter
        // payload would leave no gap to detect.
        auto frames = compose(long_info(p.seq), long_payload(p));
        disturb_round_starts(frames);
        for (unsigned n = p.from; n <= std::min<size_t>(p.to, frames.size()); ++n) {
            if (std::find(p.missing.begin(), p.missing.end(), n) == p.missing.end()) {
                append(stream, frames[n - 1]);
            }
        }
    }
    return stream;
}

// Uses one cache for the whole stream and drains it after each append, as a receiver would. The
// seed decides where the chunks end, so the same stream can be tried with different borders.
std::vector<Delivered> feed_in_random_chunks(const Bytes& stream, uint32_t cap, unsigned seed) {
    std::mt19937 rng(seed);
    QVPacketCache cache;
    cache.SetMaxMessageSize(cap);
    std::vector<Delivered> got;
    for (size_t pos = 0; pos < stream.size();) {
        const size_t n = std::min<size_t>(1 + rng() % 4096, stream.size() - pos);
        cache.AppendData(stream.data() + pos, static_cast<unsigned>(n));
        pos += n;
        for (auto& d : drain(cache)) {
            got.push_back(std::move(d));
        }
    }
    return got;
}

}  // namespace

TEST_F(Framing, LongMessagesAreDeliveredWholeOrNotAtAll) {
    struct Case {
        const char* what;
        std::vector<Part> parts;
        // A message sent in two parts has two entries in parts. An index stands for the complete
        // message, because the expected payload is computed from the part's sequence and total
        // length, not from its frame range.
        std::vector<size_t> delivered;  // indexes into parts, in order
        uint32_t cap = kDefaultMaxMessageSize;
    };
    // Counts around 128, 256 and 384 frames test the points where segment numbers start over. With
    // a gap the rest of the message must vanish, also when the gap lies in a later round: without
    // frame 130, segment 3 follows segment 1. The cases that reuse a sequence check that a
    // finished or lost message does not spoil the next one.
    const Case cases[] = {
        {"127 frames", {{1, bytes_of(127)}}, {0}},
        {"128 frames", {{2, bytes_of(128)}}, {0}},
        {"129 frames", {{3, bytes_of(129)}}, {0}},
        {"129 frames, the last one header only", {{3, 128 * kRoom}}, {0}},
        {"255 frames", {{4, bytes_of(255)}}, {0}},
        {"256 frames", {{5, bytes_of(256)}}, {0}},
        {"257 frames", {{6, bytes_of(257)}}, {0}},
        {"385 frames", {{7, bytes_of(385)}}, {0}},
        {"200 frames, frame 2 missing", {{10, bytes_of(200), {2}}, {11, 50}}, {1}},
        {"200 frames, frame 100 missing", {{10, bytes_of(200), {100}}, {11, 50}}, {1}},
        {"300 frames, frame 130 missing", {{10, bytes_of(300), {130}}, {11, bytes_of(3)}}, {1}},
        {"200 frames, frame 129 missing", {{10, bytes_of(200), {129}}, {11, 50}}, {1}},
        {"200 frames, first frame missing", {{10, bytes_of(200), {1}}, {11, 50}}, {1}},
        {"200 frames, last frame missing", {{10, bytes_of(200), {200}}, {11, 50}}, {1}},
        // 127 frames missing: segment 2 arrives where 3 is due. (A gap of exactly 128 frames
        // cannot be seen: the segment numbers go on as if nothing were missing.)
        {"257 frames, frames 3 to 129 missing", {{10, bytes_of(257), range(3, 129)}, {11, 50}}, {1}},
        {"300 frames over the cap", {{10, bytes_of(300)}, {11, 50}}, {1}, 200000},
        {"exactly the cap", {{10, 200000}, {11, 50}}, {0, 1}, 200000},
        {"one byte over the cap", {{10, 200001}, {11, 50}}, {1}, 200000},
        {"damaged head, another message, then the damaged one's tail",
         {{20, bytes_of(200), {50}, 1, 100}, {21, bytes_of(200)}, {20, bytes_of(200), {50}, 101}},
         {1}},
        {"whole head, another message, then the tail",
         {{20, bytes_of(300), {}, 1, 100}, {21, bytes_of(129)}, {20, bytes_of(300), {}, 101}, {22, 50}},
         {1, 3}},
        {"a lost message, then one with the same sequence",
         {{30, bytes_of(200), {2}}, {30, bytes_of(130)}},
         {1}},
        {"two whole messages with the same sequence", {{31, bytes_of(130)}, {31, bytes_of(131)}}, {0, 1}},
        {"a message without its last frame, then one with the same sequence",
         // The second one reads as the first's continuation and goes with it.
         {{32, bytes_of(200), {200}}, {32, bytes_of(3)}, {33, 50}},
         {2}},
        {"sequence 0xFFFFFFFF",
         {{0xFFFFFFFF, bytes_of(300)}, {0xFFFFFFFF, bytes_of(2), {1}}, {1, 50}},
         {0, 2}},
    };
    for (const Case& c : cases) {
        const Bytes stream = stream_of(c.parts);
        for (unsigned seed : {1u, 2u}) {
            const auto got = feed_in_random_chunks(stream, c.cap, seed);
            // A wrong count is reported without ending the test, so the remaining cases still run.
            // The continue below then avoids indexing two lists of different length.
            EXPECT_EQ(got.size(), c.delivered.size()) << c.what << ", chunking " << seed;
            if (got.size() != c.delivered.size()) {
                continue;
            }
            for (size_t i = 0; i < got.size(); ++i) {
                const Part& p = c.parts[c.delivered[i]];
                // Built afresh, without the changes made by disturb_round_starts, so the checks
                // below demand the values of frame 1.
                const STPacketInfo want = long_info(p.seq);
                // Compared inside EXPECT_TRUE so that a failure reports the two sizes instead of
                // the bytes of payloads that can exceed half a megabyte.
                EXPECT_TRUE(got[i].payload == long_payload(p))
                    << c.what << ": message " << i << " has " << got[i].payload.size() << " bytes, sent "
                    << p.bytes;
                EXPECT_EQ(got[i].info.function_no, want.function_no) << c.what;
                EXPECT_EQ(got[i].info.tx_seq, want.tx_seq) << c.what;
                EXPECT_EQ(got[i].info.uncompressed_len, want.uncompressed_len) << c.what;
                EXPECT_EQ(got[i].info.logon_id, want.logon_id) << c.what;
                EXPECT_EQ(got[i].info.service_id, want.service_id) << c.what;
                EXPECT_EQ(got[i].info.symbol_id, want.symbol_id) << c.what;
            }
        }
    }
}

TEST_F(Framing, EachLostMessageGetsOneLogLine) {
    qvtest::InstallTree install;
    install.set_log_level(2);
    qvp::TestClock clock(GetTickCount() + 100000);  // makes the base log read the level again

    {
        // The cache lives in a block of its own because its destructor writes the line for
        // sequence 45. The log has to be read after that.
        QVPacketCache cache;
        cache.SetMaxMessageSize(200000);
        // The frame count in a line covers the frames that arrived, those thrown away after the
        // loss included: sequence 40 has 300 - 1 = 299. For sequence 42, 139 * 1433 = 199187 bytes
        // fit under the cap and the next frame would make 200620, yet the line counts all 300.
        const Bytes stream = stream_of({
            {40, bytes_of(300), {130}},    // 129 kept, 131 shows the gap, 132..300 follow
            {41, bytes_of(200), {1}},      // 199 frames without a first one
            {42, bytes_of(300)},           // 139 frames fit, the 140th passes the cap
            {43, bytes_of(10), {}, 1, 5},  // cut off by the next sequence
            {44, bytes_of(2)},             // delivered
            {45, bytes_of(4), {}, 1, 2},   // left when the cache goes away
        });
        cache.AppendData(stream.data(), static_cast<unsigned>(stream.size()));
        const auto got = drain(cache);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].info.tx_seq, 44u);
    }

    const std::string log = qvtest::InstallTree::read_file(
        qvGetLogPath(0) + "/" + "QVCORE-" + std::to_string(qvb::xdate::get_currdate().get_date()) + ".LOG");
    // 8265 is function 0x2049 in decimal, while the service 0x21 stands in hex behind the symbol.
    const std::string head = "WN> (600000.21 framing: message func 8265 seq ";
    const std::string lines[] = {
        head + "40 has segment 3 where 2 was due, dropped (299 frames)\n",
        head + "41 lacks its first frame, dropped (199 frames)\n",
        head + "42 exceeds 200000 bytes, dropped (300 frames)\n",
        head + "43 was cut off by seq 44, dropped (5 frames)\n",
        head + "45 was left unfinished, dropped (2 frames)\n",
    };
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing in order: " << line << log;
        // Searching on from the last hit checks the order of the lines. After a miss the position
        // stays, so the later lines are still looked for.
        at = found == std::string::npos ? at : found;
    }
    size_t count = 0;
    for (size_t pos = log.find("framing:"); pos != std::string::npos; pos = log.find("framing:", pos + 1)) {
        ++count;
    }
    // The loop above proves that the expected lines exist; this count proves that there are no
    // others, such as one per dropped frame or one for the delivered message.
    EXPECT_EQ(count, std::size(lines)) << log;
}

// The capacity is the stored bytes plus 2048 spare, rounded up to pages of 4096. 3000 + 2048 =
// 5048 needs two pages, 6000 + 2048 = 8048 still fits them, and 7000 + 2048 = 9048 needs three.
TEST(PackCache, GrowsInPagesWithSpareRoomAndKeepsAPossibleHeaderStart) {
    QVPacketCache::CCache cache;
    const Bytes junk(3000, 'x');
    cache.insertdata(junk.data(), 3000);
    EXPECT_EQ(cache.capacity(), 8192u);
    cache.insertdata(junk.data(), 3000);
    EXPECT_EQ(cache.capacity(), 8192u);  // 6000 + 2048 spare still fits
    cache.insertdata(junk.data(), 1000);
    EXPECT_EQ(cache.capacity(), 12288u);
    // Set to a value other than 0 to show that getpacket writes the length even when it finds
    // nothing.
    unsigned len = 1;
    EXPECT_EQ(cache.getpacket(len), nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(cache.pending(), 1u);  // the last byte might be an "S"
    const uint8_t s = 'S';
    cache.insertdata(&s, 1);
    EXPECT_EQ(cache.getpacket(len), nullptr);
    EXPECT_EQ(cache.pending(), 1u);  // "xS": the x goes, the S stays
    cache.clear();
    EXPECT_EQ(cache.pending(), 0u);
}

// A null answer has two meanings that len tells apart: 0 means wait for more data, kCallAgain
// means bytes were skipped and the rest should be searched at once. A caller that treated both as
// "wait" could leave a complete frame lying in the cache.
TEST(PackCache, DamagedBytesAskForAnotherCall) {
    QVPacketCache::CCache cache;
    const Bytes bad = {'S', 'F', 0xFF, 0xFF, 'x', 'y'};
    cache.insertdata(bad.data(), static_cast<unsigned>(bad.size()));
    unsigned len = 0;
    // Fewer than 21 bytes: more are needed before the length can be judged.
    EXPECT_EQ(cache.getpacket(len), nullptr);
    EXPECT_EQ(len, 0u);
    const Bytes pad(20, 'z');
    cache.insertdata(pad.data(), static_cast<unsigned>(pad.size()));
    EXPECT_EQ(cache.getpacket(len), nullptr);
    EXPECT_EQ(len, qvb::pack_cache::kCallAgain);
    // 6 + 20 bytes were stored. The length 0xFFFF is above the frame limit, so the magic and the
    // length field, 4 bytes, are dropped and 22 stay for the next search.
    EXPECT_EQ(cache.pending(), 22u);
}

// A broadcast goes out as one frame, hence segment 0x81, with a limit of 64512 bytes. An empty
// symbol takes 21 of them, which leaves 64491 for payload. The refusal must also empty the frame
// that the first call filled.
TEST(Broadcast, LargestFrameFitsAndOneByteMoreDoesNot) {
    const STPacketInfo info = make_info(0x2F08, 3, 1, "");
    const Bytes payload = pattern(64492, 1);
    qvb::bbdata_t frame;
    ASSERT_TRUE(QV_bComposeBroadcastPackage(info, payload.data(), 64491, frame));
    EXPECT_EQ(frame.get_len(), 64512u);
    EXPECT_EQ(frame.get_ptr()[10], 0x81);
    EXPECT_FALSE(QV_bComposeBroadcastPackage(info, payload.data(), 64492, frame));
    EXPECT_EQ(frame.get_len(), 0u);
}

TEST(Broadcast, RoundTripKeepsTheCallersUncompressedLengthAndLogonId) {
    STPacketInfo info = make_info(0x2F08, 99, 3, "^MKTSTAT");
    info.uncompressed_len = 555;
    const Bytes payload = pattern(300, 2);
    qvb::bbdata_t frame;
    ASSERT_TRUE(QV_bComposeBroadcastPackage(info, payload.data(), 300, frame));
    EXPECT_EQ(std::memcmp(frame.get_ptr() + 11, "\0\0\0\0\0\0\0\0", 8), 0);  // sent as zeros
    STPacketInfo got;
    // Values that differ from those given to the composer. Since the two fields travel as zeros,
    // the parser must leave the caller's contents alone, and 7 and 8 have to be there afterwards.
    got.uncompressed_len = 7;
    got.logon_id = 8;
    qvb::bbdata_t body;
    ASSERT_TRUE(QV_bParseBroadcastPackage(frame.get_ptr(), frame.get_len(), got, body));
    EXPECT_EQ(got.function_no, 0x2F08);
    EXPECT_EQ(got.tx_seq, 99u);
    EXPECT_EQ(got.service_id, 3);
    EXPECT_EQ(got.symbol_id, "^MKTSTAT");
    EXPECT_EQ(got.uncompressed_len, 7u);
    EXPECT_EQ(got.logon_id, 8u);
    EXPECT_EQ(Bytes(body.get_ptr(), body.get_ptr() + body.get_len()), payload);
}

TEST(Broadcast, MalformedFramesAreRefused) {
    qvb::bbdata_t frame;
    ASSERT_TRUE(QV_bComposeBroadcastPackage(make_info(1, 1, 1, "AB"), "xyz", 3, frame));
    const Bytes good(frame.get_ptr(), frame.get_ptr() + frame.get_len());
    struct Case {
        const char* what;
        Bytes data;
    };
    // Changes one byte in a copy, so the cases do not affect one another and differ from the valid
    // frame in a single place.
    auto with = [&](size_t at, uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    // The valid frame has 26 bytes: 20 of header, "AB", the NUL and 3 of payload. The symbol
    // therefore ends at 23, which makes a length of 22 too small, and 27 is one more than the data
    // holds. Cutting at 22 bytes removes the NUL.
    const Case cases[] = {
        {"shorter than a header", Bytes(good.begin(), good.begin() + 20)},
        {"bad magic", with(0, 'X')},
        {"no NUL after the symbol", Bytes(good.begin(), good.begin() + 22)},
        {"length below the symbol's end", with(2, 22)},
        {"length beyond the data", with(2, 27)},
        {"length above the broadcast limit",
         [&] {
             // Together with the next byte this makes 0xFC01, or 64513, one above the largest
             // broadcast frame.
             Bytes b = with(2, 0x01);
             b[3] = 0xFC;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        STPacketInfo info;
        qvb::bbdata_t payload;
        EXPECT_FALSE(
            QV_bParseBroadcastPackage(c.data.data(), static_cast<unsigned>(c.data.size()), info, payload))
            << c.what;
    }
}

// The test hook sets the last sequence given out, so the next answer is one higher. After
// 0x7FFFFFFF the count goes on at 1, which keeps results within 31 bits and away from 0.
TEST(TxSeq, WrapsToOneAndNeverAnswersZero) {
    QV_SetTXSeqForTests(0);
    EXPECT_EQ(QV_GetNewTXSeq(), 1u);
    QV_SetTXSeqForTests(0x7FFFFFFE);
    EXPECT_EQ(QV_GetNewTXSeq(), 0x7FFFFFFFu);
    EXPECT_EQ(QV_GetNewTXSeq(), 1u);
}

TEST(TxSeq, ThreadsGetDistinctSequences) {
    // The counter is shared by the whole process, so it is set here and the result does not depend
    // on which tests ran before.
    QV_SetTXSeqForTests(0);
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    // Sized before the threads start, so the outer vector does not move while they run. Each
    // thread appends to its own element and needs no lock.
    std::vector<std::vector<unsigned>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the thread may still be
        // running; seen outlives the threads, which are joined below before it is read.
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kEach; ++i) {
                seen[static_cast<size_t>(t)].push_back(QV_GetNewTXSeq());
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    std::set<unsigned> all;
    for (const auto& v : seen) {
        all.insert(v.begin(), v.end());
    }
    // The set merges duplicates, so 8000 entries mean 8000 different numbers. With 1 as the
    // smallest and 8000 as the largest, none was skipped either.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(*all.begin(), 1u);
    EXPECT_EQ(*all.rbegin(), static_cast<unsigned>(kThreads * kEach));
}
