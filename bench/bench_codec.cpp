// Builder and parser speed: 1,000,000 mixed fields written and read back, against a plain
// memcpy of the same number of bytes. Both report bytes per second of the encoded message.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/binary_codec.h"

namespace {

// Measures a write-and-read round trip through the binary builder and parser, next to a memcpy of
// as many bytes. Writer and reader both choose the field type from the index modulo ten, so their
// two switches must keep the same types in the same order. The builder's position after writing
// gives the encoded length, which bounds the parser and sizes the memcpy buffers.
constexpr int kFields = 1000000;
constexpr int kKinds = 10;  // the field kinds below, written in turn

void write_fields(qvb::CBinaryBuilder& out) {
    const std::string text = "600000";
    for (int i = 0; i < kFields; ++i) {
        switch (i % kKinds) {
            case 0:
                // The cast keeps the low eight bits: i = 1000 is kind 0 and is written as 232.
                out.Write(static_cast<uint8_t>(i));
                break;
            case 1:
                out.Write(static_cast<uint16_t>(i));
                break;
            case 2:
                out.Write(static_cast<uint32_t>(i));
                break;
            case 3:
                out.Write(qvb::tagSPRICE{i});
                break;
            case 4:
                // The cast makes the argument 64 bits wide, to match the int64_t that case 4 of
                // the reader takes back.
                out.Write(static_cast<int64_t>(i) * 1000);
                break;
            case 5:
                out.Write(static_cast<float>(i));
                break;
            case 6:
                out.Write(static_cast<double>(i));
                break;
            case 7:
                out.Write(qvb::xdate(20240105));
                break;
            case 8:
                out.Write(qvb::xtime(93000));
                break;
            default:
                out.Write(text);
                break;
        }
    }
}

bool read_fields(qvb::CBinaryParser& in) {
    uint8_t u8;
    uint16_t u16;
    uint32_t u32;
    qvb::tagSPRICE price;
    int64_t i64;
    float f;
    double d;
    qvb::xdate date;
    qvb::xtime time;
    std::string text;
    bool ok = true;
    for (int i = 0; i < kFields; ++i) {
        switch (i % kKinds) {
            case 0:
                // The &= does not short-circuit: after a failed read the later ones still run, and
                // ok stays false to the end.
                ok &= in.Read(u8);
                break;
            case 1:
                ok &= in.Read(u16);
                break;
            case 2:
                ok &= in.Read(u32);
                break;
            case 3:
                ok &= in.Read(price);
                break;
            case 4:
                ok &= in.Read(i64);
                break;
            case 5:
                ok &= in.Read(f);
                break;
            case 6:
                ok &= in.Read(d);
                break;
            case 7:
                ok &= in.Read(date);
                break;
            case 8:
                ok &= in.Read(time);
                break;
            default:
                ok &= in.Read(text);
                break;
        }
    }
    benchmark::DoNotOptimize(text);
    return ok;
}

// Encodes the fields once just to learn their byte count; the caller does this before its timed
// loop.
uint32_t encoded_size() {
    qvb::CBinaryBuilder out;
    write_fields(out);
    return out.GetPos();
}

void BM_CodecWriteAndRead(benchmark::State& state) {
    qvb::CBinaryBuilder out;
    for (auto _ : state) {
        // Without the rewind each round would append another million fields to the last one's.
        out.ResetPos();
        write_fields(out);
        qvb::CBinaryParser in(out.GetBuffer(), out.GetPos());
        if (!read_fields(in)) {
            state.SkipWithError("read back failed");
            break;
        }
    }
    // Each round writes the same fields, so the position left by the last one stands for all. A
    // byte counts once, though it is both written and read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out.GetPos());
}

void BM_MemcpySameBytes(benchmark::State& state) {
    const uint32_t size = encoded_size();
    std::vector<uint8_t> from(size, 0x5A);
    std::vector<uint8_t> to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler treat the copied bytes as observed, so that it cannot drop the
        // memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

BENCHMARK(BM_CodecWriteAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
