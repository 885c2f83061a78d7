// The install folder layout on a temporary install root.
#include "base/folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/path.h"
#include "tests/support/install_tree.h"

namespace fs = std::filesystem;

// Checks the paths the folder functions answer and what those calls leave on disk, with a
// temporary install tree in nearly every test. The main folder comes from the install root when
// one is set and otherwise from the program folder, and the kind, market and name folders are
// built below it. Calls meant for writing create what they answer, while the ForRead variants
// leave the last folder unmade. Both root settings outlive a test, so a test that changes them has
// to put them back at its end.
TEST(Folders, MainFolderIsTheProgramFolderOrTheParentOfBin) {
    qvtest::InstallTree install;
    struct Case {
        std::string program_dir;
        std::string main;
        std::string bin;
    };
    const std::string r = install.root();
    // A last component "Bin" in any letter case is taken off to get the main folder, but the bin
    // path keeps its spelling. Any other program folder, such as Tools, serves as both. The parent
    // of "/Bin" is "/", not an empty string.
    const Case cases[] = {
        {r + "/App/Bin", r + "/App", r + "/App/Bin"},
        {r + "/App/BIN", r + "/App", r + "/App/BIN"},
        {r + "/App/Tools", r + "/App/Tools", r + "/App/Tools"},
        {"/Bin", "/", "/Bin"},
    };
    for (const Case& c : cases) {
        qvp::SetProgramDirForTests(c.program_dir);
        // An empty install root hands the decision to the program folder.
        qvSetInstallRoot("");
        EXPECT_EQ(qvGetMainPath(), c.main) << c.program_dir;
        EXPECT_EQ(qvGetBinPath(), c.bin) << c.program_dir;
    }
    // The last case left the main folder at "/". The program folder goes back into the temporary
    // tree before qvGetSysPath creates a folder.
    qvp::SetProgramDirForTests(r + "/App/Bin");
    qvSetInstallRoot("");
    EXPECT_EQ(qvGetSysPath(0), r + "/App/Sys");
    EXPECT_TRUE(fs::is_directory(r + "/App/Sys"));
    // Restores the settings for the tests that follow in the same process.
    qvp::SetProgramDirForTests("");
    qvSetInstallRoot(qvtest::DefaultInstallRoot());
}

TEST(Folders, InstallRootSetByTestsWins) {
    qvtest::InstallTree install;
    EXPECT_EQ(qvGetMainPath(), install.root());
    EXPECT_EQ(qvGetBinPath(), install.path("Bin"));
    EXPECT_TRUE(fs::is_directory(install.path("Bin")));
}

TEST(Folders, EveryKindLiesWhereTheLayoutSaysAndIsCreatedOnFirstUse) {
    qvtest::InstallTree install;
    struct Case {
        // This pointer type also selects the overload that takes only a market, for the kinds that
        // have one with a name as well.
        std::string (*get)(const unsigned char&);
        const char* market0;
    };
    // The three news index kinds share the folder Dat/Info/Cat.
    const Case cases[] = {
        {qvGetDBPath, "DB"},
        {qvGetSysPath, "Sys"},
        {qvGetLogPath, "Log"},
        {qvGetDatPath, "Dat"},
        {qvGetMemoryPath, "Dat/Memory"},
        {qvGetTickPath, "Dat/Tick"},
        {qvGetOBOTickPath, "Dat/OBOTick"},
        {qvGetMinFilePath, "Dat/Min"},
        {qvGetTmkFilePath, "Dat/Tmk"},
        {qvGetHistoryPath, "Dat/History"},
        {qvGetOrderDetailPath, "Dat/OrderDetail"},
        {qvGetSignalPath, "Dat/Signal"},
        {qvGetRankPath, "Dat/Rank"},
        {qvGetNewsCatIdxPath, "Dat/Info/Cat"},
        {qvGetNewsBizIdxPath, "Dat/Info/Cat"},
        {qvGetNewsSymIdxPath, "Dat/Info/Cat"},
        {qvGetNewsHeadLinePath, "Dat/Info/Hdl"},
        {qvGetNewsStoryPath, "Dat/Info/Story"},
        {qvGetFileDownloadSysPath, "FileDownload/Sys"},
    };
    for (const Case& c : cases) {
        // A market first, so the kind's own folder is made on the way.
        EXPECT_EQ(c.get(0x2B), install.path(c.market0) + "/002B") << c.market0;
        EXPECT_TRUE(fs::is_directory(install.path(c.market0) + "/002B")) << c.market0;
        // A market becomes four upper-case hex digits: 1 gives 0001 and 0xFF gives 00FF.
        EXPECT_EQ(c.get(1), install.path(c.market0) + "/0001") << c.market0;
        EXPECT_EQ(c.get(0xFF), install.path(c.market0) + "/00FF") << c.market0;
        // Market 0 stands for the kind's own folder, without a 0000 below it.
        EXPECT_EQ(c.get(0), install.path(c.market0)) << c.market0;
    }
    EXPECT_EQ(qvGetInfoPath(), install.path("Dat/Info"));
    EXPECT_EQ(qvGetTempPath(), install.path("Temp"));
    EXPECT_EQ(qvGetFileDownloadPath(), install.path("FileDownload"));
    EXPECT_EQ(qvGetUserDocumentPath(), install.path("User"));
    for (const char* single : {"Dat/Info", "Temp", "FileDownload", "User"}) {
        EXPECT_TRUE(fs::is_directory(install.path(single))) << single;
    }
}

