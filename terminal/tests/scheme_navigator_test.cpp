// The layout history behind the Escape key, as sequences of layouts opened and Escapes over
// small LayoutHistory.ini files: each step's outcome is compared as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "include/qv_param.h"
#include "terminal/scheme_navigator.h"
#include "tests/support/install_tree.h"
#include "tests/support/checkout_paths.h"

namespace {

// The frame as the navigator sees it: a current layout name and the layout window's parameters.
class FakeFrame : public CSchemeNavigatorHost {
public:
    void GetCurrentLayoutName(std::string& name) override { name = current; }
    void GetLayoutParamSet(CQVParamSet& params) override { params = layoutParams; }

    // The open lambda and the "params" step write these two fields directly; the navigator reads
    // them back through the two overrides above. A step therefore changes what the navigator will
    // see without notifying it, until SaveParams, OnLayoutChanged or GoBack is called.
    std::string current;
    CQVParamSet layoutParams;
};

// Only the number of parameters is shown, not their values. An entry without a name or parameters
// prints as "[0]", which is how an empty home appears in the expected texts.
std::string Describe(const CSchemeNavigator::Entry& e) {
    return e.name + "[" + std::to_string(e.params.GetCount()) + "]";
}

// Steps: "open X" (the frame's order: SaveParams, load, OnLayoutChanged), "params N" (the layout
// window now holds N parameters), "esc" (GoBack, then open what it gives; "->X[n]" or "->none"),
// "state" ("home=X[n] A[n] B[n]"), "close?" (whether Escape would end the program).
std::string RunSteps(const std::string& ini, const std::vector<std::string>& steps) {
    qvtest::TempFolder folder;
    const std::string path = folder.path("LayoutHistory.ini");
    qvtest::WriteFile(path, ini);
    // Declared before the navigator, which is given its address, so that the frame is destroyed
    // after it.
    FakeFrame frame;
    CSchemeNavigator nav(&frame);
    nav.LoadFile(path);
    // SaveParams has to come first: current and layoutParams still describe the layout being left
    // at that point. Called after the Clear, it would find no parameters to keep. The new layout
    // starts with none, so a "params" step only counts for the layout opened before it.
    auto open = [&](const std::string& name) {
        nav.SaveParams();
        frame.current = name;
        frame.layoutParams.Clear();
        nav.OnLayoutChanged();
    };
    std::vector<std::string> out;
    for (const std::string& step : steps) {
        std::istringstream in(step);
        std::string verb, arg;
        in >> verb >> arg;
        if (verb == "open") {
            open(arg);
        } else if (verb == "params") {
            frame.layoutParams.Clear();
            for (int i = 0; i < std::stoi(arg); ++i)
                frame.layoutParams.Add(new TQVParam<int, QVPT_INT>(i));
        } else if (verb == "esc") {
            // Both outputs start with recognisable contents. "->none(unchanged)" shows that a
            // failed GoBack left the name alone, and "->Missing[0]" shows that a successful one
            // dropped the parameter put in here, which would otherwise give [1].
            std::string name = "unchanged";
            CQVParamSet params;
            params.Add(new TQVParam<int, QVPT_INT>(99));
            if (nav.GoBack(name, params)) {
                out.push_back("->" + name + "[" + std::to_string(params.GetCount()) + "]");
                // Opens the layout as the frame would, so a following "esc" starts from the place
                // reached. The parameters handed out are not put back into the frame, whose own
                // set is cleared by the open.
                open(name);
            } else {
                out.push_back("->none(" + name + ")");
            }
        } else if (verb == "state") {
            std::string s = "home=" + Describe(nav.GetHome());
            for (const auto& e : nav.GetHistory())
                s += " " + Describe(e);
            out.push_back(s);
        } else if (verb == "close?") {
            out.push_back(nav.IsCurrentQuoteLayout() ? "close" : "stay");
        }
    }
    std::string joined;
    for (const std::string& s : out)
        joined += (joined.empty() ? "" : " | ") + s;
    return joined;
}

// The layout list mixes comma, colon, tab and spaces as separators and repeats Q. Among the
// definitions, A comes twice with different values, E is empty, C has its keyword in lower case,
// and W names a layout found nowhere else here.
const char* kFile =
    "[QuoteLayout]\r\nLayouts= Q , R:Q\tS\r\n"
    "[BackDefine]\r\nA=<PrevLayout>\r\nB=<PrevLayout>\r\nC=<prevlayout>\r\nH=<Quote>\r\nN=<none>\r\n"
    "T=B\r\nU=R\r\nW=Missing\r\nA=<Quote>\r\nE=\r\n";

TEST(SchemeNavigatorTest, Sequences) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        const char* expect;
    };
    // Traced for the re-opening case: leaving A stores A[1] and leaving B stores B[2]. Opening A
    // again moves it behind B as A[0], giving "home=Q[0] B[2] A[0]". The first Escape gives B[2];
    // the second gives Q[0], so A no longer stands before B by then.
    const Case cases[] = {
        {"back twice through the previous layouts to the quote layout",
         {"open Q", "params 2", "open A", "params 1", "open B", "esc", "esc", "close?"},
         "->A[1] | ->Q[2] | close"},
        {"back to home before any quote layout: nowhere, and the history is gone",
         {"open H", "esc", "state", "close?"}, "->none(unchanged) | home=[0] | stay"},
        {"previous with an empty history leads home, which is empty here",
         {"open A", "esc"}, "->none(unchanged)"},
        {"re-opening from the middle moves it to the end without its parameters",
         {"open Q", "open A", "params 1", "open B", "params 2", "open A", "state", "esc", "esc"},
         "home=Q[0] B[2] A[0] | ->B[2] | ->Q[0]"},
        {"lower-case keywords count",
         {"open Q", "open A", "open C", "esc", "open N", "esc"}, "->A[0] | ->none(unchanged)"},
        {"a named target in the history cuts what follows it",
         {"open Q", "open B", "params 3", "open A", "open T", "esc", "state"},
         "->B[3] | home=Q[0] B[3]"},
        {"a named quote target that is home brings home's parameters and clears the history",
         {"open R", "params 4", "open U", "esc", "state"}, "->R[4] | home=R[4]"},
        {"a named quote target that is not home comes without parameters",
         {"open Q", "params 4", "open U", "esc", "state"}, "->R[0] | home=R[0]"},
        {"a target that does not exist is handed out all the same",
         {"open Q", "open W", "esc"}, "->Missing[0]"},
        {"home's parameters are taken when it is left",
         {"open Q", "params 5", "open H", "state", "esc"}, "home=Q[5] H[0] | ->Q[5]"},
        {"a layout without a back definition, a quote layout: nowhere",
         {"open Q", "open X", "esc", "open S", "esc", "close?"}, "->none(unchanged) | ->none(unchanged) | close"},
        {"the first definition of a layout holds; an empty value is skipped",
         {"open Q", "open E", "esc", "open B", "open A", "esc"}, "->none(unchanged) | ->B[0]"},
        {"opening the same quote layout again keeps home's parameters",
         {"open Q", "params 2", "open Q", "state"}, "home=Q[2]"},
    };
    // RunSteps builds a new folder, frame and navigator per call, so no history carries over from
    // one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunSteps(kFile, c.steps), c.expect);
    }
}

