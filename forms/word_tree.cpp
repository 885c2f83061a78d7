// The keyboard wizard's word tree: conversion of GBK text into letter codes, pinyin initials, the
// two table files and the search down the tree.
#include "forms/internal/word_tree.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "forms/internal/forms_module.h"
#include "forms/internal/key_wizzard_entries.h"
#include "platform/sys/path.h"

namespace {

// The last character of the first GB2312 level with each initial; i, u and v have none.
struct InitialBound {
    uint16_t last;
    char initial;
};
// Must stay sorted by last, because GetInitial takes the first row whose bound is not below the
// code. The rows of i, u and v repeat the bound before them and so are never chosen: 0xBBF6 stops
// at h, and 0xBBF7 passes both h and i and stops at j.
constexpr InitialBound kFirstLevelBounds[] = {
    {0xB0C4, 'a'}, {0xB2C0, 'b'}, {0xB4ED, 'c'}, {0xB6E9, 'd'}, {0xB7A1, 'e'}, {0xB8C0, 'f'}, {0xB9FD, 'g'},
    {0xBBF6, 'h'}, {0xBBF6, 'i'}, {0xBFA5, 'j'}, {0xC0AB, 'k'}, {0xC2E7, 'l'}, {0xC4C2, 'm'}, {0xC5B5, 'n'},
    {0xC5BD, 'o'}, {0xC6D9, 'p'}, {0xC8BA, 'q'}, {0xC8F5, 'r'}, {0xCBF9, 's'}, {0xCDD9, 't'}, {0xCDD9, 'u'},
    {0xCDD9, 'v'}, {0xCEF3, 'w'}, {0xD1B8, 'x'}, {0xD4D0, 'y'}, {0xD7F9, 'z'},
};

// Limits of the table files' tokens.
constexpr size_t kCharacterTokenBytes = 4;
constexpr size_t kPolyphoneTokenMax = 259;
// Counted in bytes, so a word may have up to four double-byte characters.
constexpr size_t kPolyphoneWordMax = 8;

bool IsSkipped(unsigned char byte) {
    return byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ' || byte == '*';
}

// Bytes from 0x80 up are never space, and no GBK second byte is one of these, so a double-byte
// character is not torn apart.
bool IsSpace(unsigned char byte) {
    return byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ' || byte == '\v' || byte == '\f';
}

// Whitespace-separated tokens of the file, each handed to `take`; false when it cannot be read.
template <class Take>
bool ForEachToken(const std::string& path, Take take) {
    FILE* file = qvp::OpenFile(path, "rb");
    if (file == nullptr)
        return false;
    std::string bytes;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    std::fclose(file);
    // The tokens are views into bytes, so `take` must copy whatever it wants to keep after the
    // call.
    const std::string_view all(bytes);
    for (size_t i = 0; i < all.size();) {
        while (i < all.size() && IsSpace(static_cast<unsigned char>(all[i])))
            ++i;
        const size_t start = i;
        while (i < all.size() && !IsSpace(static_cast<unsigned char>(all[i])))
            ++i;
        if (i > start)
            take(all.substr(start, i - start));
    }
    return true;
}

// A token that does not start with a double-byte character is the file's own note, not an entry.
bool StartsWithCharacter(std::string_view token) {
    return token.size() >= 2 && static_cast<unsigned char>(token[0]) >= 0x81 &&
           static_cast<unsigned char>(token[1]) >= 0x40;
}

// Needs at least two bytes, which StartsWithCharacter has checked for its callers. The first byte
// goes on top: B0 C4 becomes 0xB0C4.
uint16_t CharacterCode(std::string_view token) {
    return static_cast<uint16_t>(static_cast<unsigned char>(token[0]) << 8 | static_cast<unsigned char>(token[1]));
}

}  // namespace

