// The quote memory's computed items (tables by market group) and the change rules that apply a
// real-time record. Both run inside the memory lock taken by the CDMMemory operation calling them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/item_rw.h"
#include "base/recordset.h"
#include "qv_dm_result.h"

class CDMMemory;

class CDMComputedItems {
public:
    // The tables of the memory's market group in order; 104 when none computes the item, 105
    // when its zero rule holds (out untouched either way).
    static DMRESULT Compute(CDMMemory& memory, CItemWriter& out, uint16_t item);
};

// One real-time record on its way into the active record: the pre-update rules read the old
// values before the copy, the post-update rules run after it. Every item a rule touches is
// added to `marks` (also items the active layout lacks, whose writes are dropped).
class CDMChangeRules {
public:
    // fields: the record's field table, every entry inside the record.
    CDMChangeRules(CDMMemory& memory, const qvb::recordset& rec, const std::vector<qvb::fieldinfo>& fields,
                   std::vector<uint16_t>& marks, bool& noTrade);

    void Pre(const qvb::fieldinfo& field);
    void Post(const qvb::fieldinfo& field);

private:
    bool P1(const qvb::fieldinfo& field);
    bool P2(const qvb::fieldinfo& field);
    bool Q1(uint16_t item);
    bool Q2(uint16_t item);
    bool Q3(uint16_t item);
    void PriceExtremes(uint16_t priceItem);
    template <class T>
    void VolumeStep(const qvb::fieldinfo& field);
    template <class T>
    void AmountStep(const qvb::fieldinfo& field);
    void Mark(std::initializer_list<uint16_t> items);

    template <class T>
    T NewValue(const qvb::fieldinfo& field) const;
    template <class T>
    T OldValue(uint16_t item) const;

    const qvb::fieldinfo* FindField(uint16_t item) const;

    CDMMemory& m_memory;
    const std::vector<qvb::fieldinfo>& m_fields;
    const uint8_t* m_record;
    uint8_t m_digits;
    std::vector<uint16_t>& m_marks;
    bool& m_noTrade;
};
