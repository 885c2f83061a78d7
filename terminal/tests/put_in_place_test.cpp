// A logon package whose process is killed while it is being put in place, on the install tree
// the build lays out: the killed process is a real one, held at the chosen point and killed
// there; the next start of the program or the next logon finds the package either whole or not
// there at all, and no staged file left. While the process lives, nothing of it is swept.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "platform/sys/profile.h"
#include "terminal/internal/put_in_place_journal.h"
#include "terminal/internal/staged_files.h"
#include "terminal/logon_packages.h"
#include "terminal/single_instance.h"
#include "terminal/terminal_app.h"
#include "terminal/tests/terminal_root.h"
#include "terminal/tests/test_packages.h"
#include "tests/peers/peer_control.h"
#include "tests/support/modal_watch.h"
#include "tests/support/own_mounts.h"
#include "util/install_paths.h"

namespace {

namespace fs = std::filesystem;
using termtest::TerminalRoot;

constexpr int kPictures = 300;
// What only a signed skin may hold, so that it records its serial.
const qvtermtest::ZipEntry kSignedOnly = {"QVSock.ini", "[CONNECT]\nSERVER_IP_9=10.0.0.9\n"};

// The put-in-place program started from the root's program folder, its output read from a pipe.
class HeldPackage {
public:
    HeldPackage(const std::string& program, const std::vector<std::string>& args) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const int saved = ::dup(1);
        ::dup2(fds[1], 1);
        started_ = qvtest::StartPeer(process_, program, args);
        ::dup2(saved, 1);
        ::close(saved);
        ::close(fds[1]);
        out_ = fds[0];
        EXPECT_TRUE(started_);
    }
    ~HeldPackage() {
        if (started_ && !process_.wait(0)) {
            process_.terminate(true);
            process_.wait(INFINITE);
        }
        ::close(out_);
    }
    // What it printed once a line came, within ms; empty when none came.
    std::string Line(uint32_t ms) {
        const uint64_t start = qvtest::SteadyMs();
        std::string text;
        while (text.find('\n') == std::string::npos) {
            const uint64_t spent = qvtest::SteadyMs() - start;
            pollfd p{out_, POLLIN, 0};
            if (spent >= ms || ::poll(&p, 1, static_cast<int>(ms - spent)) <= 0) {
                return {};
            }
            char buf[256];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) {
                return text;
            }
            text.append(buf, static_cast<size_t>(n));
        }
        return text;
    }
    // Killed where it holds, and waited for.
    bool Kill() { return process_.terminate(true) && process_.wait(60000); }
    // Let go on from where it holds ("resume").
    bool Go() { return ::kill(process_.pid(), SIGUSR1) == 0; }
    long Pid() const { return process_.pid(); }

    // Started through unshare (its process 1 of a pid namespace of its own): the same, for the
    // program unshare runs, which a signal to unshare does not reach.
    bool GoInside() const {
        const long inner = Inner();
        return inner > 0 && ::kill(static_cast<pid_t>(inner), SIGUSR1) == 0;
    }
    // Killed there and waited for until it has ended, with every file it held; then unshare too.
    bool KillInside() {
        const long inner = Inner();
        const int handle = inner > 0 ? qvp::OpenProcessHandle(static_cast<int>(inner)) : -1;
        const bool ended = handle >= 0 && ::kill(static_cast<pid_t>(inner), SIGKILL) == 0 &&
                           qvp::WaitProcessHandle(handle, 60000);
        qvp::CloseProcessHandle(handle);
        return ended && Kill();
    }

private:
    // The one process it started, as this test's namespace knows it; 0 when none.
    long Inner() const {
        const std::string id = std::to_string(process_.pid());
        return std::atol(qvtest::ReadFile("/proc/" + id + "/task/" + id + "/children").c_str());
    }

    qvp::Process process_;
    bool started_ = false;
    int out_ = -1;
};

// A lock on a journal as its writer holds it, for as long as the object lives.
class HeldJournal {
public:
    explicit HeldJournal(const std::string& journal) : fd_(::open(journal.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_TRUE(fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) << journal;
    }
    ~HeldJournal() { ::close(fd_); }

private:
    int fd_;
};

// Whether the journal's writer has ended within ms: its lock can be taken.
bool WriterEnded(const std::string& journal, uint32_t ms) {
    const uint64_t start = qvtest::SteadyMs();
    for (;;) {
        const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (free || qvtest::SteadyMs() - start >= ms) {
            return free;
        }
        ::usleep(20000);
    }
}

// unshare's options that make a pid namespace of its own for the program it runs (its process 1),
// or none where this machine lets none be made.
std::vector<std::string> PidNamespace() {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--pid", "--fork", "--kill-child"},
          std::vector<std::string>{"--user", "--map-root-user", "--pid", "--fork", "--kill-child"}}) {
        qvp::Process probe;
        std::vector<std::string> args = options;
        args.push_back("/bin/true");
        if (qvtest::StartPeer(probe, "/usr/bin/unshare", args) && probe.wait(60000) && probe.exit_code() == 0) {
            return options;
        }
    }
    return {};
}

class PutInPlaceKillTest : public ::testing::Test {
protected:
    void TearDown() override { termtest::DropQuit(); }

