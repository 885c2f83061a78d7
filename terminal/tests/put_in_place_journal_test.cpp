// Journals that no put-in-place wrote, put in Dat/PutInPlace as a local program could: the next
// recovery does nothing they ask beyond what a put-in-place of the install root may do (its own
// stagings beside targets below the root, reached through real folders, and Version.ini's serials
// and file versions, never lowered), removes them with a log line, and reads none past the bound.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/sys/package_signature.h"
#include "platform/sys/profile.h"
#include "terminal/internal/put_in_place_journal.h"
#include "terminal/internal/staged_files.h"
#include "terminal/tests/test_packages.h"
#include "tests/support/install_tree.h"

namespace {

namespace fs = std::filesystem;

// The id appears twice in a valid journal: in front of the journal's name (4242.0.journal) and in
// the tail of each staging it names. A staging ending in .4243.tmp.staged under that same journal
// name is refused, so JournalPath's default name and kTail have to change together.
constexpr long kPid = 4242;
const std::string kTail = "." + std::to_string(kPid) + ".tmp.staged";
using qvtermtest::Ini;


// Every file below folder with its bytes (a link as "-> where it points").
std::map<std::string, std::string> Files(const std::string& folder) {
    // Keyed by path relative to folder and sorted by the map, so two snapshots compare equal
    // whatever order the directory is read in. Folders, pipes and other special files get no
    // entry, and linked folders are listed but not entered.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string rel = fs::relative(e.path(), folder).string();
        // Asked before is_regular_file, which follows links: a link to a plain file would
        // otherwise be recorded with its target's bytes and a changed link could go unnoticed.
        if (e.is_symlink()) {
            files[rel] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            files[rel] = qvtest::InstallTree::read(e.path().string());
        }
    }
    return files;
}

// Each test calls Reset, plants a journal, runs RecoverPutInPlace once and compares files, record
// and log with what stood before. The members are public because the cases' lambdas reach them
// through a reference to this base class, which protected access would not allow from a test's
// derived class.
class PutInPlaceJournalTest : public ::testing::Test {
public:
    void SetUp() override { qvtermtest::LogWarnings(root_); }

    void TearDown() override { fs::remove_all(Beside()); }

    // A folder beside the install root whose name begins with the root's.
    std::string Beside(const std::string& relative = {}) const {
        // For a root /tmp/x this gives /tmp/x-beside/victim.txt, which begins with the root's text
        // without lying below it. A check that compares bare prefixes would accept it; one that
        // compares whole path components does not.
        return root_.root() + "-beside" + (relative.empty() ? "" : "/" + relative);
    }

