// The forms of the command line and what each refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/command_line.h"
#include "patcher/tests/patcher_fixture.h"

namespace {

namespace fs = std::filesystem;

using qvpatch::Command;

// Runs each argument list through ParseCommandLine against a temporary tree. Four arguments
// (pidfd, pid, version, program) ask for an install, three without the version for a restart, and
// a single web address is opened.
TEST(CommandLine, FormsAndRefusals) {
    qvpatchtest::Tree tree;
    tree.Write("Bin/QVTerminal", "#!/bin/sh\n", 0755);
    // A folder of that name really exists, so its case shows that a program must be more than an
    // existing name.
    fs::create_directories(tree.path("Bin/folder"));
    struct Case {
        std::vector<std::string> args;
        Command::Kind kind;
    };
    // Marks the length limit of a version: all 30 digits are refused, while substr(1) leaves 29,
    // which pass.
    const std::string thirty(30, '9');
    // The pid 99999999999 is refused because it exceeds a 32-bit int, whose largest value is
    // 2147483647.
    const Case cases[] = {
        {{"7", "1234", "2.1", "QVTerminal"}, Command::Install},
        {{"7", "1234", "QVTerminal"}, Command::Restart},
        {{"https://update.example/notes"}, Command::Open},
        {{"HTTP://update.example"}, Command::Open},
        {{"/home/user/setup.sh"}, Command::None},
        {{"file:///etc/passwd"}, Command::None},
        {{"https://"}, Command::None},
        {{"https://a.example/x y"}, Command::None},
        {{}, Command::None},
        {{"7", "1234"}, Command::None},
        {{"7", "1234", "2.1", "QVTerminal", "extra"}, Command::None},
        {{"7", "1234", "", "QVTerminal"}, Command::None},
        {{"7", "1234", "../x", "QVTerminal"}, Command::None},
        {{"7", "1234", "a b", "QVTerminal"}, Command::None},
        {{"7", "1234", "..", "QVTerminal"}, Command::None},
        {{"7", "1234", ".", "QVTerminal"}, Command::None},
        {{"7", "1234", thirty, "QVTerminal"}, Command::None},
        {{"7", "1234", thirty.substr(1), "QVTerminal"}, Command::Install},
        {{"7", "1234", "2.1_rc-1", "QVTerminal"}, Command::Install},
        {{"7", "1234", "2.1", "../Bin/QVTerminal"}, Command::None},
        {{"7", "1234", "2.1", "/bin/sh"}, Command::None},
        {{"7", "1234", "2.1", "Missing"}, Command::None},
        {{"7", "1234", "2.1", "folder"}, Command::None},
        {{"7", "1234", "sh -c x", "QVTerminal"}, Command::None},
        {{"x7", "1234", "2.1", "QVTerminal"}, Command::None},
        {{"7", "-1", "2.1", "QVTerminal"}, Command::None},
        {{"7", "99999999999", "QVTerminal"}, Command::None},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets keep an empty argument visible in the trace, as [].
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const Command command = qvpatch::ParseCommandLine(c.args, tree.bin());
        EXPECT_EQ(command.kind, c.kind);
        // A refusal text must be present exactly when the kind is None, so no list is turned down
        // silently and no accepted one carries a reason.
        EXPECT_EQ(command.refusal.empty(), c.kind != Command::None);
        if (command.kind == Command::Install) {
            EXPECT_EQ(command.pidfd, 7);
            EXPECT_EQ(command.pid, 1234);
            EXPECT_EQ(command.program, "QVTerminal");
        }
    }
}

}  // namespace
