// The FDC_ functions against the download peer: logon, lists, whole and ranged files, resume,
// current copies, hostile replies, paths outside the install root, callbacks and threads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "download/fetch/internal/fdc_client.h"
#include "download/fetch/tests/fetch_fixture.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "tests/peers/quote_sim.h"

namespace fetchtest {
namespace {

using Fdc = FetchFixture;

// What the callbacks saw, across the test's records.
std::vector<tag_FDCDownLoadInfo> g_seen;
std::vector<std::string> g_data;
// Both the record and the bytes it points to are copied, so a test can look at them after the
// callback has returned. One entry goes into each vector per call, which keeps g_seen[i] and
// g_data[i] about the same notice. A null pointer or a length of 0 or less gives an empty string.
void Seen(tag_FDCDownLoadInfo* r) {
    g_seen.push_back(*r);
    g_data.push_back(r->data != nullptr && r->length > 0 ? std::string(reinterpret_cast<char*>(r->data), r->length)
                                                         : std::string());
}

// Sets the account and the callback but does not contact the server. Tests that need a session at
// once call FDC_LogonToServer themselves; the others leave it to the first download, which logs on
// when there is no session. The notices are emptied so that each use starts from a count of zero.
void Logon() {
    FDCAckFunc ack = &Seen;
    FDC_SetServerInfo("LP", "Admin", "847", ack);
    g_seen.clear();
    g_data.clear();
}

TEST_F(Fdc, LogonSendsTheTextEncipheredUnderTheSessionKey) {
    Logon();
    ASSERT_TRUE(FDC_LogonToServer()) << FDC_GetLastError();
    EXPECT_TRUE(FDC_bConnected2Server());
    const auto requests = peer_.Requests();
    // A logon is two requests in this order: default.aspx supplies the session key, then
    // logon.aspx carries the account text enciphered under it. The peer records the body already
    // deciphered, so it compares as plain text.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].page, "default.aspx");
    EXPECT_EQ(requests[1].page, "logon.aspx");
    EXPECT_EQ(requests[1].body, "LP:Admin:847");
    EXPECT_TRUE(FDC_LogoutFromServer());
    EXPECT_FALSE(FDC_bConnected2Server());
    // A second logout finds no session and reports that, rather than succeeding quietly.
    EXPECT_FALSE(FDC_LogoutFromServer());
    EXPECT_EQ(FDC_GetLastError(), "Session not created.");
}

TEST_F(Fdc, RefusedLogonGivesTheServersCodeAndText) {
    FDCAckFunc ack = &Seen;
    FDC_SetServerInfo("LP", "Admin", "wrong", ack);
    EXPECT_FALSE(FDC_LogonToServer());
    EXPECT_FALSE(FDC_bConnected2Server());
    EXPECT_EQ(FDC_GetLastError(), "[3]logon refused");
    // The password that was refused must not turn up in the error text.
    EXPECT_EQ(FDC_GetLastError().find("wrong"), std::string::npos);
}

TEST_F(Fdc, AnotherClientKeyCannotLogOn) {
    // Settings are read at each logon, so rewriting the file here is enough. The client key
    // deciphers the session key, so with another one the two sides do not share a session key.
    WriteSettings("CLIENTKEY=0011223344556677\n");
    Logon();
    EXPECT_FALSE(FDC_LogonToServer());
}

TEST_F(Fdc, SessionKeysOfSevenOrNineBytesAreDataErrors) {
    // Twelve base64 characters carry 9 bytes, less one for each '=': the first key is therefore 7
    // bytes long and the second 9. The session key must be exactly 8.
    for (const char* key : {"AQIDBAUGBw==", "AQIDBAUGBwgJ"}) {
        ASSERT_TRUE(peer_.Command("raw default.aspx " + qvtest::QuoteSim::Hex(std::string("0:") + key)));
        Logon();
        EXPECT_FALSE(FDC_LogonToServer()) << key;
        EXPECT_EQ(FDC_GetLastError(), "[-3]Response data error") << key;
    }
}

TEST_F(Fdc, NamesOfEightAndNineBytesAreDecipheredWhole) {
    Logon();
    ASSERT_TRUE(FDC_LogonToServer());
    std::vector<tag_FDCFileInfo> files;
    // The lengths sit on and just past the 8-byte cipher block, where a lost or added tail would
    // show. The empty name must arrive as an empty body.
    for (const char* name : {"12345678", "123456789", ""}) {
        EXPECT_TRUE(FDC_bGetFileList(files, name)) << FDC_GetLastError();
        EXPECT_EQ(peer_.Requests().back().body, name);
    }
}

TEST_F(Fdc, RequestTextsAreWholeBlocksInBase64) {
    Logon();
    ASSERT_TRUE(FDC_LogonToServer());
    qvfetch::FdcClient& client = qvfetch::FdcClient::Instance();
    qvb::ScopedLock lock(client.transfer_lock);
    // Text is filled up to whole 8-byte blocks and then written in base64. 7 bytes become 8, which
    // take 12 characters with one '='; 8 bytes stay 8, with no extra block; 9 bytes become 16,
    // which take 24 characters with two '='. Empty text stays empty.
    struct Case {
        const char* text;
        size_t length;
        long padding;
    } cases[] = {{"", 0, 0}, {"1234567", 12, 1}, {"12345678", 12, 1}, {"123456789", 24, 2}};
    for (const Case& c : cases) {
        const std::string sealed = client.Encipher(c.text);
        EXPECT_EQ(sealed.size(), c.length) << c.text;
        EXPECT_EQ(std::count(sealed.begin(), sealed.end(), '='), c.padding) << c.text;
    }
}

TEST_F(Fdc, ListsGiveEntriesInServerOrder) {
    Serve("hist/a.day", "aaaa");
    Serve("hist/b.day", "bbbbbbb");
    Logon();
    // The vector starts with one stale entry, so the count of 2 below also shows that a good list
    // replaces what was there instead of adding to it.
    std::vector<tag_FDCFileInfo> files(1);
    ASSERT_TRUE(FDC_LogonToServer());
    ASSERT_TRUE(FDC_bGetFileList(files, "hist")) << FDC_GetLastError();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "a.day");
    EXPECT_EQ(files[0].size, 4);
    EXPECT_EQ(files[1].name, "b.day");
    EXPECT_EQ(files[1].size, 7);
    // A folder the server has nothing for is a success with an empty list, not an error.
    ASSERT_TRUE(FDC_bGetFileList(files, "none"));
    EXPECT_TRUE(files.empty());

