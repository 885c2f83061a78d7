// A logon package put in place by a process of its own from a test's install root, which holds at
// a chosen point and says so on its output ("reached"), for the test to kill it there or to let it
// go on. Arguments: options, then skin|refresh, the package, then the point: "stop N" (the N-th time
// the package's stop is asked once its unpacking has begun), "staged N" (once N stagings are
// written), "committed" (once the put-in-place is recorded whole, before its first rename),
// "renamed N" (after the N-th rename) or "recording" (when Version.ini is first written, what it
// held read and changed but not yet written).
// A package that ends before the point, or goes on past it, prints "ended N" (its outcome) and
// exits with 0. Options, in this order: "runtime DIR" sets the runtime folder (another session's);
// "hold-tree" takes the install tree's single-instance lock first, as the terminal does; "resume"
// holds at the point only until SIGUSR1 comes, and prints "waiting" when the put-in-place waits for
// the tree held by a start's sweep. "waiting for the record" is printed when a write of Version.ini
// waits while another process writes it.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "terminal/internal/staged_files.h"
#include "terminal/logon_packages.h"
#include "terminal/single_instance.h"
#include "util/install_paths.h"

namespace {

qvterm::PutInPlaceStep g_step = qvterm::PutInPlaceStep::Staged;
size_t g_at = 0;
bool g_resume = false;
sigset_t g_go;

void Say(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void HoldHere() {
    Say("reached\n");
    if (g_resume) {
        int signal = 0;
        sigwait(&g_go, &signal);
        return;
    }
    for (;;) {
        ::pause();
    }
}

void AtStep(qvterm::PutInPlaceStep step, size_t done) {
    if (step == qvterm::PutInPlaceStep::Waiting) {
        Say("waiting\n");
    } else if (step == qvterm::PutInPlaceStep::RecordWaiting) {
        Say("waiting for the record\n");
    } else if (step == g_step && done == g_at) {
        HoldHere();
    }
}

bool Option(int& argc, char**& argv, const char* name) {
    if (argc > 1 && std::strcmp(argv[1], name) == 0) {
        --argc;
        ++argv;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Blocked from the start, so that a signal sent before the point is kept for it.
    sigemptyset(&g_go);
    sigaddset(&g_go, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &g_go, nullptr);
    if (Option(argc, argv, "runtime") && argc > 1) {
        ::setenv("XDG_RUNTIME_DIR", argv[1], 1);
        --argc;
        ++argv;
    }
    std::unique_ptr<qvterm::CInstanceLock> tree;
    if (Option(argc, argv, "hold-tree")) {
        tree = std::make_unique<qvterm::CInstanceLock>(QV_GetMainPath());
        if (!tree->First()) {
            std::fputs("the install tree is held by another process\n", stderr);
            return 3;
        }
    }
    g_resume = Option(argc, argv, "resume");
    if (argc < 4) {
        std::fputs("usage: terminal_put_in_place [runtime DIR] [hold-tree] [resume] skin|refresh PACKAGE "
                   "stop|staged|committed|renamed|recording [N]\n",
                   stderr);
        return 2;
    }
    const bool skin = std::strcmp(argv[1], "skin") == 0;
    const std::string point = argv[3];
    const long n = argc > 4 ? std::atol(argv[4]) : 0;
    qvterm::PackageProgress progress;
    long asked = 0;
    bool unpacking = false;
    if (point == "stop") {
        // Counted from the unpacking on: how often the checks before it ask is theirs to change.
        progress.range = [&unpacking](int, int) { unpacking = true; };
        progress.stop = [&asked, &unpacking, n] {
            if (unpacking && ++asked == n) {
                HoldHere();
            }
            return false;
        };
        g_step = qvterm::PutInPlaceStep::Sweeping;  // never a put-in-place's step: only "waiting" is said
    } else if (point == "recording") {
        g_step = qvterm::PutInPlaceStep::Sweeping;
        const std::string record = qvp::OsPath(qvp::ResolvePath(QV_GetVersionPath()));
        // The hook runs on the put-in-place's own thread, the only one that writes here.
        static bool held = false;
        qvp::SetProfileWriteHookForTests([record](const std::string& written) {
            if (!held && written == record) {
                held = true;
                HoldHere();
            }
        });
    } else {
        g_step = point == "staged"      ? qvterm::PutInPlaceStep::Staged
                 : point == "committed" ? qvterm::PutInPlaceStep::Committed
                                        : qvterm::PutInPlaceStep::Renamed;
        g_at = static_cast<size_t>(n);
    }
    qvterm::SetPutInPlaceHookForTests(&AtStep);
    const qvterm::PackageOutcome outcome =
        skin ? qvterm::ApplySkinPackage(argv[2], progress) : qvterm::ApplyRefreshPackage(argv[2], progress);
    std::printf("ended %d\n", static_cast<int>(outcome));
    return 0;
}
