// A logon package put in place by a process of its own from a test's install root, which holds
// for good at a chosen point and says so on its output ("reached"), for the test to kill it there.
// Arguments: skin|refresh, the package, then the point: "stop N" (the N-th time the package's
// stop is asked), "staged N" (once N stagings are written), "committed" (once the put-in-place
// is recorded whole, before its first rename) or "renamed N" (after the N-th rename). A package
// that ends before the point prints "ended N" (its outcome) and exits with 0. A first argument
// "hold-tree" takes the install tree's single-instance lock first, as the terminal does.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "terminal/internal/staged_files.h"
#include "terminal/logon_packages.h"
#include "terminal/single_instance.h"
#include "util/install_paths.h"

namespace {

qvterm::PutInPlaceStep g_step = qvterm::PutInPlaceStep::Staged;
size_t g_at = 0;

[[noreturn]] void HoldHere() {
    std::fputs("reached\n", stdout);
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}

void AtStep(qvterm::PutInPlaceStep step, size_t done) {
    if (step == g_step && done == g_at) {
        HoldHere();
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<qvterm::CInstanceLock> tree;
    if (argc > 1 && std::strcmp(argv[1], "hold-tree") == 0) {
        tree = std::make_unique<qvterm::CInstanceLock>(QV_GetMainPath());
        if (!tree->First()) {
            std::fputs("the install tree is held by another process\n", stderr);
            return 3;
        }
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fputs("usage: terminal_put_in_place [hold-tree] skin|refresh PACKAGE stop|staged|committed|renamed [N]\n",
                   stderr);
        return 2;
    }
    const bool skin = std::strcmp(argv[1], "skin") == 0;
    const std::string point = argv[3];
    const long n = argc > 4 ? std::atol(argv[4]) : 0;
    qvterm::PackageProgress progress;
    long asked = 0;
    if (point == "stop") {
        progress.stop = [&asked, n] {
            if (++asked == n) {
                HoldHere();
            }
            return false;
        };
    } else {
        g_step = point == "staged"      ? qvterm::PutInPlaceStep::Staged
                 : point == "committed" ? qvterm::PutInPlaceStep::Committed
                                        : qvterm::PutInPlaceStep::Renamed;
        g_at = static_cast<size_t>(n);
        qvterm::SetPutInPlaceHookForTests(&AtStep);
    }
    const qvterm::PackageOutcome outcome =
        skin ? qvterm::ApplySkinPackage(argv[2], progress) : qvterm::ApplyRefreshPackage(argv[2], progress);
    std::printf("ended %d\n", static_cast<int>(outcome));
    return 0;
}