    // A faulty list leaves out as it was.
    files.assign(1, tag_FDCFileInfo{});
    // The first entry is complete and the second stops after its number, hence -5. The good first
    // entry is not handed out either: the caller's vector keeps its single old element.
    ASSERT_TRUE(peer_.Command("raw flist.aspx " + qvtest::QuoteSim::Hex("0:a:1:2:3:4&b:2")));
    EXPECT_FALSE(FDC_bGetFileList(files, "hist"));
    EXPECT_EQ(FDC_GetLastError(), "[-5]Response text format error");
    EXPECT_EQ(files.size(), 1u);
}

TEST_F(Fdc, WholeFileIsFetchedTimedAndCurrentNextCall) {
    const std::string bytes = Pattern(300000);
    Serve("Initial.zip", bytes);
    Logon();
    tag_FDCDownLoadInfo r = Record("Initial.zip", Local("Initial.zip"));
    // A byte copy of the record. Progress is reported through the callbacks, so the caller's own
    // record must compare equal after the call.
    const tag_FDCDownLoadInfo before = r;
    ASSERT_TRUE(FDC_DownLoadOneFile(&r)) << FDC_GetLastError();
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << "the caller's record was written";
    EXPECT_EQ(qvtest::ReadFile(Local("Initial.zip")), bytes);
    EXPECT_FALSE(std::filesystem::exists(Local("Initial.zip.txl")));
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.back().status, FDC_STATUS_DONE);
    EXPECT_EQ(g_seen.back().tag1, 7);
    // The notice before the last is the final progress report at 100 percent, and completion
    // follows as a notice of its own.
    EXPECT_EQ(g_seen[g_seen.size() - 2].status, FDC_STATUS_LOADING);
    EXPECT_EQ(g_seen[g_seen.size() - 2].percent, 100);