    int PicturesInPlace(const TerminalRoot& root) const {
        int n = 0;
        for (int i = 0; i < kPictures; ++i) {
            n += root.tree.read(root.tree.sys("res/s" + std::to_string(i) + ".bmp")) == "BM" + std::to_string(i);
        }
        return n;
    }
    int StagedLeft(const TerminalRoot& root) const { return qvtermtest::StagedLeft(root.tree); }
    std::vector<std::string> Journals(const TerminalRoot& root) const {
        std::vector<std::string> journals;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root.tree.path("Dat/PutInPlace"), ec)) {
            if (e.path().extension() == ".journal") {
                journals.push_back(e.path().string());
            }
        }
        return journals;
    }
    int JournalsLeft(const TerminalRoot& root) const { return static_cast<int>(Journals(root).size()); }

    // The root's signing key, made once, with its public half in the program folder.
    std::string Signer(const TerminalRoot& root) const {
        const std::string key = root.tree.path("keys/signer.pem");
        if (!fs::exists(key)) {
            fs::create_directories(root.tree.path("keys"));
            EXPECT_EQ(qvtermtest::SignPackage("--new " + key), 0);
            EXPECT_EQ(qvtermtest::SignPackage("--public " + key + " > " + root.tree.path("Bin/package-key.pub")), 0);
        }
        return key;
    }
    // A skin of the root's product with these entries, signed with serial (none: unsigned).
    std::string Skin(const TerminalRoot& root, const std::string& zip, const std::vector<qvtermtest::ZipEntry>& entries,
                     int serial = 0) const {
        qvtermtest::MakeZip(zip, entries, true);
        if (serial > 0) {
            EXPECT_EQ(qvtermtest::SignPackage("--skin " + Signer(root) + " " + zip + " 1 " + std::to_string(serial)), 0);
        }
        return zip;
    }
    // The pictures of skin 6, then the user's layout as that skin has it: renamed last.
    std::vector<qvtermtest::ZipEntry> SkinSix() const {
        std::vector<qvtermtest::ZipEntry> entries;
        for (int i = 0; i < kPictures; ++i) {
            entries.push_back({"Sys/res/s" + std::to_string(i) + ".bmp", "BM" + std::to_string(i)});
        }
        entries.push_back({"VSptScheme.xml", "<skin 6 layout/>"});
        return entries;
    }

    // Runs the put-in-place program with args (through runner's options first, when given), kills
    // it at the point they name and waits until its journal's writer has ended; the journal.
    std::string KilledAt(const TerminalRoot& root, const std::vector<std::string>& args,
                         const std::vector<std::string>& runner = {}) {
        const std::string program = root.InstallProgram(termtest::BuildDir() + "/tests/terminal_put_in_place");
        std::vector<std::string> all = runner.empty() ? std::vector<std::string>{} : runner;
        if (!all.empty()) {
            all.push_back(program);
        }
        all.insert(all.end(), args.begin(), args.end());
        HeldPackage held(runner.empty() ? program : "/usr/bin/unshare", all);
        EXPECT_EQ(held.Line(120000), "reached\n");
        const std::vector<std::string> journals = Journals(root);
        EXPECT_EQ(journals.size(), 1u);
        EXPECT_TRUE(held.Kill());
        if (journals.size() != 1) {
            return {};
        }
        EXPECT_TRUE(WriterEnded(journals[0], 60000)) << "the killed writer still holds its journal";
        return journals[0];
    }

    // A journal of a gone writer, its stagings and their names moved to process `to`: what a
    // writer whose id another process has now would have left.
    void MoveToProcess(const TerminalRoot& root, const std::string& journal, long to) const {
        const std::string name = fs::path(journal).filename().string();
        const std::string from = "." + name.substr(0, name.find('.')) + ".tmp.staged";
        const std::string into = "." + std::to_string(to) + ".tmp.staged";
        std::string text = root.tree.read(journal);
        for (size_t at; (at = text.find(from)) != std::string::npos;) {
            text.replace(at, from.size(), into);
        }
        root.tree.write(fs::path(journal).parent_path().string() + "/" + std::to_string(to) +
                            name.substr(name.find('.')),
                        text);
        fs::remove(journal);
        std::vector<std::string> stagings;
        for (const auto& e : fs::recursive_directory_iterator(root.tree.root())) {
            const std::string path = e.path().string();
            if (path.size() > from.size() && path.compare(path.size() - from.size(), from.size(), from) == 0) {
                stagings.push_back(path);
            }
        }
        for (const std::string& path : stagings) {
            fs::rename(path, path.substr(0, path.size() - from.size()) + into);
        }
    }
    std::string SkinSerial(const TerminalRoot& root) const {
        return qvtermtest::Ini(root.tree.sys("Version.ini"), "PACKAGE_SERIAL", "SKIN");
    }

    void FinishedBeforeTheNextSkin(const TerminalRoot& root);

    // The program's next start, up to its logon, which is cancelled.
    void StartAndCancelTheLogon() {
        termtest::Answers answers(driver);
        answers.Dialog([](HWND logon) { qvp::AnswerDialog(logon, IDCANCEL); });
        CQVTerminalApp app;
        EXPECT_FALSE(app.InitInstance());
        app.ExitInstance();
        termtest::DropQuit();
    }

    qvp::HeadlessDriver driver;
};

