// Per-window state of the controls: there from WM_NCCREATE until the control has seen
// WM_NCDESTROY, gone afterwards (a late message gets the default answer, never freed memory).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/controls.h"
#include "platform/controls/scroll_bar.h"
#include "platform/ui/headless_driver.h"

namespace {

// Gives each kind of control a value, then reads it back during and after its destruction. Each
// table row names a message that sets state, one that reads it and the expected answer. The test
// sets the value first, then puts a probing procedure in front of the control's own and destroys
// the window. The probe logs its readings into globals, which must be set for the current row
// before the window goes.
struct StateProbe {
    const char* class_name;
    DWORD style;
    UINT setter;  // puts a value into the state
    WPARAM set_w;
    LPARAM set_l;
    UINT getter;  // reads it back
    LRESULT expected;
};

// Globals, because a window procedure has no parameter for test data; the test points them at one
// control at a time.
WNDPROC g_state_probe_original = nullptr;
const StateProbe* g_state_probe = nullptr;
std::vector<std::string> g_state_probe_log;

LRESULT StateProbeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        // Asks before the control has handled WM_DESTROY, and calls its procedure directly so that
        // the question does not pass through this probe again.
        LRESULT got = CallWindowProc(g_state_probe_original, hwnd, g_state_probe->getter, 0, 0);
        g_state_probe_log.push_back("destroy:" + std::to_string(got));
    }
    // The control must handle the message first: after WM_NCDESTROY the second reading is meant to
    // find its state released.
    LRESULT r = CallWindowProc(g_state_probe_original, hwnd, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
        // The state is gone by now: the control answers as a plain window would.
        LRESULT got = CallWindowProc(g_state_probe_original, hwnd, g_state_probe->getter, 0, 0);
        g_state_probe_log.push_back("after:" + std::to_string(got));
    }
    return r;
}

TEST(ControlState, LivesFromNcCreateUntilNcDestroyForEveryKind) {
    const StateProbe probes[] = {
        {WC_EDIT, 0, EM_LIMITTEXT, 7, 0, EM_GETLIMITTEXT, 7},
        {WC_LISTBOX, 0, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"), LB_GETCOUNT, 1},
        {WC_COMBOBOX, CBS_DROPDOWNLIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"), CB_GETCOUNT, 1},
        {WC_SCROLLBAR, SBS_VERT, SBM_SETPOS, 40, 0, SBM_GETPOS, 40},
        {PROGRESS_CLASS, 0, PBM_SETPOS, 30, 0, PBM_GETPOS, 30},
    };
    qvp::HeadlessDriver driver;
    HWND host = qvtest::MakeControlHost("StateHost", DefWindowProc, 200, 200);
    for (const StateProbe& probe : probes) {
        SCOPED_TRACE(probe.class_name);
        g_state_probe = &probe;
        g_state_probe_log.clear();
        HWND control = CreateWindowEx(0, probe.class_name, "", WS_CHILD | WS_VISIBLE | probe.style, 10, 10, 120, 80,
                                      host, reinterpret_cast<HMENU>(9), nullptr, nullptr);
        ASSERT_TRUE(control);
        SendMessage(control, probe.setter, probe.set_w, probe.set_l);
        EXPECT_EQ(SendMessage(control, probe.getter, 0, 0), probe.expected);
        // Installed only after the value is set and checked, so the probe sees little beyond the
        // destruction.
        g_state_probe_original = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StateProbeProc)));
        DestroyWindow(control);
        // For the edit control the log reads destroy:7 and then after:0.
        EXPECT_EQ(g_state_probe_log,
                  (std::vector<std::string>{"destroy:" + std::to_string(probe.expected), "after:0"}));
    }
    DestroyWindow(host);
    driver.RunUntilIdle();
}

}  // namespace
