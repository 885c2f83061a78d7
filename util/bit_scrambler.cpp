// The scrambler feeds its output bits into the history and the descrambler its input bits,
// so descrambling undoes scrambling exactly.
#include "util/bit_scrambler.h"

namespace {

void Run(unsigned char* data, size_t len, bool scramble) {
    uint32_t history = 0;
    for (size_t i = 0; i < len; ++i) {
        unsigned byte = data[i];
        for (int round = 0; round < 8; ++round) {
            const unsigned feedback = static_cast<unsigned>(__builtin_parity(history & kQVScrambleTaps));
            const unsigned in = byte & 1u;
            const unsigned out = in ^ feedback;
            byte = (byte >> 1) | (out << 7);
            history = (history << 1) | (scramble ? out : in);
        }
        data[i] = static_cast<unsigned char>(byte);
    }
}

}  // namespace

void QV_ScrambleBytes(unsigned char* data, size_t len) {
    Run(data, len, true);
}

void QV_DescrambleBytes(unsigned char* data, size_t len) {
    Run(data, len, false);
}
