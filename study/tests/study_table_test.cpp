// The study table through its exported functions: loading, lookups, stepping, saving, marks and
// the write back with its safeguards (old files kept whole, damaged files kept as ".bak").
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/sys/path.h"
#include "study/study_info.h"
#include "study/tests/study_files_util.h"
#include "tests/support/failing_alloc.h"

namespace {

// Drives the study table through its exported functions and checks the two files it loads from and
// writes back to. The table belongs to the process and not to a test, so a test writes its files
// into a scratch folder and forces a fresh load before it saves, marks or steps through records.
// TAF_WriteTAStudyInfoFile without arguments sends the table to its files, while the overload with
// a path writes one given file. Problems met by the write back arrive in ReportCapture, and the
// files are then read again to see what was stored.
TAStudyInfo Study(const std::string& name, int32_t flags, const std::string& description = "") {
    TAStudyInfo r;
    r.name = name;
    r.description = description.empty() ? "about " + name : description;
    r.formula = "X:C;";
    r.flags = flags;
    return r;
}

// A failed ASSERT leaves only this helper, and the calling test runs on; ASSERT also needs a
// function returning void.
void WriteFile(const std::string& path, const std::vector<TAStudyInfo>& records) {
    std::string error;
    ASSERT_TRUE(TAF_WriteTAStudyInfoFile(path, records, error)) << error;
}

std::vector<std::string> Names(const std::vector<TAStudyInfo>& records) {
    std::vector<std::string> names;
    for (const TAStudyInfo& r : records) {
        names.push_back(r.name);
    }
    return names;
}

// This reader marks what it reads as a user study, even from the system file, so callers compare
// names or counts and not owner bits.
std::vector<TAStudyInfo> ReadFile(const std::string& path) {
    std::vector<TAStudyInfo> records;
    std::string error;
    EXPECT_TRUE(TAF_ReadTAStudyInfoFile(path, records, error)) << error;
    return records;
}

// Captures what the write back reports for the length of a test.
class ReportCapture {
public:
    ReportCapture() {
        SetStudyReportSink([this](const std::string& text) { texts.push_back(text); });
    }
    // The sink holds a pointer to this object, so it must be removed before the object goes.
    ~ReportCapture() { SetStudyReportSink(nullptr); }
    std::vector<std::string> texts;
};

// A folder with the two study files, loaded into the table by force.
class StudyTableTest : public ::testing::Test {
protected:
    void Load(const std::vector<TAStudyInfo>& sys, const std::vector<TAStudyInfo>& user) {
        WriteFile(dir.File("TAStudySys.dat"), sys);
        WriteFile(dir.File("TAStudyUse.dat"), user);
        // Force is needed because an earlier test in the process may have loaded the table from
        // its own folder, since deleted.
        ASSERT_TRUE(TAF_InitTAStudyInfo(Folder(), true));
    }
    std::string Folder() const { return dir.Path() + "\\"; }