    struct stat served {}, local {};
    ASSERT_EQ(::stat((served_ + "/Initial.zip").c_str(), &served), 0);
    ASSERT_EQ(::stat(Local("Initial.zip").c_str(), &local), 0);
    // Seconds must match exactly, but nanoseconds only in steps of 100, because the server's time
    // travels as a FILETIME and loses the last two digits.
    EXPECT_EQ(local.st_mtim.tv_sec, served.st_mtim.tv_sec);
    EXPECT_EQ(local.st_mtim.tv_nsec / 100, served.st_mtim.tv_nsec / 100);

    // The count before the second call. With size and time equal to the listed ones, that call
    // costs one list request, asks for no data and gives a single notice.
    const size_t asked = peer_.Requests().size();
    g_seen.clear();
    ASSERT_TRUE(FDC_DownLoadOneFile(&r));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].status, FDC_STATUS_CURRENT);
    const auto requests = peer_.Requests();
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_EQ(requests.back().page, "flist.aspx");
}

// Sets the local file's time to the served file's.
void SameTime(const std::string& from, const std::string& to) {
    // A failed ASSERT in this helper returns only from the helper, so the calling test runs on
    // with the old time and is marked failed.
    struct stat st {};
    ASSERT_EQ(::stat(from.c_str(), &st), 0);
    const timespec times[2] = {st.st_mtim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, to.c_str(), times, 0), 0);
}

TEST_F(Fdc, ShorterCopyOfTheSameFileIsResumed) {
    const std::string bytes = Pattern(100000, 2);
    Serve("h.dat", bytes);
    qvtest::WriteFile(Local("h.dat"), bytes.substr(0, 40000));
    // The time is set after the write, since writing the file would give it a new one. An equal
    // time is what marks the 40000 bytes as the start of the served file.
    SameTime(served_ + "/h.dat", Local("h.dat"));
    Logon();
    tag_FDCDownLoadInfo r = Record("h.dat", Local("h.dat"));
    ASSERT_TRUE(FDC_DownLoadOneFile(&r)) << FDC_GetLastError();
    EXPECT_EQ(qvtest::ReadFile(Local("h.dat")), bytes);
    // The request names the file, the offset and the length: it starts at the 40000 bytes already
    // held, and -1 asks for all that remains.
    EXPECT_EQ(peer_.Requests().back().body, "h.dat:40000:-1");
}

TEST_F(Fdc, LongerOrDifferentLocalFileIsFetchedWhole) {
    const std::string bytes = Pattern(5000, 3);
    Serve("h.dat", bytes);
    // Resuming needs both an equal time and a shorter local file. Each case breaks one of the two
    // conditions, so the request must start at offset 0.
    struct Case {
        const char* what;
        std::string local;
        bool same_time;
    } cases[] = {
        {"longer, same time", bytes + "tail", true},
        {"shorter, other time", bytes.substr(0, 10), false},
    };
    for (const Case& c : cases) {
        // Rewritten in each round, because the round before left a complete copy. The write also
        // gives the file the present time, which is the "other time" of the second case.
        qvtest::WriteFile(Local("h.dat"), c.local);
        if (c.same_time) {
            SameTime(served_ + "/h.dat", Local("h.dat"));
        }
        Logon();
        tag_FDCDownLoadInfo r = Record("h.dat", Local("h.dat"));
        ASSERT_TRUE(FDC_DownLoadOneFile(&r)) << c.what << ": " << FDC_GetLastError();
        EXPECT_EQ(qvtest::ReadFile(Local("h.dat")), bytes) << c.what;
        EXPECT_EQ(peer_.Requests().back().body, "h.dat:0:-1") << c.what;
    }
}

