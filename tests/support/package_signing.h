// Signing packages in tests as a release is signed: scripts/sign-package with a key pair the test
// makes itself; and the one signature the script no longer makes, over a package's bytes alone,
// which every check must refuse.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/checkout_paths.h"

namespace qvtest {

// Runs scripts/sign-package with args (a shell command line's rest); its exit status.
inline int SignPackage(const std::string& args) {
    return std::system((ScriptsDir() + "/sign-package " + args).c_str());
}

// Writes file.sig as the 64-byte signature over file's bytes alone, as update packages were once
// signed: something a hostile server may still hold and hand out.
inline int SignBytesAlone(const std::string& key, const std::string& file) {
    return std::system(("openssl pkeyutl -sign -rawin -inkey '" + key + "' -in '" + file + "' -out '" + file + ".sig'")
                           .c_str());
}

}  // namespace qvtest