// Gives a code its bit in the m_below masks: digits take bits 0 to 9, letters 10 to 35, and all
// other codes share 36 to 63. So '5' has bit 5 and 'c' bit 12. As shared bits can stand for
// several codes, a set bit only means that a code may be there, while a clear one proves that it
// is not.
uint64_t CodeClassBit(uint16_t code) {
    if (code >= '0' && code <= '9')
        return uint64_t{1} << (code - '0');
    if (code >= 'a' && code <= 'z')
        return uint64_t{1} << (10 + code - 'a');
    // The product wraps at 32 bits, which is intended for a hash; its upper half modulo 28 gives 0
    // to 27, hence bits 36 to 63.
    return uint64_t{1} << (36 + (static_cast<uint32_t>(code) * 2654435761u >> 16) % 28);
}

CQVWordTree::CQVWordTree() {
    Reset();
}

CQVWordTree::~CQVWordTree() = default;

// Empties the tree down to a new root. All node and entry pointers obtained from it become
// invalid, while the character and polyphone tables stay loaded.
void CQVWordTree::Reset() {
    m_childOf.Clear();
    m_nodes.clear();
    m_owned.clear();
    m_root = NewNode(0, nullptr);
}

// ---- child table -------------------------------------------------------------------------------

uint64_t CQVWordTreeChildTable::KeyOf(const CQVWordTreeNode* parent, uint16_t key) {
    // Joins the parent's address and the code into one number, without loss as long as the address
    // fits in 48 bits. A real parent is never null, so key 0 is free to mark an empty slot.
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(parent)) << 16 | key;
}

size_t CQVWordTreeChildTable::SlotOf(uint64_t key) const {
    // The mask works only because the number of slots is a power of two, and there must be at
    // least one slot. The shift skips the lowest bits of the product, which are the least mixed.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (m_slots.size() - 1);
}

CQVWordTreeNode* CQVWordTreeChildTable::Find(const CQVWordTreeNode* parent, uint16_t key) const {
    if (m_slots.empty())
        return nullptr;
    const uint64_t wanted = KeyOf(parent, key);
    // Steps on from the first slot until it meets the key or an empty slot. It comes to an end
    // because Add keeps at least half of the slots empty.
    for (size_t i = SlotOf(wanted);; i = (i + 1) & (m_slots.size() - 1)) {
        if (m_slots[i].key == wanted)
            return m_slots[i].child;
        if (m_slots[i].key == 0)
            return nullptr;
    }
}

void CQVWordTreeChildTable::Add(const CQVWordTreeNode* parent, uint16_t key, CQVWordTreeNode* child) {
    // Grows before inserting, which also covers a table without slots. With 1024 slots, the 513th
    // child doubles them to 2048.
    if ((m_count + 1) * 2 > m_slots.size())
        Grow(std::max<size_t>(1024, m_slots.size() * 2));
    const uint64_t added = KeyOf(parent, key);
    size_t i = SlotOf(added);
    while (m_slots[i].key != 0 && m_slots[i].key != added)
        i = (i + 1) & (m_slots.size() - 1);
    // A key already present has its child replaced and is not counted twice.
    if (m_slots[i].key == 0)
        ++m_count;
    m_slots[i] = {added, child};
}

void CQVWordTreeChildTable::Reserve(size_t count) {
    size_t slots = 1024;
    // Doubling from 1024 keeps the size a power of two: for 3000 children it stops at 8192, the
    // first size not below 6000.
    while (slots < count * 2)
        slots *= 2;
    if (slots > m_slots.size())
        Grow(slots);
}

void CQVWordTreeChildTable::Grow(size_t slots) {
    std::vector<Slot> old(slots);
    // The swap has to come before the loop, because SlotOf works with the size of m_slots.
    old.swap(m_slots);
    for (const Slot& slot : old) {
        if (slot.key == 0)
            continue;
        size_t i = SlotOf(slot.key);
        // The keys are all different, so looking for an empty slot is enough.
        while (m_slots[i].key != 0)
            i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = slot;
    }
}

void CQVWordTreeChildTable::Clear() {
    m_slots.clear();
    m_count = 0;
}

// ---- nodes -------------------------------------------------------------------------------------