TEST_F(Fdc, RangedDownloadKeepsTheBytesAndAsksNoList) {
    const std::string bytes = Pattern(70000, 4);
    Serve("f10.txt", bytes);
    Logon();
    // The length comes before the offset in Record: this asks for 1000 bytes from position 60000.
    tag_FDCDownLoadInfo r = Record("f10.txt", Local("f10.part"), 1000, 60000);
    ASSERT_TRUE(FDC_DownLoadOneFile(&r)) << FDC_GetLastError();
    EXPECT_EQ(qvtest::ReadFile(Local("f10.part")), bytes.substr(60000, 1000));
    ASSERT_FALSE(g_seen.empty());
    // The last notice of a ranged download carries the bytes themselves, besides the file on disk.
    EXPECT_EQ(g_data.back(), bytes.substr(60000, 1000));
    // A range is asked for directly. No size or time is compared with the server's list first.
    for (const auto& q : peer_.Requests()) {
        EXPECT_NE(q.page, "flist.aspx");
    }
}

TEST_F(Fdc, CompressAndTextReplies) {
    const std::string bytes = Pattern(200000, 5);
    Serve("c.dat", bytes);
    ASSERT_TRUE(peer_.Command("fdown compress"));
    Logon();
    tag_FDCDownLoadInfo r = Record("c.dat", Local("c.dat"));
    ASSERT_TRUE(FDC_DownLoadOneFile(&r)) << FDC_GetLastError();
    EXPECT_EQ(qvtest::ReadFile(Local("c.dat")), bytes);
    // A body sent compressed is also handed to the callback, already inflated and whole.
    EXPECT_EQ(g_data.back(), bytes);

    ASSERT_TRUE(peer_.Command("fdown text"));
    // The request for 10 bytes is answered in the peer's text mode. That counts as success, yet
    // the file made for it is empty.
    tag_FDCDownLoadInfo t = Record("c.dat", Local("t.dat"), 10);
    EXPECT_TRUE(FDC_DownLoadOneFile(&t)) << FDC_GetLastError();
    EXPECT_EQ(qvtest::ReadFile(Local("t.dat")), "");
}

