// Small picture files for tests, written byte by byte: 24-bit BMP, GIF (one or more frames, with
// or without a graphic control extension, any disposal and delay) and a baseline grey JPEG of
// one flat shade. Each returns the file's bytes; damaged files are made by cutting or patching
// them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

inline void ImagePut16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void ImagePut32(std::string& out, uint32_t v) {
    ImagePut16(out, v & 0xFFFF);
    ImagePut16(out, v >> 16);
}

// A 24-bit bottom-up BMP; pixel(x, y) gives 0x00BBGGRR.
inline std::string BmpFile(int width, int height, const std::function<uint32_t(int, int)>& pixel) {
    const int row = (width * 3 + 3) & ~3;
    std::string out = "BM";
    ImagePut32(out, 54 + row * height);
    ImagePut32(out, 0);
    ImagePut32(out, 54);
    ImagePut32(out, 40);
    ImagePut32(out, static_cast<uint32_t>(width));
    ImagePut32(out, static_cast<uint32_t>(height));
    ImagePut16(out, 1);
    ImagePut16(out, 24);
    ImagePut32(out, 0);
    ImagePut32(out, static_cast<uint32_t>(row * height));
    ImagePut32(out, 2835);
    ImagePut32(out, 2835);
    ImagePut32(out, 0);
    ImagePut32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        std::string line;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = pixel(x, y);
            line.push_back(static_cast<char>((c >> 16) & 0xFF));  // blue
            line.push_back(static_cast<char>((c >> 8) & 0xFF));   // green
            line.push_back(static_cast<char>(c & 0xFF));          // red
        }
        line.resize(static_cast<size_t>(row), '\0');
        out += line;
    }
    return out;
}

// One image of a GIF: its place in the picture, its pixels as colour indexes (row by row) and
// what its graphic control extension says (none when `control` is false).
struct GifImage {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indexes;  // width * height
    bool control = true;
    int delay = 0;     // hundredths of a second
    int disposal = 0;  // 0 to 7
    int transparent = -1;
    std::string comment;  // a comment extension before the image when not empty
};

// A flat image of one colour index.
inline GifImage GifFlat(int left, int top, int width, int height, uint8_t index, int delay = 0, int disposal = 0) {
    GifImage g;
    g.left = left;
    g.top = top;
    g.width = width;
    g.height = height;
    g.indexes.assign(static_cast<size_t>(width * height), index);
    g.delay = delay;
    g.disposal = disposal;
    return g;
}

// The LZW data of a GIF image, cut into sub-blocks. Codes never outgrow the first width: a clear
// code comes before the table would need a wider one.
inline std::string GifImageData(const std::vector<uint8_t>& indexes, int min_code_size) {
    const unsigned clear = 1u << min_code_size, end = clear + 1;
    const int width = min_code_size + 1;
    const unsigned run = clear - 2;  // literals between two clear codes
    std::string bytes;
    uint32_t acc = 0;
    int bits = 0;
    auto emit = [&](unsigned code) {
        acc |= code << bits;
        bits += width;
        while (bits >= 8) {
            bytes.push_back(static_cast<char>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    unsigned since_clear = 0;
    emit(clear);
    for (uint8_t i : indexes) {
        if (since_clear == run) {
            emit(clear);
            since_clear = 0;
        }
        emit(i);
        ++since_clear;
    }
    emit(end);
    if (bits > 0)
        bytes.push_back(static_cast<char>(acc & 0xFF));
    std::string out(1, static_cast<char>(min_code_size));
    for (size_t at = 0; at < bytes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, bytes.size() - at);
        out.push_back(static_cast<char>(n));
        out.append(bytes, at, n);
    }
    out.push_back('\0');
    return out;
}

// A GIF89a file with a global colour table of `palette` (0x00BBGGRR, padded to a power of two,
// at least 4 entries) and the images in order, ended by the trailer.
inline std::string GifFile(int width, int height, std::vector<uint32_t> palette, const std::vector<GifImage>& images) {
    int bits = 2;
    while ((1u << bits) < palette.size())
        ++bits;
    palette.resize(1u << bits, 0);
    std::string out = "GIF89a";
    ImagePut16(out, static_cast<unsigned>(width));
    ImagePut16(out, static_cast<unsigned>(height));
    out.push_back(static_cast<char>(0x80 | ((bits - 1) << 4) | (bits - 1)));
    out.push_back('\0');  // background index
    out.push_back('\0');  // aspect
    for (uint32_t c : palette) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>((c >> 8) & 0xFF));
        out.push_back(static_cast<char>((c >> 16) & 0xFF));
    }
    // Loop for ever, as animated pictures usually say.
    out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const GifImage& g : images) {
        if (!g.comment.empty()) {
            out += "\x21\xFE";
            out.push_back(static_cast<char>(g.comment.size()));
            out += g.comment;
            out.push_back('\0');
        }
        if (g.control) {
            out += "\x21\xF9\x04";
            out.push_back(static_cast<char>(((g.disposal & 7) << 2) | (g.transparent >= 0 ? 1 : 0)));
            ImagePut16(out, static_cast<unsigned>(g.delay));
            out.push_back(static_cast<char>(g.transparent >= 0 ? g.transparent : 0));
            out.push_back('\0');
        }
        out.push_back('\x2C');
        ImagePut16(out, static_cast<unsigned>(g.left));
        ImagePut16(out, static_cast<unsigned>(g.top));
        ImagePut16(out, static_cast<unsigned>(g.width));
        ImagePut16(out, static_cast<unsigned>(g.height));
        out.push_back('\0');  // no local table, not interlaced
        out += GifImageData(g.indexes, bits);
    }
    out.push_back('\x3B');
    return out;
}