TEST_F(PutInPlaceKillTest, AKilledPutInPlaceIsWholeOrNothingAtTheNextStartOrLogon) {
    enum class Next { Start, Logon };
    struct Case {
        const char* name;
        std::vector<std::string> point;
        bool signed_skin;
        Next next;
        bool whole;       // the skin in place afterwards; otherwise nothing of it
        int before_next;  // pictures in place right after the kill
        bool copies_run_out = false;  // it also replaces the user's layout, all of whose copies are taken
    } cases[] = {
        // The stop is asked once per entry unpacked (301), then before each entry is staged.
        {"killed while staging, before the 150th picture", {"stop", std::to_string(kPictures + 1 + 150)}, false,
         Next::Logon, false, 0},
        {"killed once 150 stagings are written", {"staged", "150"}, false, Next::Start, false, 0},
        {"killed once the put-in-place is recorded", {"committed"}, true, Next::Start, true, 0},
        {"killed after 150 renames", {"renamed", "150"}, true, Next::Logon, true, 150},
        // Its files all in place, its serial not yet written: written by the next start.
        {"killed after its last rename, before its record", {"renamed", std::to_string(kPictures + 2)}, true,
         Next::Start, true, kPictures},
        // Not whole: no binding line, so nothing of it, its serial least of all, for a kill to leave.
        {"not whole, held for its binding line", {"committed"}, true, Next::Start, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRoot root;
        qvtest::InstallTree& tree = root.tree;
        const std::string program = root.InstallProgram(termtest::BuildDir() + "/tests/terminal_put_in_place");
        tree.write(tree.sys("Colors.ini"), "[Quote]\nUp=red\nDown=green\n");
        std::vector<qvtermtest::ZipEntry> entries;
        for (int i = 0; i < kPictures; ++i) {
            entries.push_back({"Sys/res/s" + std::to_string(i) + ".bmp", "BM" + std::to_string(i)});
        }
        entries.push_back({"Colors.ini", "[Quote]\nUp=orange\n"});
        if (c.signed_skin) {
            entries.push_back({"QVSock.ini", "[CONNECT]\nSERVER_IP_9=10.0.0.9\n"});  // only signed
        }
        if (c.copies_run_out) {
            tree.write(tree.sys("VSptScheme.xml"), "mine");
            for (int n = 1; n <= 100; ++n) {
                tree.write(tree.sys("VSptScheme.xml.user" + (n > 1 ? "." + std::to_string(n) : "")), "older");
            }
            entries.push_back({"VSptScheme.xml", "<skin's layout/>"});
        }
        const std::string zip = qvtermtest::MakeZip(tree.sys("1/1/Face.zip"), entries, true);
        if (c.signed_skin) {
            const std::string key = tree.path("keys/signer.pem");
            fs::create_directories(tree.path("keys"));
            ASSERT_EQ(qvtermtest::SignPackage("--new " + key), 0);
            ASSERT_EQ(qvtermtest::SignPackage("--public " + key + " > " + tree.path("Bin/package-key.pub")), 0);
            ASSERT_EQ(qvtermtest::SignPackage("--skin " + key + " " + zip + " 1 9"), 0);
        }

        std::vector<std::string> args = {"skin", zip};
        args.insert(args.end(), c.point.begin(), c.point.end());
        HeldPackage held(program, args);
        if (c.copies_run_out) {
            ASSERT_EQ(held.Line(120000), "ended 2\n") << "it went on to put in place (Failed is 2)";
            EXPECT_EQ(PicturesInPlace(root), 0);
            EXPECT_EQ(tree.read(tree.sys("VSptScheme.xml")), "mine");
        } else {
            ASSERT_EQ(held.Line(120000), "reached\n");
            const int staged = StagedLeft(root);
            EXPECT_GT(staged + PicturesInPlace(root), 0);
            EXPECT_EQ(JournalsLeft(root), 1);
            // A logon while that process lives leaves its put-in-place alone.
            EXPECT_EQ(qvterm::RecoverPutInPlace(), 0);
            EXPECT_EQ(StagedLeft(root), staged);
            ASSERT_TRUE(held.Kill());
            EXPECT_EQ(PicturesInPlace(root), c.before_next) << "as the kill left it";
        }

        if (c.next == Next::Start) {
            StartAndCancelTheLogon();
        } else {
            // The next logon brings another skin.
            const std::string other = qvtermtest::MakeZip(tree.sys("1/2/Face.zip"), {{"Face.xml", "<face/>"}});
            EXPECT_EQ(qvterm::ApplySkinPackage(other), qvterm::PackageOutcome::Applied);
            EXPECT_EQ(tree.read(tree.sys("Face.xml")), "<face/>");
        }
        EXPECT_EQ(PicturesInPlace(root), c.whole ? kPictures : 0);
        char up[32] = {}, serial[32] = {};
        GetPrivateProfileString("Quote", "Up", "", up, sizeof up, tree.sys("Colors.ini").c_str());
        EXPECT_STREQ(up, c.whole ? "orange" : "red");
        GetPrivateProfileString("PACKAGE_SERIAL", "SKIN", "", serial, sizeof serial, tree.sys("Version.ini").c_str());
        EXPECT_STREQ(serial, c.whole && c.signed_skin ? "9" : "") << "recorded with the put-in-place";
        EXPECT_EQ(StagedLeft(root), 0);
        EXPECT_EQ(JournalsLeft(root), 0);
    }
}

// Earlier builds named a staging "<file>.tmp.staged" and kept no journal: what a kill left of
// them goes at the next start, as does a staging of a process no journal stands for; nothing else
// does (the stagings of a writer that holds its journal, a file that only looks alike).
TEST_F(PutInPlaceKillTest, AnEarlierBuildsStagingsGoAtTheNextStart) {
    TerminalRoot root;
    qvtest::InstallTree& tree = root.tree;
    const std::string live = std::to_string(::getpid());
    const std::vector<std::string> gone = {"Sys/Colors.ini.tmp.staged", "Sys/res/logo.bmp.tmp.staged",
                                           "Sys/1A/SEC_1A.tmp.staged", "Bin/RunOnce/RunOnce.bat.tmp.staged",
                                           "Sys/res/logo.bmp.4242.tmp.staged"};
    const std::vector<std::string> kept = {"Sys/Colors.ini." + live + ".tmp.staged", "Sys/res/notes.tmp.staged.txt",
                                           "Sys/Colors.ini"};
    for (const std::string& name : gone) {
        fs::create_directories(fs::path(tree.path(name)).parent_path());
        tree.write(tree.path(name), "half");
    }
    for (const std::string& name : kept) {
        tree.write(tree.path(name), "[Quote]\nUp=red\n");
    }
    fs::create_directories(tree.path("elsewhere"));
    tree.write(tree.path("elsewhere/Colors.ini.tmp.staged"), "not the program's");
    fs::create_directory_symlink(tree.path("elsewhere"), tree.sys("linked"));
    // This process writes a put-in-place meanwhile.
    const std::string journal = tree.path("Dat/PutInPlace/" + live + ".0.journal");
    tree.write(journal, qvterm::kJournalFirstLine);
    const HeldJournal writer_lives(journal);

    StartAndCancelTheLogon();

    for (const std::string& name : gone) {
        EXPECT_FALSE(fs::exists(tree.path(name))) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(fs::exists(tree.path(name))) << name;
    }
    EXPECT_TRUE(fs::exists(tree.path("elsewhere/Colors.ini.tmp.staged"))) << "swept through a link";
}

// What a test does while the start's sweep holds the tree alone, once it has read what the
// journals stand for.
std::function<void()> g_while_sweeping;
void WhileSweeping(qvterm::PutInPlaceStep step, size_t) {
    if (step == qvterm::PutInPlaceStep::Sweeping && g_while_sweeping) {
        g_while_sweeping();
    }
}

// A start of the tree while another process puts a skin in place (the first terminal logging on
// while a second is started, or a second session's): its sweep leaves what that put-in-place
// stages, whether it was under way before the start or began while the sweep read what the
// journals stand for, and the put-in-place ends whole. With one under way before the start, the
// sweep sweeps nothing at all: one that begins meanwhile has no journal yet for it to see.
TEST_F(PutInPlaceKillTest, AStartLeavesTheStagingsOfAPutInPlaceUnderWay) {
    struct HookOff {
        ~HookOff() {
            qvterm::SetPutInPlaceHookForTests(nullptr);
            g_while_sweeping = nullptr;
        }
    } hook_off;
    enum class When { Before, DuringSweep, Both };
    for (const When when : {When::Before, When::DuringSweep, When::Both}) {
        SCOPED_TRACE(when == When::Before        ? "under way before the start"
                     : when == When::DuringSweep ? "begun while the sweep read the journals"
                                                 : "one under way before the start, another begun during its sweep");
        TerminalRoot root;
        qvtest::InstallTree& tree = root.tree;
        tree.write(tree.sys("VSptScheme.xml"), "mine");
        const std::string program = root.InstallProgram(termtest::BuildDir() + "/tests/terminal_put_in_place");
        const std::string six = Skin(root, tree.sys("1/1/Face.zip"), SkinSix(), 6);
        std::vector<qvtermtest::ZipEntry> others;
        for (int i = 0; i < 10; ++i) {
            others.push_back({"Sys/res/q" + std::to_string(i) + ".bmp", "Q" + std::to_string(i)});
        }
        others.push_back(kSignedOnly);
        const std::string seven = Skin(root, tree.sys("1/2/Face.zip"), others, 7);
        // Each held after 7 stagings until it is let go on.
        struct Writer {
            std::unique_ptr<HeldPackage> held;
            std::string said;
        } first, second;
        auto start_writer = [&](Writer& w, const std::string& skin) {
            w.held = std::make_unique<HeldPackage>(program, std::vector<std::string>{"resume", "skin", skin, "staged", "7"});
            w.said = w.held->Line(120000);
        };
        bool swept = false;
        if (when != When::Before) {
            // Held there until the writer has staged or waits for the tree.
            g_while_sweeping = [&] {
                swept = true;
                if (!second.held) {
                    start_writer(second, seven);
                }
            };
            qvterm::SetPutInPlaceHookForTests(&WhileSweeping);
        }
        if (when != When::DuringSweep) {
            start_writer(first, six);
            ASSERT_EQ(first.said, "reached\n");
        }

        StartAndCancelTheLogon();
        qvterm::SetPutInPlaceHookForTests(nullptr);

        if (when == When::Both) {
            EXPECT_FALSE(swept) << "the start swept while a put-in-place was under way";
            if (!second.held) {
                start_writer(second, seven);  // as it would have begun meanwhile
            }
        }
        Writer& staging = when == When::DuringSweep ? second : first;
        ASSERT_TRUE(staging.held);
        for (Writer* w : {&first, &second}) {
            if (w->held && w->said == "waiting\n") {
                w->said = w->held->Line(120000);
            }
            if (w->held) {
                ASSERT_EQ(w->said, "reached\n");
            }
        }
        EXPECT_EQ(StagedLeft(root), when == When::Both ? 14 : 7) << "the start took the stagings of a put-in-place "
                                                                    "under way";
        EXPECT_EQ(JournalsLeft(root), when == When::Both ? 2 : 1);
        for (Writer* w : {&first, &second}) {
            if (w->held) {
                ASSERT_TRUE(w->held->Go());
                EXPECT_EQ(w->held->Line(120000), "ended 0\n") << "applied whole";
            }
        }
        if (first.held) {
            EXPECT_EQ(PicturesInPlace(root), kPictures);
            EXPECT_EQ(tree.read(tree.sys("VSptScheme.xml")), "<skin 6 layout/>");
            EXPECT_EQ(tree.read(tree.sys("VSptScheme.xml.user")), "mine");
        }
        if (second.held) {
            int q = 0;
            for (int i = 0; i < 10; ++i) {
                q += tree.read(tree.sys("res/q" + std::to_string(i) + ".bmp")) == "Q" + std::to_string(i);
            }
            EXPECT_EQ(q, 10);
        }
        EXPECT_EQ(SkinSerial(root), second.held ? "7" : "6");
        EXPECT_EQ(StagedLeft(root), 0);
        EXPECT_EQ(JournalsLeft(root), 0);
    }
}

// Two terminals of one tree write the record at the same time: one a refresh package's (its serial
// and its file's version), held once it has read the record and before it writes it; the other a
// signed skin's (its serial), by the skin's own put-in-place or by the recovery of a writer killed
// part way through its renames. The second waits for the first; both records are there afterwards,
// so that the skin is not applied again over the user's layout at the next logon.
TEST_F(PutInPlaceKillTest, TwoTerminalsWritingTheRecordAtOnceLoseNeithersEntries) {
    const struct Case {
        const char* name;
        bool recovered;     // the skin's record written by a recovery of its killed writer
        const char* ended;  // what the second writer ends with
    } cases[] = {
        {"the skin's put-in-place", false, "ended 0\n"},
        {"the recovery of the skin's killed put-in-place", true, "ended 1\n"},  // its own package refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRoot root;
        qvtest::InstallTree& tree = root.tree;
        tree.write(tree.sys("VSptScheme.xml"), "mine");
        tree.write(tree.path("Bin/QVFix.so"), "fix 4.0");
        const std::string program = root.InstallProgram(termtest::BuildDir() + "/tests/terminal_put_in_place");
        const std::string skin =
            Skin(root, tree.sys("1/1/Face.zip"), {{"VSptScheme.xml", "<skin 6 layout/>"}, kSignedOnly}, 6);
        const std::string refresh = qvtermtest::MakeZip(
            tree.path("Dat/Temp/Initial.zip"),
            {{"DownLoad.ini",
              "[DOWNLOAD]\nCOUNT=1\n[FILE0]\nCurrentVertion=5.0\nSERVER_PATH=\\files\\QVFix.so\n"
              "CLIENT_PATH=\\Bin\\QVFix.so\n"},
             {"files/QVFix.so", "fix 5.0"}});
        ASSERT_EQ(qvtermtest::SignPackage("--refresh " + Signer(root) + " " + refresh + " 1 5"), 0);
        const std::vector<std::string> to_the_end = {"renamed", "99"};  // a point it never reaches
        std::unique_ptr<HeldPackage> killed;
        if (c.recovered) {
            // Its journal still its own while the refresh package's writer recovers what it finds.
            killed = std::make_unique<HeldPackage>(program, std::vector<std::string>{"skin", skin, "renamed", "1"});
            ASSERT_EQ(killed->Line(120000), "reached\n");
        }
        HeldPackage refreshing(program, {"resume", "refresh", refresh, "recording"});
        if (killed) {
            // The killed writer holds the record from before its first rename: the refresh package
            // waits for it, and goes on once it is killed.
            EXPECT_EQ(refreshing.Line(120000), "waiting for the record\n");
            ASSERT_TRUE(killed->Kill());
        }
        ASSERT_EQ(refreshing.Line(120000), "reached\n");
        std::vector<std::string> args = {"skin", c.recovered ? tree.sys("1/2/Face.zip") : skin};
        args.insert(args.end(), to_the_end.begin(), to_the_end.end());
        HeldPackage other(program, args);

        const std::string said = other.Line(120000);
        EXPECT_EQ(said, "waiting for the record\n") << "it wrote the record while the other was writing it";
        ASSERT_TRUE(refreshing.Go());
        EXPECT_EQ(refreshing.Line(120000), "ended 0\n");
        EXPECT_EQ(said == "waiting for the record\n" ? other.Line(120000) : said, c.ended);

        const std::string version = tree.sys("Version.ini");
        EXPECT_EQ(qvtermtest::Ini(version, "PACKAGE_SERIAL", "REFRESH"), "5");
        EXPECT_EQ(qvtermtest::Ini(version, "FILE_VERTION", "FILE0"), "5.0");
        EXPECT_EQ(SkinSerial(root), "6");
        EXPECT_EQ(tree.read(tree.path("Bin/QVFix.so")), "fix 5.0");
        EXPECT_EQ(JournalsLeft(root), 0);
        EXPECT_EQ(StagedLeft(root), 0);
        EXPECT_EQ(qvterm::ApplySkinPackage(skin), qvterm::PackageOutcome::AlreadyApplied) << "at the next logon";
        EXPECT_EQ(tree.read(tree.sys("VSptScheme.xml")), "<skin 6 layout/>");
        EXPECT_EQ(tree.read(tree.sys("VSptScheme.xml.user")), "mine");
        EXPECT_FALSE(fs::exists(tree.sys("VSptScheme.xml.user.2")));
    }
}

// A start while another process holds the record's lock (a stopped terminal, another user): the
// start waits for it no longer than its bound, for the recovery and for the run-once batch's
// serial. A writer killed between its last rename and its record leaves its journal and its
// witness, which the start's sweep leaves too (a staging of a journal's writer), so that the next
// logon, the lock free, writes its record and the skin is not put in place over the user's
// layout again.
TEST_F(PutInPlaceKillTest, AStartWhileAnotherHoldsTheRecordWaitsNoLongerThanItsBound) {
    TerminalRoot root;
    qvtest::InstallTree& tree = root.tree;
    tree.write(tree.sys("VSptScheme.xml"), "mine");
    qvtermtest::LogWarnings(tree);
    const std::string six = Skin(root, tree.sys("1/1/Face.zip"), SkinSix(), 6);
    const std::string journal = KilledAt(root, {"skin", six, "renamed", std::to_string(kPictures + 1)});
    ASSERT_FALSE(journal.empty());
    ASSERT_EQ(PicturesInPlace(root), kPictures);
    auto witnesses = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(tree.path("Sys"))) {
            n += e.path().filename().string().rfind("Version.ini.", 0) == 0;
        }
        return n;
    };
    ASSERT_EQ(witnesses(), 1);
    // The run-once batch a refresh package brought.
    const std::string batch = tree.path("Bin/RunOnce/RunOnce.bat");
    tree.write(batch, "echo ran > ../../ran.txt\n");
    ASSERT_EQ(qvtermtest::SignPackage("--run-once " + Signer(root) + " " + batch + " 1 3"), 0);
    const size_t logged = qvtermtest::MainLog(tree).size();
    {
        qvtermtest::LockedElsewhere held(tree.path("Dat/PutInPlace/record.lock"));
        const uint64_t start = qvtest::SteadyMs();
        StartAndCancelTheLogon();
        const uint64_t took = qvtest::SteadyMs() - start;
        // Two waits (the recovery's, the batch's serial), a logon cancelled, a loaded machine.
        EXPECT_LT(took, 2 * qvterm::kTreeWaitMs + 20000) << "the start waited past its bound";
        ::testing::Test::RecordProperty("start_ms", static_cast<int>(took));
        EXPECT_EQ(JournalsLeft(root), 1);
        EXPECT_EQ(witnesses(), 1) << "the start's sweep took the witness of a journal left for the next logon";
        EXPECT_EQ(SkinSerial(root), "<none>");
        EXPECT_EQ(tree.read(tree.path("ran.txt")), "ran\n");
        EXPECT_FALSE(fs::exists(batch));
        EXPECT_EQ(qvtermtest::Ini(tree.sys("Version.ini"), "PACKAGE_SERIAL", "RUNONCE"), "<none>");
        const std::string log = qvtermtest::MainLog(tree).substr(logged);
        EXPECT_NE(log.find("record.lock is held by another process, still after " +
                           std::to_string(qvterm::kTreeWaitMs / 1000) + " s"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("run-once batch: its serial not recorded"), std::string::npos) << log;
    }
    // The next logon, the lock free: its recovery writes the skin's record first.
    EXPECT_EQ(qvterm::RecoverPutInPlace(), 1);
    EXPECT_EQ(SkinSerial(root), "6");
    EXPECT_EQ(witnesses(), 0);
    EXPECT_EQ(JournalsLeft(root), 0);
    EXPECT_EQ(qvterm::ApplySkinPackage(six), qvterm::PackageOutcome::AlreadyApplied);
    EXPECT_EQ(tree.read(tree.sys("VSptScheme.xml")), "<skin 6 layout/>");
    EXPECT_EQ(tree.read(tree.sys("VSptScheme.xml.user")), "mine");
    EXPECT_FALSE(fs::exists(tree.sys("VSptScheme.xml.user.2")));
    EXPECT_EQ(StagedLeft(root), 0);
}

