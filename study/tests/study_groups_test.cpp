// The study groups file read into trees of groups and study items, and written back the same.
#include <gtest/gtest.h>

#include "study/study_info.h"
#include "study/tests/study_files_util.h"

namespace {

// Reads small group files into trees and compares them with trees built in code, then writes trees
// and reads them back. S and G build the expected trees, S for a study item with type 0 and G for
// a group with its children. NestedXml and NestedTree give the same nesting as text and as a tree,
// which lets the last test probe the depth limit on reading and on writing.
StudyGroupItem S(const std::string& name) {
    return {true, "0", name, {}};
}

// The type is kept as text, since the reader must return it unchanged, such as 2 or 00, and the
// writer must store it again.
StudyGroupItem G(const std::string& name, std::vector<StudyGroupItem> children, const std::string& type = "1") {
    return {false, type, name, std::move(children)};
}

struct GroupCase {
    const char* what;
    std::string xml;
    StudyGroups want;
};

TEST(StudyGroups, SmallFilesReadIntoTheExpectedTrees) {
    // In the fourth case the item without a Type drops itself and RSI after it, while MA before it
    // stays. In Select the item without a Name ends the level inside G, so Y is lost, but the
    // level above goes on and Z is read.
    const std::vector<GroupCase> cases = {
        {"both tabs",
         "<configuration><TAStudyS><Item Type=\"1\" Name=\"Trend\" Note=\"\"><Item Type=\"0\" Name=\"MA\" Note=\"\"/>"
         "</Item><Item Type=\"0\" Name=\"VOL\"/></TAStudyS><Select><Item Type=\"0\" Name=\"XG\"/></Select>"
         "</configuration>",
         {true, true, {G("Trend", {S("MA")}), S("VOL")}, {S("XG")}}},
        {"groups three deep, group numbers kept",
         "<configuration><TAStudyS><Item Type=\"1\" Name=\"A\"><Item Type=\"2\" Name=\"B\"><Item Type=\"1\" Name=\"C\">"
         "<Item Type=\"0\" Name=\"KDJ\"/></Item></Item></Item></TAStudyS></configuration>",
         {true, false, {G("A", {G("B", {G("C", {S("KDJ")})}, "2")})}, {}}},
        {"no Select element", "<configuration><TAStudyS/></configuration>", {true, false, {}, {}}},
        {"an item without Type ends its level",
         "<configuration><TAStudyS><Item Type=\"0\" Name=\"MA\"/><Item Name=\"X\"/><Item Type=\"0\" Name=\"RSI\"/>"
         "</TAStudyS><Select><Item Type=\"1\" Name=\"G\"><Item Type=\"0\"/><Item Type=\"0\" Name=\"Y\"/></Item>"
         "<Item Type=\"0\" Name=\"Z\"/></Select></configuration>",
         {true, true, {S("MA")}, {G("G", {}), S("Z")}}},
        {"type other than exactly 0 is a group",
         "<configuration><TAStudyS><Item Type=\"00\" Name=\"G\"/><Item Type=\"\" Name=\"H\"/></TAStudyS>"
         "</configuration>",
         {true, false, {G("G", {}, "00"), G("H", {}, "")}, {}}},
    };
    ScratchFolder dir;
    for (const GroupCase& c : cases) {
        WriteBytes(dir.File("QVCalcGroup.xml"), c.xml);
        StudyGroups got;
        std::string error;
        ASSERT_TRUE(ReadStudyGroups(dir.File("QVCalcGroup.xml"), got, error)) << c.what << ": " << error;
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(StudyGroups, TreeWrittenAndReadAgainIsTheSame) {
    StudyGroups tree{true, true,
                     {G(Gbk(u8"趋势指标"), {S("MA"), G(Gbk(u8"均线"), {S("EXPMA"), G("Deep", {S("BBI")})})}),
                      S(Gbk(u8"压力支撑"))},
                     {G(Gbk(u8"选股"), {S("XG1")}, "2"), S("XG2")}};
    ScratchFolder dir;
    std::string error;
    ASSERT_TRUE(WriteStudyGroups(dir.Path() + "\\QVCalcGroup.xml", tree, error)) << error;
    StudyGroups back;
    ASSERT_TRUE(ReadStudyGroups(dir.File("QVCalcGroup.xml"), back, error)) << error;
    EXPECT_EQ(back, tree);
    // The tree carries no note, yet the writer still puts out an empty Note attribute.
    EXPECT_NE(ReadBytes(dir.File("QVCalcGroup.xml")).find("Note=\"\""), std::string::npos);
}

TEST(StudyGroups, MissingOrRootlessFileFailsWithAText) {
    ScratchFolder dir;
    StudyGroups got;
    std::string error;
    EXPECT_FALSE(ReadStudyGroups(dir.File("none.xml"), got, error));
    EXPECT_FALSE(error.empty());
    WriteBytes(dir.File("other.xml"), "<other><TAStudyS/></other>");
    // Cleared so that the text checked below can come only from the second call.
    error.clear();
    EXPECT_FALSE(ReadStudyGroups(dir.File("other.xml"), got, error));
    EXPECT_FALSE(error.empty());
}

// A group `levels` deep holding one study at the bottom, as XML and as a tree.
std::string NestedXml(int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<Item Type=\"1\" Name=\"G\">";
        close += "</Item>";
    }
    return "<configuration><TAStudyS>" + open + "<Item Type=\"0\" Name=\"MA\"/>" + close +
           "</TAStudyS></configuration>";
}
StudyGroupItem NestedTree(int levels) {
    StudyGroupItem item = S("MA");
    // Wraps from the study outwards: 2 levels give a group holding a group holding MA.
    for (int i = 0; i < levels; ++i) {
        item = G("G", {std::move(item)});
    }
    return item;
}

// Groups nest to any depth a user builds; a file nested far deeper is refused with a text before
// it can exhaust the stack, and a tree too deep to read back is not written.
TEST(StudyGroups, NestingPastTheCapIsRefusedOnReadAndWrite) {
    ScratchFolder dir;
    // The study counts as a level, so kMaxStudyGroupDepth - 1 groups just reach the limit and one
    // group more passes it.
    struct Case {
        int levels;  // groups above the study; the study itself is one level more
        bool read;
    } cases[] = {{30000, false}, {kMaxStudyGroupDepth, false}, {kMaxStudyGroupDepth - 1, true}};
    for (const Case& c : cases) {
        WriteBytes(dir.File("QVCalcGroup.xml"), NestedXml(c.levels));
        StudyGroups got;
        // The stale entry shows that a read replaces the old tree when it succeeds and empties it
        // when it fails.
        got.indicators.push_back(S("stale"));
        std::string error;
        EXPECT_EQ(ReadStudyGroups(dir.File("QVCalcGroup.xml"), got, error), c.read) << c.levels;
        if (c.read) {
            EXPECT_EQ(got, (StudyGroups{true, false, {NestedTree(c.levels)}, {}})) << c.levels;
        } else {
            EXPECT_FALSE(error.empty()) << c.levels;
            EXPECT_EQ(got, StudyGroups{}) << c.levels;
        }
    }

    // The file holds a valid shallow tree first, so a refusal that came after opening it for
    // writing would show as changed bytes.
    const std::string kept = NestedXml(2);
    WriteBytes(dir.File("QVCalcGroup.xml"), kept);
    std::string error;
    StudyGroups deep{true, true, {NestedTree(kMaxStudyGroupDepth)}, {}};
    EXPECT_FALSE(WriteStudyGroups(dir.Path() + "\\QVCalcGroup.xml", deep, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(dir.File("QVCalcGroup.xml")), kept) << "a refused save leaves the file as it was";
    // With one level less the same path is written, so the depth alone caused the refusal.
    deep.indicators[0] = NestedTree(kMaxStudyGroupDepth - 1);
    EXPECT_TRUE(WriteStudyGroups(dir.Path() + "\\QVCalcGroup.xml", deep, error)) << error;
}

}  // namespace
