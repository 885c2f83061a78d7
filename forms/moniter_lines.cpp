// The traffic monitor's line formatter.
#include "forms/internal/moniter_lines.h"

#include <algorithm>
#include <cstdio>

namespace {

// The cap holds for the hex column and the text column alike, so a longer payload is cut at the
// same byte in both.
constexpr size_t kShownBytes = 16;

// Both ends belong to the range, and a single number is written with first equal to last.
struct KindRow {
    uint16_t first, last;
    const char* kind;
};
// Ranges of function numbers and their kinds; 0x2F08 stands alone before 0x2F40 and 0x2F41.
constexpr KindRow kKinds[] = {
    {0x0140, 0x0141, "LGON"}, {0x0142, 0x0143, "LGOF"}, {0x0144, 0x0145, "ALIV"}, {0x0146, 0x0147, "REG"},
    {0x2000, 0x2000, "MEM"},  {0x200A, 0x200A, "SIG"},  {0x2040, 0x2041, "MEM"},  {0x2042, 0x2043, "MMEM"},
    {0x2044, 0x2045, "TCK"},  {0x2048, 0x2049, "HIS"},  {0x204A, 0x204B, "MIN"},  {0x204C, 0x204D, "TMK"},
    {0x2F08, 0x2F08, "MKT"},  {0x2F40, 0x2F41, "MKT"},  {0x3002, 0x3002, "HDL"},  {0x3040, 0x3041, "HDL"},
    {0x3004, 0x3004, "STORY"}, {0x3042, 0x3043, "STORY"},
};

// Service and symbol of the two snapshot messages that name them in their payload.
void PayloadSubject(uint16_t functionNo, const uint8_t* p, size_t n, unsigned& service, std::string& symbol) {
    // The first two bytes are read low byte first. A value of 0x8000 or more leaves service and
    // symbol as the caller passed them, as does a payload under two bytes.
    if (functionNo == 0x2040) {
        if (n < 2 || (p[0] | p[1] << 8) >= 0x8000)
            return;
        if (n >= 3)
            service = p[2];
        // p[3] is the id's length, so the payload must hold 4 + p[3] bytes: with p[3] = 6 it takes
        // ten. A shorter one keeps the symbol passed in, though the service has already been
        // replaced.
        if (n >= 4 && n >= 4u + p[3])
            symbol.assign(reinterpret_cast<const char*>(p + 4), p[3]);
    } else if (functionNo == 0x2041) {
        if (n < 2)
            return;
        service = p[0];
        // n is at least 2 here, so n - 2 cannot wrap round.
        if (p[1] > 0 && n - 2 >= p[1])
            symbol.assign(reinterpret_cast<const char*>(p + 2), p[1]);
    }
}

}  // namespace

std::string MoniterKind(uint16_t functionNo) {
    for (const KindRow& row : kKinds)
        if (functionNo >= row.first && functionNo <= row.last)
            return row.kind;
    // A 16-bit number gives four hex digits, which fit with their terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%04X", functionNo);
    return text;
}

MoniterClass MoniterClassOf(uint16_t functionNo) {
    // The low byte alone decides: 0x200A gives 0x0A, a broadcast, 0x2040 a request and 0x2041 a
    // response.
    const unsigned low = functionNo & 0xFF;
    if (low < 0x40)
        return MoniterClass::Broadcast;
    return low % 2 == 0 ? MoniterClass::Request : MoniterClass::Response;
}

std::string FormatMoniterLine(const STPacketData& packet, int hour, int minute, int second) {
    const uint8_t* p = packet.payload.get_ptr();
    const size_t n = packet.payload.get_len();
    unsigned service = packet.info.service_id;
    std::string symbol = packet.info.symbol_id;
    // The packet's own service and symbol stand unless the payload names others.
    PayloadSubject(packet.info.function_no, p, n, service, symbol);

    char head[64];
    const int length = std::snprintf(head, sizeof head, "%02d:%02d:%02d %4s %02X ", hour, minute, second,
                                     MoniterKind(packet.info.function_no).c_str(), service & 0xFF);
    // A negative length, which snprintf returns on an error, becomes an empty head instead of a
    // huge size.
    std::string line(head, static_cast<size_t>(std::max(length, 0)));
    if (symbol.size() < 8)  // "%8s": right-aligned in eight, longer ids whole
        line.append(8 - symbol.size(), ' ');
    line += symbol;
    line += ' ';
    const size_t shown = std::min(n, kShownBytes);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < shown; ++i) {
        line += kHex[p[i] >> 4];
        line += kHex[p[i] & 0xF];
    }
    line += "  ";
    for (size_t i = 0; i < shown; ++i)
        line += p[i] >= 0x30 && p[i] <= 0x59 ? static_cast<char>(p[i]) : '.';
    return line;
}