    ScratchFolder dir;
    ReportCapture reports;
};

TEST_F(StudyTableTest, LoadsOnceListsByMaskAndFindsTheLaterOfTwoNames) {
    Load({Study("MA", STUDY_PLACE_MAIN), Study("KDJ", STUDY_PLACE_SUB), Study("XG", STUDY_SCREENING)},
         {Study("MA", STUDY_PLACE_MAIN, "mine")});
    // A second initialisation without force changes nothing, whatever folder it names.
    ScratchFolder other;
    WriteFile(other.File("TAStudySys.dat"), {Study("OTHER", 0)});
    EXPECT_TRUE(TAF_InitTAStudyInfo(other.Path() + "/", false));
    EXPECT_EQ(StudyTableFolder(), Folder());

    struct MaskCase {
        int mask;
        std::vector<std::string> names;
    };
    // Mask 0 lists all records; otherwise a record needs every bit of the mask. The last case
    // shows it: KDJ is a system study but lacks STUDY_PLACE_MAIN, and the user's MA has that bit
    // but is not a system study, so one MA remains. Names come in load order, system file first,
    // and duplicates stay.
    const std::vector<MaskCase> cases = {
        {0, {"MA", "KDJ", "XG", "MA"}},
        {STUDY_INDICATOR, {"MA", "KDJ", "MA"}},
        {STUDY_SCREENING, {"XG"}},
        {STUDY_USER, {"MA"}},
        {STUDY_SYSTEM | STUDY_PLACE_MAIN, {"MA"}},
    };
    for (const MaskCase& c : cases) {
        std::vector<TAStudyName> list = {{"stale", "stale"}};
        EXPECT_TRUE(TAF_GetTAStudyNameList(list, c.mask));
        std::vector<std::string> names;
        for (const TAStudyName& n : list) {
            names.push_back(n.name);
        }
        EXPECT_EQ(names, c.names) << "mask " << c.mask;
    }
    TAStudyInfo found;
    ASSERT_TRUE(TAF_GetTAStudyInfo("MA", found));
    EXPECT_EQ(found.description, "mine");
    EXPECT_EQ(found.flags, STUDY_PLACE_MAIN | STUDY_USER | STUDY_INDICATOR);
    EXPECT_FALSE(TAF_GetTAStudyInfo("ma", found));  // names are case-sensitive
    ASSERT_NE(TAF_GetTAStudyInfoPtr("KDJ"), nullptr);
    EXPECT_EQ(TAF_GetTAStudyInfoPtr("KDJ")->flags, STUDY_PLACE_SUB | STUDY_SYSTEM | STUDY_INDICATOR);
    EXPECT_EQ(TAF_GetTAStudyInfoPtr("NONE"), nullptr);

    // Both records of the name are written back, each to its own file.
    TAF_WriteTAStudyInfoFile();
    EXPECT_EQ(Names(ReadFile(dir.File("TAStudySys.dat"))), (std::vector<std::string>{"MA", "KDJ", "XG"}));
    EXPECT_EQ(Names(ReadFile(dir.File("TAStudyUse.dat"))), (std::vector<std::string>{"MA"}));
    EXPECT_TRUE(reports.texts.empty());
}

// A load that runs out of memory part way answers false and leaves the table it would have
// replaced whole: every name, the order and the folder.
TEST_F(StudyTableTest, ALoadThatFailsPartWayLeavesTheTableAsItWas) {
    Load({Study("MA", STUDY_PLACE_MAIN), Study("KDJ", STUDY_PLACE_SUB)}, {Study("MINE", STUDY_PLACE_SUB)});
    ScratchFolder other;
    std::vector<TAStudyInfo> many;
    // Forty records make the load allocate many times, so that some failures fall after part of
    // the new table is built.
    for (int i = 0; i < 40; ++i) {
        many.push_back(Study("NEW" + std::to_string(i), STUDY_PLACE_SUB));
    }
    WriteFile(other.File("TAStudySys.dat"), many);
    WriteFile(other.File("TAStudyUse.dat"), {Study("MA", STUDY_PLACE_MAIN, "other")});
    const std::string otherFolder = other.Path() + "/";

    bool loaded = false;
    // Fails the first allocation of the load, then the second, and so on. If a load made 500
    // allocations, runs 1 to 500 would each fail and run 501 would succeed, so each point of
    // failure is tried once. The upper bound only stops a loop that would never succeed.
    for (unsigned long n = 1; !loaded && n < 100000; ++n) {
        qvtest::FailNthAllocation(n);
        const bool answer = TAF_InitTAStudyInfo(otherFolder, true);
        const bool failed = qvtest::AllocationFailed();
        // Switched off before the checks, which allocate memory themselves.
        qvtest::FailNthAllocation(0);
        if (!failed) {
            EXPECT_TRUE(answer);
            loaded = true;
            break;
        }
        EXPECT_FALSE(answer) << "allocation " << n;
        std::vector<TAStudyName> list;
        TAF_GetTAStudyNameList(list, 0);
        std::vector<std::string> names;
        for (const TAStudyName& entry : list) {
            names.push_back(entry.name);
        }
        ASSERT_EQ(names, (std::vector<std::string>{"MA", "KDJ", "MINE"})) << "allocation " << n;
        TAStudyInfo mine;
        EXPECT_TRUE(TAF_GetTAStudyInfo("MINE", mine)) << "allocation " << n;
        EXPECT_EQ(StudyTableFolder(), Folder()) << "allocation " << n;
    }
    ASSERT_TRUE(loaded);
    TAStudyInfo record;
    EXPECT_TRUE(TAF_GetTAStudyInfo("NEW39", record));
    EXPECT_FALSE(TAF_GetTAStudyInfo("MINE", record));
    EXPECT_EQ(StudyTableFolder(), otherFolder);
}

TEST_F(StudyTableTest, NextAndPreviousWrapAndAnUnknownNameGivesTheFirst) {
    Load({Study("A", 0), Study("B", 0), Study("C", 0)}, {});
    struct StepCase {
        std::string from;
        bool forward;
        std::string to;
    };
    // From C the next wraps to A, and from A the previous wraps to C. An unknown name gives A in
    // both directions, so the previous of an unknown name is not the last.
    const std::vector<StepCase> cases = {
        {"A", true, "B"}, {"C", true, "A"},  {"A", false, "C"},
        {"B", false, "A"}, {"??", true, "A"}, {"??", false, "A"},
    };
    for (const StepCase& c : cases) {
        std::string name = c.from;
        EXPECT_TRUE(c.forward ? TAF_GetNextStudyName(name) : TAF_GetPrevStudyName(name));
        EXPECT_EQ(name, c.to) << c.from << (c.forward ? " next" : " prev");
    }
}

TEST_F(StudyTableTest, EmptyTableAnswersFalseAndWritesTwoHeaderOnlyFiles) {
    Load({}, {});
    std::string name = "A";
    EXPECT_FALSE(TAF_GetNextStudyName(name));
    EXPECT_FALSE(TAF_GetPrevStudyName(name));
    EXPECT_FALSE(TAF_DeleteTAStudyInfo("A", true));
    // Load already wrote two such files, so they are removed first; what exists afterwards came
    // from the write back.
    std::filesystem::remove(dir.File("TAStudySys.dat"));
    std::filesystem::remove(dir.File("TAStudyUse.dat"));
    TAF_WriteTAStudyInfoFile();
    EXPECT_EQ(ReadBytes(dir.File("TAStudySys.dat")).size(), 14u);
    EXPECT_EQ(ReadBytes(dir.File("TAStudyUse.dat")).size(), 14u);
}

TEST_F(StudyTableTest, SaveAppendsOrReplacesAndPointersSurviveAppends) {
    Load({Study("A", 0)}, {});
    // Kept across the saves below: the pointer must stay good while records are added and while
    // this one is replaced.
    const TAStudyInfo* a = TAF_GetTAStudyInfoPtr("A");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(TAF_SaveTAStudyInfo(Study("A", STUDY_USER, "changed"), false));
    EXPECT_EQ(a->description, "about A");
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(TAF_SaveTAStudyInfo(Study("N" + std::to_string(i), STUDY_USER), false));
    }
    EXPECT_EQ(TAF_GetTAStudyInfoPtr("A"), a);  // still the same record after the vector grew
    TAStudyInfo replaced = Study("A", STUDY_SYSTEM, "changed");
    replaced.deleted = true;
    EXPECT_TRUE(TAF_SaveTAStudyInfo(replaced, true));
    EXPECT_EQ(a->description, "changed");
    EXPECT_TRUE(a->deleted);  // the whole record, the mark included
    // N99 is the last of 101 records, so the step wraps to A, which kept its first place when it
    // was replaced.
    std::string name = "N99";
    EXPECT_TRUE(TAF_GetNextStudyName(name));
    EXPECT_EQ(name, "A");
    // A record the file could not hold is refused up front.
    TAStudyInfo big = Study("BIG", STUDY_USER);
    big.formula.assign(kStudyBodyMax, 'C');
    EXPECT_FALSE(TAF_SaveTAStudyInfo(big, false));
    EXPECT_EQ(TAF_GetTAStudyInfoPtr("BIG"), nullptr);
}

