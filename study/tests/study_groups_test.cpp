// The study groups file read into trees of groups and study items, and written back the same.
#include <gtest/gtest.h>

#include "study/study_info.h"
#include "study/tests/study_files_util.h"

namespace {

StudyGroupItem S(const std::string& name) {
    return {true, "0", name, {}};
}

StudyGroupItem G(const std::string& name, std::vector<StudyGroupItem> children, const std::string& type = "1") {
    return {false, type, name, std::move(children)};
}

struct GroupCase {
    const char* what;
    std::string xml;
    StudyGroups want;
};

TEST(StudyGroups, SmallFilesReadIntoTheExpectedTrees) {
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
    EXPECT_NE(ReadBytes(dir.File("QVCalcGroup.xml")).find("Note=\"\""), std::string::npos);
}

TEST(StudyGroups, MissingOrRootlessFileFailsWithAText) {
    ScratchFolder dir;
    StudyGroups got;
    std::string error;
    EXPECT_FALSE(ReadStudyGroups(dir.File("none.xml"), got, error));
    EXPECT_FALSE(error.empty());
    WriteBytes(dir.File("other.xml"), "<other><TAStudyS/></other>");
    error.clear();
    EXPECT_FALSE(ReadStudyGroups(dir.File("other.xml"), got, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