CQVWordTreeNode* CQVWordTree::NewNode(uint16_t key, CQVWordTreeNode* parent) {
    // A deque does not move its elements when it grows at the end. The links between nodes and the
    // child table's keys, which are node addresses, depend on that.
    CQVWordTreeNode* node = &m_nodes.emplace_back(key, parent);
    if (parent != nullptr) {
        // The caller must have found no child with this key; otherwise two siblings would share it
        // and the table would know only the newer one.
        m_childOf.Add(parent, key, node);
        if (parent->m_lastChild != nullptr)
            parent->m_lastChild->m_nextSibling = node;
        else
            parent->m_firstChild = node;
        parent->m_lastChild = node;
    }
    return node;
}

// Copies the tree so that each subtree lies together in memory, then puts the copy in place of the
// old nodes. Node pointers taken before the call become invalid; the entries are not copied and
// stay where they are.
void CQVWordTree::Compact() {
    std::deque<CQVWordTreeNode> laid;
    CQVWordTreeChildTable childOf;
    // Made large enough at once, so the table does not grow while the copy is filled.
    childOf.Reserve(m_childOf.Size());
    // Depth first, children in order: (old node, its new parent).
    std::vector<std::pair<const CQVWordTreeNode*, CQVWordTreeNode*>> stack{{m_root, nullptr}};
    std::vector<const CQVWordTreeNode*> children;
    while (!stack.empty()) {
        const auto [old, parent] = stack.back();
        stack.pop_back();
        CQVWordTreeNode* node = &laid.emplace_back(old->m_key, parent);
        node->m_entries = old->m_entries;  // a fresh copy, laid out in this order too
        node->m_below = old->m_below;
        if (parent != nullptr) {
            childOf.Add(parent, node->m_key, node);
            if (parent->m_lastChild != nullptr)
                parent->m_lastChild->m_nextSibling = node;
            else
                parent->m_firstChild = node;
            parent->m_lastChild = node;
        }
        children.clear();
        for (const CQVWordTreeNode* child = old->m_firstChild; child != nullptr; child = child->m_nextSibling)
            children.push_back(child);
        // Pushed last to first, because the stack returns the latest one first; the siblings keep
        // their order this way.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.emplace_back(*it, node);
    }
    // Swapping deques leaves the elements at their addresses, so the links and table keys made
    // above stay right. The old nodes go when laid ends.
    m_nodes.swap(laid);
    std::swap(m_childOf, childOf);
    // The root was the first node taken from the stack, and so it lies at the front.
    m_root = &m_nodes.front();
}

CQVWordTreeNode* CQVWordTree::ChildOf(const CQVWordTreeNode* parent, uint16_t key) const {
    return m_childOf.Find(parent, key);
}

size_t CQVWordTree::Bytes() const {
    size_t bytes = m_nodes.size() * sizeof(CQVWordTreeNode) + m_owned.size() * sizeof(void*) + m_childOf.Bytes();
    // Counts the room for entry pointers, not the entries they point to.
    for (const CQVWordTreeNode& node : m_nodes)
        bytes += node.m_entries.capacity() * sizeof(void*);
    return bytes;
}

// ---- tables ------------------------------------------------------------------------------------

void CQVWordTree::LoadTables(const std::string& sysFolder) {
    // A file that cannot be opened is passed over in silence: its table stays empty, and
    // GetInitial answers '?' for characters it would have found there.
    ReadCharacterTable(sysFolder + "/character_ex.ini");
    ReadPolyphoneTable(sysFolder + "/Polyphone.ini");
}

void CQVWordTree::ReadCharacterTable(const std::string& path) {
    ForEachToken(path, [&](std::string_view token) {
        if (!StartsWithCharacter(token))
            return;
        // Bytes 0 and 1 are the character and byte 3 its initial; byte 2 is not looked at.
        if (token.size() != kCharacterTokenBytes) {
            QVFormsLog().Warn("character_ex.ini: a token of %zu bytes skipped", token.size());
            return;
        }
        m_characters.emplace(CharacterCode(token), token[3]);  // the first token of a character counts
    });
}