TEST_F(StudyTableTest, DeleteMarkHidesOnlyFromTheWriteBackAndKindBitsChooseTheFile) {
    Load({Study("S1", 0), Study("S2", 0)}, {Study("U1", 0)});
    // Carries neither STUDY_SYSTEM nor STUDY_USER, and the write back puts it in the user file.
    ASSERT_TRUE(TAF_SaveTAStudyInfo(Study("NEITHER", STUDY_INDICATOR), false));
    EXPECT_TRUE(TAF_DeleteTAStudyInfo("S2", true));
    EXPECT_TRUE(TAF_DeleteTAStudyInfo("U1", true));
    EXPECT_TRUE(TAF_DeleteTAStudyInfo("U1", false));  // restored before the write back
    EXPECT_FALSE(TAF_DeleteTAStudyInfo("NONE", true));
    std::vector<TAStudyName> list;
    TAF_GetTAStudyNameList(list, 0);
    EXPECT_EQ(list.size(), 4u);  // still listed
    TAStudyInfo s2;
    ASSERT_TRUE(TAF_GetTAStudyInfo("S2", s2));
    EXPECT_TRUE(s2.deleted);

    TAF_WriteTAStudyInfoFile();
    EXPECT_EQ(Names(ReadFile(dir.File("TAStudySys.dat"))), (std::vector<std::string>{"S1"}));
    const std::vector<TAStudyInfo> user = ReadFile(dir.File("TAStudyUse.dat"));
    EXPECT_EQ(Names(user), (std::vector<std::string>{"U1", "NEITHER"}));
    EXPECT_NE(TAF_GetTAStudyInfoPtr("S2"), nullptr);  // the table itself is unchanged

    // Read back as the table does: neither kind bit of the memory record went to the file.
    ASSERT_TRUE(TAF_InitTAStudyInfo(Folder(), true));
    TAStudyInfo neither;
    ASSERT_TRUE(TAF_GetTAStudyInfo("NEITHER", neither));
    EXPECT_EQ(neither.flags, STUDY_USER | STUDY_INDICATOR);
    // The marked record was left out of the file, so after the reload S2 is gone from the table
    // too.
    EXPECT_EQ(TAF_GetTAStudyInfoPtr("S2"), nullptr);
}