TEST_F(Fdc, HostileRepliesEndInTheirCodeAndTouchNoFile) {
    const std::string bytes = Pattern(50000, 6);
    Serve("x.dat", bytes);
    // Modes are peer commands given in order before the download; several may combine, as where
    // one announces a length and another turns compression on. HTTP failures show as 1000000 plus
    // the status, so 404 becomes 1000404.
    struct Case {
        std::vector<std::string> modes;
        const char* error;  // the start of the last error
    } cases[] = {
        {{"cut 1000"}, "[12030]"},
        {{"length -10"}, "[-3]"},
        {{"length 10"}, "[12030]"},
        {{"announce 999999999999", "fdown compress"}, "[-3]"},
        {{"fdown compress", "lie 10"}, "[-2]un compress stream error.."},
        {{"type fdown.aspx text/html"}, "[-1]Response content type error."},
        {{"status fdown.aspx 404"}, "[1000404]HTTP Error 404."},
        {{"refuse fdown.aspx 9 " + qvtest::QuoteSim::Hex("busy")}, "[9]busy."},
        {{"raw fdown.aspx " + qvtest::QuoteSim::Hex("0x:")}, "[-2]Response code format error."},
        {{"raw flist.aspx " + qvtest::QuoteSim::Hex("0:x.dat:1:notasize:0:0")}, "[-5]"},
        {{"raw flist.aspx " + qvtest::QuoteSim::Hex("0:x.dat:1:10:0:0")}, "[-3]"},  // longer than listed
        {{"raw flist.aspx " + qvtest::QuoteSim::Hex("0:x.dat:1:-1:0:0")}, "[-5]"},  // no bound at all
    };
    const std::string kept = "the local copy";
    for (const Case& c : cases) {
        // Peer modes stay set until a reset, so without it one case's fault would carry over into
        // the next.
        ASSERT_TRUE(peer_.Command("reset"));
        for (const std::string& m : c.modes) {
            ASSERT_TRUE(peer_.Command(m)) << m << ": " << peer_.LastError();
        }
        // The local copy differs from the served file in size and time, so every case tries a
        // whole fetch. It must come through unchanged, and no temporary file may be left beside
        // it.
        qvtest::WriteFile(Local("x.dat"), kept);
        Logon();
        tag_FDCDownLoadInfo r = Record("x.dat", Local("x.dat"));
        EXPECT_FALSE(FDC_DownLoadOneFile(&r)) << c.modes[0];
        // rfind from position 0 matches only at the start, so a table entry may give just the code
        // and leave the rest of the text open.
        EXPECT_EQ(FDC_GetLastError().rfind(c.error, 0), 0u) << c.modes[0] << ": " << FDC_GetLastError();
        EXPECT_EQ(qvtest::ReadFile(Local("x.dat")), kept) << c.modes[0];
        EXPECT_FALSE(std::filesystem::exists(Local("x.dat.txl"))) << c.modes[0];
        ASSERT_FALSE(g_seen.empty());
        EXPECT_EQ(g_seen.back().status, FDC_STATUS_FAILED);
        // Ends the session so that the next case logs on afresh after the peer's reset.
        FDC_LogoutFromServer();
    }
}

// A list entry of negative size is refused as the list is read: the data is never asked for, so an
// endless body has nothing to write into.
TEST_F(Fdc, NegativeListedSizeAsksForNoData) {
    Serve("x.dat", "x");
    ASSERT_TRUE(peer_.Command("raw flist.aspx " + qvtest::QuoteSim::Hex("0:x.dat:1:-1:0:0")));
    ASSERT_TRUE(peer_.Command("endless fdown.aspx"));
    Logon();
    tag_FDCDownLoadInfo r = Record("x.dat", Local("x.dat"));
    EXPECT_FALSE(FDC_DownLoadOneFile(&r));
    EXPECT_EQ(FDC_GetLastError().rfind("[-5]", 0), 0u) << FDC_GetLastError();
    for (const auto& q : peer_.Requests()) {
        EXPECT_NE(q.page, "fdown.aspx");
    }
    EXPECT_FALSE(std::filesystem::exists(Local("x.dat.txl")));
}

TEST_F(Fdc, FileTheServerDoesNotKnow) {
    Logon();
    tag_FDCDownLoadInfo r = Record("none.zip", Local("none.zip"));
    EXPECT_FALSE(FDC_DownLoadOneFile(&r));
    EXPECT_EQ(FDC_GetLastError(), "file none.zip not find on server.");
    // The failure is the only notice: no loading notice comes before it, because the list lookup
    // fails before any data is asked for.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].status, FDC_STATUS_FAILED);
}

