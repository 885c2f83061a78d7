// The line file: the writer against a reference written from the layout tables in Python, the
// round trip, damaged files read byte by byte, keys cut to their field, the empty file, and a
// failed write that keeps the file it would have replaced.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pane/internal/line_file.h"
#include "pane/tests/line_chart_fixture.h"
#include "platform/sys/path.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/checkout_paths.h"
#include "tests/support/install_tree.h"

namespace {

using qvpane::LineGroup;
using qvpane::LineRecord;

// 17 significant digits are enough for a double to survive the trip through text unchanged, so the
// Python side packs the same bits.
std::string PointArgs(const tagDrawLinePoint& p) {
    std::ostringstream out;
    out.precision(17);
    out << p.date << ' ' << p.time << ' ' << p.value << ' ' << p.position;
    return out.str();
}

// Bytes of a damaged file, put together field by field.
struct FileBytes {
    std::string bytes;
    // The field is 40 bytes whatever the key: "A" becomes one letter and 39 zero bytes. With
    // terminated false the padding is 'K', so the field holds no zero at all.
    FileBytes& Key(const std::string& key, bool terminated = true) {
        std::string field = key;
        field.resize(40, terminated ? '\0' : 'K');
        bytes += field;
        return *this;
    }
    // Copies the machine's own byte order, for record types as well as for group counts.
    FileBytes& I32(int32_t v) {
        bytes.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    // A record takes 56 bytes: type, undefined field, then two points of 24 bytes with date, time,
    // value and position. The second point has the next date and a position of 4.25 instead of
    // 3.25, so swapped points would show.
    FileBytes& Record(int32_t type, double value = 10.5, uint32_t date = 20240102) {
        I32(type).I32(0x55555555);  // the undefined field holds anything
        for (int point = 0; point < 2; ++point) {
            const uint32_t words[2] = {date + uint32_t(point), 150000};
            bytes.append(reinterpret_cast<const char*>(words), 8);
            const double values[2] = {value, 3.25 + point};
            bytes.append(reinterpret_cast<const char*>(values), 16);
        }
        return *this;
    }
    // A group takes 44 bytes for key and count plus 56 for each record, so types {1, 4} make 156.
    // Types are written unchecked, which lets a case plant bad ones.
    FileBytes& Group(const std::string& key, std::vector<int32_t> types) {
        Key(key).I32(int32_t(types.size()));
        for (int32_t t : types) {
            Record(t);
        }
        return *this;
    }
};

// Gives one string for keys, order and sizes together, such as "A(2) B(1) ", with the trailing
// space that the expected strings carry as well.
std::string Keys(const std::vector<LineGroup>& groups) {
    std::string out;
    for (const LineGroup& g : groups) {
        out += g.key + "(" + std::to_string(g.records.size()) + ") ";
    }
    return out;
}

TEST(LineFile, DamagedFilesKeepTheirGoodGroups) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::string bytes;
        std::string keys;
        bool whole;  // every byte read as written
    };
    // There are two degrees of damage. A bad type or a value that is not finite costs its record
    // alone: types {0, 5, 12, 7} leave two lines, and the group after them is still read. A count
    // that is negative or larger than the remaining bytes ends the reading there, keeping the
    // groups before it. In "cut record" B announces two records but has one and 30 bytes, and the
    // whole group goes. "cut header" adds 43 bytes, one short of a group's 44.
    const Case cases[] = {
        {"good", FileBytes().Group("A", {1, 4}).Group("B", {9}).bytes, "A(2) B(1) ", true},
        {"negative count", FileBytes().Group("A", {1}).Key("B").I32(-1).Record(1).bytes, "A(1) ", false},
        {"2^31 on a short file", FileBytes().Group("A", {1}).Key("B").I32(INT32_MIN).Record(1).bytes, "A(1) ", false},
        {"count beyond the bytes", FileBytes().Group("A", {1}).Key("B").I32(INT32_MAX).Record(1).bytes, "A(1) ",
         false},
        {"key without its zero", FileBytes().Key("", false).I32(1).Record(2).Group("B", {3}).bytes,
         std::string(39, 'K') + "(1) B(1) ", false},
        {"types 0 and 12", FileBytes().Group("A", {0, 5, 12, 7}).Group("B", {-3}).bytes, "A(2) B(0) ", false},
        {"NaN and infinity", FileBytes().Key("A").I32(3).Record(1, nan).Record(1, inf).Record(8).bytes, "A(1) ",
         false},
        {"cut record", FileBytes().Group("A", {1}).Group("B", {1, 1}).bytes.substr(0, 44 + 56 + 44 + 56 + 30), "A(1) ",
         false},
        {"cut header", FileBytes().Group("A", {1}).bytes + std::string(43, 'x'), "A(1) ", false},
        {"a group without lines", FileBytes().Group("A", {}).Group("B", {2}).bytes, "A(0) B(1) ", true},
        {"empty", "", "", true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a decoder that leaves the flag
        // untouched fails.
        bool whole = !c.whole;
        EXPECT_EQ(Keys(qvpane::DecodeLineFile(c.bytes, &whole)), c.keys) << c.what;
        EXPECT_EQ(whole, c.whole) << c.what;
    }
    // The records read keep their fields.
    const std::vector<LineGroup> good = qvpane::DecodeLineFile(FileBytes().Group("A", {4}).bytes);
    ASSERT_EQ(good.size(), 1u);
    const LineRecord& r = good[0].records[0];
    EXPECT_EQ(r.type, 4);
    EXPECT_EQ(r.start.date, 20240102u);
    EXPECT_EQ(r.end.date, 20240103u);
    EXPECT_EQ(r.start.time, 150000u);
    EXPECT_DOUBLE_EQ(r.start.value, 10.5);
    EXPECT_DOUBLE_EQ(r.end.position, 4.25);
}

TEST(LineFile, KeysAreCutToTheirFieldAtACharacterBoundary) {
    const std::string han = "\xD6\xD0";  // one GBK character
    struct Case {
        std::string key;
        std::string filed;
    };
    // The field has 40 bytes and the last must be zero, which leaves 39 for the key. 37 letters
    // and a two-byte character fit exactly; with 38 letters the character would be split, so it is
    // dropped whole and 38 bytes stay. Twenty characters take 40 bytes, and 19 of them, 38 bytes,
    // are kept.
    const Case cases[] = {
        {std::string(39, 'a'), std::string(39, 'a')},
        {std::string(45, 'a'), std::string(39, 'a')},
        {std::string(37, 'a') + han, std::string(37, 'a') + han},
        {std::string(38, 'a') + han, std::string(38, 'a')},
        {[&] { std::string s; for (int i = 0; i < 20; ++i) s += han; return s; }(),
         [&] { std::string s; for (int i = 0; i < 19; ++i) s += han; return s; }()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvpane::FileKey(c.key), c.filed) << c.key.size() << " bytes";
        const std::string bytes = qvpane::EncodeLineFile({{c.key, {LineRecord{1, {}, {}}}}});
        ASSERT_EQ(bytes.size(), 44u + 56u);
        // For a character dropped at the cut, this is the place where its first byte would
        // otherwise stand.
        EXPECT_EQ(bytes[c.filed.size()], '\0') << "the field ends with a zero byte";
        ASSERT_EQ(qvpane::DecodeLineFile(bytes).size(), 1u);
        EXPECT_EQ(qvpane::DecodeLineFile(bytes)[0].key, c.filed);
    }
}

TEST(LineFile, AKeyFiledTwiceKeepsItsLastGroup) {
    qvtest::TempFolder folder("qvpane");
    const std::string path = folder.path("QVDrawLine.ln");
    // A comes first with two lines and again, after B, with one of type 5. Merging the groups
    // would give three lines and keeping the first would give two; the expected size of 1 tells
    // them apart.
    qvtest::WriteFile(path, FileBytes().Group("A", {1, 2}).Group("B", {4}).Group("A", {5}).bytes);
    CQVDrawLineMan manager(path);
    ASSERT_NE(manager.GetLines("A"), nullptr);
    ASSERT_EQ(manager.GetLines("A")->size(), 1u);
    EXPECT_EQ(manager.GetLines("A")->at(0)->m_type, DRAWLINE_PERCENT);
    EXPECT_EQ(manager.GetKeyCount(), 2u);
    manager.RemoveAllLine("");
}

// Runs a manager on a file in a temporary folder with a chart window that draws into it. Several
// tests take the pair down and call SetUp again to act out a new program start on a prepared file.
class LineFileManager : public ::testing::Test {
protected:
    // The manager comes first because the chart is built on a reference to it. For the same reason
    // a test that ends them early destroys the window, then the chart, and the manager last.
    void SetUp() override {
        manager = std::make_unique<CQVDrawLineMan>(Path());
        manager->SetKLineFunc(panetest::BarCallback);
        chart = std::make_unique<panetest::CLineChartWnd>(*manager);
        ASSERT_TRUE(chart->CreateChart());
        manager->vSetChartType(chart.get(), CHART_KLINE);
    }
    void TearDown() override {
        // Tests that shut down by themselves have already reset the chart.
        if (chart) {
            chart->DestroyWindow();
        }
        driver.RunUntilIdle();
    }
    std::string Path() const { return folder.path("Dat/QVDrawLine.ln"); }
    // Today's lines of the library's log.
    std::string PaneLog() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(install.path("Log"))) {
            // A result of 0 from rfind with start position 0 means that the name begins with the
            // prefix.
            if (entry.path().filename().string().rfind("QVPANE-", 0) == 0) {
                all += qvtest::ReadFile(entry.path().string());
            }
        }
        return all;
    }
    // Draws a line as a user would, with press, move and release on the chart window. Type and
    // ready status are set anew for each line. Running the queue empty at the end lets the work
    // posted by the mouse finish before the test looks at lines or file.
    void DrawLine(DrawLineType type, CPoint from, CPoint to) {
        manager->ChangeDrawType(type);
        manager->ChangeDrawStatus(DRAWSTATUS_READY);
        driver.Press(chart->m_hWnd, from);
        driver.MoveTo(chart->m_hWnd, to);
        driver.Release(chart->m_hWnd, to);
        driver.RunUntilIdle();
    }

    // Members are destroyed from last to first: the chart before the manager it refers to, and the
    // manager, which writes its file when it ends, before the folders for the file and the log.
    qvtest::InstallTree install;  // the log lands in its Log folder
    qvtest::TempFolder folder{"qvpane"};
    qvp::HeadlessDriver driver;
    std::unique_ptr<CQVDrawLineMan> manager;
    std::unique_ptr<panetest::CLineChartWnd> chart;
};