TEST_F(StudyTableTest, DamagedUserFileIsKeptAsBakBeforeTheFirstWriteBack) {
    WriteFile(dir.File("TAStudySys.dat"), {Study("S", 0)});
    WriteFile(dir.File("TAStudyUse.dat"), {Study("U1", 0), Study("U2", 0)});
    std::string damaged = ReadBytes(dir.File("TAStudyUse.dat"));
    damaged.resize(damaged.size() - 3);  // the second record cut short
    WriteBytes(dir.File("TAStudyUse.dat"), damaged);
    // A damaged file does not make the load fail; the records before the damage are used.
    ASSERT_TRUE(TAF_InitTAStudyInfo(Folder(), true));
    EXPECT_NE(TAF_GetTAStudyInfoPtr("U1"), nullptr);
    EXPECT_EQ(TAF_GetTAStudyInfoPtr("U2"), nullptr);

    TAF_WriteTAStudyInfoFile();
    EXPECT_TRUE(reports.texts.empty());
    EXPECT_EQ(ReadBytes(dir.File("TAStudyUse.dat.bak")), damaged);
    // Holds only what was loaded, which is why the damaged bytes had to be copied first.
    EXPECT_EQ(Names(ReadFile(dir.File("TAStudyUse.dat"))), (std::vector<std::string>{"U1"}));
    EXPECT_FALSE(std::filesystem::exists(dir.File("TAStudySys.dat.bak")));
    // Only before the first write back: the next one leaves the kept copy alone.
    WriteBytes(dir.File("TAStudyUse.dat.bak"), "kept");
    TAF_WriteTAStudyInfoFile();
    EXPECT_EQ(ReadBytes(dir.File("TAStudyUse.dat.bak")), "kept");
}

