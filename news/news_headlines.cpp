// Headline record layout and record-set helpers of the news module.
#include "news/internal/news_headlines.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "base/item_rw.h"

namespace {

// Lays out the headline record and moves single values in and out of record sets by item number.
// The read, write and copy helpers look up the field through field_of, then work with that field's
// own type and length. An invalid set or an absent field reads as 0 or an empty string, and a
// write to it does nothing.
constexpr uint8_t kDigits = 2;  // headline fields hold no prices

// Validity is tested before the lookup, so callers have just one failure to handle, a null field.
const qvb::fieldinfo* field_of(const qvb::recordset& set, uint16_t item) {
    return set.checkvalid() ? set.get_fieldinfobyitem(item) : nullptr;
}

}  // namespace

qvb::recordset NewsHeadlineSet() {
    std::vector<qvb::fieldinfo> table;
    // Walks the item numbers one by one, so the headline items must stay consecutive, with
    // kHeadlineDate lowest and kHeadlineText highest.
    for (uint16_t item = kHeadlineDate; item <= kHeadlineText; ++item) {
        ITEM_DATATYPE type;
        uint8_t length;
        F_GetItemNoTypeInfo(item, type, length);
        // An item listed with length 0 takes the size of its type instead.
        if (length == 0) {
            length = F_GetItemTypeSize(type);
        }
        table.push_back(qvb::fieldinfo{item, 0, length, type});
    }
    return qvb::recordset(static_cast<uint16_t>(table.size()), table.data(), 0, 0);
}

qvb::recordset NewsCloneSet(const qvb::recordset& set) {
    const qvb::bbdata_t block = set.get_data();
    if (block.get_len() == 0) {
        return qvb::recordset();
    }
    return qvb::recordset(qvb::bbdata_t(block.get_ptr(), block.get_len()));
}

// A result of 0 can be a stored zero or a missing field; callers cannot tell them apart.
uint32_t NewsReadU32(const qvb::recordset& set, int record, uint16_t item) {
    const qvb::fieldinfo* f = field_of(set, item);
    const uint8_t* bytes = f != nullptr ? set.get_fieldbyitem(record, item) : nullptr;
    uint32_t value = 0;
    if (bytes != nullptr) {
        CItemReader(bytes, f->type, f->length, kDigits).Read(value);
    }
    return value;
}

std::string NewsReadText(const qvb::recordset& set, int record, uint16_t item) {
    const qvb::fieldinfo* f = field_of(set, item);
    const uint8_t* bytes = f != nullptr ? set.get_fieldbyitem(record, item) : nullptr;
    std::string value;
    if (bytes != nullptr) {
        CItemReader(bytes, f->type, f->length, kDigits).Read(value);
    }
    return value;
}

namespace {

template <typename T>
void write_item(qvb::recordset& set, int record, uint16_t item, const T& value) {
    const qvb::fieldinfo* f = field_of(set, item);
    if (f == nullptr) {
        return;
    }
    uint8_t buffer[256] = {0};
    CItemWriter(buffer, f->type, f->length, kDigits).Write(value);
    set.set_fieldbyitem(record, item, buffer);
}

}  // namespace

void NewsWriteU32(qvb::recordset& set, int record, uint16_t item, uint32_t value) {
    write_item(set, record, item, value);
}

void NewsWriteText(qvb::recordset& set, int record, uint16_t item, const std::string& value) {
    write_item(set, record, item, value);
}

void NewsCopyItem(qvb::recordset& set, int record, uint16_t item, const qvb::fieldinfo* source_field,
                  const uint8_t* source_record) {
    const qvb::fieldinfo* f = field_of(set, item);
    if (f == nullptr || source_field == nullptr || source_record == nullptr) {
        return;
    }
    uint8_t buffer[256] = {0};
    // The conversion goes through the local buffer, so when it fails the target field keeps its
    // old value.
    if (F_CopyItemBuffer(buffer, f->type, f->length, source_record + source_field->offset, source_field->type,
                         source_field->length, kDigits)) {
        set.set_fieldbyitem(record, item, buffer);
    }
}

std::string NewsFormat(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) {
        return std::string();
    }
    // n does not count the terminator: 1023 characters still fit the buffer, while 1024 need the
    // second pass.
    if (static_cast<size_t>(n) < sizeof buffer) {
        return std::string(buffer, static_cast<size_t>(n));
    }
    std::string out(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again before the
    // second one.
    va_start(args, format);
    std::vsnprintf(out.data(), out.size(), format, args);
    va_end(args);
    out.resize(static_cast<size_t>(n));
    return out;
}
