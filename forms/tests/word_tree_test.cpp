// The word tree alone: conversion of GBK text into codes, pinyin initials, the two table files,
// paths, entries and the search down the tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/internal/key_wizzard_entries.h"
#include "forms/internal/word_tree.h"
#include "tests/support/checkout_paths.h"
#include "tests/support/install_tree.h"

namespace {

// TextToCodes fills an array of kMaxCodes and returns how many codes it wrote; the rest of the
// array stays unset and is not copied.
std::vector<uint16_t> Codes(const std::string& text) {
    uint16_t codes[CQVWordTree::kMaxCodes];
    const int n = CQVWordTree::TextToCodes(text, codes);
    return {codes, codes + n};
}

// The lead byte goes into the high half: 0xB0 0xA1 becomes 0xB0A1. Without the casts a signed 0xA1
// would be sign-extended, and its high bits would overwrite the lead byte.
uint16_t Code(const char* gbk) {
    return static_cast<uint16_t>(static_cast<unsigned char>(gbk[0]) << 8 | static_cast<unsigned char>(gbk[1]));
}

// The codes go in as one sequence, because a polyphone is read by the words around it. The
// initials are single-byte characters, so copying them into a string loses nothing.
std::string Initials(const CQVWordTree& tree, const std::string& text) {
    const std::vector<uint16_t> codes = Codes(text);
    std::vector<uint16_t> out(codes.size());
    tree.GetInitials(codes.data(), static_cast<int>(codes.size()), out.data());
    return {out.begin(), out.end()};
}

// An entry with nothing to send, told apart by its key text and name.
std::unique_ptr<CQVBaseWordTreeNodeData> Entry(const std::string& keyText, const std::string& name) {
    return std::make_unique<CQVKeyWizzardNodeData>(keyText, "", name, std::vector<tagQVMessageMapStr>{});
}

std::string NameOf(const CQVBaseWordTreeNodeData* entry) {
    // The cast is unchecked; it holds because the entries of these trees come from Entry, which
    // makes this type.
    return static_cast<const CQVKeyWizzardNodeData*>(entry)->Name();
}

// The path of keys from the root to the node, as text (GBK codes as their two bytes).
std::string PathOf(const CQVWordTreeNode* node) {
    std::string path;
    // Walks up from the node and puts each key in front, so for b below a the path is first b,
    // then ab. The root has no parent, which ends the loop before its key is added.
    for (; node && node->m_parent; node = node->m_parent) {
        const uint16_t k = node->m_key;
        path.insert(0, k < 256 ? std::string(1, static_cast<char>(k))
                               : std::string{static_cast<char>(k >> 8), static_cast<char>(k & 0xFF)});
    }
    return path;
}

// A GBK pair becomes one code. A lead byte without a usable trail byte keeps the high half and
// gets 0 in the low one, so 0xB0 becomes 0xB000 and cannot be mistaken for an ASCII character.
TEST(WordTreeCodes, TextBecomesCodesByteByByte) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<uint16_t> codes;
    };
    // The literal with the lone lead byte is written in two parts, as the hex escape would
    // otherwise swallow the A1 after it.
    const Case cases[] = {
        {"digits", "600000", {'6', '0', '0', '0', '0', '0'}},
        {"GBK pairs", "浦发", {Code("浦"), Code("发")}},
        {"a lead byte before ASCII stands alone", "\xB0" "A1", {0xB000, 'a', '1'}},
        {"a lead byte at the end", "6\xC6", {'6', 0xC600}},
        {"blanks, tabs, line ends and stars skipped", " 6\t0*\r\n0 ", {'6', '0', '0'}},
        {"letters lower-cased", "ST Ab", {'s', 't', 'a', 'b'}},
        {"a GBK trail byte below 0x80 is a character of its own", "\x81\x40", {0x8100, '@'}},
        {"the first 20 codes of a longer text", "0123456789abcdefghijKLM",
         {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Codes(c.text), c.codes) << c.what;
}

TEST(WordTreeInitials, EveryRowOfTheTableAndItsBoundaries) {
    qvtest::TempFolder sys;
    qvtest::WriteFile(sys.path("character_ex.ini"), "notes 亳=b 丂=k");
    CQVWordTree tree;
    tree.LoadTables(sys.path());
    struct Case {
        uint16_t code;
        char initial;
    };
    // Numbers count up from the first code of their row: 0xA2C5 is '1', so 0xA2CE, nine further
    // on, is '1' + 9, which is ':'. Letters start anew at 0xA2CF, so 0xA2D8 is 'a' + 9 = 'j'. The
    // Chinese characters sit at the edges of the letter ranges, such as 祸 and 击, where h is
    // followed by j.
    const Case cases[] = {
        {'x', 'x'},     {'7', '7'},     {0xA2C5, '1'}, {0xA2CD, '9'}, {0xA2CE, ':'},  // (1) to (9), (10)
        {0xA2CF, 'a'},  {0xA2D8, 'j'},                                                 // (11) to (20)
        {0xA3B0, '0'},  {0xA3B9, '9'},                                                 // full-width digits
        {Code("Ａ"), 'a'}, {Code("ａ"), 'a'}, {Code("Ｚ"), 'z'}, {Code("ｚ"), 'z'},    // full-width letters
        {Code("啊"), 'a'}, {Code("澳"), 'a'}, {Code("芭"), 'b'}, {Code("怖"), 'b'},
        {Code("擦"), 'c'}, {Code("祸"), 'h'}, {Code("击"), 'j'}, {Code("骏"), 'j'},
        {Code("喀"), 'k'}, {Code("唾"), 't'}, {Code("挖"), 'w'}, {Code("孕"), 'y'},
        {Code("匝"), 'z'}, {Code("座"), 'z'},
        {Code("亳"), 'b'},   // second level, from the file
        {0x8140, 'k'},       // the extension, from the file
        {Code("亍"), '?'},   // second level, not in the file
        {Code("　"), '?'},   // a symbol of the first rows
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree.GetInitial(c.code), c.initial) << std::hex << c.code;
}

// An entry names a character, the letter of a reading and, in brackets, the words that call for
// it. The folder has no character_ex.ini, so the common characters here are read without that
// file.
TEST(WordTreeInitials, APolyphoneReadsAsTheWordAroundItSays) {
    qvtest::TempFolder sys;
    qvtest::WriteFile(sys.path("Polyphone.ini"), "行:h<银行><行业>\r\n长:z<增长>\r\n");
    CQVWordTree tree;
    tree.LoadTables(sys.path());
    EXPECT_EQ(Initials(tree, "招商银行"), "zsyh");
    EXPECT_EQ(Initials(tree, "行业龙头"), "hylt");
    EXPECT_EQ(Initials(tree, "行者"), "xz") << "no word of the reading: the table decides";
    // 长城 is not a listed word, yet the first 长 reads z because 增长 occurs later in the same text.
    EXPECT_EQ(Initials(tree, "长城增长"), "zczz") << "a word anywhere in the text decides for every position";
    EXPECT_EQ(Initials(tree, "ST银行"), "styh") << "letters stay as they are";
}

// Uses the tables that are shipped, where 重 has to read c in 重庆 and z in 重型. The table size has
// just a lower bound, so the file may gain characters.
TEST(WordTreeInitials, TheShippedPolyphonesReadStockNames) {
    CQVWordTree tree;
    tree.LoadTables(qvtest::DistSysDir());
    EXPECT_EQ(Initials(tree, "工商银行"), "gsyh");
    EXPECT_EQ(Initials(tree, "重庆啤酒"), "cqpj");
    EXPECT_EQ(Initials(tree, "西藏药业"), "xzyy");
    EXPECT_EQ(Initials(tree, "重型机械"), "zxjx");
    EXPECT_GT(tree.CharacterTable().size(), 10000u);
    EXPECT_EQ(tree.GetInitial(Code("亳")), 'b');
}

// A bad token costs only itself: 丌 is still read after the unusable token of 亍. With 亳 counted
// once, the character table holds 2 entries.
TEST(WordTreeTables, BadTokensAreSkippedAndTheFirstTokenOfACharacterCounts) {
    qvtest::TempFolder sys;
    qvtest::WriteFile(sys.path("character_ex.ini"),
                      "# notes of the file\n亳=b 亳=x 亍=chu 丌=j\n" + std::string(300, '\xB0') + "\n");
    // Five characters of two bytes make 10, over the limit of 8, so 调 keeps 空调 as its one word.
    const std::string longWord = "<" + std::string("一二三四五") + ">";
    qvtest::WriteFile(sys.path("Polyphone.ini"),
                      "# notes\n行:h<银行>x<行业> 行:x<行走>\n乐 长: 调:t" + longWord + "<空调>\n" +
                          "会:k<会计>" + std::string(260, 'x') + "\n");
    CQVWordTree tree;
    tree.LoadTables(sys.path());
    EXPECT_EQ(tree.GetInitial(Code("亳")), 'b');
    EXPECT_EQ(tree.GetInitial(Code("亍")), '?') << "a token of 5 bytes";
    EXPECT_EQ(tree.GetInitial(Code("丌")), 'j');
    EXPECT_EQ(tree.CharacterTable().size(), 2u);

    const auto& poly = tree.PolyphoneTable();
    ASSERT_EQ(poly.count(Code("行")), 1u);
    ASSERT_EQ(poly.at(Code("行")).readings.size(), 1u);
    EXPECT_EQ(poly.at(Code("行")).readings[0].words.size(), 2u) << "bytes outside brackets are ignored";
    EXPECT_EQ(Initials(tree, "行走"), "xz") << "the second token of a character is ignored";
    // A character whose token has no usable reading is still in the table, with an empty list;
    // at() would throw if it were missing. The overlong token of 会 leaves no entry at all.
    EXPECT_TRUE(poly.at(Code("乐")).readings.empty()) << "no colon";
    EXPECT_TRUE(poly.at(Code("长")).readings.empty()) << "nothing after the colon";
    ASSERT_EQ(poly.at(Code("调")).readings.size(), 1u);
    EXPECT_EQ(poly.at(Code("调")).readings[0].words.size(), 1u) << "a word over 8 bytes is skipped";
    EXPECT_EQ(Initials(tree, "空调"), "kt");
    EXPECT_EQ(poly.count(Code("会")), 0u) << "a token over 259 bytes is skipped";
}

// An empty folder is no error: both tables stay empty, and a second-level character reads as '?'.
TEST(WordTreeTables, MissingFilesLeaveEmptyTables) {
    qvtest::TempFolder sys;
    CQVWordTree tree;
    tree.LoadTables(sys.path());
    EXPECT_TRUE(tree.CharacterTable().empty());
    EXPECT_TRUE(tree.PolyphoneTable().empty());
    EXPECT_EQ(tree.GetInitial(Code("亳")), '?');
}

// Each test gets a new tree with no tables loaded, so initials come from the built-in ranges
// alone.
class WordTreePaths : public ::testing::Test {
protected:
    // The tree takes ownership first, and the nodes then refer to the same object by plain
    // pointer. The returned pointer is good as long as the tree keeps the entry. The text doubles
    // as the entry's name, so NameOf tells which text led to it.
    CQVBaseWordTreeNodeData* Add(const std::string& keyText, const std::string& text, bool initials = false) {
        CQVBaseWordTreeNodeData* entry = tree_.Own(Entry(keyText, text));
        tree_.IndexEntry(entry, text, initials);
        return entry;
    }
    std::vector<std::string> Found(uint16_t code, const std::vector<CQVWordTreeNode*>& starts) {
        std::vector<CQVWordTreeNode*> nodes;
        tree_.FindBelow(code, starts, nodes);
        std::vector<std::string> paths;
        for (const CQVWordTreeNode* n : nodes)
            paths.push_back(PathOf(n));
        return paths;
    }
    std::vector<CQVWordTreeNode*> Nodes(uint16_t code, const std::vector<CQVWordTreeNode*>& starts) {
        std::vector<CQVWordTreeNode*> nodes;
        tree_.FindBelow(code, starts, nodes);
        return nodes;
    }

    CQVWordTree tree_;
};

// The search goes no deeper once it has a match: 160600 gives 16 but not 1606. With 0 as the next
// key, 6 leads to 60 and 16 to 160, while 116, 000006 and 70006 have no 0 below them.
TEST_F(WordTreePaths, SixFindsEveryNodeOfSixThatIsBelowNoOther) {
    // Children keep the order in which they were added, so those of the root are 6, 1, 0 and 7;
    // the expected results depend on it.
    for (const char* id : {"600000", "160600", "000006", "6", "116", "700066"})
        Add("Symbol", id);
    EXPECT_EQ(tree_.FindPath(Codes("600000").data(), 6)->m_parent->m_parent->m_key, '0');
    // The root's own child first, then depth first through the others, each path's first 6 only.
    EXPECT_EQ(Found('6', {tree_.Root()}), (std::vector<std::string>{"6", "16", "116", "000006", "70006"}));
    // Mid-path: the next key searched below each of those nodes in turn.
    EXPECT_EQ(Found('0', Nodes('6', {tree_.Root()})), (std::vector<std::string>{"60", "160"}));
}

TEST_F(WordTreePaths, FindBelowTakesTheMatchingChildrenBeforeSearchingTheOthers) {
    for (const char* text : {"ab", "b", "aab", "cb"})
        Add("x", text);
    // The root's child b first, then below a: its b, then below its a; then below c.
    EXPECT_EQ(Found('b', {tree_.Root()}), (std::vector<std::string>{"b", "ab", "aab", "cb"}));
    EXPECT_TRUE(Found('z', {tree_.Root()}).empty());
}

// ac comes before ab because it was added first; the children are not sorted. Two separate entries
// with the same text both stay on the node.
TEST_F(WordTreePaths, EntriesAreCollectedNodeFirstThenEachChildDepthFirst) {
    Add("x", "a");
    Add("x", "ac");
    Add("x", "ab");
    Add("x", "abd");
    Add("y", "a");
    std::vector<CQVBaseWordTreeNodeData*> entries;
    CQVWordTree::CollectEntries(tree_.FindPath(Codes("a").data(), 1), entries);
    std::vector<std::string> names;
    for (const CQVBaseWordTreeNodeData* e : entries)
        names.push_back(NameOf(e));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a", "ac", "ab", "abd"}));
}

TEST_F(WordTreePaths, AnEntryIndexedTwiceUnderOneTextStaysOnce) {
    CQVBaseWordTreeNodeData* entry = Add("x", "600000");
    tree_.IndexEntry(entry, "600000", false);
    // The blank is skipped in the conversion, so this is the same path again.
    tree_.IndexEntry(entry, "600 000", false);
    const CQVWordTreeNode* node = tree_.FindPath(Codes("600000").data(), 6);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_entries.size(), 1u);
    EXPECT_EQ(tree_.EntryCount(), 1u);
}

