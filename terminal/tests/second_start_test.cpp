// A second start of the program on the same install root, as a process of its own: it asks
// whether to go on; Cancel raises the running frame and ends the second start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/sys/process.h"
#include "platform/sys/tick.h"
#include "platform/ui/window.h"
#include "terminal/main_frame.h"
#include "terminal/single_instance.h"
#include "terminal/tests/terminal_root.h"
#include "tests/peers/peer_control.h"
#include "util/install_paths.h"

namespace {

using termtest::TerminalRoot;

std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

class SecondStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = root.InstallProgram(termtest::BuildDir() + "/tests/terminal_second_start");
        ASSERT_TRUE(lock.First());
        frame = new CMainFrame;
        CCreateContext context;
        ASSERT_TRUE(frame->Create(nullptr, "QVTerminal", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 400),
                                  nullptr, nullptr, 0, &context));
        frame->SetInstanceLock(&lock);
        frame->StartPumpTimer();
        ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_POPUP | WS_VISIBLE, CRect(10, 10, 200, 200), nullptr, 0));
        ASSERT_EQ(GetTopWindow(nullptr), other.m_hWnd) << "the other window starts above the frame";
    }
    void TearDown() override {
        if (frame && ::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        other.DestroyWindow();
        driver.RunUntilIdle();
        termtest::DropQuit();
    }

    // Runs the second start to its end while this process's loop runs; its exit code and output.
    uint32_t RunSecond(const char* answer, std::string& asked) {
        int pipe_fds[2];
        EXPECT_EQ(::pipe(pipe_fds), 0);
        qvp::Process second;
        const int out = pipe_fds[1];
        // The child's output goes to the pipe through its standard output.
        const int saved = ::dup(1);
        ::dup2(out, 1);
        const bool started = qvtest::StartPeer(second, program, {answer});
        ::dup2(saved, 1);
        ::close(saved);
        ::close(out);
        EXPECT_TRUE(started);
        // Generous: a sanitizer build of the program starts slowly on a loaded machine.
        const uint32_t until = GetTickCount() + 120000;
        while (!second.wait(20) && GetTickCount() < until)
            driver.RunUntilIdle();
        // The raise request may arrive after the second start ended: give the timer its turn.
        for (int i = 0; i < 10; ++i) {
            ::usleep(20000);
            driver.RunUntilIdle();
        }
        char buf[2048] = {};
        const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf - 1);
        ::close(pipe_fds[0]);
        std::string line = n > 0 ? std::string(buf, size_t(n)) : std::string();
        asked = Unhex(line.substr(0, line.find('\n')));
        return second.exit_code();
    }

    TerminalRoot root;
    qvp::HeadlessDriver driver;
    qvterm::CInstanceLock lock{QV_GetMainPath()};
    CMainFrame* frame = nullptr;  // deletes itself with its window
    CWnd other;
    std::string program;
};

TEST_F(SecondStartTest, CancelRaisesTheRunningFrameAndEndsTheSecondStart) {
    std::string asked;
    EXPECT_EQ(RunSecond("cancel", asked), 3u);
    EXPECT_EQ(asked, "您已经运行了相同类型的本系统,继续运行可能会造成冲突,\n是否继续?");
    EXPECT_EQ(GetTopWindow(nullptr), frame->m_hWnd) << "the running frame was not raised";
}

TEST_F(SecondStartTest, OkGoesOnWithoutRaisingTheFrame) {
    std::string asked;
    RunSecond("ok", asked);
    EXPECT_EQ(asked, "您已经运行了相同类型的本系统,继续运行可能会造成冲突,\n是否继续?");
    EXPECT_EQ(GetTopWindow(nullptr), other.m_hWnd);
}

}  // namespace
