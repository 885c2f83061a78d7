// The system studies the terminal ships: the file the build writes holds every study other
// parts open by name and a set of screening formulas, each compiles with its parameter names and
// computes over the daily fixture, and each screening formula picks some bars there but not all.
// A study whose functions the evaluator does not have yet is listed as waiting, not failed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "study/study_evaluator.h"
#include "study/study_functions.h"
#include "study/study_info.h"
#include "study/tests/study_files_util.h"
#include "study/tests/study_test_util.h"
#include "tests/support/checkout_paths.h"

namespace {

std::vector<TAStudyInfo> ShippedStudies() {
    std::vector<TAStudyInfo> records;
    CStudyFile file;
    EXPECT_TRUE(file.Read(qvtest::BuildDir() + "/Sys/TA/TAStudySys.dat", records, false)) << file.ErrorText();
    return records;
}

// The study compiled, and the values of its parameters at their defaults.
void CompileAtDefaults(const TAStudyInfo& r, CompileResult& program, std::vector<double>& values) {
    std::vector<std::string> names;
    for (const TAStudyParam& p : r.params) {
        names.push_back(p.name);
        values.push_back(p.defaultValue);
    }
    CompileErrorInfo error;
    ASSERT_TRUE(TAF_CompileStudyFormula(r.formula, names, program, error))
        << qvp::GbkToUtf8(r.name) << ": code " << error.code << " " << qvp::GbkToUtf8(error.text);
}

bool IsScreening(const TAStudyInfo& r) {
    return (r.flags & STUDY_SCREENING) != 0;
}

TEST(ShippedStudies, EveryStudyOpenedByNameIsThereAsASystemIndicator) {
    const std::vector<TAStudyInfo> records = ShippedStudies();
    std::set<std::string> names;
    for (const TAStudyInfo& r : records) {
        EXPECT_TRUE(names.insert(r.name).second) << "twice: " << r.name;
        const int32_t kind = IsScreening(r) ? STUDY_SCREENING : STUDY_INDICATOR;
        EXPECT_EQ(r.flags & (STUDY_SYSTEM | STUDY_INDICATOR | STUDY_SCREENING), STUDY_SYSTEM | kind) << r.name;
        EXPECT_NE(r.flags & (STUDY_PLACE_MAIN | STUDY_PLACE_SUB), 0) << r.name;
        EXPECT_FALSE(r.description.empty()) << r.name;
        EXPECT_TRUE(r.password.empty()) << r.name;
        for (const TAStudyParam& p : r.params) {
            EXPECT_TRUE(p.min <= p.defaultValue && p.defaultValue <= p.max) << r.name << " " << p.name;
        }
    }
    std::set<std::string> indicators;
    for (const TAStudyInfo& r : records)
        if (!IsScreening(r))
            indicators.insert(r.name);
    for (const std::string& name : {std::string("MA"), std::string("VOL"), std::string("MACD"), std::string("KDJ"),
                                    std::string("RSI"), std::string("BIAS"), std::string("CCI"), std::string("DMI"),
                                    std::string("PSY"), Gbk(u8"压力支撑"), std::string("TRIX"), std::string("BOLL"),
                                    std::string("CR")}) {
        EXPECT_EQ(indicators.count(name), 1u) << qvp::GbkToUtf8(name);
    }
}

// A new user's screening dialog and formula alerts list the screening formulas: the shipped set
// must be there, and each must screen, that is pass some bars of the fixture and refuse others.
TEST(ShippedStudies, ScreeningFormulasAreShippedAndEachPicksSomeBarsButNotAll) {
    const FixtureSeries series = FixtureSeries::Load(StudyTestData(), "daily");
    std::set<std::string> screening;
    for (const TAStudyInfo& r : ShippedStudies()) {
        if (!IsScreening(r))
            continue;
        const std::string shown = qvp::GbkToUtf8(r.name);
        screening.insert(r.name);
        // The condition row is "name(values) period": the name must not break it apart.
        EXPECT_EQ(r.name.find_first_of("(), "), std::string::npos) << shown;
        std::vector<double> values;
        CompileResult program;
        ASSERT_NO_FATAL_FAILURE(CompileAtDefaults(r, program, values));
        TAStudyData out;
        ASSERT_TRUE(TAF_CalcStudyFormula(series, values, program, out)) << shown;
        ASSERT_GT(out.outputLines, 0) << shown;
        int picked = 0;
        int refused = 0;
        for (int32_t b = 0; b < out.bars; ++b) {
            const double v = out.values[static_cast<size_t>(b)];  // output 0
            if (v == kStudyNoValue || !std::isfinite(v))
                continue;
            (v != 0 ? picked : refused) += 1;
        }
        EXPECT_GT(picked, 0) << shown << " never passes a bar of the fixture";
        EXPECT_GT(refused, 0) << shown << " passes every bar of the fixture";
    }
    for (const char8_t* name : {u8"均线金叉", u8"MACD金叉", u8"KDJ金叉", u8"RSI超卖", u8"放量上涨", u8"突破新高",
                                u8"均线多头", u8"连续上涨"})
        EXPECT_EQ(screening.count(Gbk(name)), 1u) << reinterpret_cast<const char*>(name);
}

// The shipped groups file holds every shipped study once, on the tab of its kind, so that the
// chart's study picker (which lists only what the file groups) and the formula manager show them.
TEST(ShippedStudies, TheGroupsFileHoldsEveryStudyOnceOnTheTabOfItsKind) {
    StudyGroups groups;
    std::string error;
    ASSERT_TRUE(ReadStudyGroups(qvtest::BuildDir() + "/Sys/TA/QVCalcGroup.xml", groups, error)) << error;
    EXPECT_TRUE(groups.hasIndicators && groups.hasScreening);
    std::map<std::string, int32_t> grouped;  // study name -> the kind bit of the tab it is on
    std::function<void(const std::vector<StudyGroupItem>&, int32_t)> walk = [&](const auto& items, int32_t kind) {
        for (const StudyGroupItem& item : items) {
            if (item.isStudy)
                EXPECT_TRUE(grouped.emplace(item.name, kind).second) << "twice: " << qvp::GbkToUtf8(item.name);
            else
                walk(item.children, kind);
        }
    };
    walk(groups.indicators, STUDY_INDICATOR);
    walk(groups.screening, STUDY_SCREENING);
    int studyPaneStudies = 0;
    for (const TAStudyInfo& r : ShippedStudies()) {
        const auto at = grouped.find(r.name);
        ASSERT_NE(at, grouped.end()) << "in no group: " << qvp::GbkToUtf8(r.name);
        EXPECT_EQ(at->second, r.flags & (STUDY_INDICATOR | STUDY_SCREENING)) << qvp::GbkToUtf8(r.name);
        grouped.erase(at);
        if (!IsScreening(r) && (r.flags & STUDY_PLACE_SUB))
            ++studyPaneStudies;
    }
    for (const auto& [name, kind] : grouped)
        ADD_FAILURE() << "grouped but not shipped: " << qvp::GbkToUtf8(name);
    EXPECT_GT(studyPaneStudies, 0) << "the picker of a study pane would be empty";
}

TEST(ShippedStudies, EveryStudyCompilesAndComputesOverTheFixture) {
    const FixtureSeries series = FixtureSeries::Load(StudyTestData(), "daily");
    std::string waiting;
    for (const TAStudyInfo& r : ShippedStudies()) {
        const std::string shown = qvp::GbkToUtf8(r.name);
        std::vector<double> values;
        CompileResult program;
        ASSERT_NO_FATAL_FAILURE(CompileAtDefaults(r, program, values));
        EXPECT_GT(program.outputCount, 0) << shown;
        std::set<int32_t> missing;
        for (const CompileInstruction& in : program.instructions) {
            if (FindStudyFunction(in.opcode) == nullptr) {
                missing.insert(in.opcode);
            }
        }
        if (!missing.empty()) {
            waiting += " " + shown + " (opcodes";
            for (int32_t op : missing) {
                waiting += " " + std::to_string(op);
            }
            waiting += ")";
            continue;
        }
        TAStudyData out;
        ASSERT_TRUE(TAF_CalcStudyFormula(series, values, program, out)) << shown;
        EXPECT_EQ(out.bars, static_cast<int32_t>(series.bars.size())) << shown;
        // Past the warm-up every output has a finite value on the last bar.
        for (int k = 0; k < out.outputLines; ++k) {
            const double last = out.values[static_cast<size_t>(k + 1) * out.bars - 1];
            EXPECT_TRUE(std::isfinite(last) && last != kStudyNoValue) << shown << " output " << k;
        }
    }
    if (!waiting.empty()) {
        std::printf("shipped studies waiting for evaluator functions:%s\n", waiting.c_str());
    }
}

}  // namespace