TEST_F(WordTreePaths, NamesAreIndexedUnderTheirInitialsToo) {
    Add("x", "浦发银行", true);
    EXPECT_NE(tree_.FindPath(Codes("浦发银行").data(), 4), nullptr);
    const CQVWordTreeNode* initials = tree_.FindPath(Codes("pfyx").data(), 4);
    ASSERT_NE(initials, nullptr) << "without the polyphone table 行 reads x";
    EXPECT_EQ(initials->m_entries.size(), 1u);
}

// To be taken off, an entry must match in path and in key text, and one call takes off both
// Indicator entries of MACD. The objects themselves stay with the tree, so pointers to them remain
// valid: four were added and four are still counted.
TEST_F(WordTreePaths, RemovingTakesEntriesOfTheKeyTextOffTheNodeOnly) {
    Add("Indicator", "MACD");
    Add("Indicator", "MACD");
    Add("Own", "MACD");
    Add("Indicator", "MACDX");
    const CQVWordTreeNode* node = tree_.FindPath(Codes("macd").data(), 4);
    const size_t nodes = tree_.NodeCount();

    tree_.RemoveEntries("Nobody", "MACD", false);
    EXPECT_EQ(node->m_entries.size(), 3u);
    tree_.RemoveEntries("Indicator", "MACD", false);
    ASSERT_EQ(node->m_entries.size(), 1u);
    EXPECT_EQ(node->m_entries[0]->GetKeyText(), "Own");
    EXPECT_EQ(tree_.FindPath(Codes("macdx").data(), 5)->m_entries.size(), 1u) << "a node below is not touched";
    // No path exists for KDJ, and asking to remove it must not create one.
    tree_.RemoveEntries("Indicator", "KDJ", false);
    EXPECT_EQ(tree_.NodeCount(), nodes) << "no node is made or dropped";
    EXPECT_EQ(tree_.EntryCount(), 4u) << "entries stay owned";
}

