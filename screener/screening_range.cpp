// The process-wide screening range and its symbols.
#include "screener/screening_range.h"

#include <set>

#include "feed/dm_market_api.h"
#include "feed/dms_api.h"
#include "qv_section_info.h"

namespace qvscreen {

namespace {

// Keeps one set of range parameters for the whole process and turns such a set into a flat symbol
// list. Callers share the set through the reference ScreeningRange returns; RangeSymbols asks the
// feed for a section's ids or a block's members. The type tag is tested before the downcast, and
// the pointer handed back points into the parameter, so it must not outlive it.
const CSectionInfo* AsSection(const CQVParam& p) {
    return p.GetType() == QVPT_SECTION ? &static_cast<const TQVParam<CSectionInfo, QVPT_SECTION>&>(p).m_value : nullptr;
}

const CBlockInfo* AsBlock(const CQVParam& p) {
    return p.GetType() == QVPT_BLOCK ? &static_cast<const TQVParam<CBlockInfo, QVPT_BLOCK>&>(p).m_value : nullptr;
}

}  // namespace

CQVParamSet& ScreeningRange() {
    static CQVParamSet range;
    return range;
}

std::vector<CSymbolInfo> RangeSymbols(const CQVParamSet& range) {
    std::vector<CSymbolInfo> out;
    std::set<CSymbolInfo> seen;
    // The set answers whether a symbol was already taken, the vector keeps the order: a section
    // giving X, Y and then a block with Y, Z yield X, Y, Z.
    auto take = [&](const CSymbolInfo& s) {
        if (seen.insert(s).second)
            out.push_back(s);
    };
    for (int i = 0; i < range.GetCount(); ++i) {
        const CQVParam* p = range.GetParam(i);
        if (p == nullptr)
            continue;
        if (const CSectionInfo* section = AsSection(*p)) {
            std::vector<std::string> ids;
            DM_bGetSectionSymbolID(ids, section->service_id, section->section_id);
            for (const std::string& id : ids)
                take(CSymbolInfo(section->service_id, id));
        } else if (const CBlockInfo* block = AsBlock(*p)) {
            std::vector<CSymbolInfo> members;
            if (DMS_GetBlockSymbol(*block, members) == DM_OK)
                for (const CSymbolInfo& s : members)
                    take(s);
        }
    }
    return out;
}

// Section display names are not compared. A section against a block passes neither pair test and
// gives false.
bool SameRangeParam(const CQVParam& a, const CQVParam& b) {
    const CSectionInfo* sa = AsSection(a);
    const CSectionInfo* sb = AsSection(b);
    if (sa && sb)
        return sa->service_id == sb->service_id && sa->section_id == sb->section_id;
    const CBlockInfo* ba = AsBlock(a);
    const CBlockInfo* bb = AsBlock(b);
    return ba && bb && ba->GetBlockType() == bb->GetBlockType() && ba->GetBlockName() == bb->GetBlockName();
}

}  // namespace qvscreen
