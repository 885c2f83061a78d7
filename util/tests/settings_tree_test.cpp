// The settings tree through the QVS_ functions: unbound defaults, keys and paths, typed
// attributes, ownership of fonts and blocks, modified flags, stray keys, theme look-ups.
#include <gtest/gtest.h>

#include <thread>

#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"

namespace {

// Binds a fresh store for one test and unbinds it before the store goes.
class SettingsTest : public ::testing::Test {
protected:
    // The QVS_ functions take no store argument and work on the one bound here, so this must run
    // before a test's first call. gtest builds a new fixture object for each test, so m_store
    // starts empty.
    void SetUp() override { QVS_Init(&m_store); }
    void TearDown() override { QVS_Init(nullptr); }

    // Gives back the child, not the root. A test that also needs the root asks for it by name
    // afterwards.
    CQVAttrTreeNode* Key(const std::string& root, const std::string& name) {
        return QVS_CreateKey(QVS_CreateRootKey(root), name);
    }
    // Follows the m_firstAttr and m_next links directly, so the result shows the stored order and
    // not what the getters answer. It takes no lock, so call it only while no other thread writes
    // to the key.
    static std::vector<std::string> AttrNames(CQVAttrTreeNode* key) {
        std::vector<std::string> names;
        for (CQVBaseAttr* a = key->m_firstAttr; a; a = a->m_next) {
            names.push_back(a->m_name);
        }
        return names;
    }