// A baseline JPEG, one grey component, every pixel of `shade`. Its tables are the smallest that
// say it: quantisation all 1, a DC table of categories 0 to 11 in 4-bit codes and an AC table
// holding only the end-of-block code.
inline std::string JpegFile(int width, int height, uint8_t shade) {
    std::string out = "\xFF\xD8";
    // JFIF header at 96 dots per inch.
    out += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01\x00\x60\x00\x60\x00\x00", 18);
    out += std::string("\xFF\xDB\x00\x43\x00", 5);
    out += std::string(64, '\x01');
    out += std::string("\xFF\xC0\x00\x0B\x08", 5);
    out.push_back(static_cast<char>(height >> 8));
    out.push_back(static_cast<char>(height & 0xFF));
    out.push_back(static_cast<char>(width >> 8));
    out.push_back(static_cast<char>(width & 0xFF));
    out += std::string("\x01\x01\x11\x00", 4);
    // DC table: 12 codes of 4 bits, symbol k has code k.
    out += std::string("\xFF\xC4\x00\x1F\x00", 5);
    out += std::string("\x00\x00\x00\x0C\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    for (int k = 0; k < 12; ++k)
        out.push_back(static_cast<char>(k));
    // AC table: end of block, code "0".
    out += std::string("\xFF\xC4\x00\x14\x10", 5);
    out += std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    out.push_back('\0');
    out += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    std::string scan;
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc = (acc << 1) | ((value >> i) & 1);
            if (++bits == 8) {
                scan.push_back(static_cast<char>(acc));
                if ((acc & 0xFF) == 0xFF)
                    scan.push_back('\0');
                acc = 0;
                bits = 0;
            }
        }
    };
    const int blocks = ((width + 7) / 8) * ((height + 7) / 8);
    const int dc = (shade - 128) * 8;  // the DC coefficient of a flat block with quantisation 1
    int previous = 0;
    for (int b = 0; b < blocks; ++b) {
        const int diff = dc - previous;
        previous = dc;
        int category = 0;
        for (int m = diff < 0 ? -diff : diff; m; m >>= 1)
            ++category;
        put(static_cast<uint32_t>(category), 4);
        if (category)
            put(static_cast<uint32_t>(diff > 0 ? diff : diff + (1 << category) - 1), category);
        put(0, 1);  // end of block
    }
    while (bits)
        put(1, 1);
    out += scan;
    out += "\xFF\xD9";
    return out;
}

}  // namespace qvtest