void CQVWordTree::ReadPolyphoneTable(const std::string& path) {
    ForEachToken(path, [&](std::string_view token) {
        if (!StartsWithCharacter(token))
            return;
        if (token.size() > kPolyphoneTokenMax) {
            QVFormsLog().Warn("Polyphone.ini: a token of %zu bytes skipped", token.size());
            return;
        }
        AddPolyphoneToken(token);
    });
}

void CQVWordTree::AddPolyphoneToken(std::string_view token) {
    const uint16_t code = CharacterCode(token);
    if (m_polyphones.count(code) != 0)
        return;  // only a character's first token counts
    // Made before the rest is checked, so even a token without a reading bars later tokens of the
    // same character.
    PolyphoneEntry& entry = m_polyphones[code];
    entry.code = code;
    if (token.size() < 4 || token[2] != ':')
        return;  // no reading: the character keeps its plain initial
    PolyphoneReading reading;
    reading.initial = token[3];
    for (size_t i = 4; i < token.size();) {
        // Reads the words in angle brackets after the initial. C:x<V><W>, with C as the character,
        // gives the initial x and the words V and W. A bracket left open ends the loop, and the
        // words before it are kept.
        const size_t open = token.find('<', i);
        if (open == std::string_view::npos)
            break;
        const size_t close = token.find('>', open + 1);
        if (close == std::string_view::npos)
            break;
        const std::string_view word = token.substr(open + 1, close - open - 1);
        if (word.size() > kPolyphoneWordMax) {
            QVFormsLog().Warn("Polyphone.ini: a word of %zu bytes skipped", word.size());
        } else if (!word.empty()) {
            uint16_t codes[kMaxCodes];
            // Words are stored as the same codes as the texts, so PolyphoneInitial can compare
            // them directly.
            const int n = TextToCodes(word, codes);
            reading.words.emplace_back(codes, codes + n);
        }
        i = close + 1;
    }
    entry.readings.push_back(std::move(reading));
}

// ---- conversion --------------------------------------------------------------------------------

int CQVWordTree::TextToCodes(std::string_view text) {
    // The codes go to m_scratch, where the next call overwrites them.
    return TextToCodes(text, m_scratch);
}

// The buffer must hold kMaxCodes codes; longer text is cut off there without notice. The result is
// the number written, which is 0 if nothing but skipped bytes was given.
int CQVWordTree::TextToCodes(std::string_view text, uint16_t* codes) {
    int count = 0;
    for (size_t i = 0; i < text.size() && count < kMaxCodes; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80) {
                codes[count++] = static_cast<uint16_t>(byte << 8 | static_cast<unsigned char>(text[i + 1]));
                ++i;
            } else {
                // A high byte without a high partner becomes a code of its own, 0xB0 for instance
                // 0xB000, so it cannot be taken for a plain letter.
                codes[count++] = static_cast<uint16_t>(byte << 8);
            }
        } else if (!IsSkipped(byte)) {
            // Capitals become small letters and skipped bytes leave no gap, so "*ST A" and "sta"
            // give the same codes.
            codes[count++] = static_cast<uint16_t>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
        }
    }
    return count;
}

