// The uncompressed-length cap and the inflate step that honours it.
#include "feed/session/messages/inflate_limit.h"

#include <zlib.h>

#include <atomic>

#include "base/qv_except.h"

namespace {

// Atomic so threads may read and change it freely; relaxed order suffices because no other data
// depends on it.
std::atomic<uint32_t> g_max_uncompressed{kDefaultMaxUncompressedLength};

}  // namespace

uint32_t NM_GetMaxUncompressedLength() {
    return g_max_uncompressed.load(std::memory_order_relaxed);
}

void NM_SetMaxUncompressedLength(uint32_t bytes) {
    g_max_uncompressed.store(bytes, std::memory_order_relaxed);
}

bool NM_bInflate(const void* packed, uint32_t length, uint32_t announced, qvb::bbdata_t& out) {
    // Checked before allocating; a length equal to the cap passes.
    if (announced > NM_GetMaxUncompressedLength()) {
        return false;
    }
    try {
        qvb::bbdata_t block(announced);
        // Capacity going in, bytes written coming out.
        uLongf produced = announced;
        const Bytef empty = 0;
        const Bytef* source = packed != nullptr ? static_cast<const Bytef*>(packed) : &empty;
        Bytef scratch = 0;
        Bytef* dest = announced != 0 ? block.get_ptr() : &scratch;
        if (uncompress(dest, &produced, source, length) != Z_OK) {
            return false;
        }
        // A block may unpack to less than announced: 100 announced and 80 produced gives 80. More
        // than announced fails above, leaving out untouched.
        block.resize(static_cast<uint32_t>(produced));
        out = block;
        return true;
    } catch (const qvb::qv_except&) {
        return false;  // memory exhausted for the block
    }
}
