// The receive buffer behind every connection's frame finder.
#include "base/pack_cache.h"

#include <cstdlib>
#include <cstring>

#include "base/qv_except.h"

namespace qvb {

namespace {
// Gathers received bytes and cuts them into packets. insertdata appends behind the pending_ bytes
// that start at read_pos_; getpacket lets findheader locate a packet and checkpacket judge it, and
// consume steps past what was delivered or dropped.
constexpr uint64_t kGrowStep = 4096;
constexpr uint64_t kSpare = 2048;
}  // namespace

pack_cache::~pack_cache() {
    std::free(buffer_);
}

void pack_cache::insertdata(const void* data, unsigned length) {
    const uint64_t needed = uint64_t{pending_} + length;
    // Pending bytes move to the front only when the new bytes would not fit behind them, so a
    // stream of small receives does not copy its leftovers every time.
    if (read_pos_ != 0 && (length == 0 || read_pos_ + needed + kSpare > capacity_)) {
        std::memmove(buffer_, buffer_ + read_pos_, pending_);
        read_pos_ = 0;
    }
    if (length == 0) {
        return;
    }
    if (needed + kSpare > capacity_) {
        // Rounds up to a whole step and adds another, so at least 4096 bytes stay free, more than
        // kSpare: needed 4096 gives 8192, needed 4097 gives 12288.
        const uint64_t grown = ((needed - 1) / kGrowStep + 2) * kGrowStep;
        if (grown > UINT32_MAX) {
            throw qv_except(1);
        }
        void* p = std::realloc(buffer_, static_cast<size_t>(grown));
        if (p == nullptr) {
            throw qv_except(1);
        }
        buffer_ = static_cast<uint8_t*>(p);
        capacity_ = static_cast<unsigned>(grown);
    }
    std::memcpy(buffer_ + read_pos_ + pending_, data, length);
    pending_ += length;
}

void pack_cache::consume(unsigned n) {
    read_pos_ += n;
    pending_ -= n;
    if (pending_ == 0) {
        read_pos_ = 0;
    }
}

// The returned pointer lies inside buffer_ and holds only until the next insertdata, which may
// move or reallocate the bytes. On null, kCallAgain in length means bytes were dropped and others
// remain to be examined.
const void* pack_cache::getpacket(unsigned& length) {
    length = 0;
    if (pending_ == 0) {
        return nullptr;
    }
    const uint8_t* start = buffer_ + read_pos_;
    unsigned skip = 0;
    if (!findheader(start, pending_, skip)) {
        if (skip > 0) {
            consume(skip < pending_ ? skip : pending_);
        }
        return nullptr;
    }
    if (skip > pending_) {
        skip = pending_;
    }
    const uint8_t* header = start + skip;
    unsigned packet_length = pending_ - skip;
    if (checkpacket(header, pending_ - skip, packet_length)) {
        length = packet_length;
        consume(skip + packet_length);
        return header;
    }
    // A zero length from checkpacket keeps every pending byte, the skipped ones included, for the
    // next call.
    if (packet_length == 0) {
        return nullptr;
    }
    const unsigned drop = packet_length < pending_ - skip ? skip + packet_length : pending_;
    consume(drop);
    if (pending_ > 0) {
        length = kCallAgain;
    }
    return nullptr;
}

void pack_cache::clear() {
    read_pos_ = 0;
    pending_ = 0;
}

}  // namespace qvb