    // Brings the one root shared by a test's rounds back to the same start, so that no round sees
    // what an earlier one planted. Whatever a round plants in a new place has to be cleared here
    // too.
    void Reset() {
        fs::remove_all(Beside());
        fs::remove_all(root_.path("Dat/PutInPlace"));
        fs::create_directories(root_.path("Dat/PutInPlace"));
        fs::remove_all(root_.sys("res"));
        // Removes the link itself, not the folder outside that it points to.
        fs::remove(root_.sys("linked"));
        // The stagings for these two targets lie directly in the Sys folder, where removing res
        // does not reach them. The one planted through res/../VSptScheme.xml ends up here as well.
        for (const char* planted : {"VSptScheme.xml", "Version.ini"}) {
            fs::remove(root_.sys(planted + kTail));
        }
        fs::remove_all(outside_.path());
        fs::create_directories(outside_.path());
        // The values the planted entries are measured against: SKIN 7, REFRESH 4 and FILE0 6.0
        // must never go down, and ProductID 17 belongs to a section no journal may write.
        root_.write(root_.sys("Version.ini"),
                    "[SYSTEM]\nProductID=17\n[PACKAGE_SERIAL]\nSKIN=7\nREFRESH=4\n[FILE_VERTION]\nFILE0=6.0\n");
        root_.write(root_.sys("VSptScheme.xml"), "mine");
        root_.write(root_.sys("QVSock.ini"), "[CONNECT]\nSERVER_IP_1=10.0.0.1\n");
        root_.write(root_.sys("res/logo.bmp"), "BM-old");
        root_.write(outside_.path("victim.txt"), "the user's elsewhere");
    }
    // A staging of process kPid for target, holding bytes: its rename line, as a put-in-place
    // writes it.
    std::vector<std::string> Planted(const std::string& target, const std::string& bytes = "planted") {
        // The staging is written first because its identity is taken in the next statement. The
        // fields are the mark, the staging, the target, the target's identity before the rename,
        // and the staging's identity, which the target has once the rename is made. Tests alter
        // single fields by index to break or fake a rename.
        root_.write(target + kTail, bytes);
        return {"P", target + kTail, target, qvterm::FileIdentity(target), qvterm::FileIdentity(target + kTail)};
    }
    // Joins fields with tabs and ends each line with a newline: {"R", "-", "PACKAGE_SERIAL",
    // "SKIN", "9"} becomes R, -, PACKAGE_SERIAL, SKIN and 9 with a tab between each. Nothing is
    // escaped here, so a case that wants line breaks inside a value writes them as %0A itself.
    std::string Journal(const std::vector<std::vector<std::string>>& lines) const {
        std::string text = qvterm::kJournalFirstLine;
        for (const auto& f : lines) {
            std::string line;
            for (size_t i = 0; i < f.size(); ++i) {
                line += (i ? "\t" : "") + f[i];
            }
            text += line + "\n";
        }
        return text;
    }
    std::string JournalPath(const std::string& name = "4242.0.journal") const {
        return root_.path("Dat/PutInPlace/" + name);
    }
    // A binding journal of these lines, named name.
    void Binding(std::vector<std::vector<std::string>> lines, const std::string& name = "4242.0.journal") {
        // The binding line has to come last, which is why callers leave it out and the lines are
        // taken by value. Cases that need a journal that does not bind, such as those listing only
        // a staging, write Journal's text directly instead.
        lines.push_back({"C"});
        root_.write(JournalPath(name), Journal(lines));
    }
    // A binding journal that puts a staging in place at logo.bmp and records entries in record_file.
    void Recording(const std::string& record_file, const std::vector<std::vector<std::string>>& entries) {
        // Keeps the order record file, renames, entries, binding line. The rename is a valid one,
        // so a refusal comes from record_file or the entries. An entry whose second field is "0"
        // belongs to that one rename, counted from zero; serials carry "-" there.
        std::vector<std::vector<std::string>> lines = {{"F", record_file}, Planted(root_.sys("res/logo.bmp"))};
        lines.insert(lines.end(), entries.begin(), entries.end());
        Binding(lines);
    }

    qvtest::InstallTree root_;
    qvtest::TempFolder outside_{"qvoutside"};
};

