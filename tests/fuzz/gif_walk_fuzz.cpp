// Fuzz target for the animated picture's GIF walk. The input is walked as it is and again behind
// a "GIF89a" signature (so that mutated files reach the blocks). Whatever the bytes, the walk
// reads only inside them, and an accepted file has a header inside the data and frames in
// order, each inside the data, whose one-frame files are the header, the frame and a trailer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "controls/layout/gif_picture.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void walk_checked(const uint8_t* data, size_t size) {
    CSGifPicture::GifLayout layout;
    const bool walked = CSGifPicture::WalkGif(data, size, &layout);
    check(walked == !layout.frames.empty());
    if (!walked) {
        return;
    }
    check(size >= 13 && std::memcmp(data, "GIF", 3) == 0);
    check(layout.header_size >= 13 && layout.header_size <= size);
    check(layout.width == (data[6] | (data[7] << 8)) && layout.height == (data[8] | (data[9] << 8)));
    size_t previous_end = layout.header_size;
    for (const CSGifPicture::GifFrameBytes& f : layout.frames) {
        check(f.begin >= previous_end && f.begin < f.end && f.end <= size);
        check(f.disposal <= 7);
        check(f.has_control ? f.delay <= 0xFFFF : f.delay == CSGifPicture::kNoControlDelay);
        const std::string one = CSGifPicture::FrameFile(data, layout, f);
        check(one.size() == layout.header_size + (f.end - f.begin) + 1);
        check(std::memcmp(one.data(), data, layout.header_size) == 0 && one.back() == '\x3B');
        previous_end = f.end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    walk_checked(data, size);
    (void)CSGifPicture::IsMetafile(data, size);

    // Behind a signature, in a block of exactly its size.
    const size_t signed_size = 6 + size;
    auto copy = std::make_unique<uint8_t[]>(signed_size);
    std::memcpy(copy.get(), "GIF89a", 6);
    if (size > 0) {
        std::memcpy(copy.get() + 6, data, size);
    }
    walk_checked(copy.get(), signed_size);
    return 0;
}