    CQVSettings m_store;
};

TEST(SettingsUnbound, EveryFunctionAnswersItsDefault) {
    // Unbinding explicitly keeps the result independent of which tests ran before.
    QVS_Init(nullptr);
    EXPECT_EQ(QVS_GetIntAttr(nullptr, "a", 7), 7);
    EXPECT_EQ(QVS_SetIntAttr(nullptr, "a", 1), 0);
    EXPECT_EQ(QVS_GetRootKey("Sys"), nullptr);
    EXPECT_EQ(QVS_CreateRootKey("Sys"), nullptr);
    EXPECT_EQ(QVS_GetKeyName(nullptr), "");
    EXPECT_EQ(QV_GetSysColor("Text", 0x123456), 0x123456u);
    EXPECT_EQ(QV_GetSysFont("Song12_N"), nullptr);
    EXPECT_EQ(QV_GetSysColorMode(), 0);
    EXPECT_EQ(QV_GetItemNoName(125), "");
}

// Unbinding does not destroy m_store, so key is still a live node and its name can be read without
// a binding. TearDown then unbinds a second time, which QVS_Init has to accept.
TEST_F(SettingsTest, KeyNameAnswersWhileUnbound) {
    CQVAttrTreeNode* key = Key("Sys", "Font");
    QVS_Init(nullptr);
    EXPECT_EQ(QVS_GetKeyName(key), "Font");
}

TEST_F(SettingsTest, TypedGettersAnswerOnlyTheirOwnType) {
    CQVAttrTreeNode* key = Key("R", "k");
    ASSERT_EQ(QVS_SetIntAttr(key, "i", 42), 1);
    ASSERT_EQ(QVS_SetDoubleAttr(key, "d", 2.5), 1);
    ASSERT_EQ(QVS_SetStringAttr(key, "s", "text"), 1);
    ASSERT_EQ(QVS_SetColorAttr(key, "c", 0x00FF8040), 1);
    // The shift binds tighter than the OR, so the value is 2^40 + 5. Cut to 32 bits it would read
    // back as 5, which makes any narrowing on the way visible.
    ASSERT_EQ(QVS_SetInt64Attr(key, "l", int64_t{1} << 40 | 5), 1);

    EXPECT_EQ(QVS_GetIntAttr(key, "i", 0), 42);
    EXPECT_EQ(QVS_GetDoubleAttr(key, "d", 0), 2.5);
    EXPECT_EQ(QVS_GetStringAttr(key, "s", "x"), "text");
    EXPECT_EQ(QVS_GetColorAttr(key, "c", 0), 0x00FF8040u);
    EXPECT_EQ(QVS_GetInt64Attr(key, "l", 0), int64_t{1} << 40 | 5);

    // Type 0 is the answer for a name that is not there, so the HasAttr result expected below can
    // be derived from the type column.
    struct Case {
        const char* name;
        int type;
    } cases[] = {{"i", 1}, {"d", 2}, {"s", 3}, {"c", 4}, {"l", 7}, {"missing", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(QVS_GetAttrType(key, c.name), c.type) << c.name;
        EXPECT_EQ(QVS_HasAttr(key, c.name), c.type ? 1 : 0) << c.name;
    }
    // Another getter's type gives the default.
    EXPECT_EQ(QVS_GetIntAttr(key, "s", 9), 9);
    EXPECT_EQ(QVS_GetStringAttr(key, "i", "dflt"), "dflt");
    // An int is not widened on reading: the 42 stored under "i" is no 64-bit value, so the default
    // -1 comes back.
    EXPECT_EQ(QVS_GetInt64Attr(key, "i", -1), -1);
    EXPECT_EQ(QVS_GetColorAttr(key, "i", 3), 3u);
}

TEST_F(SettingsTest, SetterRefusesATypeClashAndKeepsTheOldValue) {
    CQVAttrTreeNode* key = Key("R", "k");
    ASSERT_EQ(QVS_SetStringAttr(key, "a", "kept"), 1);
    // The clash is neither converted nor allowed to replace the string. The 0 tells the caller
    // that nothing was stored, and the two reads below confirm it from both sides.
    EXPECT_EQ(QVS_SetIntAttr(key, "a", 5), 0);
    EXPECT_EQ(QVS_GetStringAttr(key, "a", ""), "kept");
    EXPECT_EQ(QVS_GetIntAttr(key, "a", 9), 9);
}

TEST_F(SettingsTest, AttributesListNewestFirstAndResettingKeepsOrder) {
    CQVAttrTreeNode* key = Key("R", "k");
    QVS_SetIntAttr(key, "a", 1);
    QVS_SetIntAttr(key, "b", 2);
    EXPECT_EQ(AttrNames(key), (std::vector<std::string>{"b", "a"}));
    // Setting an existing name changes that attribute in place. Had it been taken out and linked
    // in again at the head, the list would read a, b.
    QVS_SetIntAttr(key, "a", 3);
    EXPECT_EQ(AttrNames(key), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(QVS_GetIntAttr(key, "a", 0), 3);
}

TEST_F(SettingsTest, ChildrenWalkInCreationOrderAndDuplicatesAreRefused) {
    CQVAttrTreeNode* root = QVS_CreateRootKey("R");
    // The names are out of alphabetical order on purpose: a sorted walk would give a, m, z, while
    // creation order gives z, a, m.
    CQVAttrTreeNode* a = QVS_CreateKey(root, "z");
    CQVAttrTreeNode* b = QVS_CreateKey(root, "a");
    CQVAttrTreeNode* c = QVS_CreateKey(root, "m");
    // A duplicate yields null, not the existing key. The sibling walk below also shows that the
    // refused call linked no extra node.
    EXPECT_EQ(QVS_CreateKey(root, "a"), nullptr);
    EXPECT_EQ(QVS_GetKeyFirstChild(root), a);
    EXPECT_EQ(QVS_GetKeySibling(a), b);
    EXPECT_EQ(QVS_GetKeySibling(b), c);
    EXPECT_EQ(QVS_GetKeySibling(c), nullptr);
    EXPECT_EQ(QVS_GetKeyFirstChild(c), nullptr);
    EXPECT_EQ(QVS_GetKeyFirstChild(nullptr), nullptr);
}

TEST_F(SettingsTest, CreatingMarksTheParentNotTheNewKey) {
    CQVAttrTreeNode* root = QVS_CreateRootKey("R");
    EXPECT_EQ(root->m_modified, 0);
    // A new child changes the parent's list, so the parent is marked. The child itself stays
    // unmarked until one of its own attributes is set.
    CQVAttrTreeNode* key = QVS_CreateKey(root, "k");
    EXPECT_EQ(root->m_modified, 1);
    EXPECT_EQ(key->m_modified, 0);
    QVS_SetIntAttr(key, "a", 1);
    EXPECT_EQ(key->m_modified, 1);
}

TEST_F(SettingsTest, LookupsByPathAcrossLevels) {
    CQVAttrTreeNode* root = QVS_CreateRootKey("SEV");
    CQVAttrTreeNode* market = QVS_CreateKey(root, "01");
    CQVAttrTreeNode* item = QVS_CreateKey(market, "5");
    QVS_CreateKey(item, "deep");
    EXPECT_EQ(QVS_GetKey("SEV", "01"), market);
    EXPECT_EQ(QVS_GetKey("SEV", "01", "5"), item);
    EXPECT_EQ(QVS_HasKey("SEV", "01", "5", "deep"), 1);
    EXPECT_EQ(QVS_HasKey("SEV", "01", "6"), 0);
    // The same key can be reached from a node already in hand, with the path counted from that
    // node instead of from a root name.
    EXPECT_EQ(QVS_GetKey(market, "5"), item);
    EXPECT_EQ(QVS_HasRootKey("SEV"), 1);
    // Root names are compared with case.
    EXPECT_EQ(QVS_HasRootKey("sev"), 0);
    EXPECT_EQ(QVS_GetKey("Other", "01"), nullptr);
}

TEST_F(SettingsTest, PlusInANameSharesThePathOfTheNestedKey) {
    CQVAttrTreeNode* root = QVS_CreateRootKey("R");
    CQVAttrTreeNode* ab = QVS_CreateKey(root, "a+b");
    CQVAttrTreeNode* a = QVS_CreateKey(root, "a");
    // Paths join names with "+", so the root's child "a+b" and a child "b" of "a" would both have
    // the path "a+b". The first to take a path keeps it and the second is refused.
    EXPECT_EQ(QVS_CreateKey(a, "b"), nullptr);
    // The look-up joins "a" and "b" to the same path and so finds ab, although that node hangs
    // directly under the root and not under a.
    EXPECT_EQ(QVS_GetKey("R", "a", "b"), ab);
}

TEST_F(SettingsTest, RootAttributesUseTheBareName) {
    CQVAttrTreeNode* root = QVS_CreateRootKey("R");
    ASSERT_EQ(QVS_SetIntAttr(root, "x", 4), 1);
    // The root adds nothing to a path, so its attribute is found under "x" alone. An attribute v
    // of key x under key c is found under "c+x+v".
    EXPECT_EQ(m_store.FindTree("R")->FindAttr("x"), root->m_firstAttr);
}

TEST_F(SettingsTest, KeysOfARemovedOrReplacedTreeAreStray) {
    CQVAttrTreeNode* key = Key("R", "k");
    QVS_SetIntAttr(key, "a", 1);
    // This destroys the node behind key, so the pointer must not be used from here on.
    m_store.RemoveTree("R");
    CQVAttrTreeNode* fresh = Key("R", "k");
    QVS_SetIntAttr(fresh, "a", 2);
    // `key` is gone with its tree; a key of another store stands in for a stray one.
    CQVSettings other;
    // The foreign key has the same root name and key name as fresh, so names alone cannot tell
    // them apart. C++17 evaluates the object expression before the arguments, so the tree exists
    // by the time FindTree looks for it.
    CQVAttrTreeNode* foreign = other.CreateTree("R")->CreateKey(other.FindTree("R")->GetRoot(), "k");
    EXPECT_EQ(QVS_GetIntAttr(foreign, "a", 9), 9);
    EXPECT_EQ(QVS_SetIntAttr(foreign, "a", 3), 0);
    EXPECT_EQ(QVS_GetKey(foreign, "x"), nullptr);
    EXPECT_EQ(QVS_CreateKey(foreign, "x"), nullptr);
    // The refused write of 3 did not land in the bound store's key of the same path.
    EXPECT_EQ(QVS_GetIntAttr(fresh, "a", 0), 2);
}

TEST_F(SettingsTest, AReaderReadsOnlyKeysOfTheBoundStoreAndOnlyTheTypeAsked) {
    CQVAttrTreeNode* key = Key("R", "k");
    QVS_SetIntAttr(key, "i", 42);
    QVS_SetStringAttr(key, "s", "text");
    QVS_SetDoubleAttr(key, "d", 2.5);
    CQVAttrTreeNode* child = QVS_CreateKey(key, "c");
    CQVSettings other;
    CQVAttrTreeNode* foreign = other.CreateTree("R")->CreateKey(other.FindTree("R")->GetRoot(), "k");
    {
        // The inner block ends the reader's life, and with it the hold on the lock, before the
        // setter below needs it.
        CQVSettingsReader reader;
        EXPECT_EQ(reader.Checked(key), key);
        EXPECT_EQ(reader.Checked(nullptr), nullptr);
        EXPECT_EQ(reader.Checked(foreign), nullptr) << "a key of another store is stray";
        EXPECT_EQ(reader.Int(key, "i", 0), 42);
        EXPECT_EQ(reader.Int(key, "s", 9), 9);
        EXPECT_EQ(reader.Int(key, "d", 9), 9);
        EXPECT_EQ(reader.Int(key, "missing", 9), 9);
        EXPECT_EQ(reader.Text(key, "s"), "text");
        // Text takes no default, so an empty string is the answer both for another type and for a
        // missing name.
        EXPECT_EQ(reader.Text(key, "i"), "");
        // Attributes are not inherited: the parent has an "s", the child does not.
        EXPECT_EQ(reader.Text(child, "s"), "");
        std::vector<std::string> names;
        reader.ForEachAttr(key, [&](const CQVBaseAttr& attr) {
            // Both helpers are used as conditions: true for an attribute of their own type, false
            // for another. The double "d" therefore gets neither mark.
            names.push_back(attr.m_name + (CQVSettingsReader::IntOf(attr) ? "=int" : "") +
                            (CQVSettingsReader::StringOf(attr) ? "=text" : ""));
        });
        EXPECT_EQ(names, (std::vector<std::string>{"d", "s=text", "i=int"}));
    }
    // The lock is free again: a writer gets it.
    EXPECT_EQ(QVS_SetIntAttr(key, "i", 1), 1);
}

TEST_F(SettingsTest, FontAndBlockAttributesOwnTheirValues) {
    CQVAttrTreeNode* key = Key("R", "k");
    auto* font = new CFont;
    // A set that returns 1 hands the font to the key, so the test must not delete it afterwards.
    ASSERT_EQ(QVS_SetFontAttr(key, "f", font), 1);
    EXPECT_EQ(QVS_GetFontAttr(key, "f"), font);
    EXPECT_EQ(QVS_SetFontAttr(key, "f", font), 1);  // the same pointer is kept, not freed
    EXPECT_EQ(QVS_GetFontAttr(key, "f"), font);
    ASSERT_EQ(QVS_SetFontAttr(key, "f", new CFont), 1);  // the old one is destroyed (sanitizer)

    auto* block = new unsigned char[3]{1, 2, 3};
    ASSERT_EQ(QVS_SetBinaryAttr(key, "b", block, 3), 1);
    // The key holds the very block it was given, not a copy, so the block must come from new[] and
    // must not be freed by the caller.
    EXPECT_EQ(QVS_GetBinaryAttr(key, "b"), block);
    EXPECT_EQ(QVS_GetBinaryAttrLen(key, "b"), 3);
    ASSERT_EQ(QVS_SetBinaryAttr(key, "b", new unsigned char[1]{9}, 1), 1);
    EXPECT_EQ(QVS_GetBinaryAttrLen(key, "b"), 1);

    // Refused: the caller keeps what it passed.
    QVS_SetIntAttr(key, "i", 1);
    auto* refused = new unsigned char[2];
    // A return of 0 leaves ownership here, hence the delete[] that follows. A setter that freed
    // the block on refusal would cause a double free.
    EXPECT_EQ(QVS_SetBinaryAttr(key, "i", refused, 2), 0);
    delete[] refused;
}

TEST_F(SettingsTest, SysFontFallsBackToTheDefaultName) {
    CQVAttrTreeNode* fonts = Key("Sys", "Font");
    auto* song = new CFont;
    QVS_SetFontAttr(fonts, "Song12_N", song);
    EXPECT_EQ(QV_GetSysFont("Song12_N"), song);
    EXPECT_EQ(QV_GetSysFont("Nope"), nullptr);
    // This attribute holds the name of a font, not a font. A failed look-up reads it and tries
    // that name in the same key, so "Nope" leads to song.
    QVS_SetStringAttr(fonts, "_def_sysfont", "Song12_N");
    EXPECT_EQ(QV_GetSysFont("Nope"), song);
}

TEST_F(SettingsTest, SysColorAndMode) {
    CQVAttrTreeNode* colours = Key("Sys", "Color");
    // A COLORREF keeps red in its low byte, so this is pure red.
    QVS_SetColorAttr(colours, "Up", 0x0000FF);
    QVS_SetIntAttr(colours, "Down", 5);
    // The mode is a plain int stored among the colours, which is why a colour look-up must check
    // the type and not just the name.
    QVS_SetIntAttr(colours, "ColorMode", 2);
    EXPECT_EQ(QV_GetSysColor("Up", 1), 0x0000FFu);
    EXPECT_EQ(QV_GetSysColor("Down", 1), 1u);  // an int, not a colour
    EXPECT_EQ(QV_GetSysColor("Equal", 0xFFFFFF), 0xFFFFFFu);
    EXPECT_EQ(QV_GetSysColorMode(), 2);
}

TEST_F(SettingsTest, AKeyOfManyAttributesAnswersByNameAsItsListWould) {
    CQVAttrTreeNode* colours = Key("Sys", "Color");
    CQVAttrTreeNode* other = QVS_CreateKey(QVS_GetRootKey("Sys"), "Other");
    constexpr int kColours = 209;  // a theme's worth: well past the length a key searches in order
    // The names run from C0 to C208, so C209 below is the first one missing. New attributes go to
    // the head of the list, which leaves C0 at its far end.
    for (int i = 0; i < kColours; ++i) {
        ASSERT_EQ(QVS_SetColorAttr(colours, "C" + std::to_string(i), static_cast<COLORREF>(i)), 1);
    }
    ASSERT_EQ(QVS_SetIntAttr(colours, "ColorMode", 1), 1);
    // The same name under another key, with another value: whatever speeds up the search in a long
    // key must not mix the two keys.
    ASSERT_EQ(QVS_SetColorAttr(other, "C5", 0x55), 1);
    for (int i = 0; i < kColours; ++i) {
        ASSERT_EQ(QV_GetSysColor("C" + std::to_string(i), 0xFFFFFF), static_cast<COLORREF>(i)) << i;
    }
    EXPECT_EQ(QV_GetSysColor("C209", 0xABCDEF), 0xABCDEFu);
    EXPECT_EQ(QV_GetSysColor("ColorMode", 0xABCDEF), 0xABCDEFu) << "an int is not a colour";
    EXPECT_EQ(QV_GetSysColorMode(), 1);
    EXPECT_EQ(QVS_GetColorAttr(other, "C5", 0), 0x55u) << "each key answers its own attributes";
    // A changed value, a refused type and a new attribute after the list became long.
    ASSERT_EQ(QVS_SetColorAttr(colours, "C7", 0x777), 1);
    EXPECT_EQ(QVS_SetIntAttr(colours, "C8", 8), 0);
    ASSERT_EQ(QVS_SetColorAttr(colours, "Late", 0x1A7E), 1);
    EXPECT_EQ(QV_GetSysColor("C7", 0), 0x777u);
    // The refused int was also 8, but reading it as a colour shows that the attribute kept its
    // type.
    EXPECT_EQ(QV_GetSysColor("C8", 0), 8u);
    EXPECT_EQ(QV_GetSysColor("Late", 0), 0x1A7Eu);
    EXPECT_EQ(QVS_HasAttr(colours, "Late"), 1);
    EXPECT_EQ(QVS_GetAttrType(colours, "ColorMode"), 1);
    // The 209 colours, ColorMode and Late make 211. Setting C7 again and the refused set of C8 add
    // no entry.
    EXPECT_EQ(AttrNames(colours).size(), static_cast<size_t>(kColours + 2));
    // Gone with the tree: a store that builds the tree again answers the new values only.
    m_store.RemoveTree("Sys");
    // Once the tree is gone the answer must be the default and not the removed 0x777. Until
    // colours is assigned again below, it points to a destroyed key.
    EXPECT_EQ(QV_GetSysColor("C7", 0x123), 0x123u);
    colours = Key("Sys", "Color");
    // The values start at 100 so that an answer from the old tree stands out: C7 is now 107, where
    // it was 0x777 before. C30 existed only in the old tree and must be missing now.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(QVS_SetColorAttr(colours, "C" + std::to_string(i), static_cast<COLORREF>(100 + i)), 1);
    }
    EXPECT_EQ(QV_GetSysColor("C7", 0), 107u);
    EXPECT_EQ(QV_GetSysColor("C30", 0x123), 0x123u);
}

TEST_F(SettingsTest, ItemNumberNamesAndServiceAttributes) {
    CQVAttrTreeNode* ino = QVS_CreateRootKey("INO");
    CQVAttrTreeNode* last = QVS_CreateKey(ino, "125");
    QVS_SetStringAttr(last, "N", "最新价");
    // An empty short name counts as none, so the short-name look-up gives the full name.
    QVS_SetStringAttr(last, "S", "");
    EXPECT_EQ(QV_GetItemNoName(125), "最新价");
    EXPECT_EQ(QV_GetItemNoShortName(125), "最新价");
    QVS_SetStringAttr(last, "S", "新");
    EXPECT_EQ(QV_GetItemNoShortName(125), "新");
    EXPECT_EQ(QV_GetItemNoName(126), "");

    CQVAttrTreeNode* sev = QVS_CreateRootKey("SEV");
    // The service is keyed by its number in hexadecimal, 0x1A as "1A", while the item under it is
    // keyed in decimal, 125 as "125".
    CQVAttrTreeNode* item = QVS_CreateKey(QVS_CreateKey(sev, "1A"), "125");
    // A value that is not 0 shows that the call really writes out.bits when the key exists but has
    // no "A".
    tagItemNoAttr out{0xDEAD};
    EXPECT_EQ(QV_GetServiceItemNoAttribute(0x1A, 125, out), 1);
    EXPECT_EQ(out.bits, 0u);  // key without "A"
    QVS_SetIntAttr(item, "A", -2);
    EXPECT_EQ(QV_GetServiceItemNoAttribute(0x1A, 125, out), 1);
    // The int's bits are taken over unchanged: -2 becomes 0xFFFFFFFE.
    EXPECT_EQ(out.bits, 0xFFFFFFFEu);
    out.bits = 7;
    EXPECT_EQ(QV_GetServiceItemNoAttribute(0x1B, 125, out), 0);
    // When the service is not found, the caller's record stays as it was.
    EXPECT_EQ(out.bits, 7u);
}

TEST_F(SettingsTest, RemovingAKeyUnlinksItAndDropsItsPaths) {
    CQVAttrTreeNode* root = QVS_CreateRootKey("R");
    CQVAttrTreeNode* a = QVS_CreateKey(root, "a");
    CQVAttrTreeNode* b = QVS_CreateKey(root, "b");
    CQVAttrTreeNode* c = QVS_CreateKey(root, "c");
    QVS_SetIntAttr(QVS_CreateKey(c, "x"), "v", 1);
    // Creating the children has marked the root already. Clearing the flag makes the check below
    // show the effect of the removal alone.
    root->m_modified = 0;
    // c is the last child, so both m_lastChild and the sibling link of b must be put right. The
    // paths of its child x and of that child's attribute go with it.
    m_store.FindTree("R")->RemoveKey(c);
    EXPECT_EQ(root->m_modified, 1);
    EXPECT_EQ(root->m_lastChild, b);
    EXPECT_EQ(QVS_GetKeySibling(b), nullptr);
    EXPECT_EQ(QVS_GetKey("R", "c", "x"), nullptr);
    EXPECT_EQ(m_store.FindTree("R")->FindAttr("c+x+v"), nullptr);
    // This removes the first child, so the root's first-child link has to move on to b.
    m_store.FindTree("R")->RemoveKey(a);
    EXPECT_EQ(QVS_GetKeyFirstChild(root), b);
    // The path is free again.
    EXPECT_NE(QVS_CreateKey(root, "c"), nullptr);
}

// Keys and attributes of every type removed and made again, many times over: the room a removed
// one leaves goes to the next, and the keys kept beside it must keep their values.
TEST_F(SettingsTest, RemovedKeysAndAttributesOfEveryTypeLeaveTheirNeighboursIntact) {
    CQVAttrTreeNode* root = QVS_CreateRootKey("R");
    // An ASSERT leaves only this lambda, not the test, so after a failed set the later checks
    // still run and report as well.
    auto fill = [](CQVAttrTreeNode* key, int n) {
        // The text is meant to be too long for a string's internal buffer, so that removing the
        // attribute has heap memory to release.
        const std::string text = "value number " + std::to_string(n) + " long enough for the heap";
        ASSERT_EQ(QVS_SetIntAttr(key, "i", n), 1);
        ASSERT_EQ(QVS_SetDoubleAttr(key, "d", n + 0.5), 1);
        ASSERT_EQ(QVS_SetStringAttr(key, "s", text), 1);
        ASSERT_EQ(QVS_SetColorAttr(key, "c", COLORREF(n * 3)), 1);
        ASSERT_EQ(QVS_SetFontAttr(key, "f", new CFont), 1);
        ASSERT_EQ(QVS_SetBinaryAttr(key, "b", new unsigned char[2]{uint8_t(n), 7}, 2), 1);
        ASSERT_EQ(QVS_SetInt64Attr(key, "l", int64_t(n) << 40), 1);
    };
    // The defaults can never equal an expected value: n runs from 0 to 19, so -1 is out of range,
    // and the colours are multiples of 3, so 1 is too.
    auto check = [](CQVAttrTreeNode* key, int n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(QVS_GetIntAttr(key, "i", -1), n);
        EXPECT_EQ(QVS_GetDoubleAttr(key, "d", -1), n + 0.5);
        EXPECT_EQ(QVS_GetStringAttr(key, "s", ""), "value number " + std::to_string(n) + " long enough for the heap");
        EXPECT_EQ(QVS_GetColorAttr(key, "c", 1), COLORREF(n * 3));
        EXPECT_NE(QVS_GetFontAttr(key, "f"), nullptr);
        // This must be an ASSERT, since the next line reads the first byte of the block.
        ASSERT_EQ(QVS_GetBinaryAttrLen(key, "b"), 2);
        EXPECT_EQ(QVS_GetBinaryAttr(key, "b")[0], uint8_t(n));
        EXPECT_EQ(QVS_GetInt64Attr(key, "l", -1), int64_t(n) << 40);
    };
    std::vector<CQVAttrTreeNode*> kept;
    for (int round = 0; round < 20; ++round) {
        CQVAttrTreeNode* gone = QVS_CreateKey(root, "gone" + std::to_string(round));
        fill(QVS_CreateKey(gone, "child"), -round);
        fill(gone, -round);
        // The kept key is made while the one to be removed is still there, so it lies beside it.
        // The next round's keys can then use the room that was freed.
        kept.push_back(QVS_CreateKey(root, "kept" + std::to_string(round)));
        fill(kept.back(), round);
        m_store.FindTree("R")->RemoveKey(gone);
    }
    for (int round = 0; round < 20; ++round) {
        check(kept[round], round);
    }
    EXPECT_EQ(QVS_GetKey(root, "gone3"), nullptr);
}

TEST_F(SettingsTest, LongPathsLeaveTheInlineBuffer) {
    CQVAttrTreeNode* key = QVS_CreateRootKey("R");
    // The names level0 to level39 have 270 characters and 39 separators between them, so the last
    // key's path is 309 long and that of its attribute "deep" is 314.
    for (int i = 0; i < 40; ++i) {
        key = QVS_CreateKey(key, "level" + std::to_string(i));
    }
    ASSERT_EQ(QVS_SetStringAttr(key, "deep", "yes"), 1);
    EXPECT_EQ(QVS_GetStringAttr(key, "deep", ""), "yes");
    EXPECT_EQ(QVS_GetKeyName(QVS_GetKey(key->m_parent, "level39")), "level39");
}

TEST_F(SettingsTest, ReadersOnWorkerThreadsWhileTheUiThreadWrites) {
    CQVAttrTreeNode* colours = Key("Sys", "Color");
    // Set before the first reader starts, so that no reader can rightly see the default 0.
    QVS_SetColorAttr(colours, "Text", 1);
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                COLORREF c = QV_GetSysColor("Text", 0);
                // The writer stores only 1 to 2000. A 0 would mean that the look-up missed an
                // attribute which is there all the time.
                ASSERT_TRUE(c >= 1 && c <= 2000) << c;
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        QVS_SetColorAttr(colours, "Text", static_cast<COLORREF>(i + 1));
        // The first 50 rounds add new names, so the list grows while the readers search it. Later
        // rounds rewrite those values.
        QVS_SetIntAttr(colours, "n" + std::to_string(i % 50), i);
    }
    // The readers must end before TearDown unbinds the store, and destroying a std::thread that
    // was not joined would end the program.
    for (std::thread& t : readers) {
        t.join();
    }
}

}  // namespace