TEST_F(LineFileManager, OneKeyWithTwoLinesMatchesTheReferenceAndReadsBack) {
    DrawLine(DRAWLINE_SEGMENT, {100, 100}, {160, 130});
    DrawLine(DRAWLINE_GOLDEN, {250, 80}, {400, 330});
    const CQVDrawLineMan::LineList& lines = *manager->GetLines(chart->key());
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(manager->SaveDrawLine());
    const std::string written = qvtest::ReadFile(Path());
    // One header of 44 bytes and two records of 56.
    EXPECT_EQ(written.size(), 156u);

    std::string command = "/usr/bin/python3 " + qvtest::SourceDir() + "/pane/tests/line_file_model.py '" +
                          folder.path("model.ln") + "' '" + chart->key() + "'";
    // Each line adds nine arguments: its type, then date, time, value and position for both
    // points.
    for (const auto& line : lines) {
        command += " " + std::to_string(line->m_type) + " " + PointArgs(line->m_dpStart) + " " +
                   PointArgs(line->m_dpEnd);
    }
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(written, qvtest::ReadFile(folder.path("model.ln"))) << "the writer and the reference differ";

    // Reads the reference's file instead of the manager's own, so the reader is checked against
    // bytes that the C++ writer did not produce.
    CQVDrawLineMan again(folder.path("model.ln"));
    const CQVDrawLineMan::LineList* read = again.GetLines(chart->key());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const CLineDrawer& a = *lines[i];
        const CLineDrawer& b = *read->at(i);
        EXPECT_EQ(a.m_type, b.m_type);
        EXPECT_FALSE(b.m_bSelected);
        // The comparison is bit for bit; a value rounded anywhere on the way to the file and back
        // would fail.
        EXPECT_EQ(std::memcmp(&a.m_dpStart, &b.m_dpStart, sizeof(tagDrawLinePoint)), 0) << "line " << i;
        EXPECT_EQ(std::memcmp(&a.m_dpEnd, &b.m_dpEnd, sizeof(tagDrawLinePoint)), 0) << "line " << i;
    }
    // Laid out on the same chart, the lines read back land on the pixels they were drawn at.
    CQVDrawLineMan third(folder.path("model.ln"));
    third.SetKLineFunc(panetest::BarCallback);
    // Reset takes top and bottom before first and last, while Layout in the drawing tests takes
    // first, top, last, bottom. All four are plain numbers here, so a mix-up would be easy to
    // miss.
    third.Reset(chart->key(), panetest::kChart, panetest::kTop, panetest::kBottom, panetest::kFirst, panetest::kLast);
    // x 250 can come back exactly because it is the left edge of a bar: bars are 10 pixels wide
    // and a date maps to its bar's left edge. An anchor at 254 would return as 250.
    EXPECT_EQ(third.GetLines(chart->key())->at(1)->m_ptStart.x, 250);
    EXPECT_EQ(third.GetLines(chart->key())->at(1)->m_ptStart.y, 80);
    EXPECT_EQ(third.GetLines(chart->key())->at(1)->m_ptEnd.y, 330);
    third.RemoveAllLine("");
}

