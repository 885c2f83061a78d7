// Fuzz programs that make install trees do not link the test environment: the root a tree goes
// back to when it ends is a scratch root of the program's own, never the build tree.
#include <string>

#include "tests/support/scratch_install_root.h"

namespace qvtest {
const std::string& DefaultInstallRoot() {
    static const ScratchInstallRoot scratch;
    return scratch.root();
}
}  // namespace qvtest