char CQVWordTree::GetInitial(uint16_t code) const {
    if (code < 256)
        return static_cast<char>(code);
    // Ten codes for one char each: 0xA2C5 gives '1', 0xA2CD gives '9', and the tenth takes ':',
    // the character after '9'. The next ten go on with letters from 'a'.
    if (code >= 0xA2C5 && code <= 0xA2CE)
        return "123456789:"[code - 0xA2C5];
    if (code >= 0xA2CF && code <= 0xA2D8)
        return static_cast<char>('a' + (code - 0xA2CF));
    if (code >= 0xA3B0 && code <= 0xA3B9)
        return static_cast<char>('0' + (code - 0xA3B0));
    // Full-width capitals, and full-width small letters below, both give plain small letters, as
    // TextToCodes does: 0xA3C3 and 0xA3E3 both become 'c'.
    if (code >= 0xA3C1 && code <= 0xA3DA)
        return static_cast<char>('a' + (code - 0xA3C1));
    if (code >= 0xA3E1 && code <= 0xA3FA)
        return static_cast<char>('a' + (code - 0xA3E1));
    // The last bound equals the end of this range, so the loop always returns here, and an entry
    // in m_characters for such a character has no effect.
    if (code >= 0xB0A0 && code <= 0xD7F9) {
        for (const InitialBound& bound : kFirstLevelBounds)
            if (bound.last >= code)
                return bound.initial;
    }
    if (auto it = m_characters.find(code); it != m_characters.end())
        return it->second;
    return '?';
}

// Returns the initial of the first reading that has one of its words in the text, or 0 if none
// has. The word is looked for anywhere in the text, and the order of readings and words decides
// between several matches.
char CQVWordTree::PolyphoneInitial(uint16_t code, const uint16_t* text, int count) const {
    auto it = m_polyphones.find(code);
    if (it == m_polyphones.end())
        return 0;
    for (const PolyphoneReading& reading : it->second.readings)
        for (const std::vector<uint16_t>& word : reading.words) {
            const int length = static_cast<int>(word.size());
            for (int at = 0; at + length <= count; ++at)
                if (std::equal(word.begin(), word.end(), text + at))
                    return reading.initial;
        }
    return 0;
}

// Writes one code for each code read, so both arrays have the same count. out must not be codes
// itself, because the whole text is searched again for each character.
void CQVWordTree::GetInitials(const uint16_t* codes, int count, uint16_t* out) const {
    for (int i = 0; i < count; ++i) {
        const char chosen = codes[i] < 256 ? 0 : PolyphoneInitial(codes[i], codes, count);
        // The step through unsigned char keeps a negative char from turning into a code of 0xFF80
        // or above.
        out[i] = static_cast<unsigned char>(chosen != 0 ? chosen : GetInitial(codes[i]));
    }
}

// ---- paths and entries -------------------------------------------------------------------------

CQVWordTreeNode* CQVWordTree::FindOrAddPath(const uint16_t* codes, int count) {
    if (count <= 0)
        return nullptr;
    // below[i] collects the class bits from position i to the end, and a node gets only the bits
    // of codes under it. For the path abc the root receives a, b and c, node a receives b and c,
    // and node c nothing.
    uint64_t below[kMaxCodes + 1];
    below[count] = 0;
    for (int i = count - 1; i >= 0; --i)
        below[i] = below[i + 1] | CodeClassBit(codes[i]);
    CQVWordTreeNode* node = m_root;
    node->m_below |= below[0];
    for (int i = 0; i < count; ++i) {
        CQVWordTreeNode* child = ChildOf(node, codes[i]);
        // Paths with a common beginning share its nodes; new ones are made only from the first
        // code that differs.
        if (child == nullptr)
            child = NewNode(codes[i], node);  // appended after the last child
        node = child;
        node->m_below |= below[i + 1];
    }
    return node;
}

// Unlike FindOrAddPath it makes no nodes, so a removal for a text that was never indexed leaves
// the tree unchanged.
CQVWordTreeNode* CQVWordTree::FindPath(const uint16_t* codes, int count) const {
    if (count <= 0)
        return nullptr;
    CQVWordTreeNode* node = m_root;
    for (int i = 0; i < count && node != nullptr; ++i)
        node = ChildOf(node, codes[i]);
    return node;
}

void CQVWordTree::AddEntry(CQVBaseWordTreeNodeData* entry, CQVWordTreeNode* node) {
    if (node == nullptr || entry == nullptr)
        return;
    // Compares pointers. This matters when a text and its initials end at the same node, as they
    // do for plain letters: the entry is then held once.
    for (const CQVBaseWordTreeNodeData* held : node->m_entries)
        if (held == entry)
            return;
    node->m_entries.push_back(entry);
}