TEST_F(LineFileManager, RemovingEveryLineThenShuttingDownWritesAnEmptyFile) {
    DrawLine(DRAWLINE_SEGMENT, {100, 100}, {160, 130});
    ASSERT_TRUE(manager->SaveDrawLine());
    EXPECT_EQ(qvtest::ReadFile(Path()).size(), 100u);
    manager->RemoveAllLine("");
    chart->DestroyWindow();
    chart.reset();
    // The end of the manager writes the file. With no groups left it has no bytes at all, not even
    // a header, yet it must exist and replace the 100 bytes saved before.
    manager.reset();
    EXPECT_TRUE(std::filesystem::exists(Path()));
    EXPECT_EQ(qvtest::ReadFile(Path()).size(), 0u);
}

TEST_F(LineFileManager, AFailedWriteKeepsTheOldFile) {
    // Logging is turned up before the failure, since the test looks for its message in the log.
    install.set_log_level(1);
    DrawLine(DRAWLINE_SEGMENT, {100, 100}, {160, 130});
    for (int i = 0; i < 4; ++i) {
        // The start moves 20 pixels for each line, so a press does not land on the start of an
        // earlier one.
        DrawLine(DRAWLINE_PERCENT, {100 + 20 * i, 200}, {300, 300});
    }
    const std::string before = qvtest::ReadFile(Path());
    // 44 + 5 x 56 = 324 bytes still fits below the limit of 330 set next.
    ASSERT_EQ(before.size(), 44u + 5u * 56u) << "each line was saved as it was drawn";
    // Files may not grow beyond 330 bytes: the file with the sixth line (380 bytes) cannot be
    // written, neither when it is drawn nor when asked for.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Lowering the soft limit alone leaves the hard one in place, so the process may raise it
    // again without special rights.
    small.rlim_cur = 330;
    // Growing a file past the limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with an error that the manager can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    DrawLine(DRAWLINE_PERCENT, {180, 200}, {300, 300});
    // The result is held until the limit is lifted. The limit applies to the whole process, so a
    // test report written to a file could be cut as well.
    const bool saved = manager->SaveDrawLine();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    // The failure touches the file alone: the sixth line stays in memory, and the save after the
    // limit is lifted writes it.
    EXPECT_EQ(manager->GetLines(chart->key())->size(), 6u);
    EXPECT_EQ(qvtest::ReadFile(Path()), before) << "the lines of the last save are kept";
    EXPECT_NE(PaneLog().find("drawn lines not saved"), std::string::npos) << "the failure is logged";
    EXPECT_TRUE(manager->SaveDrawLine());
    EXPECT_EQ(qvtest::ReadFile(Path()).size(), 44u + 6u * 56u);
}

