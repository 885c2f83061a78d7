// Keeps a scripted modal loop of the UI thread (a dialog, a message box, a tracked menu) from
// outliving its script. While a ModalWatch lives, one left in front with no script step to end it
// is ended: at once when the test has already failed (a step's check failed before the step
// could end it), after its patience with a failure saying so otherwise (what it waited for never
// came). Helpers whose steps wait for a dialog keep the same rules (see Patience). A fault then
// fails its test within seconds, and the suites run after it in the same program still run.
// Header-only; UI thread only. The watch runs on a timer of the thread, so a test clock held
// still holds it too.
#pragma once

#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/controls/dialog.h"
#include "platform/controls/menu.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/window.h"

namespace qvtest {

// Milliseconds on a clock no test clock moves.
inline uint64_t SteadyMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// What runs a modal loop in front on this thread, for a failure message: "the tracked menu", the
// message box "<text>", the dialog "<caption>"; empty when nothing does.
inline std::string ModalInFront() {
    if (!qvp::TrackedPopupMenus().empty())
        return "the tracked menu";
    HWND dialog = qvp::ActiveModalDialog();
    if (!dialog)
        return {};
    char text[256] = {};
    if (HWND box_text = GetDlgItem(dialog, 0xFFFF)) {
        GetWindowText(box_text, text, sizeof text);
        return std::string("the message box \"") + text + "\"";
    }
    GetWindowText(dialog, text, sizeof text);
    return std::string("the dialog \"") + text + "\"";
}

// Ends what runs a modal loop in front on this thread: a tracked menu is closed; a dialog is
// closed as from its caption (its own cancel runs), and ended outright when it is still in front
// `grace_ms` after that. False when nothing is in front.
inline bool EndModalInFront(uint32_t grace_ms = 500) {
    thread_local HWND closed = nullptr;
    thread_local uint64_t closed_at = 0;
    if (!qvp::TrackedPopupMenus().empty())
        return EndMenu() != FALSE;
    HWND dialog = qvp::ActiveModalDialog();
    if (!dialog)
        return false;
    const uint64_t now = SteadyMs();
    if (dialog != closed) {
        closed = dialog;
        closed_at = now;
        PostMessage(dialog, WM_CLOSE, 0, 0);
    } else if (now - closed_at >= grace_ms) {
        EndDialog(dialog, IDCANCEL);
    }
    return true;
}

// Whether a wait for a modal step has run out in this program.
inline bool& ModalWaitRanOut() {
    static bool ran_out = false;
    return ran_out;
}

// How long a wait for a modal step may take: `ms`, or a few seconds once one has run out in this
// program. A fault that makes one wait run out makes every later wait of the same kind run out
// too; each waiting its whole time would keep the suites behind them from running.
inline uint32_t Patience(uint32_t ms) {
    constexpr uint32_t kAfterOneRanOutMs = 3000;
    return ModalWaitRanOut() && ms > kAfterOneRanOutMs ? kAfterOneRanOutMs : ms;
}

// The failures the running test has reported so far.
inline int FailuresSoFar() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return 0;
    int failed = 0;
    const ::testing::TestResult* result = test->result();
    for (int i = 0; i < result->total_part_count(); ++i)
        failed += result->GetTestPartResult(i).failed() ? 1 : 0;
    return failed;
}

class ModalWatch {
public:
    // `what` names the watched run in the failure ("the logon dialog"); by default what is in
    // front names itself.
    explicit ModalWatch(qvp::HeadlessDriver& driver, uint32_t patience_ms = 20000, std::string what = {})
        : driver_(driver), patience_ms_(patience_ms), what_(std::move(what)), outer_(Current()) {
        Current() = this;
        timer_ = SetTimer(nullptr, 0, kTickMs, &ModalWatch::Tick);
    }
    ~ModalWatch() {
        KillTimer(nullptr, timer_);
        Current() = outer_;
    }
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    static constexpr uint32_t kTickMs = 100;

private:
    static ModalWatch*& Current() {
        thread_local ModalWatch* current = nullptr;
        return current;
    }
    static void Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (ModalWatch* watch = Current())
            watch->Check();
    }
    void Check() {
        const std::string front = ModalInFront();
        if (front.empty() || driver_.PendingSteps() > 0) {
            idle_since_ = 0;
            return;
        }
        const uint64_t now = SteadyMs();
        if (idle_since_ == 0)
            idle_since_ = now;
        if (!::testing::Test::HasFailure()) {
            const uint32_t patience = Patience(patience_ms_);
            if (now - idle_since_ < patience)
                return;
            ModalWaitRanOut() = true;
            ADD_FAILURE() << (what_.empty() ? front : what_ + " (" + front + ")") << " was still open "
                          << patience / 1000.0 << " s after the last step of its script";
        } else if (front != ended_) {
            std::printf("[ modal    ] %s ended: the test has failed and no step of its script is left\n",
                        front.c_str());
        }
        ended_ = front;
        EndModalInFront();
    }

    qvp::HeadlessDriver& driver_;
    const uint32_t patience_ms_;
    const std::string what_;
    ModalWatch* const outer_;
    UINT_PTR timer_ = 0;
    uint64_t idle_since_ = 0;
    std::string ended_;
};

}  // namespace qvtest
