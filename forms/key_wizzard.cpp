// The keyboard wizard's process-wide tree: its fill from the study table, the markets and the
// blocks, the block entries of the block dialogs, and the search levels of one wizard.
#include "forms/internal/key_wizzard.h"

#include <algorithm>
#include <memory>

#include "feed/dm_api.h"
#include "feed/dm_market_api.h"
#include "feed/dms_api.h"
#include "forms/internal/forms_module.h"
#include "forms/internal/key_wizzard_entries.h"
#include "study/study_info.h"
#include "util/install_paths.h"

namespace {

// The block types whose blocks the wizard finds, in fill order.
const char* const kWizardBlockTypes[] = {"自选板块", "行业板块", "概念板块"};

// Each study gets one entry hung at two paths, its name and its description, so typing along
// either one finds the same row. Only the description is also indexed by initials.
void FillIndicators(CQVWordTree& tree) {
    TAF_InitTAStudyInfo(QV_GetSysPath(0) + "\\TA\\", false);
    std::vector<TAStudyName> studies;
    TAF_GetTAStudyNameList(studies, STUDY_INDICATOR);
    for (const TAStudyName& study : studies) {
        CQVBaseWordTreeNodeData* entry = tree.Own(MakeIndicatorEntry(study.name, study.description));
        tree.IndexEntry(entry, study.name, false);
        tree.IndexEntry(entry, study.description, true);
    }
}

// A service whose reader returns false adds nothing and the loop goes on. On success, ids[i] and
// names[i] describe the same symbol, which is why the two lists must be equally long.
void FillSymbols(CQVWordTree& tree, const SymbolTableReader& read) {
    std::vector<unsigned char> services;
    DM_bGetAllServiceID(services);
    std::vector<std::string> ids, names;
    for (unsigned char service : services) {
        if (!read(ids, names, service))
            continue;
        if (ids.size() != names.size()) {
            // Only this market is lost: the later markets and the blocks are still found.
            QVFormsLog().Warn("keyboard wizard: market %02X skipped, %zu ids and %zu names", service, ids.size(),
                              names.size());
            continue;
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            CQVBaseWordTreeNodeData* entry =
                tree.Own(std::make_unique<CQVSymbolKeyWizzardNodeData>(service, ids[i], names[i]));
            tree.IndexEntry(entry, ids[i], false);
            tree.IndexEntry(entry, names[i], true);
        }
    }
}

// Shared by the full fill and by AddBlockKeyWizzard. A block without a type or a name is left out.
// Every call makes a new entry and does not look for an earlier one of the same block.
void IndexBlock(CQVWordTree& tree, const CBlockInfo& block) {
    if (block.GetBlockType().empty() || block.GetBlockName().empty())
        return;
    CQVBaseWordTreeNodeData* entry = tree.Own(std::make_unique<CQVBlockKeyWizzardNodeData>(block));
    tree.IndexEntry(entry, block.GetBlockName(), true);
}

void FillBlocks(CQVWordTree& tree) {
    std::vector<std::string> names;
    for (const char* type : kWizardBlockTypes) {
        if (DMS_GetBlockName(type, names) != DM_OK)
            continue;
        for (const std::string& name : names)
            IndexBlock(tree, CBlockInfo(type, name));
    }
}

}  // namespace

// Reset comes first because the fill only adds. Compact comes last because it lays the nodes out
// anew, after which node pointers taken earlier are invalid. An empty `symbols` means the feed's
// own symbol tables are read.
void FillKeyWizzardTree(CQVWordTree& tree, const SymbolTableReader& symbols) {
    tree.Reset();
    FillIndicators(tree);
    FillSymbols(tree, symbols ? symbols : [](std::vector<std::string>& ids, std::vector<std::string>& names,
                                             uint8_t service) {
        return DM_bGetSymbolIDTable(ids, names, service, std::string());
    });
    FillBlocks(tree);
    tree.Compact();
}

// Loaded means that the root has a child, so a fill that indexed nothing is tried again on the
// next call.
void LoadKeyWizzard() {
    CQVWordTree& tree = KeyWizzardTreeObject();
    if (!tree.IsLoaded())
        FillKeyWizzardTree(tree);
}

CQVWordTree& GetKeyWizzardTree() {
    LoadKeyWizzard();
    return KeyWizzardTreeObject();
}

void AddBlockKeyWizzard(const CBlockInfo& block) {
    IndexBlock(GetKeyWizzardTree(), block);
}

// A symbol or a block of another type can hang at the same text, so the class, type and name are
// all compared. Initials are passed as true because IndexBlock indexed the block that way. The
// entry leaves the nodes but stays owned by the tree until Reset, so a result list that still
// holds it keeps a valid pointer.
void DeleteBlockKeyWizzard(const CBlockInfo& block) {
    GetKeyWizzardTree().RemoveEntriesIf(block.GetBlockName(), true, [&](const CQVBaseWordTreeNodeData& entry) {
        const auto* held = dynamic_cast<const CQVBlockKeyWizzardNodeData*>(&entry);
        return held != nullptr && held->Block().GetBlockType() == block.GetBlockType() &&
               held->Block().GetBlockName() == block.GetBlockName();
    });
}

// ---- search levels -----------------------------------------------------------------------------

void CQVKeyWizzardQuery::Search(CQVWordTree& tree, std::string_view text,
                                std::vector<CQVBaseKeyWizzardNodeData*>& list) {
    list.clear();
    // Each level keeps the nodes reached by its code, so only the changed tail is searched again.
    // After "60", typing "600" keeps two levels and searches the third below the second. Going
    // back to "60" needs no search, only a new collection. The kept nodes belong to the tree, so
    // it must not be reset or compacted between two searches of one query.
    uint16_t codes[CQVWordTree::kMaxCodes];
    const int count = std::min(CQVWordTree::TextToCodes(text, codes), kLevels);
    int from = 0;
    while (from < count && m_levels[from].code == codes[from])
        ++from;
    // Every level from the first difference is dropped, even beyond the new count, because each
    // was built from the one before it.
    for (int level = from; level < kLevels; ++level) {
        m_levels[level].code = 0;
        m_levels[level].nodes.clear();
    }
    for (int level = from; level < count; ++level) {
        // FindBelow looks at any depth, so the codes must appear in order but need not be
        // adjacent: "61" reaches 600519 through its first and fifth digits.
        if (level == 0)
            tree.FindBelow(codes[0], {tree.Root()}, m_levels[0].nodes);
        else
            tree.FindBelow(codes[level], m_levels[level - 1].nodes, m_levels[level].nodes);
        m_levels[level].code = codes[level];
    }
    // Without codes there is no last level to read, and the list stays empty.
    if (count == 0)
        return;
    // Entries to be listed last are set aside and appended at the end. Both groups keep the tree's
    // order.
    m_last.clear();
    auto take = [&](CQVBaseWordTreeNodeData* data) {
        // Every entry of this library's tree is a wizard entry.
        auto* entry = static_cast<CQVBaseKeyWizzardNodeData*>(data);
        (entry->IsListedLast() ? m_last : list).push_back(entry);
    };
    for (const CQVWordTreeNode* node : m_levels[count - 1].nodes)
        CQVWordTree::ForEachEntry(node, take);
    list.insert(list.end(), m_last.begin(), m_last.end());
}
