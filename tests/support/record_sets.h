// Small record sets for message tests, built from readable tables, and a field-by-field
// comparison whose failure says what differed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/item_dictionary.h"
#include "base/recordset.h"
#include "tests/support/wire_text.h"

namespace testsets {

// Fields as {item, length} (types from the dictionary, 0 when unknown); each record written
// as wire text and exactly one record long.
inline qvb::recordset make(const std::vector<std::pair<uint16_t, uint8_t>>& fields,
                           const std::vector<std::string>& records) {
    std::vector<qvb::fieldinfo> table;
    for (const auto& [item, length] : fields) {
        ITEM_DATATYPE type;
        uint8_t width;
        // The dictionary's answer is used only for the type. When the item is unknown, type may be
        // unset, so it is not read and 0 is taken. The width is ignored: the length the test wrote
        // in its table goes into the field.
        const uint8_t t = F_GetItemNoTypeInfo(item, type, width) ? type : 0;
        table.push_back(qvb::fieldinfo{item, 0, length, t});
    }
    qvb::recordset set(static_cast<uint16_t>(table.size()), table.data(),
                       static_cast<unsigned>(records.size()), 0);
    set.set_reccount(static_cast<unsigned>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        const wiretext::Bytes b = wiretext::bytes(records[i]);
        // Non-fatal because a function that returns a value cannot use ASSERT_EQ. The message
        // gives the index of the record whose text does not come to one record's bytes.
        EXPECT_EQ(b.size(), set.get_recsize()) << "fixture record " << i;
        set.set_record(static_cast<int>(i), b.data());
    }
    return set;
}

// Pass the expected set as a and the actual one as b, since the messages print them so.
// Differences in shape end the comparison, while differing fields and records are each reported. A
// fatal failure returns only from here, and the calling test runs on.
inline void expect_same(const qvb::recordset& a, const qvb::recordset& b, const char* what) {
    ASSERT_EQ(a.checkvalid(), b.checkvalid()) << what;
    // Two invalid sets count as the same, and nothing more of them is read.
    if (!a.checkvalid()) {
        return;
    }
    // Must hold before the loop, which indexes both sets by a's field count.
    ASSERT_EQ(a.get_fieldcount(), b.get_fieldcount()) << what << ": field count";
    for (int i = 0; i < a.get_fieldcount(); ++i) {
        const qvb::fieldinfo* fa = a.get_fieldinfo(i);
        const qvb::fieldinfo* fb = b.get_fieldinfo(i);
        EXPECT_EQ(fa->itemno, fb->itemno) << what << ": item of field " << i;
        EXPECT_EQ(fa->length, fb->length) << what << ": length of field " << i;
        EXPECT_EQ(fa->type, fb->type) << what << ": type of field " << i;
        EXPECT_EQ(fa->offset, fb->offset) << what << ": offset of field " << i;
    }
    // Size and count must agree first, because the loop below reads a's number of records and
    // bytes from both sets.
    ASSERT_EQ(a.get_recsize(), b.get_recsize()) << what << ": record size";
    ASSERT_EQ(a.get_reccount(), b.get_reccount()) << what << ": record count";
    for (unsigned r = 0; r < a.get_reccount(); ++r) {
        // Compares raw bytes, so bytes behind the end of a shorter text within a field count too.
        EXPECT_EQ(0, std::memcmp(a.get_record(static_cast<int>(r)), b.get_record(static_cast<int>(r)),
                                 a.get_recsize()))
            << what << ": record " << r << " is "
            << wiretext::hex(b.get_record(static_cast<int>(r)), b.get_recsize()) << ", expected "
            << wiretext::hex(a.get_record(static_cast<int>(r)), a.get_recsize());
    }
}

}  // namespace testsets
