// The traffic monitor's lines: the kind of a message by its function number, its class by the
// number's low byte, and the text of its line. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "feed/session/messages/packet_data.h"

enum class MoniterClass { Broadcast, Request, Response };

// "LGON", "MEM", ... or the number as four hexadecimal digits.
std::string MoniterKind(uint16_t functionNo);
// Below 0x40 a broadcast; from 0x40 even numbers are requests and odd ones responses.
MoniterClass MoniterClassOf(uint16_t functionNo);
// "hh:mm:ss kind service symbol " then up to sixteen payload bytes in hexadecimal, two blanks,
// and the same bytes as characters (0x30 to 0x59 as themselves, others as '.'). The service and
// symbol of 0x2040 and 0x2041 come from the payload when it holds them.
std::string FormatMoniterLine(const STPacketData& packet, int hour, int minute, int second);