// One damaged count stops the reader at its group: the file is kept whole as .bak before the
// first save replaces it (at the first change, or at the end when nothing changed), the damage
// is logged, and every change is on disk at once.
TEST_F(LineFileManager, ADamagedFileIsKeptAsBakAndChangesAreSavedAtOnce) {
    install.set_log_level(1);
    // The fixture has already started a manager. It has to end before the damaged file is put in
    // place, because its closing write would replace that file.
    chart->DestroyWindow();
    chart.reset();
    manager.reset();
    std::error_code ec;
    std::filesystem::remove(Path(), ec);
    FileBytes damaged;
    damaged.Group("A", {1, 4, 5});
    damaged.Key("B").I32(INT32_MAX);  // 147 lines follow the damaged count
    for (int i = 0; i < 147; ++i) {
        // The types run from 1 to 9 and are valid, so the count is the only damage.
        damaged.Record(1 + i % 9);
    }
    struct Case {
        const char* what;
        bool draw;
    };
    for (const Case c : {Case{"start and exit", false}, Case{"a line drawn", true}}) {
        SCOPED_TRACE(c.what);
        qvtest::WriteFile(Path(), damaged.bytes);
        // Clears the copy of the previous round, so that this round has to make its own.
        std::filesystem::remove(Path() + ".bak", ec);
        // Called by hand to start the manager on the file just written.
        SetUp();
        ASSERT_NE(manager->GetLines("A"), nullptr);
        EXPECT_EQ(manager->GetLines("A")->size(), 3u);
        EXPECT_NE(PaneLog().find("is damaged"), std::string::npos) << "the damage is logged";
        if (c.draw) {
            DrawLine(DRAWLINE_SEGMENT, {100, 100}, {160, 130});
            // Two groups, A with its three lines and the chart's key with one: 88 + 224 = 312
            // bytes. Nothing of B is in the new file, which is why the copy matters.
            EXPECT_EQ(qvtest::ReadFile(Path()).size(), 2u * 44 + 4u * 56) << "saved when drawn";
            EXPECT_EQ(qvtest::ReadFile(Path() + ".bak"), damaged.bytes);
        }
        chart->DestroyWindow();
        chart.reset();
        // In the round without a drawing this closing write is the first save, so the copy checked
        // below is made here.
        manager.reset();
        EXPECT_EQ(qvtest::ReadFile(Path() + ".bak"), damaged.bytes) << "the unread lines are kept";
        CQVDrawLineMan again(Path());
        EXPECT_EQ(again.GetLines("A")->size(), 3u);
    }
}

