// A temporary install tree (Bin with the package key, Sys with Version.ini, Update), packages
// written with libzip and signed by a key pair the tests make, and a dummy terminal: a shell
// that records SIGTERM and ends (or, hung, runs on) until it is ended.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "patcher/installer.h"
#include "platform/sys/process.h"
#include "platform/sys/tick.h"
#include "tests/peers/peer_control.h"
#include "tests/support/checkout_paths.h"
#include "tests/support/install_tree.h"
#include "tests/support/package_signing.h"

namespace qvpatchtest {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    std::string bytes;
    unsigned mode = 0644;  // 0: no Unix attributes
    bool link = false;
};

inline int SignScript(const std::string& args) {
    return qvtest::SignPackage(args + " 2>/dev/null");
}

// Keys made once per program: the release key and one of a stranger.
inline const std::string& KeyFolder() {
    static const qvtest::TempFolder folder("qvpatch-keys");
    static const bool made = [] {
        EXPECT_EQ(SignScript("--new " + folder.path("signer.pem")), 0);
        EXPECT_EQ(SignScript("--new " + folder.path("stranger.pem")), 0);
        EXPECT_EQ(SignScript("--public " + folder.path("signer.pem") + " > " + folder.path("key.pub")), 0);
        return true;
    }();
    (void)made;
    return folder.path();
}

inline void WriteZip(const std::string& path, const std::vector<Entry>& entries) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const Entry& e : entries) {
        zip_int64_t index;
        if (!e.link && !e.name.empty() && e.name.back() == '/') {
            index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            zip_source_t* src = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
            index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        }
        ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(z);
        if (e.link)
            zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        else if (e.mode != 0)
            zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX,
                                             ((e.name.back() == '/' ? S_IFDIR : S_IFREG) | e.mode) << 16);
        else
            zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_DOS, 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// The install tree: root/Bin (the program folder), root/Sys, root/Update.
class Tree {
public:
    Tree() : folder_("qvpatch") {
        fs::create_directories(bin());
        fs::create_directories(path("Sys"));
        fs::create_directories(path("Update"));
        fs::copy_file(KeyFolder() + "/key.pub", bin() + "/package-key.pub");
        Write("Sys/Version.ini", "[SYSTEM]\nVERSION=1.0\n");
    }
    const std::string& root() const { return folder_.path(); }
    std::string path(const std::string& relative) const { return folder_.path(relative); }
    std::string bin() const { return path("Bin"); }