TEST(SchemeNavigatorTest, ReadsTheFile) {
    qvtest::TempFolder folder;
    const std::string path = folder.path("LayoutHistory.ini");
    qvtest::WriteFile(path, kFile);
    // No frame is needed here, as the test only loads files and reads the resulting lists.
    CSchemeNavigator nav(nullptr);
    nav.LoadFile(path);
    EXPECT_EQ(nav.GetQuoteLayouts(), (std::vector<std::string>{"Q", "R", "S"})) << "each name once, trimmed";
    // The kind is printed as its number, directly followed by the target: "T:1B" is kind 1 with
    // target B. Renumbering the kinds therefore breaks this text. E is absent, and A appears once,
    // with the kind of its first definition.
    std::string defines;
    for (const auto& d : nav.GetBackDefines())
        defines += d.layout + ":" + std::to_string(d.kind) + d.target + " ";
    EXPECT_EQ(defines, "A:2 B:2 C:2 H:3 N:0 T:1B U:1R W:1Missing ");

    // Uses the navigator already filled above: loading an absent file must empty both lists, not
    // leave the earlier contents standing.
    nav.LoadFile(folder.path("absent.ini"));
    EXPECT_TRUE(nav.GetQuoteLayouts().empty());
    EXPECT_TRUE(nav.GetBackDefines().empty());
}

// The configuration folder's file, and where an older tree lacks it, the one it was shipped under.
TEST(SchemeNavigatorTest, LoadsTheConfigurationFoldersFileOrItsEarlierName) {
    qvtest::InstallTree tree;
    CSchemeNavigator nav(nullptr);
    // Only the earlier name exists for the first Load, so "Old" can come from nowhere else.
    tree.write(tree.sys("SpecLayout.ini"), "[QuoteLayout]\nLayouts=Old\n");
    nav.Load();
    EXPECT_EQ(nav.GetQuoteLayouts(), (std::vector<std::string>{"Old"}));
    // Both files exist now. The result must be "New" alone: the current name wins, and a second
    // Load replaces the list instead of adding to it.
    tree.write(tree.sys("LayoutHistory.ini"), "[QuoteLayout]\nLayouts=New\n");
    nav.Load();
    EXPECT_EQ(nav.GetQuoteLayouts(), (std::vector<std::string>{"New"}));
}

TEST(SchemeNavigatorTest, TheShippedFileNamesTheQuoteLayoutsAndABackForEveryOtherSystemLayout) {
    CSchemeNavigator nav(nullptr);
    nav.LoadFile(qvtest::DistSysDir() + "/LayoutHistory.ini");
    // The quote layouts are compared exactly, order included, whereas the back definitions below
    // are only searched for the listed names, so further definitions in the shipped file do not
    // fail the test.
    EXPECT_EQ(nav.GetQuoteLayouts(), (std::vector<std::string>{"系统行情报价-表", "系统行情报价-图", "系统分类报价"}));
    std::vector<std::string> backs;
    for (const auto& d : nav.GetBackDefines())
        backs.push_back(d.layout);
    for (const char* name : {"系统分时图", "系统K线图", "系统技术分析", "系统成交明细", "系统F10公告", "系统盘中选股", "系统量化交易",
                             "系统综合排名"})
        EXPECT_NE(std::find(backs.begin(), backs.end(), name), backs.end()) << name;
}

}  // namespace
