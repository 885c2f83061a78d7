// Fuzz target for the "SF" frame finder and reassembly: the input is a received byte stream
// fed in input-chosen chunks; it is also framed as a payload and must come back unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/framing.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Feeds data in chunks whose sizes come from `sizes`, taking every message out.
size_t feed(QVPacketCache& cache, const uint8_t* data, size_t size, const uint8_t* sizes, size_t n_sizes,
            std::vector<std::vector<uint8_t>>* out) {
    size_t delivered = 0;
    size_t pos = 0;
    size_t k = 0;
    while (pos < size) {
        const size_t want = n_sizes == 0 ? size : 1 + sizes[k++ % n_sizes] * 7u;
        const size_t n = want < size - pos ? want : size - pos;
        cache.AppendData(data + pos, static_cast<unsigned>(n));
        pos += n;
        qvb::bbdata_t msg;
        STPacketInfo info;
        while (cache.GetPackage(msg, info)) {
            check(msg.get_len() <= cache.GetMaxMessageSize());
            ++delivered;
            if (out != nullptr) {
                out->emplace_back(msg.get_ptr(), msg.get_ptr() + msg.get_len());
            }
        }
    }
    return delivered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    // Up to 7 chunk sizes follow the first byte, never more than the input holds.
    const size_t n_sizes = size > 0 ? std::min<size_t>(data[0] % 8, size - 1) : 0;
    const uint8_t* sizes = data + (size > 0 ? 1 : 0);
    const size_t skip = size > 0 ? 1 + n_sizes : 0;

    // The input as a damaged stream, with a small bound so the size cap is exercised too, and
    // with the default bound.
    QVPacketCache stream;
    stream.SetMaxMessageSize(4096);
    feed(stream, data + skip, size - skip, sizes, n_sizes, nullptr);
    QVPacketCache unbounded;
    feed(unbounded, data + skip, size - skip, sizes, n_sizes, nullptr);

    // The input as one broadcast frame.
    STPacketInfo binfo;
    qvb::bbdata_t bpayload;
    if (QV_bParseBroadcastPackage(data, static_cast<unsigned>(size), binfo, bpayload)) {
        qvb::bbdata_t again;
        check(QV_bComposeBroadcastPackage(binfo, bpayload.get_ptr(), bpayload.get_len(), again));
        check(again.get_len() <= size &&
              std::memcmp(again.get_ptr() + 20, data + 20, again.get_len() - 20) == 0);
    }

    // The input as a payload: framed and fed back in chunks it must come out whole.
    STPacketInfo info;
    info.function_no = 0x2049;
    info.tx_seq = size > 4 ? (uint32_t{data[1]} << 24 | uint32_t{data[2]} << 16 | data[3] << 8 | data[4]) : 1;
    info.service_id = size > 5 ? data[5] : 0;
    info.symbol_id = size > 6 ? std::string(data[6] % 12, 'A') : "";
    std::vector<qvb::bbdata_t> frames;
    check(QVPacketCache::ComposePackage(info, data, static_cast<unsigned>(size), frames));
    std::vector<uint8_t> wire;
    for (const auto& f : frames) {
        wire.insert(wire.end(), f.get_ptr(), f.get_ptr() + f.get_len());
    }
    QVPacketCache cache;
    std::vector<std::vector<uint8_t>> got;
    check(feed(cache, wire.data(), wire.size(), sizes, n_sizes, &got) == 1);
    check(got[0].size() == size && (size == 0 || std::memcmp(got[0].data(), data, size) == 0));

    // One frame short (any one, the last included): nothing of the message may come out.
    if (frames.size() > 1) {
        const size_t lost = (size > 7 ? data[7] : 0) % frames.size();
        wire.clear();
        for (size_t i = 0; i < frames.size(); ++i) {
            if (i != lost) {
                wire.insert(wire.end(), frames[i].get_ptr(), frames[i].get_ptr() + frames[i].get_len());
            }
        }
        QVPacketCache short_cache;
        check(feed(short_cache, wire.data(), wire.size(), sizes, n_sizes, nullptr) == 0);
    }
    return 0;
}
