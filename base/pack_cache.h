// A contiguous receive buffer that hands out whole packets as pointers into itself; the
// packet format is given by a derived class. Used by one thread at a time.
#pragma once

#include "base/core_export.h"

#include <cstdint>

namespace qvb {

class QV_CORE_API pack_cache {
public:
    // Reported by getpacket when damaged bytes were dropped and more may be waiting.
    static constexpr unsigned kCallAgain = 0xFFFFFFFF;

    pack_cache() = default;
    // The buffer has one owner: copying would free it twice.
    pack_cache(const pack_cache&) = delete;
    pack_cache& operator=(const pack_cache&) = delete;
    virtual ~pack_cache();

    // Appends received bytes; throws qv_except 1 when the buffer cannot grow.
    void insertdata(const void* data, unsigned length);
    // The next packet, valid until the next insertdata, or null: with length 0 more bytes are
    // needed, with kCallAgain bad bytes were dropped and the caller should ask again.
    const void* getpacket(unsigned& length);
    // Forgets the pending bytes; the buffer is kept.
    void clear();

    unsigned pending() const { return pending_; }
    unsigned capacity() const { return capacity_; }

protected:
    // Finds the start of a packet in data; false with skip = bytes that can be dropped.
    virtual bool findheader(const void* data, unsigned length, unsigned& skip) = 0;
    // data starts at a header: true with the packet's length; false with 0 when more bytes
    // are needed, or with the number of damaged bytes to drop.
    virtual bool checkpacket(const void* data, unsigned length, unsigned& packet_length) = 0;

private:
    void consume(unsigned n);

    uint8_t* buffer_ = nullptr;  // C heap, owned
    unsigned capacity_ = 0;
    unsigned read_pos_ = 0;
    unsigned pending_ = 0;
};

}  // namespace qvb
