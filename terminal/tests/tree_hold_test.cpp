// The record that holds an install tree whose journals' folder takes no locks: one process holds it
// at a time; a record left behind is taken only where the taker can tell that its holder is gone
// (this boot: the holder's process in the same pid namespace, its sign in the same network
// namespace; an earlier boot of this machine under the same host name); anything else keeps it,
// and says whose it is and what to remove. A holder removes its own record whatever the host is
// called by then.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "terminal/internal/put_in_place_journal.h"
#include "terminal/internal/tree_hold.h"
#include "tests/support/end_with_parent.h"
#include "tests/support/install_tree.h"

namespace {

namespace fs = std::filesystem;

std::string FirstLine(const std::string& path) {
    std::string line = qvtest::ReadFile(path);
    return line.substr(0, line.find('\n'));
}

std::string BootId() {
    return FirstLine("/proc/sys/kernel/random/boot_id");
}

std::string MachineId() {
    const std::string id = FirstLine("/etc/machine-id");
    return id.empty() ? "-" : id;
}

std::string Host() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

uint64_t Namespace(const char* kind) {
    struct stat st {};
    return ::stat((std::string("/proc/self/ns/") + kind).c_str(), &st) == 0 ? st.st_ino : 0;
}

uint64_t StartOf(long pid) {
    const std::string stat = qvtest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t at = stat.rfind(')');
    for (int field = 3; field <= 22 && at != std::string::npos; ++field) {
        at = stat.find(' ', at + 1);
    }
    return at == std::string::npos ? 0 : std::strtoull(stat.c_str() + at + 1, nullptr, 10);
}

// A record of this machine, boot and namespaces for process pid.
qvterm::HolderRecord HereFor(long pid, uint64_t start) {
    return {Host(), MachineId(), BootId(), Namespace("pid"), Namespace("net"), pid, start};
}

// A child that waits until this test program ends it.
class Child {
public:
    Child() {
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            qvtest::EndWithParent(parent);
            for (;;) {
                ::pause();
            }
        }
    }
    ~Child() { End(); }
    void End() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ended_ = pid_;
        pid_ = -1;
    }
    long pid() const { return pid_ > 0 ? pid_ : ended_; }

private:
    pid_t pid_ = -1;
    pid_t ended_ = -1;
};

// A process of the test's own that runs `what` (here, in a pid namespace of its own, in pid and
// network namespaces of its own, or with a host name of its own), says what it answered on a line,
// then waits until it is ended. In a pid namespace it is that namespace's process 1, and /proc
// still shows this test's namespace. Only what a forked child may do runs there: no test
// assertions. Made while this process holds no record (a forked child would count its holds).
class Elsewhere {
public:
    enum class Space { Here, PidNamespace, PidAndNetworkNamespace, HostName };

