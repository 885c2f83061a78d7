// Feeds received byte streams (files) to a QVPacketCache in random chunks and writes every
// message it hands out to standard output, for framing_model.py to compare with its own
// reading of the streams. One run serves every case: starting a process costs more than most.
// Usage: framing_model_driver (<stream file> <max message size> <chunking seed, 0 = whole>)...
// Output per triple: u32 message count, then per message u16 function, u32 sequence,
// u32 uncompressed length, u32 logon id, u8 service, u16 symbol length, symbol, u32 payload
// length, payload (little-endian).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/framing.h"
#include "tests/support/scratch_install_root.h"

namespace {

void put(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(v >> (8 * i)));
    }
}

void put_message(std::string& out, const STPacketInfo& info, const qvb::bbdata_t& msg) {
    put(out, info.function_no, 2);
    put(out, info.tx_seq, 4);
    put(out, info.uncompressed_len, 4);
    put(out, info.logon_id, 4);
    put(out, info.service_id, 1);
    put(out, info.symbol_id.size(), 2);
    out += info.symbol_id;
    put(out, msg.get_len(), 4);
    out.append(reinterpret_cast<const char*>(msg.get_ptr()), msg.get_len());
}

// The messages of the stream fed in chunks chosen by `seed`, counted and written to `out`.
void read_stream(const std::vector<char>& stream, uint32_t cap, unsigned seed, std::string& out) {
    QVPacketCache cache;
    cache.SetMaxMessageSize(cap);
    std::mt19937 rng(seed);
    std::string messages;
    uint32_t count = 0;
    qvb::bbdata_t msg;
    STPacketInfo info;
    for (size_t pos = 0; pos < stream.size();) {
        const size_t want = seed == 0 ? stream.size() : 1 + rng() % 4096;
        const size_t n = want < stream.size() - pos ? want : stream.size() - pos;
        cache.AppendData(stream.data() + pos, static_cast<unsigned>(n));
        pos += n;
        while (cache.GetPackage(msg, info)) {
            put_message(messages, info, msg);
            ++count;
        }
    }
    put(out, count, 4);
    out += messages;
}

bool read_file(const char* path, std::vector<char>& bytes) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    bytes.clear();
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
        bytes.insert(bytes.end(), block, block + n);
    }
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const qvtest::ScratchInstallRoot scratch;  // what the program logs stays out of the build
    if (argc < 4 || (argc - 1) % 3 != 0) {
        std::fprintf(stderr, "usage: %s (<stream file> <max message size> <chunking seed>)...\n", argv[0]);
        return 2;
    }
    std::string out;
    std::vector<char> stream;
    for (int i = 1; i + 2 < argc; i += 3) {
        if (!read_file(argv[i], stream)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        read_stream(stream, static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10)),
                    static_cast<unsigned>(std::strtoul(argv[i + 2], nullptr, 10)), out);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