TEST(Folders, RememberedFolderIsNotMadeAgain) {
    qvtest::InstallTree install;
    const std::string tick = qvGetTickPath(0x21);
    ASSERT_EQ(tick, install.path("Dat/Tick/0021"));
    // Removes the folder behind the library's back. The second call must give the same path from
    // memory and leave the disk as it is, so an answer does not prove that the folder still
    // exists.
    fs::remove(tick);
    EXPECT_EQ(qvGetTickPath(0x21), tick);
    EXPECT_FALSE(fs::exists(tick));
}

TEST(Folders, NameSubfoldersAreMadeOnEveryCall) {
    qvtest::InstallTree install;
    struct Case {
        std::string (*get)(const unsigned char&, const std::string&);
        const char* folder;
    };
    const Case cases[] = {
        {qvGetTickPath, "Dat/Tick"},
        {qvGetOBOTickPath, "Dat/OBOTick"},
        {qvGetMinFilePath, "Dat/Min"},
        {qvGetTmkFilePath, "Dat/Tmk"},
        {qvGetSignalPath, "Dat/Signal"},
        {qvGetRankPath, "Dat/Rank"},
        {qvGetNewsHeadLinePath, "Dat/Info/Hdl"},
        {qvGetNewsStoryPath, "Dat/Info/Story"},
    };
    for (const Case& c : cases) {
        const std::string expected = install.path(c.folder) + "/0003/20240105";
        EXPECT_EQ(c.get(3, "20240105"), expected) << c.folder;
        EXPECT_TRUE(fs::is_directory(expected)) << c.folder;
        // Unlike a market folder, a name folder that was removed has to be back after the next
        // call.
        fs::remove(expected);
        EXPECT_EQ(c.get(3, "20240105"), expected) << c.folder;
        EXPECT_TRUE(fs::is_directory(expected)) << c.folder;
        // An empty name is not refused; it answers the market folder.
        EXPECT_EQ(c.get(3, ""), install.path(c.folder) + "/0003") << c.folder;
    }
    EXPECT_EQ(qvGetLogPath(std::string("20240105")), install.path("Log/20240105"));
    EXPECT_EQ(qvGetUserDocumentPath("guest"), install.path("User/guest"));
    EXPECT_TRUE(fs::is_directory(install.path("User/guest")));
}

TEST(Folders, NamesThatAreNotOnePlainComponentAreRefused) {
    qvtest::InstallTree install;
    // Backslashes are refused as well as slashes. The name with a zero byte is built with its
    // length, because a plain literal would end at "a".
    const std::string bad[] = {"..", ".", "a/b", "../../etc", "a\\b", "\\x", std::string("a\0b", 3), "/abs"};
    for (const std::string& name : bad) {
        EXPECT_EQ(qvGetTickPath(1, name), "") << name;
        EXPECT_EQ(qvGetSignalPath(1, name), "") << name;
        EXPECT_EQ(qvGetNewsStoryPath(1, name), "") << name;
        EXPECT_EQ(qvGetLogPath(name), "") << name;
        EXPECT_EQ(qvGetUserDocumentPath(name), "") << name;
    }
    // Nothing was made outside the layout's own folders.
    std::vector<std::string> made;
    for (const auto& e : fs::recursive_directory_iterator(install.root())) {
        // Cuts off the root, so each entry starts with a slash and its top-level folder.
        made.push_back(e.path().string().substr(install.root().size()));
    }
    for (const std::string& m : made) {
        // rfind with position 0 matches only at the start, which makes it a prefix test.
        EXPECT_TRUE(m.rfind("/Dat", 0) == 0 || m.rfind("/Log", 0) == 0 || m.rfind("/User", 0) == 0 ||
                    m.rfind("/Sys", 0) == 0 || m.rfind("/Bin", 0) == 0)
            << m;
        EXPECT_EQ(m.find(".."), std::string::npos) << m;
        EXPECT_EQ(m.find('\\'), std::string::npos) << m;
    }
    // Refusal has to come before anything is created: "a/b" must not leave its first part behind.
    EXPECT_FALSE(fs::exists(install.path("Dat/Tick/0001/a")));
}