// The tree keeps the entry, and the returned pointer stays good while m_owned grows, since only
// the unique_ptrs move. Nodes hold such plain pointers.
CQVBaseWordTreeNodeData* CQVWordTree::Own(std::unique_ptr<CQVBaseWordTreeNodeData> entry) {
    m_owned.push_back(std::move(entry));
    return m_owned.back().get();
}

// Files the entry under the text itself and, if asked, under its initials too. A text that yields
// no codes is not filed, as FindOrAddPath then returns null and AddEntry ignores it.
void CQVWordTree::IndexEntry(CQVBaseWordTreeNodeData* entry, std::string_view text, bool withInitials) {
    uint16_t codes[kMaxCodes];
    const int count = TextToCodes(text, codes);
    AddEntry(entry, FindOrAddPath(codes, count));
    if (withInitials) {
        uint16_t initials[kMaxCodes];
        GetInitials(codes, count, initials);
        AddEntry(entry, FindOrAddPath(initials, count));
    }
}

// Follows the same two paths as IndexEntry, so it must be given the text and the flag used there.
// Only the pointers leave the nodes: the entries stay owned, and nodes and m_below bits remain,
// which costs Search some steps but never hides a match.
void CQVWordTree::RemoveEntriesIf(std::string_view text, bool withInitials,
                                  const std::function<bool(const CQVBaseWordTreeNodeData&)>& which) {
    auto takeOff = [&](CQVWordTreeNode* node) {
        if (node == nullptr)
            return;
        std::erase_if(node->m_entries, [&](const CQVBaseWordTreeNodeData* e) { return which(*e); });
    };
    uint16_t codes[kMaxCodes];
    const int count = TextToCodes(text, codes);
    takeOff(FindPath(codes, count));
    if (withInitials) {
        uint16_t initials[kMaxCodes];
        GetInitials(codes, count, initials);
        takeOff(FindPath(initials, count));
    }
}

void CQVWordTree::RemoveEntries(const std::string& keyText, std::string_view text, bool withInitials) {
    RemoveEntriesIf(text, withInitials,
                    [&](const CQVBaseWordTreeNodeData& entry) { return entry.GetKeyText() == keyText; });
}

// ---- search ------------------------------------------------------------------------------------

void CQVWordTree::FindBelow(uint16_t code, const std::vector<CQVWordTreeNode*>& starts,
                            std::vector<CQVWordTreeNode*>& out) const {
    // Worked out once for all starts. Matches are added to whatever out already holds.
    const uint64_t bit = CodeClassBit(code);
    for (const CQVWordTreeNode* start : starts)
        Search(code, bit, start, out);
}

void CQVWordTree::Search(uint16_t code, uint64_t bit, const CQVWordTreeNode* start,
                         std::vector<CQVWordTreeNode*>& out) const {
    if ((start->m_below & bit) == 0)
        return;  // no node of the code below
    // All children are tested before any subtree is entered, so matches among them come ahead of
    // deeper ones.
    for (CQVWordTreeNode* child = start->m_firstChild; child != nullptr; child = child->m_nextSibling) {
        ++m_visited;
        if (child->m_key == code)
            out.push_back(child);
    }
    // A child that matches is not entered: whatever lies below a deeper match lies below this
    // nearer one as well. So no two results from one start lie one under the other, and they can
    // serve as the next starts without giving a node twice.
    for (const CQVWordTreeNode* child = start->m_firstChild; child != nullptr; child = child->m_nextSibling)
        if (child->m_key != code)
            Search(code, bit, child, out);
}

// Appends to out without clearing it, so the entries of several nodes can be gathered in one
// vector.
void CQVWordTree::CollectEntries(const CQVWordTreeNode* node, std::vector<CQVBaseWordTreeNodeData*>& out) {
    auto take = [&out](CQVBaseWordTreeNodeData* entry) { out.push_back(entry); };
    ForEachEntry(node, take);
}
