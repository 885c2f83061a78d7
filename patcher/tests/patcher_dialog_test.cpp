// The install dialog over the worker: phase, file and progress as the timer shows them, the
// bitmap button's two images by pixel probes, Escape refused while installing and accepted after
// a refusal; the pictures go to the artifacts.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "patcher/patcher_dlg.h"
#include "patcher/tests/patcher_fixture.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/dialog.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/modal_watch.h"

namespace {

using qvpatchtest::DummyTerminal;
using qvpatchtest::Tree;
using qvpatchtest::WaitUntil;

constexpr COLORREF kCancelNormal = RGB(60, 120, 200), kCancelLit = RGB(232, 96, 40);

std::string Text(HWND dialog, int id) {
    char buf[256] = {};
    GetDlgItemText(dialog, id, buf, sizeof buf);
    return buf;
}

COLORREF PixelAt(CWnd& wnd, int x, int y) {
    CClientDC dc(&wnd);
    return dc.GetPixel(x, y);
}

class PatcherDialogTest : public ::testing::Test {
protected:
    // One tick of the dialog's timer.
    void Tick() {
        clock.advance(100);
        driver.RunUntilIdle();
    }

    qvp::TestClock clock{1000};
    Tree tree;
    qvp::HeadlessDriver driver;
};

TEST_F(PatcherDialogTest, ShowsPhaseFileAndProgressAndRefusesEscapeWhileInstalling) {
    tree.Write("Bin/QVTerminal", tree.ProgramScript("started", "old"), 0755);
    tree.MakePackage("2.0", {{"Sys/a.ini", "a"}, {"Sys/b.ini", "b"}, {"Sys/c.ini", "c"}});
    DummyTerminal terminal(tree, "terminal");
    std::atomic<bool> release{false};
    qvpatch::InstallSetup setup = qvpatchtest::SetupFor(tree, terminal);
    // The worker holds at the second entry, so the dialog is seen in the middle of installing.
    setup.fault = [&](qvpatch::FileStep step, const std::string& name) {
        if (step == qvpatch::FileStep::Install && name == "Sys/b.ini") {
            EXPECT_TRUE(WaitUntil([&] { return release.load(); })) << "the test never let the install go on";
        }
        return false;
    };
    CQVPatcherDlg dialog(std::move(setup));
    std::string phase, status;
    int position = -1, high = -1;
    COLORREF lit = 0, normal = 0, first = 0;
    bool open_after_escape = false;
    driver.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        EXPECT_TRUE(WaitUntil([&] {
            const qvpatch::Progress p = dialog.Installer().Snapshot();
            return p.phase == qvpatch::Phase::Install && p.position == 2;
        }));
        Tick();
        phase = Text(d, CQVPatcherDlg::IDC_PHASE);
        status = Text(d, CQVPatcherDlg::IDC_STATUS);
        position = static_cast<int>(SendDlgItemMessage(d, CQVPatcherDlg::IDC_PROGRESS, PBM_GETPOS, 0, 0));
        high = static_cast<int>(SendDlgItemMessage(d, CQVPatcherDlg::IDC_PROGRESS, PBM_GETRANGE, FALSE, 0));
        qvp::HeadlessDriver::SavePng(d, "updater_install.png");

        CSkinButton& cancel = dialog.CancelButton();
        first = PixelAt(cancel, 10, 5);
        driver.MoveTo(cancel.m_hWnd, POINT{20, 10});
        driver.RunUntilIdle();
        lit = PixelAt(cancel, 10, 5);
        driver.MoveTo(d, POINT{100, 70});
        Tick();
        normal = PixelAt(cancel, 10, 5);

        driver.Key(VK_ESCAPE);
        driver.RunUntilIdle();
        open_after_escape = ::IsWindow(d) && qvp::ActiveModalDialog() == d;
        release = true;
    });
    driver.Script([&] {
        EXPECT_TRUE(WaitUntil([&] { return dialog.Installer().Snapshot().outcome != qvpatch::Outcome::Running; }));
        Tick();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    driver.ClearScript();
    EXPECT_EQ(phase, "复制文件");
    EXPECT_EQ(status, "文件: Sys/b.ini ...");
    EXPECT_EQ(position, 2);
    EXPECT_EQ(high, 3);
    EXPECT_EQ(first, kCancelNormal);
    EXPECT_EQ(lit, kCancelLit) << "the highlighted cell on the first move";
    EXPECT_EQ(normal, kCancelNormal) << "the normal cell once the pointer has left";
    EXPECT_TRUE(open_after_escape);
    EXPECT_EQ(tree.Read("Sys/c.ini"), "c");
    EXPECT_TRUE(WaitUntil([&] { return tree.Read("started") == "old 0 \n"; })) << "the program the package left";
}

TEST_F(PatcherDialogTest, ARefusedPackageWaitsForEscape) {
    tree.Write("Bin/QVTerminal", tree.ProgramScript("started", "old"), 0755);
    tree.MakePackage("2.0", {{"Sys/a.ini", "a"}}, "");
    DummyTerminal terminal(tree, "terminal");
    CQVPatcherDlg dialog(qvpatchtest::SetupFor(tree, terminal));
    std::string status;
    driver.Script([&] {
        HWND d = qvp::ActiveModalDialog();
        EXPECT_TRUE(WaitUntil([&] { return dialog.Installer().Snapshot().outcome == qvpatch::Outcome::Refused; }));
        Tick();
        Tick();
        status = Text(d, CQVPatcherDlg::IDC_STATUS);
        qvp::HeadlessDriver::SavePng(d, "updater_failed.png");
        driver.Key(VK_ESCAPE);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    driver.ClearScript();
    EXPECT_EQ(status, qvpatch::CInstaller::kUnpackFailed);
    EXPECT_FALSE(terminal.GotTerm());
}

// Escape while the terminal hangs ends the updater, dialog and worker, at once, with no signal
// sent after it; the terminal is left running, and started again once it ends after all.
TEST_F(PatcherDialogTest, EscapeWhileTheTerminalHangsEndsTheUpdaterAtOnce) {
    tree.Write("Bin/QVTerminal", tree.ProgramScript("started", "old"), 0755);
    tree.MakePackage("2.0", {{"Sys/a.ini", "a"}});
    DummyTerminal terminal(tree, "terminal", false);
    qvpatch::InstallSetup setup = qvpatchtest::SetupFor(tree, terminal);
    setup.wait_ms = 60000;
    auto dialog = std::make_unique<CQVPatcherDlg>(std::move(setup));
    uint64_t escaped = 0;
    driver.Script([&] {
        EXPECT_TRUE(WaitUntil([&] {
            return dialog->Installer().Snapshot().status == "正在关闭系统，请耐心等待 ... ...";
        }));
        escaped = qvtest::SteadyMs();
        driver.Key(VK_ESCAPE);
    });
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    driver.ClearScript();
    dialog.reset();  // the program ends with its dialog, which ends with its worker
    const uint64_t took = qvtest::SteadyMs() - escaped;
    // Far within the first wait (a minute), which an unheard Cancel would run out.
    EXPECT_LT(took, 8000u) << "the updater ended " << took << " ms after the Cancel";
    EXPECT_FALSE(terminal.GotTerm());
    EXPECT_FALSE(terminal.Ended(0));
    EXPECT_FALSE(tree.Exists("started"));
    EXPECT_TRUE(WaitUntil([&] { return qvpatchtest::AWaiterWaitsFor(terminal.pid()); }))
        << "nothing was left to start the terminal once it ends";
    terminal.Kill();
    EXPECT_TRUE(WaitUntil([&] { return tree.Read("started") == "old 0 \n"; })) << tree.Read("started");
}

}  // namespace