// A second damaged start never puts its copy over the first one's: the 50 lines the first
// damaged file held stay in .bak, the second file goes beside them, and the same damage once more
// makes no third copy.
TEST_F(LineFileManager, EveryDamagedStartKeepsItsOwnCopy) {
    install.set_log_level(1);
    chart->DestroyWindow();
    chart.reset();
    manager.reset();
    // B's count of -1 marks both files as damaged while A stays readable, with 50 lines in one and
    // 2 in the other, so the copies can be told apart.
    const std::string fifty = FileBytes().Group("A", std::vector<int32_t>(50, 1)).Key("B").I32(-1).bytes;
    const std::string two = FileBytes().Group("A", {1, 2}).Key("B").I32(-1).bytes;
    // The first start fills .bak, the second finds other content there and takes .bak2, and the
    // third finds its own bytes already kept.
    for (const std::string& damaged : {fifty, two, two}) {
        qvtest::WriteFile(Path(), damaged);
        SetUp();
        // The change forces a save, and with it the keeping of the damaged file.
        DrawLine(DRAWLINE_SEGMENT, {100, 100}, {160, 130});
        chart->DestroyWindow();
        chart.reset();
        manager.reset();
    }
    EXPECT_EQ(qvtest::ReadFile(Path() + ".bak"), fifty) << "the first damaged start's copy stays";
    EXPECT_EQ(qvtest::ReadFile(Path() + ".bak2"), two);
    EXPECT_FALSE(std::filesystem::exists(Path() + ".bak3"));
    CQVDrawLineMan again(Path());
    EXPECT_EQ(again.GetLines("A")->size(), 2u) << "the last start's two lines";
}

