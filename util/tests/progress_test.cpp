// The base progress sink: a task may report to it through any slot and it answers "no progress".
#include "util/progress.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(BaseProgress, IgnoresReportsAndAnswersNoRangeAndNoPosition) {
    std::unique_ptr<CQVBaseProgress> sink = std::make_unique<CQVBaseProgress>();
    sink->SetRange(10);
    sink->SetPos(4);
    sink->Forward(3);
    sink->Backward();
    sink->SetMessage("\xd5\xfd\xd4\xda");  // GBK text
    EXPECT_EQ(sink->GetRange(), 0);
    EXPECT_EQ(sink->GetPos(), -1);
}

// A sink that keeps what it is told, as a long task's caller would provide one.
class CountingProgress : public CQVBaseProgress {
public:
    explicit CountingProgress(int* destroyed) : m_destroyed(destroyed) {}
    ~CountingProgress() override { ++*m_destroyed; }
    void SetRange(int upper) override { m_upper = upper; }
    void Forward(int step) override { m_pos += step; }
    int GetRange() override { return m_upper; }
    int GetPos() override { return m_pos; }

private:
    int* m_destroyed;
    int m_upper = 0;
    int m_pos = 0;
};

TEST(BaseProgress, TasksReachAnOverridingSinkThroughTheBase) {
    int destroyed = 0;
    {
        std::unique_ptr<CQVBaseProgress> sink = std::make_unique<CountingProgress>(&destroyed);
        sink->SetRange(5);
        sink->Forward(2);
        sink->Backward();  // not overridden: the base ignores it
        EXPECT_EQ(sink->GetRange(), 5);
        EXPECT_EQ(sink->GetPos(), 2);
    }
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
