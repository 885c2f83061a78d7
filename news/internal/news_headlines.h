// The headline record every list of the news module is built with (items 1 to 8, 278 bytes),
// and small helpers over record sets and names shared by the lists, the service and the thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/recordset.h"
#include "news/bulletin_export.h"

inline constexpr uint16_t kHeadlineDate = 1;
inline constexpr uint16_t kHeadlineSequence = 2;
inline constexpr uint16_t kHeadlineTime = 3;
inline constexpr uint16_t kHeadlineCategory = 4;
inline constexpr uint16_t kHeadlineBusiness = 5;
inline constexpr uint16_t kHeadlineSymbolService = 6;
inline constexpr uint16_t kHeadlineSymbolId = 7;
inline constexpr uint16_t kHeadlineText = 8;

// An empty list with the headline record layout.
QV_BULLETIN_API qvb::recordset NewsHeadlineSet();
// A copy with a block of its own: record-set copies otherwise share (and see changes to) one block.
QV_BULLETIN_API qvb::recordset NewsCloneSet(const qvb::recordset& set);

// One field of a record by item number, converted; 0 or empty when the set lacks the item.
QV_BULLETIN_API uint32_t NewsReadU32(const qvb::recordset& set, int record, uint16_t item);
QV_BULLETIN_API std::string NewsReadText(const qvb::recordset& set, int record, uint16_t item);
// Writes one field by item number into the record, converted; nothing when the set lacks it.
QV_BULLETIN_API void NewsWriteU32(qvb::recordset& set, int record, uint16_t item, uint32_t value);
QV_BULLETIN_API void NewsWriteText(qvb::recordset& set, int record, uint16_t item, const std::string& value);
// Copies one item from a record buffer of another layout into the record, converted.
void NewsCopyItem(qvb::recordset& set, int record, uint16_t item, const qvb::fieldinfo* source_field,
                  const uint8_t* source_record);

// printf into a std::string.
std::string NewsFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