// The user's 50 studies, damaged, and then a damaged file of two: the second start keeps its copy
// beside the first one's, never over it.
TEST_F(StudyTableTest, EveryDamagedStartKeepsItsOwnCopy) {
    std::vector<TAStudyInfo> fifty;
    for (int i = 0; i < 50; ++i)
        fifty.push_back(Study("U" + std::to_string(i), 0));
    std::vector<std::string> damaged;
    // Each pass is one start: a forced load of a damaged file, then its first write back. The
    // first pass leaves its copy, with U49 cut short, in .bak. The second finds that name taken
    // and uses .bak2; there U1 is cut short, which leaves U0 alone in the file.
    for (const std::vector<TAStudyInfo>& file : {fifty, std::vector<TAStudyInfo>{fifty[0], fifty[1]}}) {
        WriteFile(dir.File("TAStudyUse.dat"), file);
        std::string bytes = ReadBytes(dir.File("TAStudyUse.dat"));
        bytes.resize(bytes.size() - 3);  // the last record cut short
        WriteBytes(dir.File("TAStudyUse.dat"), bytes);
        damaged.push_back(bytes);
        ASSERT_TRUE(TAF_InitTAStudyInfo(Folder(), true));
        TAF_WriteTAStudyInfoFile();
    }
    EXPECT_TRUE(reports.texts.empty());
    EXPECT_EQ(ReadBytes(dir.File("TAStudyUse.dat.bak")), damaged[0]) << "the 50 studies are still kept";
    EXPECT_EQ(ReadBytes(dir.File("TAStudyUse.dat.bak2")), damaged[1]);
    EXPECT_EQ(Names(ReadFile(dir.File("TAStudyUse.dat"))), (std::vector<std::string>{"U0"}));
}

TEST_F(StudyTableTest, DamagedFileThatCannotBeKeptIsNotWritten) {
    WriteFile(dir.File("TAStudySys.dat"), {Study("S", 0)});
    // The version byte 2 is refused, and at 16 bytes the file is longer than a header, so the
    // version and not the size stops the read.
    WriteBytes(dir.File("TAStudyUse.dat"), std::string("\x02garbage-version", 16));
    // Non-empty folders at every name a copy may take: the copy cannot be made, also for root.
    for (int n = 1; n <= qvp::kMaxKeptCopies; ++n)
        std::filesystem::create_directories(qvp::KeptCopyName(dir.File("TAStudyUse.dat"), n) + "/inside");
    ASSERT_TRUE(TAF_InitTAStudyInfo(Folder(), true));
    // Gives the user file something to write, so that unchanged bytes below mean the write was
    // held back.
    ASSERT_TRUE(TAF_SaveTAStudyInfo(Study("NEW", STUDY_USER), false));
    TAF_WriteTAStudyInfoFile();
    EXPECT_EQ(ReadBytes(dir.File("TAStudyUse.dat")), std::string("\x02garbage-version", 16));
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_NE(reports.texts[0].find("TAStudyUse.dat"), std::string::npos);
    EXPECT_EQ(Names(ReadFile(dir.File("TAStudySys.dat"))), (std::vector<std::string>{"S"}));
}