TEST_F(Fdc, PathsOutsideTheInstallRootAndLinksAreRefused) {
    Serve("p.dat", "payload");
    qvtest::TempFolder outside("qvoutside");
    // Two links lead out of the tree: a folder under Dat, and the name that q.dat's temporary file
    // would have. The second points at a file that does not exist, so writing through it would
    // create "target" in the outside folder.
    std::filesystem::create_symlink(outside.path(), tree_.path("Dat/away"));
    std::filesystem::create_symlink(outside.path() + "/target", Local("q.dat.txl"));
    // The paths are an absolute one outside, a relative one climbing out, a folder that looks
    // inside until its link is resolved, a temporary name that is a link, and one whose last
    // component is "..".
    const std::string cases[] = {
        outside.path() + "/p.dat",
        "../../" + outside.path().substr(1) + "/p.dat",
        Local("away/p.dat"),
        Local("q.dat"),  // its temporary file is a link
        Local("../.."),
    };
    for (const std::string& local : cases) {
        Logon();
        tag_FDCDownLoadInfo r = Record("p.dat", local);
        EXPECT_FALSE(FDC_DownLoadOneFile(&r)) << local;
        ASSERT_FALSE(g_seen.empty()) << local;
        EXPECT_EQ(g_seen.back().status, FDC_STATUS_FAILED) << local;
    }
    // Being refused is not enough: nothing may have been created outside, not even an empty file.
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
    // Relative paths start at the program folder.
    tag_FDCDownLoadInfo r = Record("p.dat", "../Dat/rel.dat");
    EXPECT_TRUE(FDC_DownLoadOneFile(&r)) << FDC_GetLastError();
    EXPECT_EQ(qvtest::ReadFile(Local("rel.dat")), "payload");
}

// A folder that is not there is reported as the file that cannot be opened in it, not as a place
// outside the install folder, and is not made.
TEST_F(Fdc, AMissingLocalFolderIsReportedMissing) {
    Serve("p.dat", "payload");
    Logon();
    // One missing folder and two nested ones give the same text, as both fail with error 2
    // (ENOENT).
    for (const std::string& local : {Local("absent/p.dat"), Local("absent/deeper/p.dat")}) {
        tag_FDCDownLoadInfo r = Record("p.dat", local);
        EXPECT_FALSE(FDC_DownLoadOneFile(&r)) << local;
        EXPECT_EQ(FDC_GetLastError(), "Open file error: [2]No such file or directory") << local;
        ASSERT_FALSE(g_seen.empty()) << local;
        EXPECT_EQ(g_seen.back().status, FDC_STATUS_FAILED) << local;
    }
    EXPECT_FALSE(std::filesystem::exists(Local("absent")));
}

void LogOutAndOn(tag_FDCDownLoadInfo* r) {
    // Seen comes first, so a count of 1 means that this is the first notice of the transfer.
    // Without that test the callback would log out and on again at each loading notice.
    Seen(r);
    if (r->status == FDC_STATUS_LOADING && g_seen.size() == 1) {
        // These calls run on the transferring thread from inside the download, so neither may wait
        // for that transfer to end.
        FDC_LogoutFromServer();
        FDC_LogonToServer();
    }
}

TEST_F(Fdc, CallbackMayLogOutAndOnDuringATransfer) {
    const std::string bytes = Pattern(400000, 7);
    Serve("big.dat", bytes);
    FDCAckFunc ack = &LogOutAndOn;
    FDC_SetServerInfo("LP", "Admin", "847", ack);
    // Emptied by hand, since Logon would install Seen as the callback. LogOutAndOn relies on
    // starting from an empty list.
    g_seen.clear();
    tag_FDCDownLoadInfo r = Record("big.dat", Local("big.dat"));
    EXPECT_TRUE(FDC_DownLoadOneFile(&r)) << FDC_GetLastError();
    EXPECT_EQ(qvtest::ReadFile(Local("big.dat")), bytes);
    EXPECT_TRUE(FDC_bConnected2Server());
}

TEST_F(Fdc, AcknowledgementListHoldsEachCallbackOnce) {
    Serve("a.dat", "a");
    Logon();
    FDCAckFunc ack = &Seen;
    // FDC_SetServerInfo has already registered this callback, so these two calls try to add it a
    // second and third time. If duplicates were kept, each notice would be counted more than once.
    FDC_ResetAckFunc(ack, true);
    FDC_ResetAckFunc(ack, true);
    tag_FDCDownLoadInfo r = Record("a.dat", Local("a.dat"));
    ASSERT_TRUE(FDC_DownLoadOneFile(&r));
    const size_t once = g_seen.size();
    FDC_ResetAckFunc(ack, false);
    g_seen.clear();
    // The file is current by now, which would normally give one notice. None arriving shows that
    // the callback is gone from the list.
    ASSERT_TRUE(FDC_DownLoadOneFile(&r));
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(once, 2u);  // loading, done
}

