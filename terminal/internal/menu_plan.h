// What the menu build reads from the settings, taken in one pass under one hold of their lock
// before any menu is made; kept by the frame so that each rebuild reuses its room. Also the
// keyboard-wizard entries the last build registered, to compare the next build's with.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

class CQVAttrTreeNode;

namespace qvterm {

struct MenuPlan {
    enum class Kind : uint8_t {
        kSeparator,
        kItem,       // a command; cmd its "Cmd", 0 for an automatic id
        kPopup,      // its items follow up to the matching kEnd
        kCellViews,  // the cell-type popup: kCellView items up to the matching kEnd
        kCellView,
        kEnd,
        kService,  // cmd its "BCmd"
        kBlock,    // cmd its "BCmd"
    };
    struct Item {
        Kind kind = Kind::kSeparator;
        bool hidden = false;
        bool present = true;  // kCellViews: the views' key was found
        // Its caption, short code or parameters differ from what the record held before this
        // reading (kept only for items read in full, not for separators, cell views or ends).
        bool changed = true;
        int cmd = 0;
        CQVAttrTreeNode* key = nullptr;
        std::string caption;
        std::string shortCode;
        uint32_t firstParam = 0;  // its "_Pm" keys in params, read for short codes and markets
        uint32_t paramCount = 0;
    };
    struct Param {
        int type = 0;
        int service = 0;
        int section = 0;
        int itemNo = 0;
        std::string text;  // the layout, group or block type
        std::string name;  // the block name
        bool operator==(const Param&) const = default;
    };

    // A record to fill in full: records of an earlier build are reused.
    Item& NextItem() { return Next(items, usedItems); }
    Param& NextParam() { return Next(params, usedParams); }
    // Forgets the settings' reading; a new one follows.
    void ClearReading() {
        ++reading;
        usedItems = 0;
        usedParams = 0;
        popupFirstIds.clear();
    }
    // What a build makes of the reading: the last menu's commands point into it until a new
    // menu replaces that one.
    void ClearBuild() {
        usedSectionLists = 0;
        usedBlockLists = 0;
        wizardItems.clear();
    }

    uint64_t reading = 0;     // readings so far, this one included
    std::vector<Item> items;  // the first usedItems are this build's
    size_t usedItems = 0;
    std::vector<Param> params;
    size_t usedParams = 0;
    // The first ids ("BCmd") of the reading's market and block popups, as read.
    std::vector<int> popupFirstIds;
    std::vector<uint32_t> wizardItems;  // items with a short code, in the order they register
    // The keyboard-wizard entries the frame registered, as they were read.
    struct Entry {
        uint32_t index = 0;  // of its item in the reading it was registered or compared with
        std::string code;
        std::string caption;
        std::vector<Param> params;
        std::vector<std::string> sectionNames;  // of its section parameters, in order
    };
    std::vector<Entry> registered;
    uint64_t registeredIn = 0;  // the reading that registered the entries or found them the same
    // What the market and block popups show, read from the feed into room kept from the last
    // build (a block list again when its popups open); their command records point into these
    // until the next build.
    struct SectionList {
        uint8_t service = 0;
        std::vector<unsigned char> ids;
        std::vector<std::string> names;
    };
    struct BlockList {
        std::vector<std::string> types;
        std::vector<std::vector<std::string>> names;  // by the type's place
        // What the popups of the "Block" item need when one of them opens and the names are read
        // again: the item's key, caption and ids (its first, the last it may give, and the one
        // after the last its records took), and its popups by the type's place (null for one
        // that could not be made). Copied from the item: a reading after the build reuses it.
        CQVAttrTreeNode* key = nullptr;
        std::string caption;
        int firstId = 0;
        int lastId = 0;
        int endId = 0;
        std::vector<HMENU> popups;
    };
    SectionList& NextSectionList() { return Next(sectionLists, usedSectionLists); }
    BlockList& NextBlockList() { return Next(blockLists, usedBlockLists); }
    // The section's name when a market popup of this build read it.
    const std::string* FindSection(uint8_t service, uint8_t section) const;
    // The last id the market or block popup of item `index` may give: `rangeLast`, or the id
    // before the next first id ("BCmd") of another such popup, whichever comes first.
    int LastPopupId(size_t index, int rangeLast) const;

    std::vector<SectionList> sectionLists;  // the first usedSectionLists are this build's
    size_t usedSectionLists = 0;
    std::vector<BlockList> blockLists;
    size_t usedBlockLists = 0;

private:
    template <class T>
    static T& Next(std::vector<T>& records, size_t& used) {
        if (used == records.size())
            records.emplace_back();
        return records[used++];
    }
};

inline const std::string* MenuPlan::FindSection(uint8_t service, uint8_t section) const {
    for (size_t l = 0; l < usedSectionLists; ++l) {
        const SectionList& list = sectionLists[l];
        if (list.service != service || list.ids.empty())
            continue;
        const void* at = std::memchr(list.ids.data(), section, list.ids.size());
        if (!at)
            continue;
        const auto i = static_cast<size_t>(static_cast<const unsigned char*>(at) - list.ids.data());
        if (i < list.names.size())
            return &list.names[i];
    }
    return nullptr;
}

inline int MenuPlan::LastPopupId(size_t index, int rangeLast) const {
    const int first = items[index].cmd;
    int last = rangeLast;
    for (const int other : popupFirstIds) {
        if (other > first && other <= last)
            last = other - 1;
    }
    return last;
}

}  // namespace qvterm
