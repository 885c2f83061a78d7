// CQVWordTree: the keyboard wizard's index. Every indexed text is a path of 16-bit letter codes
// from the root and its entries hang at the path's end; typed codes are followed down the tree
// with FindBelow. It also converts GBK text into codes and gives the pinyin initial of a
// character. One per process (GetKeyWizzardTree); UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CQVBaseWordTreeNodeData;

class CQVWordTreeNode {
public:
    CQVWordTreeNode(uint16_t key, CQVWordTreeNode* parent) : m_key(key), m_parent(parent) {}
    virtual ~CQVWordTreeNode() = default;
    CQVWordTreeNode(const CQVWordTreeNode&) = delete;
    CQVWordTreeNode& operator=(const CQVWordTreeNode&) = delete;

    uint16_t m_key;                                    // 0 for the root
    std::vector<CQVBaseWordTreeNodeData*> m_entries;  // each at most once; owned by the tree
    CQVWordTreeNode* m_parent;                         // null for the root
    CQVWordTreeNode* m_firstChild = nullptr;           // children in insertion order
    CQVWordTreeNode* m_lastChild = nullptr;
    CQVWordTreeNode* m_nextSibling = nullptr;
    // Classes of the codes on the paths below (CodeClassBit): a search skips a subtree that holds
    // no node of the code looked for. Only ever widened, so it stays true when entries go.
    uint64_t m_below = 0;
};

struct PolyphoneReading {
    char initial = 0;                          // as the file gives it
    std::vector<std::vector<uint16_t>> words;  // each the codes of one word
};

struct PolyphoneEntry {
    uint16_t code = 0;
    std::vector<PolyphoneReading> readings;
};

// Each node's child of a key, found without walking the child list: an open-addressed table of
// (parent, key) to child.
class CQVWordTreeChildTable {
public:
    CQVWordTreeNode* Find(const CQVWordTreeNode* parent, uint16_t key) const;
    void Add(const CQVWordTreeNode* parent, uint16_t key, CQVWordTreeNode* child);
    void Clear();
    // Room for `count` children without growing.
    void Reserve(size_t count);
    size_t Size() const { return m_count; }
    size_t Bytes() const { return m_slots.capacity() * sizeof(Slot); }

private:
    struct Slot {
        uint64_t key = 0;  // 0: free (a parent is never null)
        CQVWordTreeNode* child = nullptr;
    };
    static uint64_t KeyOf(const CQVWordTreeNode* parent, uint16_t key);
    size_t SlotOf(uint64_t key) const;
    void Grow(size_t slots);

    std::vector<Slot> m_slots;  // a power of two, at most half full
    size_t m_count = 0;
};

class CQVWordTree {
public:
    // The conversion buffer: longer texts give their first kMaxCodes codes.
    static constexpr int kMaxCodes = 20;

    CQVWordTree();
    ~CQVWordTree();
    CQVWordTree(const CQVWordTree&) = delete;
    CQVWordTree& operator=(const CQVWordTree&) = delete;

    // Reads character_ex.ini, then Polyphone.ini, from the folder; a missing file leaves its
    // table empty.
    void LoadTables(const std::string& sysFolder);
    void ReadCharacterTable(const std::string& path);
    void ReadPolyphoneTable(const std::string& path);

    // Converts the text into the tree's scratch buffer (Codes()); the number of codes.
    int TextToCodes(std::string_view text);
    const uint16_t* Codes() const { return m_scratch; }
    // The same into a caller's buffer of kMaxCodes.
    static int TextToCodes(std::string_view text, uint16_t* codes);

    char GetInitial(uint16_t code) const;
    // out[i] is the initial of codes[i], a polyphone read as its neighbours choose; out holds count.
    void GetInitials(const uint16_t* codes, int count, uint16_t* out) const;

