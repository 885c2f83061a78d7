/*
 * Turns the updater's arguments into one Command, whose form follows from their number: one is an
 * address to open, three restart a program and four install a version first. ParseCommandLine runs
 * its checks in order and stops at the first that fails, returning kind None with the reason in
 * refusal. The kind is set only after the checks of that form have passed.
 */
#include "patcher/command_line.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdlib>

#include "platform/sys/path.h"

namespace qvpatch {

namespace {

bool ParseNumber(const std::string& text, int& out) {
    if (text.empty() || text.size() > 10)
        return false;
    // Digits alone are accepted, as strtol would also take a sign or leading blanks; -1, the mark
    // of an unset handle, cannot come in this way.
    for (unsigned char c : text)
        if (!std::isdigit(c))
            return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool IsProgramOfFolder(const std::string& name, const std::string& bin) {
    if (!qvp::IsPlainComponent(name) || name.find('\\') != std::string::npos)
        return false;
    struct stat st {};
    return ::stat((bin + "/" + qvp::OsName(name)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Command ParseCommandLine(const std::vector<std::string>& args, const std::string& bin) {
    Command c;
    if (args.size() == 1) {
        // A desktop "open" of any other file would run it.
        if (!IsWebAddress(args[0])) {
            c.refusal = "only web addresses are opened";
            return c;
        }
        c.kind = Command::Open;
        c.address = args[0];
        return c;
    }
    if (args.size() != 3 && args.size() != 4) {
        c.refusal = "unknown form of command line";
        return c;
    }
    if (!ParseNumber(args[0], c.pidfd) || !ParseNumber(args[1], c.pid)) {
        c.refusal = "handle and process id must be decimal numbers";
        return c;
    }
    // Last in both forms: pidfd, pid, program or pidfd, pid, version, program.
    const std::string& program = args.back();
    if (!IsProgramOfFolder(program, bin)) {
        c.refusal = "the program is no file of the program folder";
        return c;
    }
    if (args.size() == 4 && !IsPlainVersion(args[2])) {
        c.refusal = "unusable version";
        return c;
    }
    c.kind = args.size() == 4 ? Command::Install : Command::Restart;
    c.program = program;
    if (args.size() == 4)
        c.version = args[2];
    return c;
}

}  // namespace qvpatch
