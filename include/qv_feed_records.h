// The fixed records of rank lists and trade signals, as the server sends them, the stores keep
// them and the events hand them to the views. Byte layouts are on the wire: packed, little-endian.
#pragma once

#include <cstdint>

#pragma pack(push, 1)

// One row of a rank list.
struct _tag_RankData {
    uint8_t service_id;  // market of the symbol
    char symbol_id[15];  // text to the first zero byte or the record's end; the rest passes through
};

// One trade signal. The bytes marked unused pass through unchanged.
struct _tag_TradeSignal {
    uint8_t service_id;  // market of the symbol
    char symbol_id[7];   // text to the first zero byte
    uint8_t kind;        // signal_t
    uint8_t unused9;
    uint32_t date;  // YYYYMMDD of the signal
    uint8_t unused14[4];
    float price;          // price at the signal
    uint32_t close_date;  // YYYYMMDD; 0 while the signal is open
    uint8_t unused26[4];
    float close_price;
};

#pragma pack(pop)

static_assert(sizeof(_tag_RankData) == 16, "a rank row is 16 bytes on the wire");
static_assert(sizeof(_tag_TradeSignal) == 34, "a trade signal is 34 bytes on the wire");

// The one-byte kind of a signal or trade signal; as an argument kSignalAllKinds selects every kind.
using signal_t = uint8_t;
inline constexpr signal_t kSignalAllKinds = 0x99;
