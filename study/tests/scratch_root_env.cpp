// Every study test runs under a scratch install root: the evaluator logs refused programs and
// spent work budgets, and a log looks up its level in the install tree, which it would otherwise
// make beside the test program. Tests that need a tree of their own make one inside this one.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/install_tree.h"

namespace {

class StudyScratchRoot : public ::testing::Environment {
public:
    void SetUp() override { tree_ = std::make_unique<qvtest::InstallTree>(); }
    void TearDown() override { tree_.reset(); }

private:
    std::unique_ptr<qvtest::InstallTree> tree_;
};

::testing::Environment* const g_study_scratch_root = ::testing::AddGlobalTestEnvironment(new StudyScratchRoot);

}  // namespace