// A damaged file that cannot be kept (folders stand at every name a copy may take) is not
// written over.
TEST_F(LineFileManager, ADamagedFileThatCannotBeKeptIsNotReplaced) {
    install.set_log_level(1);
    chart->DestroyWindow();
    chart.reset();
    manager.reset();
    const std::string damaged = FileBytes().Group("A", {1}).Key("B").I32(-1).bytes;
    qvtest::WriteFile(Path(), damaged);
    for (int n = 1; n <= qvp::kMaxKeptCopies; ++n) {
        // The inner folder keeps the outer one from being empty, so a plain remove or rename
        // cannot clear the name for a copy.
        std::filesystem::create_directories(qvp::KeptCopyName(Path(), n) + "/keep");
    }
    SetUp();
    DrawLine(DRAWLINE_SEGMENT, {100, 100}, {160, 130});
    // Drawing the line has already tried to save; asking outright must be refused too, since a
    // save would lose the unread part of the file.
    EXPECT_FALSE(manager->SaveDrawLine());
    EXPECT_EQ(qvtest::ReadFile(Path()), damaged);
    EXPECT_NE(PaneLog().find("could not be kept as .bak"), std::string::npos);
    chart->DestroyWindow();
    chart.reset();
    manager.reset();
    EXPECT_EQ(qvtest::ReadFile(Path()), damaged) << "nor at the end";
}

}  // namespace

namespace {

// The program's manager: made on first use from <install>/Dat/QVDrawLine.ln (the folder spelt
// "DAT" in the program and "Dat" on disk), written back when the library unloads.
TEST(ProcessLineManager, ReadsOnFirstUseAndWritesAtUnload) {
    qvtest::TempFolder root("qvpane-install");
    std::filesystem::create_directories(root.path("Bin"));
    qvtest::WriteFile(root.path("Dat/QVDrawLine.ln"), FileBytes().Group("A", {1, 2}).Group("B", {4}).bytes);
    // Starts the probe as a separate process each time, since the process-wide manager reads its
    // file once, on first use, and writes it when the process ends. Returns what the probe
    // printed.
    auto run = [&](const std::string& args) {
        const std::string command =
            qvtest::TestPluginDir() + "/pane_line_probe '" + root.path() + "' " + args;
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[64];
        // Longer output arrives in pieces of up to 63 characters and is joined here; if the pipe
        // did not open, the loop is skipped.
        while (pipe && std::fgets(buffer, sizeof(buffer), pipe)) {
            out += buffer;
        }
        // pclose waits for the probe to end, so its closing write is done before the caller reads
        // the file. A failed start counts as -1 and fails like a nonzero exit status.
        EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << command;
        return out;
    };
    EXPECT_EQ(run("list A"), "2\n");
    EXPECT_EQ(run("list B"), "1\n");
    // The two runs so far only listed lines, yet each wrote the file at its end; 88 + 168 = 256
    // bytes shows that nothing was lost.
    EXPECT_EQ(qvtest::ReadFile(root.path("Dat/QVDrawLine.ln")).size(), 2u * 44 + 3u * 56) << "written back whole";
    run("remove A");
    EXPECT_EQ(run("list A"), "0\n");
    EXPECT_EQ(run("list B"), "1\n");
    // The removed key leaves no empty group behind: what remains is B's header and its one record.
    EXPECT_EQ(qvtest::ReadFile(root.path("Dat/QVDrawLine.ln")).size(), 44u + 56u);
    // A fresh install without a Dat folder: no lines, and the folder made as the install spells it.
    std::filesystem::remove_all(root.path("Dat"));
    EXPECT_EQ(run("list A"), "0\n");
    EXPECT_TRUE(std::filesystem::exists(root.path("Dat/QVDrawLine.ln")));
    EXPECT_EQ(qvtest::ReadFile(root.path("Dat/QVDrawLine.ln")).size(), 0u);
}

}  // namespace