TEST(Folders, AFolderInAnotherLetterCaseIsAnsweredAsItExists) {
    qvtest::InstallTree install;
    // Made before the first folder call, so the lookup has to find these spellings on disk.
    fs::create_directories(install.path("dat/tick/0003/sh600000"));
    fs::remove_all(install.path("Sys"));  // the tree makes "Sys"; this test wants it spelt otherwise
    fs::create_directories(install.path("SYS"));
    EXPECT_EQ(qvGetSysPath(0), install.path("SYS"));
    EXPECT_EQ(qvGetTickPath(3), install.path("dat/tick/0003"));
    EXPECT_EQ(qvGetTickPath(3, "SH600000"), install.path("dat/tick/0003/sh600000"));
    // Mixes both rules: the existing "dat" is reused, and the missing History is created in the
    // layout's own spelling.
    EXPECT_EQ(qvGetHistoryPath(3), install.path("dat/History/0003"));
    // A file can be made under each answer.
    for (const std::string& folder : {qvGetTickPath(3, "SH600000"), qvGetHistoryPath(3, 'd'), qvGetSysPath(7)}) {
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(std::ofstream(folder + "/probe.dat").good()) << folder;
    }
    // A second folder that differs only in letter case would split the data between two places.
    // This check and the next need a file system that tells letter case apart.
    EXPECT_FALSE(fs::exists(install.path("Dat")));
    EXPECT_FALSE(fs::exists(install.path("dat/tick/0003/SH600000")));
}

TEST(Folders, AFolderThatCannotBeMadeAnswersEmpty) {
    qvtest::InstallTree install;
    struct Case {
        const char* what;
        std::string name;
    } cases[] = {
        {"256 bytes", std::string(256, 'n')},
        {"1000 bytes", std::string(1000, 'n')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvGetTickPath(1, c.name), "") << c.what;
        EXPECT_EQ(qvGetLogPath(c.name), "") << c.what;
        EXPECT_EQ(qvGetUserDocumentPath(c.name), "") << c.what;
    }
    // 255 bytes is the usual longest length of one path component, so this name still works while
    // 256 fails.
    EXPECT_EQ(qvGetTickPath(1, std::string(255, 'n')), install.path("Dat/Tick/0001/" + std::string(255, 'n')));
    // A file where the kind's folder should be: nothing answered, nothing remembered.
    std::ofstream(install.path("Temp")) << "x";
    EXPECT_EQ(qvGetTempPath(), "");
    fs::remove(install.path("Temp"));
    // The failed answer must not have been remembered: once the file is out of the way, the same
    // call creates the folder.
    EXPECT_EQ(qvGetTempPath(), install.path("Temp"));
    std::ofstream(install.path("DB")) << "x";
    // The file blocks the kind's folder, so the market folder below it cannot be made either.
    EXPECT_EQ(qvGetDBPath(2), "");
    fs::remove(install.path("DB"));
    EXPECT_EQ(qvGetDBPath(2), install.path("DB/0002"));
}

TEST(Folders, HistoryTypeCharacterNamesASubfolderOnlyWhenItCan) {
    qvtest::InstallTree install;
    const std::string history = install.path("Dat/History/0001");
    struct Case {
        unsigned char type;
        bool subfolder;
    };
    // Printable characters give a subfolder, except the space and those with a meaning in paths or
    // patterns. Control bytes and 0xB0 give none. Such a type falls back to the market folder,
    // whereas a bad name string is answered with an empty path.
    const Case cases[] = {{'D', true},  {'5', true},  {'~', true},   {'!', true},  {' ', false}, {'?', false},
                          {'|', false}, {'/', false}, {'\\', false}, {':', false}, {'*', false}, {'"', false},
                          {'<', false}, {'>', false}, {0, false},    {127, false}, {0xB0, false}};
    for (const Case& c : cases) {
        const std::string expected =
            c.subfolder ? history + "/" + std::string(1, static_cast<char>(c.type)) : history;
        // Converted to int so that a failure prints the code of an unprintable type.
        EXPECT_EQ(qvGetHistoryPath(1, c.type), expected) << int{c.type};
        EXPECT_TRUE(fs::is_directory(expected)) << int{c.type};
    }
}