TEST_F(StudyTableTest, FailedWriteKeepsBothOldFilesAndIsReportedOnce) {
    TAStudyInfo password = Study("P", 0);
    password.password = "do-not-show";
    Load({Study("S", 0)}, {password});
    const std::string oldSys = ReadBytes(dir.File("TAStudySys.dat"));
    const std::string oldUser = ReadBytes(dir.File("TAStudyUse.dat"));
    TAStudyInfo longer = Study("S", STUDY_SYSTEM);
    // Above the 1024-byte file limit set below but within the body limit, so the save is accepted
    // and the write to disk fails.
    longer.formula.assign(4000, 'C');
    ASSERT_TRUE(TAF_SaveTAStudyInfo(longer, true));
    // A change for the user file too, so its old bytes show that the write back stopped after the
    // system file.
    ASSERT_TRUE(TAF_SaveTAStudyInfo(Study("U", STUDY_USER), false));

    // The file size limit fails the temporary file's write whoever runs the test.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Lowering the soft limit alone lets the process raise it again without privileges.
    small.rlim_cur = 1024;
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write fails
    // with an error the writer can report.
    const sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TAF_WriteTAStudyInfoFile();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);

    EXPECT_EQ(ReadBytes(dir.File("TAStudySys.dat")), oldSys);
    EXPECT_EQ(ReadBytes(dir.File("TAStudyUse.dat")), oldUser);  // not written after the failure
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_NE(reports.texts[0].find("TAStudySys.dat"), std::string::npos);
    EXPECT_EQ(reports.texts[0].find("do-not-show"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST(StudyTableFresh, NeverInitialisedTableWritesNothing) {
    // The threadsafe style starts the test program anew for the child, so a table loaded by
    // earlier tests is not inherited as it would be after a plain fork. The child then moves into
    // the scratch folder, where a file written under a relative path would be noticed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchFolder dir;
    // In a fresh process, where the table was never initialised.
    EXPECT_EXIT(
        {
            if (chdir(dir.Path().c_str()) != 0) {
                // Status 2 tells a failed chdir from a stray file or a folder name that is not
                // empty, which give 1.
                _exit(2);
            }
            TAF_WriteTAStudyInfoFile();
            const bool none = std::filesystem::is_empty(dir.Path());
            _exit(none && StudyTableFolder().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StudyTableTest, WorkersCopyAndListWhileTheUiThreadSavesAndMarks) {
    Load({Study("MA", 0), Study("KDJ", 0)}, {});
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                // Workers take a copy and not a pointer, because the main thread replaces MA in
                // place while they read.
                TAStudyInfo copy;
                if (!TAF_GetTAStudyInfo("MA", copy) || copy.name != "MA") {
                    ++faults;
                }
                std::vector<TAStudyName> list;
                TAF_GetTAStudyNameList(list, STUDY_INDICATOR);
                // MA and KDJ are indicators and stay listed even while KDJ is marked deleted, so
                // fewer than two means a half-changed table was seen.
                if (list.size() < 2) {
                    ++faults;
                }
                std::string name = "MA";
                TAF_GetNextStudyName(name);
            }
        });
    }
    // Each round appends, replaces and marks, and the appends make the table grow under the
    // readers. KDJ is marked on even rounds and restored on odd ones, so round 299 leaves it
    // unmarked.
    for (int i = 0; i < 300; ++i) {
        TAF_SaveTAStudyInfo(Study("U" + std::to_string(i), STUDY_USER | STUDY_INDICATOR), false);
        TAF_SaveTAStudyInfo(Study("MA", STUDY_SYSTEM | STUDY_INDICATOR, "v" + std::to_string(i)), true);
        TAF_DeleteTAStudyInfo("KDJ", i % 2 == 0);
    }
    TAF_WriteTAStudyInfoFile();
    stop = true;
    for (std::thread& t : workers) {
        t.join();
    }
    EXPECT_EQ(faults.load(), 0);
    // These are U0 to U299; replacing MA added no record, and MA belongs to the system file.
    EXPECT_EQ(ReadFile(dir.File("TAStudyUse.dat")).size(), 300u);
}

}  // namespace