TEST_F(PutInPlaceJournalTest, AJournalThatBreaksTheRulesIsRemovedWithNothingOfItDone) {
    // Each case departs from a valid journal in one respect, and the logged text shows which rule
    // stopped it. The checks after the recovery are the same for all cases, so a new case is
    // covered by them only if what it aims at is among the files and keys they read.
    struct Case {
        const char* name;
        // Plants the journal (and what it names), answers nothing.
        std::function<void(PutInPlaceJournalTest&)> plant;
        const char* logged;
        // Set only for the case of lowered values, whose form is valid: the rename is made and
        // logo.bmp reads "planted", while SKIN 0 under 7, REFRESH 0 under 4 and FILE0 1.0 under
        // 6.0 are each left out of the record.
        bool finished = false;  // a journal keeping the rules: logo.bmp put in place
    } cases[] = {
        {"a record file outside the install root",
         [](PutInPlaceJournalTest& t) {
             t.Recording(t.outside_.path("evil.ini"), {{"R", "-", "PACKAGE_SERIAL", "SKIN", "9"}});
         },
         "a record file other than"},
        {"a record file of the tree other than Version.ini",
         [](PutInPlaceJournalTest& t) {
             t.Recording(t.root_.sys("QVSock.ini"), {{"R", "-", "PACKAGE_SERIAL", "SKIN", "9"}});
         },
         "a record file other than"},
        {"an entry of another section",
         [](PutInPlaceJournalTest& t) {
             t.Recording(t.root_.sys("Version.ini"), {{"R", "-", "SYSTEM", "ProductID", "18"}});
         },
         "an entry a put-in-place does not record"},
        {"a value that would add lines to the record",
         [](PutInPlaceJournalTest& t) {
             t.Recording(t.root_.sys("Version.ini"), {{"R", "0", "FILE_VERTION", "FILE0", "7%0A[SYSTEM]%0AProductID=18"}});
         },
         "an entry a put-in-place does not record"},
        {"serials and versions set back",
         [](PutInPlaceJournalTest& t) {
             t.Recording(t.root_.sys("Version.ini"), {{"R", "-", "PACKAGE_SERIAL", "SKIN", "0"},
                                                      {"R", "-", "PACKAGE_SERIAL", "REFRESH", "0"},
                                                      {"R", "0", "FILE_VERTION", "FILE0", "1.0"}});
         },
         "[PACKAGE_SERIAL] SKIN=0 not recorded, it would lower 7", true},
        {"a rename outside the install root",
         [](PutInPlaceJournalTest& t) {
             t.Binding({t.Planted(t.outside_.path("victim.txt"))});
         },
         "a rename a put-in-place does not make"},
        {"a rename through a parent step",
         [](PutInPlaceJournalTest& t) {
             t.Binding({t.Planted(t.root_.sys("res/../VSptScheme.xml"))});
         },
         "a rename a put-in-place does not make"},
        {"a rename through a link",
         [](PutInPlaceJournalTest& t) {
             fs::create_directory_symlink(t.outside_.path(), t.root_.sys("linked"));
             t.Binding({t.Planted(t.root_.sys("linked/victim.txt"))});
         },
         "a link or no folder stands on the way to"},
        {"a rename over Version.ini",
         [](PutInPlaceJournalTest& t) {
             t.Binding({t.Planted(t.root_.sys("Version.ini"))});
         },
         "a rename a put-in-place does not make"},
        {"a rename into the journals' folder",
         [](PutInPlaceJournalTest& t) {
             t.Binding({t.Planted(t.root_.path("Dat/PutInPlace/4242.1.journal"))});
         },
         "a rename a put-in-place does not make"},
        {"a staging of another process",
         [](PutInPlaceJournalTest& t) {
             auto p = t.Planted(t.root_.sys("VSptScheme.xml"));
             p[1] = t.root_.sys("VSptScheme.xml.4243.tmp.staged");
             t.Binding({p});
         },
         "a rename a put-in-place does not make"},
        {"a staging outside the install root",
         [](PutInPlaceJournalTest& t) {
             t.root_.write(t.outside_.path("victim.txt" + kTail), "the user's too");
             t.root_.write(t.JournalPath(), t.Journal({{"S", t.outside_.path("victim.txt" + kTail)}}));
         },
         "a staging a put-in-place does not make"},
        {"a rename into a folder whose name begins with the root's",
         [](PutInPlaceJournalTest& t) {
             t.root_.write(t.Beside("victim.txt"), "the user's beside");
             t.Binding({t.Planted(t.Beside("victim.txt"))});
         },
         "a rename a put-in-place does not make"},
        {"a staging in a folder whose name begins with the root's",
         [](PutInPlaceJournalTest& t) {
             t.root_.write(t.Beside("victim.txt" + kTail), "the user's beside");
             t.root_.write(t.JournalPath(), t.Journal({{"S", t.Beside("victim.txt" + kTail)}}));
         },
         "a staging a put-in-place does not make"},
        {"an entry the record would not read back whole",
         [](PutInPlaceJournalTest& t) {
             t.Recording(t.root_.sys("Version.ini"), {{"R", "0", "FILE_VERTION", "FILE0", "7\x7f"}});
         },
         "an entry a put-in-place does not record"},
        {"a file listed as added that its rename does not put in place",
         [](PutInPlaceJournalTest& t) {
             t.Recording(t.root_.sys("Version.ini"),
                         {{"R", "0", "SKIN_ADDED", "Sys/VSptScheme.xml", qvp::ContentDigest("mine")}});
         },
         "a file listed as added that its rename does not put in place"},
        {"a line no put-in-place writes",
         [](PutInPlaceJournalTest& t) {
             t.Binding({t.Planted(t.root_.sys("res/logo.bmp")), {"D", "x"}});
         },
         "a line a put-in-place does not write there"},
        {"no journal at all",
         [](PutInPlaceJournalTest& t) { t.root_.write(t.JournalPath(), "rename everything\n"); },
         "it is no put-in-place journal"},
        {"a pipe at a journal's name",
         [](PutInPlaceJournalTest& t) { ASSERT_EQ(::mkfifo(t.JournalPath().c_str(), 0600), 0); },
         "it is no plain file"},
        {"a link at a journal's name",
         [](PutInPlaceJournalTest& t) { fs::create_symlink(t.outside_.path("victim.txt"), t.JournalPath()); },
         "it is no plain file"},
        {"a journal whose name carries no process id",
         [](PutInPlaceJournalTest& t) {
             t.Binding({t.Planted(t.root_.sys("res/logo.bmp"))}, "rename.journal");
         },
         "its name carries no process id"},
        {"larger than any put-in-place writes",
         [](PutInPlaceJournalTest& t) {
             t.Binding({t.Planted(t.root_.sys("res/logo.bmp"))});
             fs::resize_file(t.JournalPath(), qvterm::kMaxJournalBytes + 1);
         },
         "more than a put-in-place writes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.plant(*this);
        // Taken after planting, so the stagings planted outside are part of what must stay. A
        // recovery that renamed or removed one of them would make the later comparison fail.
        const auto outside = Files(outside_.path());
        auto beside_files = [this] {
            // The folder exists only in the cases that plant something there, and iterating a
            // missing folder throws. An empty map stands for its absence, so a recovery that
            // created it with a file inside would show up too.
            return fs::exists(Beside()) ? Files(Beside()) : std::map<std::string, std::string>();
        };
        const auto beside = beside_files();
        // The log grows over all cases and several expect the same text. Searching only past this
        // length keeps an earlier case's line from satisfying a later one.
        const size_t logged = qvtermtest::MainLog(root_).size();

        // A refused journal counts as dealt with, just like a finished one, hence 1 in every case.
        // For the pipe case, a recovery that opened it for reading and waited for a writer would
        // hang here rather than fail.
        EXPECT_EQ(qvterm::RecoverPutInPlace(), 1);

        // Only the extension is looked at, since other files may stay in this folder. The staging
        // planted here for 4242.1.journal ends in .staged and is passed over, but had its rename
        // been made, the new journal would be found.
        for (const auto& e : fs::directory_iterator(root_.path("Dat/PutInPlace"))) {
            EXPECT_NE(e.path().extension(), ".journal") << "the journal is removed";
        }
        EXPECT_NE(qvtermtest::MainLog(root_).substr(logged).find(c.logged), std::string::npos)
            << qvtermtest::MainLog(root_).substr(logged);
        EXPECT_EQ(Files(outside_.path()), outside) << "nothing outside the install root changes";
        EXPECT_EQ(beside_files(), beside) << "nothing beside the install root changes";
        EXPECT_TRUE(qvtermtest::ListedAdded(root_.sys("Version.ini")).empty());
        EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml")), "mine");
        EXPECT_EQ(Ini(root_.sys("QVSock.ini"), "PACKAGE_SERIAL", "SKIN"), "<none>");
        const std::string version = root_.sys("Version.ini");
        // Two cases aim at this key: one with an entry for its section, the other with a file
        // version whose encoded line breaks would start a new [SYSTEM] section.
        EXPECT_EQ(Ini(version, "SYSTEM", "ProductID"), "17");
        EXPECT_EQ(Ini(version, "PACKAGE_SERIAL", "SKIN"), "7") << "never set back";
        EXPECT_EQ(Ini(version, "PACKAGE_SERIAL", "REFRESH"), "4");
        EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE0"), "6.0");
        // Many refused journals also hold a perfectly good rename of logo.bmp, some of them before
        // the offending line. The old bytes prove that the whole journal is judged before its
        // first rename, not line by line as it is carried out.
        EXPECT_EQ(root_.read(root_.sys("res/logo.bmp")), c.finished ? "planted" : "BM-old");
    }
}

// A journal that breaks the rules after listing its stagings (one an earlier build wrote, whose
// renames read otherwise): the stagings it listed as a put-in-place makes them go with it, so
// that none stays for good; nothing else of it is done.
TEST_F(PutInPlaceJournalTest, TheStagingsABrokenJournalListedGoWithIt) {
    Reset();
    const std::string logo = root_.sys("res/logo.bmp");
    const std::string layout = root_.sys("VSptScheme.xml");
    root_.write(logo + kTail, "BM-new");
    root_.write(layout + kTail, "<skin's layout/>");
    fs::create_directory_symlink(outside_.path(), root_.sys("linked"));
    root_.write(outside_.path("victim.txt" + kTail), "the user's elsewhere, named like a staging");
    // The three stagings come before the first line that breaks the form: the renames lack both
    // identities, having three fields where Planted gives five. The binding line at the end does
    // not rescue it.
    root_.write(JournalPath(), Journal({{"S", logo + kTail},
                                        {"S", layout + kTail},
                                        {"S", root_.sys("linked/victim.txt") + kTail},
                                        {"F", root_.sys("Version.ini")},
                                        {"P", logo + kTail, logo},
                                        {"P", layout + kTail, layout},
                                        {"R", "-", "PACKAGE_SERIAL", "SKIN", "9"},
                                        {"C"}}));
    const auto outside = Files(outside_.path());
    const size_t logged = qvtermtest::MainLog(root_).size();

    EXPECT_EQ(qvterm::RecoverPutInPlace(), 1);

    EXPECT_FALSE(fs::exists(JournalPath()));
    const std::string log = qvtermtest::MainLog(root_).substr(logged);
    // Two of the three listed are counted: the third is reached through the linked folder, so it
    // is neither removed nor reported as removed.
    EXPECT_NE(log.find("a line a put-in-place does not write there (2 staged files it listed removed)"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(logo + kTail));
    EXPECT_FALSE(fs::exists(layout + kTail));
    EXPECT_EQ(Files(outside_.path()), outside) << "nothing is removed through a link";
    EXPECT_EQ(root_.read(logo), "BM-old");
    EXPECT_EQ(root_.read(layout), "mine");
    // The journal asked for 9, which is above 7, so it is the refusal of the journal and not the
    // rule against lowering that keeps the old serial.
    EXPECT_EQ(Ini(root_.sys("Version.ini"), "PACKAGE_SERIAL", "SKIN"), "7");
}

// A journal each of whose renames reads as made before the recovery, which finds none of its
// stagings: one planted with the identities the files have now reads so. Nothing of what it would
// record is (serials raised past any the vendor can sign, a file version raised over the file in
// place, a shipped picture listed as the last skin's for the next skin to take away); the same
// journal with its staging there to rename is finished with its record.
TEST_F(PutInPlaceJournalTest, AJournalWhoseRenamesAllReadAsMadeRecordsNothing) {
    // The largest value an unsigned 64-bit number holds. It lies above both recorded serials, so
    // the rule against lowering cannot be what keeps it out.
    const std::string top = "18446744073709551615";
    // The round with the staging present is the control: the same entries are then recorded, which
    // shows they are acceptable in themselves and that the other round records nothing because of
    // its rename alone.
    for (const bool staging_there : {true, false}) {
        SCOPED_TRACE(staging_there ? "its staging there" : "every rename reads as made");
        Reset();
        const std::string logo = root_.sys("res/logo.bmp");
        // Staged with the bytes logo.bmp already has, so the digest in the SKIN_ADDED entry fits
        // the file in both rounds, and the picture reads the same at the end whether or not the
        // rename took place.
        std::vector<std::string> rename = Planted(logo, "BM-old");
        // Forges a finished rename: no staging is left, no earlier target is claimed ("-"), and
        // the identity expected after the rename is the one the shipped logo.bmp has now.
        if (!staging_there) {
            fs::remove(logo + kTail);
            rename[3] = "-";
            rename[4] = qvterm::FileIdentity(logo);
        }
        Binding({{"F", root_.sys("Version.ini")},
                 rename,
                 {"R", "-", "PACKAGE_SERIAL", "SKIN", top},
                 {"R", "-", "PACKAGE_SERIAL", "REFRESH", top},
                 {"R", "0", "FILE_VERTION", "FILE0", "99"},
                 {"R", "0", "SKIN_ADDED", "Sys/res/logo.bmp", qvp::ContentDigest("BM-old")}});
        const size_t logged = qvtermtest::MainLog(root_).size();

        EXPECT_EQ(qvterm::RecoverPutInPlace(), 1);

        const std::string version = root_.sys("Version.ini");
        // With the staging there, both serials rise to the top value, FILE0 goes from 6.0 to 99
        // and one added file is listed. Without it, the record keeps 7, 4 and 6.0 and lists none.
        EXPECT_EQ(Ini(version, "PACKAGE_SERIAL", "SKIN"), staging_there ? top : "7");
        EXPECT_EQ(Ini(version, "PACKAGE_SERIAL", "REFRESH"), staging_there ? top : "4");
        EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE0"), staging_there ? "99" : "6.0");
        EXPECT_EQ(qvtermtest::ListedAdded(version).size(), staging_there ? 1u : 0u);
        EXPECT_FALSE(fs::exists(JournalPath()));
        if (!staging_there) {
            const std::string log = qvtermtest::MainLog(root_).substr(logged);
            EXPECT_NE(log.find("nothing recorded, each of its renames reads as made"), std::string::npos) << log;
        }
        EXPECT_EQ(root_.read(logo), "BM-old");
    }
}

}  // namespace