TEST(Folders, HistoryFolderForReadingIsNeverMade) {
    qvtest::InstallTree install;
    const std::string history = install.path("Dat/History/0001");
    struct Case {
        unsigned char type;
        std::string expected;
    };
    const Case cases[] = {{'D', history + "/D"}, {'5', history + "/5"}, {'?', history}, {' ', history}};
    for (const Case& c : cases) {
        EXPECT_EQ(qvGetHistoryPathForRead(1, c.type), c.expected) << int{c.type};
        // One comparison covers both outcomes: the type folder D must still be missing after the
        // read, while the market folder, the answer for '?', must be there.
        EXPECT_EQ(fs::is_directory(c.expected), c.expected == history) << "made by a read: " << int{c.type};
    }
    // Once a writer has made it, the reader's answer is the same folder, spelt as on disk.
    fs::create_directories(history + "/w");
    // The reader asks for 'W' and gets the existing "w".
    EXPECT_EQ(qvGetHistoryPathForRead(1, 'W'), history + "/w");
    EXPECT_EQ(qvGetHistoryPath(1, 'D'), history + "/D");
    EXPECT_EQ(qvGetHistoryPathForRead(1, 'D'), history + "/D");
}

TEST(Folders, DayFoldersForReadingAreNeverMade) {
    qvtest::InstallTree install;
    using PathOf = std::string (*)(const unsigned char&, const std::string&);
    struct Case {
        PathOf read;
        PathOf write;
        std::string market;
    };
    // The member types pick the overload with a name for each reader and its writer.
    const Case cases[] = {
        {&qvGetMinFilePathForRead, &qvGetMinFilePath, install.path("Dat/Min/0001")},
        {&qvGetTmkFilePathForRead, &qvGetTmkFilePath, install.path("Dat/Tmk/0001")},
        {&qvGetTickPathForRead, &qvGetTickPath, install.path("Dat/Tick/0001")},
    };
    for (const Case& c : cases) {
        // The reader answers the full path even though the folder is missing, so an answer says
        // nothing about whether there is data.
        EXPECT_EQ(c.read(1, "20240105"), c.market + "/20240105");
        EXPECT_FALSE(fs::exists(c.market + "/20240105")) << "made by a read: " << c.market;
        EXPECT_EQ(c.read(1, ""), c.market);
        // Readers refuse the same names as writers, although they would create nothing.
        EXPECT_EQ(c.read(1, ".."), "");
        EXPECT_EQ(c.read(1, "a/b"), "");
        // Once a writer has made it, the reader's answer is the same folder, spelt as on disk.
        EXPECT_EQ(c.write(1, "20240105"), c.market + "/20240105");
        EXPECT_EQ(c.read(1, "20240105"), c.market + "/20240105");
        fs::create_directories(c.market + "/Upper");
        EXPECT_EQ(c.read(1, "UPPER"), c.market + "/Upper");
    }
}

TEST(Folders, CombineAddsOneSeparatorAndDropsLeadingOnes) {
    struct Case {
        const char* base;
        const char* relative;
        const char* combined;
    };
    // All leading separators of the second part are dropped and inner ones stay: "/a" with
    // "///\b/c" gives "/a/b/c". A base that already ends in a slash gets no second one, an empty
    // second part leaves a trailing slash, and an empty base gives an empty result.
    const Case cases[] = {
        {"/a", "b", "/a/b"},  {"/a/", "b", "/a/b"}, {"/a", "\\b", "/a/b"}, {"/a", "///\\b/c", "/a/b/c"},
        {"/", "Sys", "/Sys"}, {"/a", "", "/a/"},    {"", "b", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvCombinePath(c.base, c.relative), c.combined) << c.base << " + " << c.relative;
    }
}

TEST(Folders, EmptyMainFolderAnswersEmptyAndCreatesNothing) {
    // A relative program folder yields no main folder, and with the install root empty too, the
    // calls below have nothing to build on.
    qvp::SetProgramDirForTests("relative-dir");
    qvSetInstallRoot("");
    EXPECT_EQ(qvGetMainPath(), "");
    EXPECT_EQ(qvGetBinPath(), "");
    EXPECT_EQ(qvGetSysPath(1), "");
    EXPECT_EQ(qvGetTickPath(1, "x"), "");
    EXPECT_EQ(qvGetHistoryPath(1, 'D'), "");
    EXPECT_EQ(qvGetTempPath(), "");
    qvp::SetProgramDirForTests("");
    qvSetInstallRoot(qvtest::DefaultInstallRoot());
}

TEST(Folders, FirstCallersOnManyThreadsAgree) {
    qvtest::InstallTree install;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread appends to its own element and the vector
    // never moves.
    std::vector<std::string> got(8);
    for (size_t t = 0; t < got.size(); ++t) {
        threads.emplace_back([&got, t] {
            // The counter is wider than a market number; an unsigned char would wrap from 255 to 0
            // and the loop would not end.
            for (unsigned m = 0; m < 256; ++m) {
                got[t] += qvGetMinFilePath(static_cast<unsigned char>(m));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (const auto& g : got) {
        // The threads ask in the same order, so their joined answers must be identical, whichever
        // of them made a folder first.
        EXPECT_EQ(g, got[0]);
    }
    EXPECT_TRUE(fs::is_directory(install.path("Dat/Min/00FF")));
}