// A writer killed after 7 stagings whose journal was taken from it while it lived: removed, made a
// folder, or taken by a second install tree whose data folder is a link to this one's. Such a tree
// leaves the journal alone, for this one to make good; stagings that no journal stands for any
// more go at the next start. Nothing of the skin goes in.
TEST_F(PutInPlaceKillTest, StagingsThatNoJournalStandsForGoAtTheNextStart) {
    const struct Case {
        const char* name;
        void (*meanwhile)(const std::string& journal);  // while the writer lives; none: the other tree
    } cases[] = {
        {"its journal removed", [](const std::string& journal) { fs::remove(journal); }},
        {"its journal made a folder",
         [](const std::string& journal) {
             fs::remove(journal);
             fs::create_directory(journal);
         }},
        {"a second tree over the same data folder started", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRoot root;
        qvtest::InstallTree& tree = root.tree;
        const std::string program = root.InstallProgram(termtest::BuildDir() + "/tests/terminal_put_in_place");
        const std::string six = Skin(root, tree.sys("1/1/Face.zip"), SkinSix(), 6);
        std::string journal;
        {
            HeldPackage held(program, {"skin", six, "staged", "7"});
            ASSERT_EQ(held.Line(120000), "reached\n");
            ASSERT_EQ(JournalsLeft(root), 1);
            journal = Journals(root)[0];
            if (c.meanwhile) {
                c.meanwhile(journal);
            }
            ASSERT_TRUE(held.Kill());
        }
        ASSERT_EQ(StagedLeft(root), 7);
        if (!c.meanwhile) {
            ASSERT_TRUE(WriterEnded(journal, 60000));
            TerminalRoot other;
            fs::remove_all(other.tree.path("Dat"));
            fs::create_directory_symlink(tree.path("Dat"), other.tree.path("Dat"));
            StartAndCancelTheLogon();
            EXPECT_TRUE(fs::is_regular_file(journal)) << "the other tree took this one's journal";
            EXPECT_EQ(StagedLeft(root), 7);
        }

        StartAndCancelTheLogon();

        EXPECT_EQ(StagedLeft(root), 0);
        EXPECT_FALSE(fs::is_regular_file(journal));
        EXPECT_EQ(PicturesInPlace(root), 0);
        EXPECT_EQ(SkinSerial(root), "<none>");
    }
}

// An install tree whose data folder, where the journals are kept, lies on a file system that takes
// no locks (flock and fcntl answer ENOLCK, as NFS without its lock daemon does). A terminal whose
// journals' folder is a plain file puts nothing of a skin in place and says why, logon after logon.
// Two terminals of other sessions (runtime folders), one of them reaching the tree through a bind
// mount, each logging on while the other stages a skin: the one that stages puts it in place whole,
// the other puts nothing of its skin in place and says who holds the tree, its start sweeps
// nothing of the other's; once the tree is free again its skin goes in. A kill part way through, in
// the terminal that reaches the tree through the bind mount, is made good by the next terminal of
// the same host, which takes the record the killed one left and finishes the journal under the
// name it was written with. A terminal in a pid namespace of its own (a sandbox that keeps the
// host name and the kernel's boot) and one outside, either staging while the other logs on: the
// one that stages puts its skin in place whole, the other nothing of its own; killed in there part
// way, it is made good by a terminal outside. A kill part way, then a boot: the next start makes
// it good. No journal is left behind.
TEST_F(PutInPlaceKillTest, ATreeOnAFileSystemThatTakesNoLocks) {
    TerminalRoot root;
    qvtest::InstallTree& tree = root.tree;
    const std::string program = root.InstallProgram(termtest::BuildDir() + "/tests/terminal_put_in_place");
    const std::string dat = tree.path("Dat");
    fs::create_directories(dat);
    const std::string journals = dat + "/PutInPlace";
    auto skin = [&](int serial, const std::string& name, const std::string& bytes, int pictures,
                    std::vector<qvtermtest::ZipEntry> more = {}) {
        for (int i = 0; i < pictures; ++i) {
            more.push_back({"Sys/res/" + name + std::to_string(i) + ".bmp", bytes + std::to_string(i)});
        }
        more.push_back(kSignedOnly);
        return Skin(root, tree.sys("1/" + std::to_string(serial) + "/Face.zip"), more, serial);
    };
    auto pictures = [&](const std::string& name, const std::string& bytes, int count) {
        int n = 0;
        for (int i = 0; i < count; ++i) {
            n += tree.read(tree.sys("res/" + name + std::to_string(i) + ".bmp")) == bytes + std::to_string(i);
        }
        return n;
    };
    // Another terminal (logon_program with args) logs on while stager holds after `staged` stagings: it
    // puts nothing of its skin (pictures named refused) in place and leaves the stagings; let go on,
    // the stager puts its own (pictures named own) in place whole, with its serial.
    auto refused_while_staging = [&](HeldPackage& stager, int staged, const std::string& logon_program,
                                     const std::vector<std::string>& args, const std::string& refused,
                                     const std::string& own, const char* serial) {
        auto upper = [](std::string name) {
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            return name;
        };
        {
            HeldPackage logon(logon_program, args);
            EXPECT_EQ(logon.Line(120000), "ended 2\n") << "something of it put in place (Failed is 2)";
        }
        EXPECT_EQ(pictures(refused, upper(refused), 10), 0);
        EXPECT_EQ(StagedLeft(root), staged);
        ASSERT_TRUE(stager.Go());
        EXPECT_EQ(stager.Line(120000), "ended 0\n") << "put in place whole";
        EXPECT_EQ(pictures(own, upper(own), 10), 10);
        EXPECT_EQ(SkinSerial(root), serial);
    };
    const std::string skin6 = skin(6, "s", "BM", 10, {{"VSptScheme.xml", "<skin 6 layout/>"}});
    const std::string skin7 = skin(7, "p", "P", 20);
    const std::string skin8 = skin(8, "e", "E", 10);
    const std::string skin9 = skin(9, "n", "N", 10);
    const std::string skin10 = skin(10, "t", "T", kPictures);
    const std::string skin11 = skin(11, "a", "A", 10);
    const std::string skin12 = skin(12, "b", "B", 10);
    const std::string skin13 = skin(13, "c", "C", 10);
    const std::string skin14 = skin(14, "d", "D", 10);
    qvtest::TempFolder backing("qvnolock"), bound("qvbound"), runtime_a("qvrta"), runtime_b("qvrtb");
    qvp::Process nolock;
    auto mount = [&]() -> std::string {
        if (!qvtest::StartPeer(nolock, termtest::BuildDir() + "/tests/qv_nolock_fs", {backing.path(), dat}) ||
            !qvtest::MountedWithin(dat, 20000)) {
            return "no file system of the test's own (qv_nolock_fs over " + dat + ") could be mounted here";
        }
        if (::mount(tree.root().c_str(), bound.path().c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            return std::string("the install tree cannot be bound elsewhere here: ") + std::strerror(errno);
        }
        return {};
    };
    auto body = [&] {
        qvtermtest::LogWarnings(tree);
        tree.write(tree.sys("VSptScheme.xml"), "mine");
        const std::string program_bound = bound.path() + "/Bin/terminal_put_in_place";
        auto log_since = [&tree](size_t from) { return qvtermtest::MainLog(tree).substr(from); };
        {
            SCOPED_TRACE("a plain file at the journals' folder's name");
            fs::remove_all(journals);
            tree.write(journals, "a plain file");
            for (int logon = 1; logon <= 2; ++logon) {
                EXPECT_EQ(qvterm::ApplySkinPackage(skin6), qvterm::PackageOutcome::Failed);
                EXPECT_EQ(tree.read(journals), "a plain file");
            }
            EXPECT_EQ(tree.read(tree.sys("VSptScheme.xml")), "mine");
            EXPECT_FALSE(fs::exists(tree.sys("VSptScheme.xml.user")));
            EXPECT_EQ(pictures("s", "BM", 10), 0);
            EXPECT_EQ(SkinSerial(root), "<none>");
            const std::string log = qvtermtest::MainLog(tree);
            EXPECT_NE(log.find("/Dat/PutInPlace (a file that is no folder has its name), nothing of it is put in place"),
                      std::string::npos)
                << log;
            fs::remove(journals);
        }
        {
            SCOPED_TRACE("a terminal of another session stages while this one starts and logs on");
            HeldPackage other(program, {"runtime", runtime_a.path(), "hold-tree", "resume", "skin", skin6, "staged", "3"});
            ASSERT_EQ(other.Line(120000), "reached\n");
            ::setenv("XDG_RUNTIME_DIR", runtime_b.path().c_str(), 1);
            const size_t logged = qvtermtest::MainLog(tree).size();
            // What this terminal's start does before anything of the tree is read (the whole start
            // would show its logon dialog, which a forked part of the test cannot).
            qvterm::RecoverPutInPlace();
            qvterm::SweepLeftStagings(QV_GetSysPath(0));
            qvterm::SweepLeftStagings(QV_GetBinPath());
            EXPECT_EQ(StagedLeft(root), 3) << "the start took what the other terminal stages";
            EXPECT_EQ(JournalsLeft(root), 1);
            {
                const qvterm::CInstanceLock terminal(QV_GetMainPath());
                ASSERT_TRUE(terminal.First()) << "the other session's terminal holds its own runtime folder's lock";
                for (int logon = 1; logon <= 2; ++logon) {
                    EXPECT_EQ(qvterm::ApplySkinPackage(skin7), qvterm::PackageOutcome::Failed);
                    EXPECT_EQ(pictures("p", "P", 20), 0);
                    EXPECT_EQ(StagedLeft(root), 3);
                    EXPECT_EQ(JournalsLeft(root), 1);
                }
            }
            const std::string log = log_since(logged);
            EXPECT_NE(log.find("the install tree cannot be held (the install tree's holder record " + journals +
                               "/tree.holder: it is held by process " + std::to_string(other.Pid()) + " on host "),
                      std::string::npos)
                << log;
            ASSERT_TRUE(other.Go());
            EXPECT_EQ(other.Line(120000), "ended 0\n") << "put in place whole";
            EXPECT_EQ(tree.read(tree.sys("VSptScheme.xml")), "<skin 6 layout/>");
            EXPECT_EQ(tree.read(tree.sys("VSptScheme.xml.user")), "mine");
            EXPECT_EQ(pictures("s", "BM", 10), 10);
            EXPECT_EQ(SkinSerial(root), "6");

            // Free again: this terminal's skin goes in, under its own record.
            EXPECT_EQ(qvterm::ApplySkinPackage(skin7), qvterm::PackageOutcome::Applied);
            EXPECT_EQ(pictures("p", "P", 20), 20);
            EXPECT_EQ(SkinSerial(root), "7");
            EXPECT_NE(log_since(logged).find("cannot be locked (No locks available), written under this terminal's "
                                             "record of holding the install tree alone"),
                      std::string::npos);
            EXPECT_FALSE(fs::exists(journals + "/tree.holder")) << "given back";
        }
        {
            SCOPED_TRACE("the other terminal reaches the tree through a bind mount and stages while this one logs on");
            HeldPackage other(program_bound, {"runtime", runtime_b.path(), "hold-tree", "resume", "skin",
                                              bound.path() + "/Sys/1/8/Face.zip", "staged", "2"});
            ASSERT_EQ(other.Line(120000), "reached\n");
            refused_while_staging(other, 2, program,
                                  {"runtime", runtime_a.path(), "hold-tree", "skin", skin9, "committed"}, "n", "e", "8");
            EXPECT_EQ(qvterm::ApplySkinPackage(skin9), qvterm::PackageOutcome::Applied) << "at the next logon";
            EXPECT_EQ(pictures("n", "N", 10), 10);
            EXPECT_EQ(SkinSerial(root), "9");
        }
        {
            SCOPED_TRACE("killed after 150 renames through the bind mount, then the next terminal of the same host");
            {
                HeldPackage held(program_bound, {"runtime", runtime_a.path(), "hold-tree", "skin",
                                                 bound.path() + "/Sys/1/10/Face.zip", "renamed", "150"});
                ASSERT_EQ(held.Line(120000), "reached\n");
                ASSERT_TRUE(held.Kill());
            }
            EXPECT_EQ(pictures("t", "T", kPictures), 150);
            EXPECT_EQ(JournalsLeft(root), 1);
            EXPECT_TRUE(fs::exists(journals + "/tree.holder")) << "left by the killed terminal";
            EXPECT_EQ(qvterm::RecoverPutInPlace(), 1);
            EXPECT_EQ(pictures("t", "T", kPictures), kPictures);
            EXPECT_EQ(SkinSerial(root), "10");
            EXPECT_FALSE(fs::exists(journals + "/tree.holder"));
        }
        const std::vector<std::string> pid_namespace = PidNamespace();
        auto inside = [&](const std::vector<std::string>& args) {
            std::vector<std::string> all = pid_namespace;
            all.push_back(program);
            all.insert(all.end(), args.begin(), args.end());
            return all;
        };
        if (pid_namespace.empty()) {
            ADD_FAILURE() << "no pid namespace can be made here (unshare --pid --fork, also with --map-root-user)";
        } else {
            {
                SCOPED_TRACE("a terminal in a pid namespace of its own stages while this one starts and logs on");
                HeldPackage other("/usr/bin/unshare", inside({"runtime", runtime_a.path(), "hold-tree", "resume",
                                                              "skin", skin11, "staged", "3"}));
                ASSERT_EQ(other.Line(120000), "reached\n");
                const size_t logged = qvtermtest::MainLog(tree).size();
                qvterm::RecoverPutInPlace();
                qvterm::SweepLeftStagings(QV_GetSysPath(0));
                qvterm::SweepLeftStagings(QV_GetBinPath());
                EXPECT_EQ(qvterm::ApplySkinPackage(skin12), qvterm::PackageOutcome::Failed);
                EXPECT_EQ(pictures("b", "B", 10), 0);
                EXPECT_EQ(StagedLeft(root), 3) << "this terminal took what the other one stages";
                EXPECT_EQ(JournalsLeft(root), 1);
                const std::string log = log_since(logged);
                EXPECT_NE(log.find("it is held by process 1 on host "), std::string::npos) << log;
                ASSERT_TRUE(other.GoInside());
                EXPECT_EQ(other.Line(120000), "ended 0\n") << "put in place whole";
                EXPECT_EQ(pictures("a", "A", 10), 10);
                EXPECT_EQ(SkinSerial(root), "11");
            }
            {
                SCOPED_TRACE("this terminal stages while one in a pid namespace of its own logs on");
                HeldPackage other(program,
                                  {"runtime", runtime_a.path(), "hold-tree", "resume", "skin", skin12, "staged", "3"});
                ASSERT_EQ(other.Line(120000), "reached\n");
                refused_while_staging(other, 3, "/usr/bin/unshare",
                                      inside({"runtime", runtime_b.path(), "hold-tree", "skin", skin13, "committed"}),
                                      "c", "b", "12");
            }
            {
                SCOPED_TRACE("killed in a pid namespace of its own after 5 renames, then a terminal outside");
                {
                    HeldPackage held("/usr/bin/unshare",
                                     inside({"runtime", runtime_a.path(), "hold-tree", "skin", skin13, "renamed", "5"}));
                    ASSERT_EQ(held.Line(120000), "reached\n");
                    ASSERT_TRUE(held.KillInside());
                }
                EXPECT_EQ(pictures("c", "C", 10), 5);
                EXPECT_TRUE(fs::exists(journals + "/tree.holder")) << "left by the killed terminal";
                EXPECT_EQ(qvterm::RecoverPutInPlace(), 1);
                EXPECT_EQ(pictures("c", "C", 10), 10);
                EXPECT_EQ(SkinSerial(root), "13");
                EXPECT_FALSE(fs::exists(journals + "/tree.holder"));
            }
        }
        {
            SCOPED_TRACE("killed after 5 renames, then the next start after the host booted again");
            {
                HeldPackage held(program, {"runtime", runtime_a.path(), "hold-tree", "skin", skin14, "renamed", "5"});
                ASSERT_EQ(held.Line(120000), "reached\n");
                ASSERT_TRUE(held.Kill());
            }
            EXPECT_EQ(pictures("d", "D", 10), 5);
            // What a power cut leaves: the record of a boot before this one.
            std::string record = tree.read(journals + "/tree.holder");
            const size_t boot = record.find("\nboot ");
            ASSERT_NE(boot, std::string::npos) << record;
            record.replace(boot + 6, record.find('\n', boot + 1) - boot - 6, "00000000-0000-0000-0000-000000000001");
            tree.write(journals + "/tree.holder", record);
            qvterm::RecoverPutInPlace();
            qvterm::SweepLeftStagings(QV_GetSysPath(0));
            qvterm::SweepLeftStagings(QV_GetBinPath());
            EXPECT_EQ(pictures("d", "D", 10), 10);
            EXPECT_EQ(SkinSerial(root), "14");
            EXPECT_FALSE(fs::exists(journals + "/tree.holder"));
        }
        EXPECT_EQ(JournalsLeft(root), 0);
        EXPECT_EQ(StagedLeft(root), 0);
    };

    const qvtest::OwnMounts run = qvtest::InOwnMounts(mount, body);
    if (!run.made) {
        GTEST_SKIP() << run.why;
    }
    EXPECT_TRUE(run.passed) << run.why;
}

// What an unsigned skin adds is listed with its put-in-place, so that a kill cannot lose it: killed
// half way through its renames, the skin is finished with its list at the next start, and the
// next skin takes all it added away. Over an earlier skin that added the same names, the list
// takes the killed skin's digests, whatever order they have as text.
TEST_F(PutInPlaceKillTest, WhatAKilledUnsignedSkinAddedIsTakenAwayByTheNextSkin) {
    for (const bool over_earlier : {false, true}) {
        SCOPED_TRACE(over_earlier ? "over what an earlier skin added under the same names" : "new names");
        TerminalRoot root;
        qvtest::InstallTree& tree = root.tree;
        const std::string program = root.InstallProgram(termtest::BuildDir() + "/tests/terminal_put_in_place");
        std::vector<qvtermtest::ZipEntry> entries, earlier;
        for (int i = 0; i < kPictures; ++i) {
            entries.push_back({"Sys/res/s" + std::to_string(i) + ".bmp", "BM" + std::to_string(i)});
            earlier.push_back({"Sys/res/s" + std::to_string(i) + ".bmp", "earlier " + std::to_string(i)});
        }
        if (over_earlier) {
            ASSERT_EQ(qvterm::ApplySkinPackage(qvtermtest::MakeZip(tree.sys("1/3/Face.zip"), earlier)),
                      qvterm::PackageOutcome::Applied);
            ASSERT_EQ(qvtermtest::ListedAdded(tree.sys("Version.ini")).size(), static_cast<size_t>(kPictures));
        }
        const std::string zip = qvtermtest::MakeZip(tree.sys("1/1/Face.zip"), entries, true);
        {
            HeldPackage held(program, {"skin", zip, "renamed", "150"});
            ASSERT_EQ(held.Line(120000), "reached\n");
            ASSERT_TRUE(held.Kill());
        }
        ASSERT_EQ(PicturesInPlace(root), 150);
        StartAndCancelTheLogon();
        EXPECT_EQ(PicturesInPlace(root), kPictures);
        EXPECT_EQ(qvtermtest::ListedAdded(tree.sys("Version.ini")).size(), static_cast<size_t>(kPictures));

        const std::string other = qvtermtest::MakeZip(tree.sys("1/2/Face.zip"), {{"Sys/res/other.bmp", "BM"}});
        EXPECT_EQ(qvterm::ApplySkinPackage(other), qvterm::PackageOutcome::Applied);
        int left = 0;
        for (int i = 0; i < kPictures; ++i) {
            left += fs::exists(tree.sys("res/s" + std::to_string(i) + ".bmp"));
        }
        EXPECT_EQ(left, 0) << "what the killed skin added stays";
        EXPECT_EQ(tree.read(tree.sys("res/other.bmp")), "BM");
        EXPECT_EQ(qvtermtest::ListedAdded(tree.sys("Version.ini")).size(), 1u);
        EXPECT_EQ(StagedLeft(root), 0);
        EXPECT_EQ(JournalsLeft(root), 0);
    }
}

// A killed writer's journal is made good at the next logon whatever process has the id in its name
// by then: the journal is the writer's only while the writer holds it. Skin 6, killed after 150 of
// its renames, is finished before skin 7 applies, and skin 7 is the last skin applied.
void PutInPlaceKillTest::FinishedBeforeTheNextSkin(const TerminalRoot& root) {
    const qvtest::InstallTree& tree = root.tree;
    const std::string next = Skin(root, tree.sys("1/2/Face.zip"), {{"Face.xml", "<face/>"}, kSignedOnly}, 7);
    EXPECT_EQ(qvterm::ApplySkinPackage(next), qvterm::PackageOutcome::Applied);
    EXPECT_EQ(PicturesInPlace(root), kPictures);
    EXPECT_EQ(tree.read(tree.sys("VSptScheme.xml")), "<skin 6 layout/>");
    EXPECT_EQ(tree.read(tree.sys("VSptScheme.xml.user")), "mine");
    EXPECT_EQ(tree.read(tree.sys("Face.xml")), "<face/>");
    EXPECT_EQ(SkinSerial(root), "7");
    EXPECT_EQ(JournalsLeft(root), 0);
    EXPECT_EQ(StagedLeft(root), 0);
}

TEST_F(PutInPlaceKillTest, AKilledWritersJournalIsMadeGoodWhateverProcessHasItsIdNow) {
    struct Case {
        const char* name;
        bool init;  // its id now process 1's; else a live process started here
    } cases[] = {
        {"its id now process 1's", true},
        {"its id now a live process's", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRoot root;
        root.tree.write(root.tree.sys("VSptScheme.xml"), "mine");
        const std::string six = Skin(root, root.tree.sys("1/1/Face.zip"), SkinSix(), 6);
        const std::string journal = KilledAt(root, {"skin", six, "renamed", "150"});
        ASSERT_FALSE(journal.empty());
        qvp::Process live;
        if (!c.init) {
            ASSERT_TRUE(qvtest::StartPeer(live, "/bin/sleep", {"600"}));
        }
        MoveToProcess(root, journal, c.init ? 1 : live.pid());
        ASSERT_FALSE(qvp::ProcessGone(c.init ? 1 : live.pid()));
        FinishedBeforeTheNextSkin(root);
        if (!c.init) {
            qvtest::EndPeer(live);
        }
    }
}

// The same with an id really used again: the writer is process 1 of a pid namespace of its own,
// and here process 1 lives.
TEST_F(PutInPlaceKillTest, AKilledWritersJournalIsMadeGoodWhenItsIdIsUsedAgain) {
    const std::vector<std::string> pid_namespace = PidNamespace();
    if (pid_namespace.empty()) {
        GTEST_SKIP() << "no pid namespace can be made here (unshare --pid --fork, also with --map-root-user)";
    }
    TerminalRoot root;
    root.tree.write(root.tree.sys("VSptScheme.xml"), "mine");
    const std::string six = Skin(root, root.tree.sys("1/1/Face.zip"), SkinSix(), 6);
    const std::string journal = KilledAt(root, {"skin", six, "renamed", "150"}, pid_namespace);
    ASSERT_EQ(fs::path(journal).filename().string().rfind("1.", 0), 0u) << journal;
    ASSERT_FALSE(qvp::ProcessGone(1));
    FinishedBeforeTheNextSkin(root);
}

// A put-in-place overtaken, before any recovery took its journal, by a later skin or by the user
// (while its writer still held the journal): the next start finishes none of what was changed
// since and lowers no serial recorded since. Skin 6 (signed), killed after 150 of its renames.
TEST_F(PutInPlaceKillTest, APutInPlaceOvertakenSinceNeverPutsItsFilesOverNewerOnes) {
    std::vector<qvtermtest::ZipEntry> over_some;
    for (int i = 200; i < kPictures; ++i) {
        over_some.push_back({"Sys/res/s" + std::to_string(i) + ".bmp", "BM7-" + std::to_string(i)});
    }
    over_some.push_back(kSignedOnly);
    const struct Case {
        const char* name;
        std::vector<qvtermtest::ZipEntry> later;  // skin 7, signed; none: the user lays the screen out again
        int six;                                  // skin 6's pictures in place afterwards
        int seven;                                // skin 7's
        const char* layout;
        const char* serial;
    } cases[] = {
        {"a later skin over some of its pictures", over_some, 150, 100, "mine", "7"},
        {"a later skin of other files", {{"Face.xml", "<face/>"}, kSignedOnly}, kPictures, 0, "<skin 6 layout/>", "7"},
        {"the user lays the screen out again", {}, 150, 0, "mine, laid out again", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRoot root;
        qvtest::InstallTree& tree = root.tree;
        tree.write(tree.sys("VSptScheme.xml"), "mine");
        const std::string journal = KilledAt(root, {"skin", Skin(root, tree.sys("1/1/Face.zip"), SkinSix(), 6),
                                                    "renamed", "150"});
        ASSERT_FALSE(journal.empty());
        {
            const HeldJournal writer_lives(journal);
            if (c.later.empty()) {
                tree.write(tree.sys("VSptScheme.xml"), "mine, laid out again");
            } else {
                EXPECT_EQ(qvterm::ApplySkinPackage(Skin(root, tree.sys("1/2/Face.zip"), c.later, 7)),
                          qvterm::PackageOutcome::Applied);
            }
            EXPECT_EQ(JournalsLeft(root), 1) << "left to its writer";
        }

        StartAndCancelTheLogon();

        int seven = 0;
        for (int i = 0; i < kPictures; ++i) {
            seven += tree.read(tree.sys("res/s" + std::to_string(i) + ".bmp")) == "BM7-" + std::to_string(i);
        }
        EXPECT_EQ(PicturesInPlace(root), c.six);
        EXPECT_EQ(seven, c.seven);
        EXPECT_EQ(tree.read(tree.sys("VSptScheme.xml")), c.layout);
        EXPECT_EQ(SkinSerial(root), c.serial);
        EXPECT_EQ(JournalsLeft(root), 0);
        EXPECT_EQ(StagedLeft(root), 0);
    }
}

// A refresh package killed once its put-in-place is journalled, then an update of the program
// installed over the file it brings, before the next start: the older file never comes back.
TEST_F(PutInPlaceKillTest, ARefreshPackageKilledBeforeAnUpdateNeverPutsItsOlderFileBack) {
    TerminalRoot root;
    qvtest::InstallTree& tree = root.tree;
    tree.write(tree.path("Bin/QVFix.so"), "fix 4.0");
    WritePrivateProfileString("FILE_VERTION", "FILE0", "4.0", tree.sys("Version.ini").c_str());
    const std::string zip = qvtermtest::MakeZip(
        tree.path("Dat/Temp/Initial.zip"),
        {{"DownLoad.ini",
          "[DOWNLOAD]\nCOUNT=1\n[FILE0]\nCurrentVertion=5.0\nSERVER_PATH=\\files\\QVFix.so\nCLIENT_PATH=\\Bin\\QVFix.so\n"},
         {"files/QVFix.so", "fix 5.0"}});
    ASSERT_EQ(qvtermtest::SignPackage("--refresh " + Signer(root) + " " + zip + " 1 5"), 0);
    ASSERT_FALSE(KilledAt(root, {"refresh", zip, "committed"}).empty());
    // The update, as the updater installs a file: a new one renamed over it.
    tree.write(tree.path("Bin/QVFix.so.new"), "fix 6.0");
    fs::rename(tree.path("Bin/QVFix.so.new"), tree.path("Bin/QVFix.so"));
    WritePrivateProfileString("FILE_VERTION", "FILE0", "6.0", tree.sys("Version.ini").c_str());

    StartAndCancelTheLogon();

    EXPECT_EQ(tree.read(tree.path("Bin/QVFix.so")), "fix 6.0");
    EXPECT_EQ(qvtermtest::Ini(tree.sys("Version.ini"), "FILE_VERTION", "FILE0"), "6.0");
    EXPECT_EQ(qvtermtest::Ini(tree.sys("Version.ini"), "PACKAGE_SERIAL", "REFRESH"), "<none>");
    EXPECT_EQ(JournalsLeft(root), 0);
    EXPECT_EQ(StagedLeft(root), 0);
}

// A journal binds only with its binding line, whole: one that a kill cut short while it was being
// written (its renames listed, the binding line missing or cut) is undone at the next logon.
TEST_F(PutInPlaceKillTest, AJournalCutShortBeforeItsBindingLineIsUndone) {
    struct Case {
        const char* name;
        size_t (*cut)(const std::string& text);  // the bytes kept
    } cases[] = {
        {"cut before its binding line", [](const std::string& t) { return t.size() - 2; }},
        {"its binding line without its end", [](const std::string& t) { return t.size() - 1; }},
        {"cut inside a rename's line", [](const std::string& t) { return t.rfind("\nP\t") + 12; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRoot root;
        qvtest::InstallTree& tree = root.tree;
        tree.write(tree.sys("Colors.ini"), "[Quote]\nUp=red\nDown=green\n");
        std::vector<qvtermtest::ZipEntry> entries = SkinSix();
        entries.push_back({"Colors.ini", "[Quote]\nUp=orange\n"});
        const std::string journal =
            KilledAt(root, {"skin", Skin(root, tree.sys("1/1/Face.zip"), entries, 9), "committed"});
        ASSERT_FALSE(journal.empty());
        const std::string text = tree.read(journal);
        ASSERT_EQ(text.substr(text.size() - 2), "C\n");
        fs::resize_file(journal, c.cut(text));

        // The next logon brings another skin.
        EXPECT_EQ(qvterm::ApplySkinPackage(Skin(root, tree.sys("1/2/Face.zip"), {{"Face.xml", "<face/>"}})),
                  qvterm::PackageOutcome::Applied);
        EXPECT_EQ(PicturesInPlace(root), 0);
        char up[32] = {};
        GetPrivateProfileString("Quote", "Up", "", up, sizeof up, tree.sys("Colors.ini").c_str());
        EXPECT_STREQ(up, "red");
        EXPECT_EQ(SkinSerial(root), "<none>");
        EXPECT_EQ(JournalsLeft(root), 0);
        EXPECT_EQ(StagedLeft(root), 0);
    }
}

}  // namespace
