// A monitor record as the market-data module hands it over, for the tests and the benchmark.
#pragma once

#include <cstdint>
#include <string>

#include "feed/session/messages/packet_data.h"

namespace formstest {

inline STPacketData MoniterPacket(uint16_t functionNo, uint8_t service, const std::string& symbol,
                                  const std::string& payload) {
    STPacketData p;
    p.info.function_no = functionNo;
    p.info.service_id = service;
    p.info.symbol_id = symbol;
    p.payload = qvb::bbdata_t(payload.data(), static_cast<uint32_t>(payload.size()));
    return p;
}

}  // namespace formstest