    // The node at the end of the path, made as needed; null for an empty path.
    CQVWordTreeNode* FindOrAddPath(const uint16_t* codes, int count);
    // The same without making nodes; null when the path does not exist.
    CQVWordTreeNode* FindPath(const uint16_t* codes, int count) const;
    static void AddEntry(CQVBaseWordTreeNodeData* entry, CQVWordTreeNode* node);
    // The tree keeps the entry until Reset; the pointer handed back stays valid until then.
    CQVBaseWordTreeNodeData* Own(std::unique_ptr<CQVBaseWordTreeNodeData> entry);
    void IndexEntry(CQVBaseWordTreeNodeData* entry, std::string_view text, bool withInitials);
    // Takes every entry of that key text off the text's node (and its initials' node).
    void RemoveEntries(const std::string& keyText, std::string_view text, bool withInitials);
    // Takes the entries that `which` picks off the text's node (and its initials' node).
    void RemoveEntriesIf(std::string_view text, bool withInitials,
                         const std::function<bool(const CQVBaseWordTreeNodeData&)>& which);

    // Appends to out every node below the start nodes whose key is the code and that lies below
    // no other such node, start node by start node: first its matching children, then the same
    // search among its other children.
    void FindBelow(uint16_t code, const std::vector<CQVWordTreeNode*>& starts,
                   std::vector<CQVWordTreeNode*>& out) const;
    // The node's entries, then those of each child's subtree, depth first.
    static void CollectEntries(const CQVWordTreeNode* node, std::vector<CQVBaseWordTreeNodeData*>& out);
    // The same order, each entry handed to `take` (no list in between).
    template <class Take>
    static void ForEachEntry(const CQVWordTreeNode* node, Take& take) {
        for (CQVBaseWordTreeNodeData* entry : node->m_entries)
            take(entry);
        for (const CQVWordTreeNode* child = node->m_firstChild; child != nullptr; child = child->m_nextSibling)
            ForEachEntry(child, take);
    }

    void Reset();
    // Lays the nodes out again in the order CollectEntries visits them, each subtree in one run
    // of memory, so that a search reads forward instead of jumping; paths, children's order and
    // entries stay. Nodes found before are no longer valid.
    void Compact();
    bool IsLoaded() const { return m_root->m_firstChild != nullptr; }
    CQVWordTreeNode* Root() const { return m_root; }

    // Figures for the tests and the benchmark: nodes, entries, an estimate of the bytes held, and
    // the children looked at by FindBelow since the tree was made.
    size_t NodeCount() const { return m_nodes.size(); }
    size_t EntryCount() const { return m_owned.size(); }
    size_t Bytes() const;
    uint64_t Visited() const { return m_visited; }
    const std::map<uint16_t, char>& CharacterTable() const { return m_characters; }
    const std::map<uint16_t, PolyphoneEntry>& PolyphoneTable() const { return m_polyphones; }

private:
    CQVWordTreeNode* NewNode(uint16_t key, CQVWordTreeNode* parent);
    CQVWordTreeNode* ChildOf(const CQVWordTreeNode* parent, uint16_t key) const;
    void Search(uint16_t code, uint64_t bit, const CQVWordTreeNode* start, std::vector<CQVWordTreeNode*>& out) const;
    void AddPolyphoneToken(std::string_view token);
    char PolyphoneInitial(uint16_t code, const uint16_t* text, int count) const;

    std::deque<CQVWordTreeNode> m_nodes;  // every node; the first is the root
    // So that adding and following a path does not walk the child lists (the root has a child
    // for each first character of every name). The searches walk the lists, in their order.
    CQVWordTreeChildTable m_childOf;
    CQVWordTreeNode* m_root = nullptr;
    std::vector<std::unique_ptr<CQVBaseWordTreeNodeData>> m_owned;
    std::map<uint16_t, PolyphoneEntry> m_polyphones;
    std::map<uint16_t, char> m_characters;
    uint16_t m_scratch[kMaxCodes] = {};
    mutable uint64_t m_visited = 0;
};

// The class bit of a code in a node's m_below: digits and letters each their own, every other
// code one of the remaining 28 by a hash.
uint64_t CodeClassBit(uint16_t code);