    void Write(const std::string& relative, const std::string& bytes, unsigned mode = 0644) const {
        qvtest::WriteFile(path(relative), bytes);
        ::chmod(path(relative).c_str(), mode);
    }
    std::string Read(const std::string& relative) const { return qvtest::ReadFile(path(relative)); }
    bool Exists(const std::string& relative) const {
        std::error_code ec;
        return fs::exists(fs::symlink_status(path(relative), ec));
    }
    unsigned Mode(const std::string& relative) const {
        struct stat st {};
        return ::stat(path(relative).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    std::string Package(const std::string& version) const { return path("Update/" + version + ".zip"); }

    // Writes and signs the package of version (signer: a key of KeyFolder, or "" for none) as
    // the update of signed_as (version when empty; "-" signs the bytes alone, without a version).
    void MakePackage(const std::string& version, const std::vector<Entry>& entries,
                     const std::string& signer = "signer.pem", const std::string& signed_as = "") const {
        WriteZip(Package(version), entries);
        std::error_code ec;
        fs::remove(Package(version) + ".sig", ec);
        if (!signer.empty()) {
            const std::string as = signed_as.empty() ? version : signed_as;
            if (as == "-") {
                ASSERT_EQ(qvtest::SignBytesAlone(KeyFolder() + "/" + signer, Package(version)), 0);
            } else {
                ASSERT_EQ(SignScript("--update " + KeyFolder() + "/" + signer + " " + Package(version) + " " + as), 0);
            }
        }
    }
    // The updater's backup of version, below the program folder.
    static std::string Backup(const std::string& version, const std::string& relative = "") {
        return "Bin/UpdateBackup/" + version + (relative.empty() ? "" : "/" + relative);
    }

    // Every file and folder of the tree but the Update folder and the updater's backups, with
    // their bytes and modes.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> state;
        for (const auto& e : fs::recursive_directory_iterator(root())) {
            const std::string rel = fs::relative(e.path(), root()).string();
            if (rel.rfind("Update", 0) == 0 || rel.rfind("Bin/UpdateBackup", 0) == 0)
                continue;
            state[rel] = e.is_regular_file() ? qvtest::ReadFile(e.path().string()) + "#" + std::to_string(Mode(rel))
                                             : std::string("<dir>");
        }
        return state;
    }

    // A program script for Bin: records its arguments and working folder in `record`.
    std::string ProgramScript(const std::string& record, const std::string& tag) const {
        return "#!/bin/sh\necho \"" + tag + " $# $*\" >> '" + path(record) + "'\n";
    }

private:
    qvtest::TempFolder folder_;
};

// Waits (bounded) until what() holds.
template <typename F>
bool WaitUntil(F what, int seconds = 30) {
    for (int i = 0; i < seconds * 200; ++i) {
        if (what())
            return true;
        usleep(5000);
    }
    return what();
}

// A stand-in terminal: records "TERM" in Update/`record` on SIGTERM and exits, or, hung, runs on.
// It is ready once it has written its own process id after setting the trap: a record of the same
// name from an earlier terminal (a row before) says nothing of this one.
class DummyTerminal {
public:
    DummyTerminal(const Tree& tree, const std::string& record, bool obey_term = true)
        : record_(tree.path("Update/" + record)) {
        const std::string ready = record_ + ".ready";
        std::error_code ec;
        fs::remove(record_, ec);
        const std::string trap =
            "trap 'echo TERM >> \"" + record_ + "\"" + (obey_term ? "; exit 0" : "") + "' TERM";
        EXPECT_TRUE(qvtest::StartPeer(process_, "/bin/sh",
                                      {"-c", trap + "; echo $$ > '" + ready + "'; while :; do sleep 0.02; done"}));
        EXPECT_TRUE(WaitUntil([&] { return qvtest::ReadFile(ready) == std::to_string(pid()) + "\n"; }))
            << "the terminal never set its trap";
    }
    ~DummyTerminal() {
        process_.terminate(true);
        process_.wait(30000);
    }
    int pid() const { return process_.pid(); }
    // A pidfd of its own for the installer, which owns and closes it.
    int Handle() const { return qvp::OpenProcessHandle(process_.pid()); }
    bool Ended(uint32_t ms) { return process_.wait(ms); }
    void Kill() {
        process_.terminate(true);
        process_.wait(30000);
    }
    uint32_t ExitCode() const { return process_.exit_code(); }
    bool GotTerm() const { return TermCount() > 0; }
    size_t TermCount() const {
        const std::string record = qvtest::ReadFile(record_);
        size_t n = 0;
        for (size_t at = record.find("TERM"); at != std::string::npos; at = record.find("TERM", at + 1))
            ++n;
        return n;
    }

private:
    std::string record_;
    qvp::Process process_;
};

// A file of /proc, empty when it cannot be read (its process may end while it is read).
inline std::string ReadProc(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return n < 0 ? std::string() : text;
}

// The processes that an updater running in this test program left behind to start the terminal
// pid once it ends: children of this program holding a pidfd of pid.
inline std::vector<int> WaitersFor(int pid) {
    std::vector<int> waiters;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string id = e.path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "id (name) state ppid ...": the name may hold anything, so the fields follow its last ')'.
        const std::string stat = ReadProc("/proc/" + id + "/stat");
        const size_t name_end = stat.rfind(')');
        char state = 0;
        int ppid = 0;
        if (name_end == std::string::npos ||
            std::sscanf(stat.c_str() + name_end + 1, " %c %d", &state, &ppid) != 2 || ppid != ::getpid())
            continue;
        for (const auto& fd : fs::directory_iterator("/proc/" + id + "/fd", ec)) {
            if (fs::read_symlink(fd.path(), ec).string().find("pidfd") == std::string::npos)
                continue;
            const std::string info = ReadProc("/proc/" + id + "/fdinfo/" + fd.path().filename().string());
            if (info.find("\nPid:\t" + std::to_string(pid) + "\n") != std::string::npos) {
                waiters.push_back(std::stoi(id));
                break;
            }
        }
    }
    return waiters;
}

// True when a waiter for the terminal pid has looked at it and found it running: it is blocked in
// poll on its pidfd (a look that answers at once has no time-out). Only a terminal ended after
// that tells whether the waiter starts it.
inline bool AWaiterWaitsFor(int pid) {
    for (const int waiter : WaitersFor(pid)) {
        // "number arg1 arg2 arg3 ...", or "running" while it runs.
        unsigned long nr = 0, arg1 = 0, arg2 = 0, arg3 = 0;
        const std::string call = ReadProc("/proc/" + std::to_string(waiter) + "/syscall");
        if (std::sscanf(call.c_str(), "%lu %lx %lx %lx", &nr, &arg1, &arg2, &arg3) != 4 || arg3 == 0)
            continue;
#ifdef SYS_poll
        if (nr == SYS_poll)
            return true;
#endif
        if (nr == SYS_ppoll)
            return true;
    }
    return false;
}

// An install of version in tree over terminal, which gets SIGTERM soon.
inline qvpatch::InstallSetup SetupFor(const Tree& tree, const DummyTerminal& terminal, const std::string& version = "2.0") {
    qvpatch::InstallSetup setup;
    setup.bin = tree.bin();
    setup.version = version;
    setup.program = "QVTerminal";
    setup.pidfd = terminal.Handle();
    setup.pid = terminal.pid();
    setup.wait_ms = 50;
    return setup;
}

}  // namespace qvpatchtest
