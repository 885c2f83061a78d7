// The process-wide word tree of the keyboard wizard, filled on first use with the indicators, the
// symbols of every market and the blocks, and changed afterwards only by the wizard's exports and
// the block operations below. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/internal/word_tree.h"
#include "qv_block_info.h"

class CQVBaseKeyWizzardNodeData;

// The tree itself, filled or not (made when the library loads, with its tables read).
CQVWordTree& KeyWizzardTreeObject();

// Reads one market's symbol ids and names (DM_bGetSymbolIDTable unless a caller passes its own).
using SymbolTableReader =
    std::function<bool(std::vector<std::string>& ids, std::vector<std::string>& names, uint8_t service)>;

// Resets the tree and fills it: indicators, then the symbols of each market, then the blocks of
// the user, industry and concept types.
void FillKeyWizzardTree(CQVWordTree& tree, const SymbolTableReader& symbols = {});

// Fills the process-wide tree when it is empty.
void LoadKeyWizzard();
// The process-wide tree, filled when it was empty.
CQVWordTree& GetKeyWizzardTree();
// A block entry indexed under the block's name and its initials; nothing for an empty type or name.
void AddBlockKeyWizzard(const CBlockInfo& block);
// Takes that block's entry (same type and name) off its nodes; other blocks stay.
void DeleteBlockKeyWizzard(const CBlockInfo& block);

// The wizard's search levels, kept while the user types: a level whose code is unchanged keeps its
// nodes, so typing on or erasing a key walks only the levels after the change.
class CQVKeyWizzardQuery {
public:
    static constexpr int kLevels = 10;

    // The entries for the typed text (at most kLevels codes): blocks, indicators and added entries
    // first, symbols after them, each group in the order reached. Empty for an empty text.
    void Search(CQVWordTree& tree, std::string_view text, std::vector<CQVBaseKeyWizzardNodeData*>& list);

    uint16_t LevelCode(int level) const { return m_levels[level].code; }
    const std::vector<CQVWordTreeNode*>& LevelNodes(int level) const { return m_levels[level].nodes; }

private:
    struct Level {
        uint16_t code = 0;
        std::vector<CQVWordTreeNode*> nodes;
    };
    Level m_levels[kLevels];
    std::vector<CQVBaseKeyWizzardNodeData*> m_last;  // scratch: the entries listed last
};
