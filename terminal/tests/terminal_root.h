// A throw-away install root for the main program: the shipped Sys folder of the build, the
// settings library in Bin (or one lacking an entry point, or none), and for runs as a process the
// program and every library beside it. Message boxes are answered from a table of texts.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/dialog.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/window.h"
#include "study/study_info.h"
#include "tests/support/install_tree.h"
#include "tests/support/modal_watch.h"

namespace termtest {

inline std::string BuildDir() {
    const char* dir = std::getenv("QV_TEST_BUILD_DIR");
    return dir ? dir : "";
}

enum class Prefs { Real, Missing, LackingExport };

class TerminalRoot {
public:
    explicit TerminalRoot(Prefs prefs = Prefs::Real) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::copy(BuildDir() + "/Sys", tree.path("Sys"),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << "cannot copy the build's Sys: " << ec.message();
        // The study table is the process's, read by the program's first start and written back by
        // each frame that closes: read from this root as the program started here reads it, not
        // kept from an earlier test's root, which is gone, with what that test did to its studies.
        EXPECT_TRUE(TAF_InitTAStudyInfo(tree.sys("TA"), true));
        const std::string bin = BuildDir() + "/Bin/";
        if (prefs == Prefs::Real)
            fs::create_symlink(bin + "libQVPrefs.so", tree.path("Bin/libQVPrefs.so"), ec);
        else if (prefs == Prefs::LackingExport)
            fs::create_symlink(BuildDir() + "/tests/libQVPrefsLackingExport.so", tree.path("Bin/libQVPrefs.so"), ec);
        EXPECT_FALSE(ec) << ec.message();
    }

    // Every library of the build in the program folder: the view plug-ins among them, so that
    // layouts show their views.
    void LinkLibraries() const {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(BuildDir() + "/Bin")) {
            const std::string name = e.path().filename().string();
            if (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos)
                fs::create_symlink(e.path(), tree.path("Bin/" + name), ec);
        }
    }

    // The build's DB folder (the new user's watch list template, the markets' tables).
    void CopyDb() const {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::copy(BuildDir() + "/DB", tree.path("DB"), fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 ec);
        EXPECT_FALSE(ec) << "cannot copy the build's DB: " << ec.message();
    }

    // Every library of the build beside a copy of `program` from the build, so that it runs with
    // this root as its install root. The copy's path.
    std::string InstallProgram(const std::string& from) const {
        namespace fs = std::filesystem;
        std::error_code ec;
        LinkLibraries();
        const std::string to = tree.path("Bin/" + fs::path(from).filename().string());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << ec.message();
        return to;
    }

    qvtest::InstallTree tree;
};

// Answers modal dialogs in order as they come up: each step gets the active modal dialog. A loop
// that waits while no modal dialog is up (a worker joined while messages are dispatched) is left
// alone and the step waits for the next turn. A step whose dialog does not come within
// `step_ms` (see qvtest::Patience) while another stays in front fails the test saying what it
// waited for; after that, or once the test has failed, the steps left are dropped and what stays
// in front is ended.
class Answers {
public:
    explicit Answers(qvp::HeadlessDriver& driver, uint32_t step_ms = 20000)
        : driver_(driver), step_ms_(step_ms), watch_(driver, step_ms) {}
    ~Answers() { driver_.ClearScript(); }

    // The next message box: its text and caption are kept, then `button` is pressed.
    void Box(int button) {
        Add("a message box", IsMessageBox, [this, button](HWND box) {
            char text[512] = {};
            GetDlgItemText(box, 0xFFFF, text, sizeof text);
            boxes.push_back(text);
            GetWindowText(box, text, sizeof text);
            captions.push_back(text);
            qvp::AnswerDialog(box, button);
        });
    }
    // The next modal dialog that is no message box.
    void Dialog(std::function<void(HWND)> step) {
        Add("a modal dialog that is no message box", [](HWND d) { return !IsMessageBox(d); }, std::move(step));
    }
    bool Done() const { return next_ == steps_.size(); }

    std::vector<std::string> boxes;
    std::vector<std::string> captions;

private:
    struct Step {
        std::string what;
        std::function<bool(HWND)> ready;
        std::function<void(HWND)> run;
    };
    static bool IsMessageBox(HWND d) { return GetDlgItem(d, 0xFFFF) != nullptr; }
    void Add(std::string what, std::function<bool(HWND)> ready, std::function<void(HWND)> step) {
        steps_.push_back({std::move(what), std::move(ready), std::move(step)});
        if (!armed_ && !given_up_)
            Arm();
    }
    void Arm() {
        armed_ = true;
        driver_.Script([this] { Next(); });
    }
    void Next() {
        armed_ = false;
        HWND dialog = qvp::ActiveModalDialog();
        if (dialog && next_ < steps_.size() && steps_[next_].ready(dialog)) {
            const size_t at = next_++;
            blocked_since_ = 0;
            const int failed = qvtest::FailuresSoFar();
            steps_[at].run(dialog);
            if (qvtest::FailuresSoFar() > failed)
                GiveUp();
        } else if (dialog && next_ < steps_.size()) {
            const uint64_t now = qvtest::SteadyMs();
            if (blocked_since_ == 0)
                blocked_since_ = now;
            const uint32_t patience = qvtest::Patience(step_ms_);
            if (::testing::Test::HasFailure()) {
                GiveUp();
            } else if (now - blocked_since_ >= patience) {
                qvtest::ModalWaitRanOut() = true;
                ADD_FAILURE() << "waited " << patience / 1000.0 << " s for " << steps_[next_].what << " (step "
                              << next_ + 1 << " of " << steps_.size() << ") while " << qvtest::ModalInFront()
                              << " stayed in front";
                GiveUp();
            } else {
                usleep(2000);
            }
        } else {
            blocked_since_ = 0;
            usleep(2000);
        }
        if (next_ < steps_.size() && !armed_ && !given_up_)
            Arm();
    }
    // The steps left wait for nothing more; the watch ends what stays in front.
    void GiveUp() { given_up_ = true; }

    qvp::HeadlessDriver& driver_;
    const uint32_t step_ms_;
    qvtest::ModalWatch watch_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    bool armed_ = false;
    bool given_up_ = false;
    uint64_t blocked_since_ = 0;
};

// Takes a quit request the frame's end left behind, so the next modal loop is not ended by it.
inline void DropQuit() {
    MSG m;
    while (PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

}  // namespace termtest
