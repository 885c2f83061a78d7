// CQVProgress on real controls: range and position rules, the message text, and reports from a
// worker thread reaching the controls of the UI thread.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/afx_controls.h"
#include "platform/controls/pumping_wait.h"
#include "platform/ui/headless_driver.h"
#include "util/qv_progress.h"

namespace {

// Runs CQVProgress against a real static text and progress bar, two child windows of one popup
// host that the fixture builds anew for each test. A test constructs the progress object over both
// controls, reports through it and reads the outcome back from the object and from the text
// control. The second test reports from a worker while the UI thread waits in a loop that keeps
// handling messages.
class QVProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitCommonControls();
        host.Attach(CreateWindowEx(0, WC_STATIC, "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 80, nullptr, nullptr, nullptr,
                                   nullptr));
        ASSERT_TRUE(text.Create("", WS_CHILD | WS_VISIBLE, RECT{10, 10, 290, 30}, &host, 1053));
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{10, 40, 290, 60}, &host, 1009));
    }
    void TearDown() override {
        // The wrapper gives up the handle first, so it no longer refers to the window once that is
        // destroyed; the two child controls go with their parent.
        HWND h = host.Detach();
        DestroyWindow(h);
        driver.RunUntilIdle();
    }
    CWnd host;
    CStatic text;
    CProgressCtrl bar;
    qvp::HeadlessDriver driver;
};

TEST_F(QVProgressTest, ForwardAndBackwardStayInsideTheRange) {
    CQVProgress progress(text, bar);
    struct Case {
        int range, start;
        char op;  // 'f' forward by step, 'b' backward
        int step;
        int expected;
    };
    // A forward step past the end is dropped, not clamped: 8 + 3 = 11 exceeds 10 and leaves 8,
    // while 8 + 2 = 10 is taken. Backward moves by one and stops at 0.
    const Case cases[] = {
        {10, 8, 'f', 3, 8}, {10, 8, 'f', 2, 10}, {10, 0, 'b', 0, 0}, {10, 5, 'b', 0, 4},
        {0, 0, 'f', 1, 0},  {70000, 65535, 'f', 0, 65535},
    };
    for (const Case& c : cases) {
        progress.SetRange(c.range);
        EXPECT_EQ(progress.GetPos(), 0);
        progress.SetPos(c.start);
        if (c.op == 'f')
            progress.Forward(c.step);
        else
            progress.Backward();
        EXPECT_EQ(progress.GetPos(), c.expected) << c.range << " from " << c.start << " " << c.op;
    }
    progress.SetRange(70000);
    EXPECT_EQ(progress.GetRange(), 65535) << "the 16-bit bar holds a larger range at its largest";
    progress.SetRange(250);
    EXPECT_EQ(progress.GetRange(), 250);
}

TEST_F(QVProgressTest, WorkerThreadsReportThroughTheControls) {
    CQVProgress progress(text, bar);
    progress.SetRange(100);
    qvp::Thread worker;
    worker.start([&] {
        progress.SetMessage("正在下载日线数据");
        for (int i = 0; i < 6; ++i)
            progress.Forward(10);
        return 0u;
    });
    qvp::Thread* const threads[] = {&worker};
    // Waiting here rather than in join lets the UI thread handle what the worker sends to its
    // controls; a blocked UI thread would leave both waiting. The result 0 is the index of the one
    // thread listed.
    ASSERT_EQ(qvp::MsgWaitForAny({}, threads, 10000), 0u);
    worker.join(INFINITE);
    EXPECT_EQ(progress.GetPos(), 60);
    EXPECT_EQ(text.GetWindowText(), "正在下载日线数据");
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(host.m_hWnd, "controls_progress.png");
}

}  // namespace