    Elsewhere(Space space, const std::function<std::string()>& what) {
        int out[2], go[2];
        if (::pipe(out) != 0 || ::pipe(go) != 0) {
            why_ = "no pipe";
            return;
        }
        const pid_t test = ::getpid();
        outer_ = ::fork();
        if (outer_ == 0) {
            qvtest::EndWithParent(test);
            ::close(out[0]);
            const int flags = space == Space::HostName                 ? CLONE_NEWUTS
                              : space == Space::PidNamespace           ? CLONE_NEWPID
                              : space == Space::PidAndNetworkNamespace ? CLONE_NEWPID | CLONE_NEWNET
                                                                       : 0;
            if (flags != 0 && ::unshare(flags) != 0) {
                Say(out[1], std::string("no namespace: ") + std::strerror(errno) + "\n");
                ::_exit(0);
            }
            if (space == Space::Here || space == Space::HostName) {
                Say(out[1], "in 0\n" + what() + "\n");
                for (;;) {
                    ::pause();
                }
            }
            const pid_t inner = ::fork();
            if (inner == 0) {
                // Process 1 of its namespace, its parent out of sight: ended with it, and gone when
                // the parent ended before it could say go.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::close(go[1]);
                char c;
                if (::read(go[0], &c, 1) != 1) {
                    ::_exit(125);
                }
                Say(out[1], what() + "\n");
                for (;;) {
                    ::pause();
                }
            }
            Say(out[1], "in " + std::to_string(inner) + "\n");
            Say(go[1], "g");
            ::waitpid(inner, nullptr, 0);
            ::_exit(0);
        }
        ::close(out[1]);
        ::close(go[0]);
        ::close(go[1]);
        out_ = out[0];
        const std::string in = Line();
        if (in.rfind("in ", 0) == 0) {
            inner_ = std::atoi(in.c_str() + 3);
        } else {
            why_ = in.empty() ? "it ended at once" : in;
        }
    }
    ~Elsewhere() { End(); }
    // Why no such process could be made here; empty when it runs.
    const std::string& Why() const { return why_; }
    // The next line it said.
    std::string Line() {
        std::string line;
        char c;
        while (line.size() < 4096 && ::read(out_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    // Ended, and gone with every file it held: in a pid namespace, the process that made it ends
    // only once it has reaped it.
    void End() {
        if (inner_ > 0) {
            ::kill(inner_, SIGKILL);
            inner_ = 0;
        } else if (outer_ > 0) {
            ::kill(outer_, SIGKILL);
        }
        if (outer_ > 0) {
            ::waitpid(outer_, nullptr, 0);
            outer_ = -1;
        }
        if (out_ >= 0) {
            ::close(out_);
            out_ = -1;
        }
    }

private:
    static void Say(int fd, const std::string& line) { (void)!::write(fd, line.data(), line.size()); }

    pid_t outer_ = -1;
    pid_t inner_ = 0;  // its id here, when in a pid namespace of its own
    int out_ = -1;
    std::string why_;
};

TEST(HolderRecordTest, ReadsOnlyWhatItWrites) {
    const qvterm::HolderRecord record{"host-1.example", "3d1219c7c4c5404aaa1f6d2a48adfda4",
                                      "0f2b6c1e-55aa-4c1d-9d0e-1234567890ab", 4026531836, 4026531833, 4242,
                                      987654321};
    const std::string text = qvterm::HolderRecordText(record);
    EXPECT_EQ(text, std::string(qvterm::kHolderFirstLine) +
                        "host host-1.example\nmachine 3d1219c7c4c5404aaa1f6d2a48adfda4\n"
                        "boot 0f2b6c1e-55aa-4c1d-9d0e-1234567890ab\nnamespaces 4026531836 4026531833\n"
                        "process 4242 987654321\n");
    qvterm::HolderRecord read;
    ASSERT_TRUE(qvterm::ReadHolderRecord(text, read));
    EXPECT_EQ(qvterm::HolderRecordText(read), text);
    EXPECT_EQ(read.machine, record.machine);
    EXPECT_EQ(read.pid_ns, record.pid_ns);
    EXPECT_EQ(read.net_ns, record.net_ns);
    const std::string unknown = qvterm::HolderRecordText({"h", "-", "0f", 0, 0, 1, 1});
    ASSERT_FALSE(unknown.empty()) << "no machine id, no namespaces";
    ASSERT_TRUE(qvterm::ReadHolderRecord(unknown, read));
    EXPECT_EQ(read.machine, "-");
    const std::string head = qvterm::kHolderFirstLine;
    auto with = [&text](const std::string& from, const std::string& to) {
        std::string changed = text;
        return changed.replace(changed.find(from), from.size(), to);
    };
    for (const std::string& bad : {
             text.substr(0, text.size() - 1),                                  // cut short
             text + "more\n",                                                  // a line more
             with("host-1", "a b"),                                            // a blank in the host
             with("host-1", "\x7f"),                                           // DEL
             with("0f2b6c1e", "0F2B6C1E"),                                     // a boot id in capitals
             with("3d1219c7", "3D1219C7"),                                     // a machine id in capitals
             with("3d1219c7", "3d-219c7"),                                     // a dash in the machine id
             with("machine 3d1219c7c4c5404aaa1f6d2a48adfda4", "machine "),    // no machine id
             with("process 4242", "process 04242"),                            // a leading zero
             with("process 4242", "process 0"),                                // no process
             with("987654321", "18446744073709551616"),                        // past 64 bits
             with("4026531836 4026531833", "4026531836"),                      // one namespace
             with("4026531836 4026531833", "4026531836  4026531833"),          // two blanks
             with("namespaces 4026531836", "namespaces 04026531836"),          // a leading zero
             with("4026531833", "18446744073709551616"),                       // past 64 bits
             head + "host h\nboot 0f\nprocess 1 1\n",                          // an earlier build's
             head + "machine -\nhost h\nboot 0f\nnamespaces 0 0\nprocess 1 1\n",  // out of order
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(qvterm::ReadHolderRecord(bad, read));
    }
    EXPECT_TRUE(qvterm::HolderRecordText({"a host", "-", "0f", 0, 0, 1, 1}).empty());
    EXPECT_TRUE(qvterm::HolderRecordText({"h", "", "0f", 0, 0, 1, 1}).empty());
}

TEST(HolderRecordTest, OneProcessHoldsTheTreeAndOneLeftBehindIsTakenOnlyOnEvidence) {
    qvtest::TempFolder folder("qvholder");
    const std::string record = folder.path() + "/" + qvterm::kHolderRecordName;
    Child live;
    Child gone;
    gone.End();
    ASSERT_NE(StartOf(live.pid()), 0u);
    const qvterm::HolderRecord live_here = HereFor(live.pid(), StartOf(live.pid()));
    const qvterm::HolderRecord gone_here = HereFor(gone.pid(), 12345);
    const std::string other_boot = "00000000-0000-0000-0000-000000000000";
    auto changed = [](qvterm::HolderRecord r, const std::function<void(qvterm::HolderRecord&)>& change) {
        change(r);
        return r;
    };
    const struct Case {
        const char* name;
        std::string there;  // what stands at the record's name; empty: nothing
        bool taken;
        const char* why;  // in the answer when not taken
    } cases[] = {
        {"none", "", true, nullptr},
        {"a live process's of this host", qvterm::HolderRecordText(live_here), false, "it is held by process "},
        {"a gone process's of this host", qvterm::HolderRecordText(gone_here), true, nullptr},
        {"of an id another process has now",
         qvterm::HolderRecordText(HereFor(live.pid(), StartOf(live.pid()) + 1)), true, nullptr},
        {"a gone process's of this host under the name it had then",
         qvterm::HolderRecordText(changed(gone_here, [](auto& r) { r.host = "earlier-name.example"; })), true,
         nullptr},
        {"a live process's of this host under the name it had then",
         qvterm::HolderRecordText(changed(live_here, [](auto& r) { r.host = "earlier-name.example"; })), false,
         "it is held by process "},
        {"of another host",
         qvterm::HolderRecordText(changed(gone_here,
                                          [&](auto& r) {
                                              r.host = "elsewhere.example";
                                              r.machine = "0123456789abcdef0123456789abcdef";
                                              r.boot = other_boot;
                                          })),
         false, " on host elsewhere.example (remove "},
        // No process of an earlier boot lives.
        {"of an earlier boot of this host",
         qvterm::HolderRecordText(changed(live_here, [&](auto& r) { r.boot = other_boot; })), true, nullptr},
        {"of another boot under this machine's id and another host name (a cloned machine)",
         qvterm::HolderRecordText(changed(gone_here,
                                          [&](auto& r) {
                                              r.boot = other_boot;
                                              r.host = "clone.example";
                                          })),
         false, " on host clone.example (remove "},
        {"of another boot of a host whose machine cannot be told",
         qvterm::HolderRecordText(changed(gone_here,
                                          [&](auto& r) {
                                              r.boot = other_boot;
                                              r.machine = "-";
                                          })),
         false, "(remove "},
        {"of this boot and another pid namespace, no sign kept in this network namespace",
         qvterm::HolderRecordText(changed(live_here, [](auto& r) { r.pid_ns += 1; })), true, nullptr},
        {"of this boot, another network namespace, its process alive in this pid namespace",
         qvterm::HolderRecordText(changed(live_here, [](auto& r) { r.net_ns += 1; })), false,
         "it is held by process "},
        {"of this boot and namespaces this process cannot look into",
         qvterm::HolderRecordText(changed(gone_here,
                                          [](auto& r) {
                                              r.pid_ns += 1;
                                              r.net_ns += 1;
                                          })),
         false, "in a pid and network namespace this terminal cannot look into (remove "},
        {"no record a terminal writes", "QVTerminal install tree holder\nhost\n", false,
         "a record this terminal cannot read stands at "},
        {"an earlier build's record",
         "QVTerminal install tree holder\nhost " + Host() + "\nboot " + BootId() + "\nprocess " +
             std::to_string(gone.pid()) + " 12345\n",
         false, "a record this terminal cannot read stands at "},
        {"a link to nowhere", "->", false, "something that is no record (a link, a folder) stands at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(record);
        if (c.there == "->") {
            fs::create_symlink(folder.path() + "/nowhere", record);
        } else if (!c.there.empty()) {
            qvtest::WriteFile(record, c.there);
        }
        const std::string before = c.there == "->" ? fs::read_symlink(record).string() : qvtest::ReadFile(record);
        std::string why;
        EXPECT_EQ(qvterm::TakeHolderRecord(folder.path(), why), c.taken) << why;
        EXPECT_EQ(qvterm::HoldsHolderRecord(folder.path()), c.taken);
        if (!c.taken) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            EXPECT_NE(why.find(record), std::string::npos) << why;
            EXPECT_EQ(c.there == "->" ? fs::read_symlink(record).string() : qvtest::ReadFile(record), before)
                << "another's record was changed";
            continue;
        }
        qvterm::HolderRecord mine;
        ASSERT_TRUE(qvterm::ReadHolderRecord(qvtest::ReadFile(record), mine));
        EXPECT_EQ(mine.pid, ::getpid());
        EXPECT_EQ(mine.host, Host());
        EXPECT_EQ(mine.machine, MachineId());
        EXPECT_EQ(mine.pid_ns, Namespace("pid"));
        EXPECT_EQ(mine.net_ns, Namespace("net"));
        EXPECT_EQ(mine.start, StartOf(::getpid()));
        // Held again by this process, it stays until the last hold is given back.
        EXPECT_TRUE(qvterm::TakeHolderRecord(folder.path(), why)) << why;
        qvterm::GiveHolderRecord(folder.path());
        EXPECT_TRUE(fs::exists(record));
        qvterm::GiveHolderRecord(folder.path());
        EXPECT_FALSE(fs::exists(record));
        EXPECT_FALSE(qvterm::HoldsHolderRecord(folder.path()));
    }
    // Nothing of the records' making is left beside them.
    fs::remove(record);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// A holder in a pid namespace of its own (a sandbox that keeps the host name and the kernel's boot)
// and a taker outside, both ways round: while the holder lives the other is refused, whichever
// side it is on; once it is gone, the side that shares its network namespace takes the record,
// and one that shares neither namespace leaves it, saying what to remove.
TEST(HolderRecordTest, AHolderInAnotherPidNamespaceIsSeenByItsSign) {
    qvtest::TempFolder folder("qvholder");
    const std::string journals = folder.path();
    const std::string record = journals + "/" + qvterm::kHolderRecordName;
    auto take = [journals] {
        std::string why;
        return qvterm::TakeHolderRecord(journals, why) ? std::string("taken") : why;
    };
    const struct Case {
        const char* name;
        Elsewhere::Space space;
        const char* refused;  // in this process's answer while the holder lives
        const char* after;    // once it is gone: "taken", or in the answer
    } cases[] = {
        {"a pid namespace of its own", Elsewhere::Space::PidNamespace, "it is held by process 1 on host ", "taken"},
        {"pid and network namespaces of its own", Elsewhere::Space::PidAndNetworkNamespace,
         "it is held by process 1 on host ", "cannot look into (remove "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Elsewhere holder(c.space, take);
            if (!holder.Why().empty()) {
                GTEST_SKIP() << "no " << c.name << " can be made here: " << holder.Why();
            }
            ASSERT_EQ(holder.Line(), "taken");
            qvterm::HolderRecord held;
            ASSERT_TRUE(qvterm::ReadHolderRecord(qvtest::ReadFile(record), held));
            EXPECT_EQ(held.pid, 1);
            EXPECT_NE(held.pid_ns, Namespace("pid"));
            const std::string why = take();
            EXPECT_NE(why.find(c.refused), std::string::npos) << why;
            holder.End();
        }
        const std::string why = take();
        EXPECT_NE(why.find(c.after), std::string::npos) << why;
        if (why == "taken") {
            qvterm::GiveHolderRecord(journals);
        }
        fs::remove(record);
    }
    // The other way round: a process of this test's namespaces holds, one in a pid namespace of its
    // own asks; once the holder is gone, one there takes it.
    {
        Elsewhere holder(Elsewhere::Space::Here, take);
        ASSERT_EQ(holder.Line(), "taken");
        qvterm::HolderRecord held;
        ASSERT_TRUE(qvterm::ReadHolderRecord(qvtest::ReadFile(record), held));
        Elsewhere asker(Elsewhere::Space::PidNamespace, take);
        const std::string why = asker.Line();
        EXPECT_NE(why.find("it is held by process " + std::to_string(held.pid) + " on host "), std::string::npos)
            << why;
    }
    Elsewhere taker(Elsewhere::Space::PidNamespace, [take, journals] {
        const std::string taken = take();
        qvterm::GiveHolderRecord(journals);
        return taken;
    });
    EXPECT_EQ(taker.Line(), "taken");
    EXPECT_FALSE(fs::exists(record));
}

// A host renamed while a process holds the record: the process still removes its own record when
// it gives it back, so that it and the terminals after it are not refused by it.
TEST(HolderRecordTest, AHolderRemovesItsRecordAfterTheHostIsRenamed) {
    qvtest::TempFolder folder("qvholder");
    const std::string journals = folder.path();
    const std::string record = journals + "/" + qvterm::kHolderRecordName;
    Elsewhere renamed(Elsewhere::Space::HostName, [journals, record] {
        std::string why;
        if (!qvterm::TakeHolderRecord(journals, why)) {
            return "not taken: " + why;
        }
        const std::string name = "renamed-while-holding.example";
        if (::sethostname(name.c_str(), name.size()) != 0) {
            return std::string("not renamed: ") + std::strerror(errno);
        }
        qvterm::GiveHolderRecord(journals);
        return std::string(::access(record.c_str(), F_OK) == 0 ? "stays" : "removed");
    });
    if (!renamed.Why().empty()) {
        GTEST_SKIP() << "no host name of its own can be had here: " << renamed.Why();
    }
    EXPECT_EQ(renamed.Line(), "removed");
    EXPECT_FALSE(fs::exists(record));
}

}  // namespace