TEST_F(Fdc, HeartbeatSkipsARunningTransferAndStopEndsIt) {
    Serve("slow.dat", "x");
    ASSERT_TRUE(peer_.Command("slow fdown.aspx"));
    Logon();
    ASSERT_TRUE(FDC_LogonToServer());
    FDC_StopDownLoadCurrentFile();  // set while idle: cleared by the next download
    // Starts as true, so the false expected below can only have been written by the worker.
    std::atomic<bool> result{true};
    std::thread worker([&] {
        // A given length makes this a ranged request, which asks for no file list.
        tag_FDCDownLoadInfo r = Record("slow.dat", Local("slow.dat"), 65536);
        result = FDC_DownLoadOneFile(&r);
    });
    // The transfer has begun once the peer saw the file request.
    const uint32_t start = GetTickCount();
    // The session opened above guarantees at least one recorded request, so back() is valid. The
    // 20-second limit keeps a failed start from hanging the test.
    while (peer_.Requests().back().page != "fdown.aspx" && qvp::TickElapsed(start, GetTickCount()) < 20000) {
        Sleep(20);
    }
    // The heartbeat must give up at once while the transfer runs. It leaves no request behind,
    // neither now nor queued for later.
    FDC_SendHeartBeat();
    for (const auto& q : peer_.Requests()) {
        EXPECT_NE(q.page, "hbeat.aspx");
    }
    FDC_StopDownLoadCurrentFile();
    // The result, the error text and the files are looked at only after the join, when the worker
    // has finished with them.
    worker.join();
    EXPECT_FALSE(result.load());
    EXPECT_EQ(FDC_GetLastError(), "[12017]The operation was canceled.");
    EXPECT_FALSE(std::filesystem::exists(Local("slow.dat")));
    EXPECT_FALSE(std::filesystem::exists(Local("slow.dat.txl")));
    // With the transfer over, the same call does reach the server, so the earlier silence was due
    // to the running download.
    FDC_SendHeartBeat();
    EXPECT_EQ(peer_.Requests().back().page, "hbeat.aspx");
}

TEST_F(Fdc, TwoThreadsDownloadInTurn) {
    Serve("one.dat", Pattern(200000, 8));
    Serve("two.dat", Pattern(200000, 9));
    FDCAckFunc none = nullptr;
    // With no callback registered, the two threads never touch g_seen or g_data, which have no
    // lock.
    FDC_SetServerInfo("LP", "Admin", "847", none);
    std::atomic<int> ok{0};
    auto fetch = [&](const char* name) {
        for (int i = 0; i < 3; ++i) {
            // Without the removal, the second and third rounds would find the file current and
            // transfer nothing.
            std::filesystem::remove(Local(name));
            tag_FDCDownLoadInfo r = Record(name, Local(name));
            ok += FDC_DownLoadOneFile(&r) ? 1 : 0;
            FDC_SendHeartBeat();
        }
    };
    std::thread a(fetch, "one.dat");
    std::thread b(fetch, "two.dat");
    a.join();
    b.join();
    // Two threads of three downloads each. The contents are checked as well, since bytes mixed
    // between the two transfers would not change the count.
    EXPECT_EQ(ok.load(), 6);
    EXPECT_EQ(qvtest::ReadFile(Local("one.dat")), Pattern(200000, 8));
    EXPECT_EQ(qvtest::ReadFile(Local("two.dat")), Pattern(200000, 9));
}

}  // namespace
}  // namespace fetchtest
