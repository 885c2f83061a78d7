// The strip geometry, the skin paths a setting may name and the user's block types.
#include <gtest/gtest.h>

#include "tests/support/install_tree.h"
#include "views/tabs/tabs_model.h"

namespace {

// Writes left, top and then width by height, not the right and bottom edges: a rectangle from
// 586,21 to 600,399 reads "586,21,14x378".
std::string Show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// The strip sizes stay at the defaults of StripInput. With them the strip starts at 421 - 22 = 399
// and the vertical bar at 600 - 14 = 586, which leaves the horizontal bar 586 - 400 = 186 pixels
// beside the tabs. Without a horizontal bar the tabs run the full 600, below the vertical bar as
// well.
TEST(TabsStrip, PiecesShareTheBottomStripAndTheRightEdge) {
    struct Case {
        const char* name;
        bool tabs, hbar, vbar;
        const char *wantTabs, *wantH, *wantV, *wantChild;
    };
    // A client area of 600 x 400 starting 21 pixels down (below the caption).
    const Case cases[] = {
        {"all three", true, true, true, "0,399,400x22", "400,399,186x22", "586,21,14x378", "0,21,586x378"},
        {"no horizontal bar: the tabs take the width", true, false, true, "0,399,600x22", "0,0,0x0", "586,21,14x378",
         "0,21,586x378"},
        {"horizontal bar alone spans the strip less the vertical bar", false, true, true, "0,0,0x0", "0,399,586x22",
         "586,21,14x378", "0,21,586x378"},
        {"tabs and horizontal bar without the vertical one", true, true, false, "0,399,400x22", "400,399,200x22",
         "0,0,0x0", "0,21,600x378"},
        {"nothing visible: the child takes everything", false, false, false, "0,0,0x0", "0,0,0x0", "0,0,0x0",
         "0,21,600x400"},
    };
    for (const Case& c : cases) {
        qvtabs::StripInput in;
        in.client = RECT{0, 21, 600, 421};
        in.tabs = c.tabs;
        in.hbar = c.hbar;
        in.vbar = c.vbar;
        const qvtabs::StripLayout out = qvtabs::LayOutStrip(in);
        EXPECT_EQ(Show(out.tabs), c.wantTabs) << c.name;
        EXPECT_EQ(Show(out.hbar), c.wantH) << c.name;
        EXPECT_EQ(Show(out.vbar), c.wantV) << c.name;
        EXPECT_EQ(Show(out.child), c.wantChild) << c.name;
    }
    // The corner is not part of the table, so it is checked once with all three pieces visible.
    qvtabs::StripInput in;
    in.client = RECT{0, 21, 600, 421};
    in.tabs = in.hbar = in.vbar = true;
    const qvtabs::StripLayout out = qvtabs::LayOutStrip(in);
    EXPECT_EQ(Show(out.lowerCorner), "586,399,14x22") << "the square right of the horizontal bar";
}

TEST(TabsStrip, ANarrowAreaGivesNoNegativeSizes) {
    qvtabs::StripInput in;
    // The area is 9 pixels high, less than the 22 of the strip, so a plain subtraction would put
    // the child's bottom above its top.
    in.client = RECT{0, 21, 150, 30};
    in.tabs = in.hbar = in.vbar = true;
    const qvtabs::StripLayout out = qvtabs::LayOutStrip(in);
    for (const RECT& r : {out.tabs, out.hbar, out.vbar, out.child}) {
        EXPECT_GE(r.right, r.left);
        EXPECT_GE(r.bottom, r.top);
    }
}

TEST(TabsSkinFiles, OnlyPlainPathsBelowSysAreTaken) {
    qvtest::InstallTree root;
    const std::string sys = root.sys("");
    struct Case {
        const char* name;
        bool taken;
    };
    // Both kinds of slash are accepted. Refused are the empty name, absolute, server and drive
    // paths, any "." or ".." part, an empty part between two slashes and a name that ends in a
    // slash.
    const Case cases[] = {
        {"hscroll.bmp", true},           {"res\\tabbutton.bmp", true},   {"res/skins/a.bmp", true},
        {"", false},                     {"/etc/passwd", false},         {"\\\\server\\share\\a.bmp", false},
        {"C:\\skins\\a.bmp", false},     {"..\\Bin\\a.bmp", false},      {"res/../../a.bmp", false},
        {"res//a.bmp", false},           {"./a.bmp", false},             {"res\\", false},
    };
    for (const Case& c : cases) {
        // An empty result is the refusal. The file need not exist for a path to be taken.
        const std::string path = qvtabs::SkinFilePath(c.name);
        EXPECT_EQ(!path.empty(), c.taken) << c.name << " -> " << path;
        if (!path.empty()) {
            // Searching backwards from position 0 can match nowhere but at the start, so this
            // checks the prefix.
            EXPECT_EQ(path.rfind(sys, 0), 0u) << c.name << " -> " << path;
        }
    }
}

// The two leading characters must both be there, while what follows them is free: the bare prefix
// counts, its first character alone does not.
TEST(TabsSelfBlocks, OnlyTheUserPrefixCountsAndNoGbkByteIsFolded) {
    EXPECT_TRUE(qvtabs::IsSelfBlockType("自选股"));
    EXPECT_TRUE(qvtabs::IsSelfBlockType("自选板块"));
    EXPECT_TRUE(qvtabs::IsSelfBlockType("自选"));
    EXPECT_FALSE(qvtabs::IsSelfBlockType("行业"));
    EXPECT_FALSE(qvtabs::IsSelfBlockType("自"));
    EXPECT_FALSE(qvtabs::IsSelfBlockType(""));
    // The same two characters with one byte moved by 0x20, as a byte-wise case folding of the
    // lead or trail bytes would equate them.
    std::string shifted = "自选股";
    // Flipping one bit of the second byte leaves the length and the other bytes as they were, so a
    // match here could come from nothing but a loose comparison.
    shifted[1] = static_cast<char>(static_cast<unsigned char>(shifted[1]) ^ 0x20);
    EXPECT_FALSE(qvtabs::IsSelfBlockType(shifted));
}

}  // namespace