TEST_F(WordTreePaths, ATextOverTwentyCodesIsIndexedByItsFirstTwenty) {
    Add("x", "abcdefghijklmnopqrstuvwxyz");
    EXPECT_NE(tree_.FindPath(Codes("abcdefghijklmnopqrst").data(), 20), nullptr);
    // Twenty nodes for a to t, plus the root.
    EXPECT_EQ(tree_.NodeCount(), 21u);
}

TEST_F(WordTreePaths, CompactingKeepsPathsChildrenOrderAndEntries) {
    for (const char* id : {"600000", "160600", "000006", "6", "116", "700066", "ab", "b", "aab", "cb"})
        Add("Symbol", id);
    // Records paths and names but no node pointers, because Compact moves the nodes and a pointer
    // from before could not be compared. The search order and the collecting order are both part
    // of the record.
    auto everything = [&] {
        std::vector<std::string> seen;
        for (uint16_t code : {'6', '0', 'b'})
            for (const std::string& path : Found(code, {tree_.Root()}))
                seen.push_back(path);
        std::vector<CQVBaseWordTreeNodeData*> entries;
        CQVWordTree::CollectEntries(tree_.Root(), entries);
        for (const CQVBaseWordTreeNodeData* e : entries)
            seen.push_back(NameOf(e));
        return seen;
    };
    const std::vector<std::string> before = everything();
    const size_t nodes = tree_.NodeCount();
    tree_.Compact();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(tree_.NodeCount(), nodes);
    // Paths are still found and extended after the move.
    CQVBaseWordTreeNodeData* late = Add("Symbol", "600001");
    const CQVWordTreeNode* node = tree_.FindPath(Codes("600001").data(), 6);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_entries, std::vector<CQVBaseWordTreeNodeData*>{late});
    // 600001 shares its first five codes with 600000, so it needs just one new node.
    EXPECT_EQ(tree_.NodeCount(), nodes + 1);
    EXPECT_EQ(PathOf(tree_.FindPath(Codes("600000").data(), 6)), "600000");
}

// IsLoaded is true here without any call of LoadTables. Reset leaves the root in place, which is
// the 1 node counted, and the tree can still be searched.
TEST_F(WordTreePaths, ResetDropsEveryNodeAndEntry) {
    Add("x", "600000");
    EXPECT_TRUE(tree_.IsLoaded());
    tree_.Reset();
    EXPECT_FALSE(tree_.IsLoaded());
    EXPECT_EQ(tree_.NodeCount(), 1u);
    EXPECT_EQ(tree_.EntryCount(), 0u);
    EXPECT_TRUE(Found('6', {tree_.Root()}).empty());
}

}  // namespace
