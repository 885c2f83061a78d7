// What the updater is asked to do, read from its arguments and checked before anything is done:
// install a version, end and restart the terminal, or open a web address.
#pragma once

#include <string>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/sys/package_signature.h"

namespace qvpatch {

struct Command {
    enum Kind { None, Open, Restart, Install };
    Kind kind = None;
    int pidfd = -1;
    int pid = -1;
    std::string version;
    std::string program;  // a bare name of a file in the program folder
    std::string address;  // Open: an http or https address
    std::string refusal;  // None: why, for the log
};

// A version name of 1 to 29 characters out of [0-9A-Za-z._-], not "." or "..": the terminal's rule.
using qvp::IsPlainVersion;
using qvp::IsWebAddress;

// args: the arguments after the program's name; bin: the program folder (on-disk form).
Command ParseCommandLine(const std::vector<std::string>& args, const std::string& bin);

}  // namespace qvpatch
