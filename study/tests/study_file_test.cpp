// The study file: records written and read back equal, and damaged files built byte by byte
// stopping the reader with their code while the records before stay.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys/wall_time.h"
#include "study/study_info.h"
#include "study/tests/study_files_util.h"

namespace {

// Writes study records through CStudyFile and checks what comes back, then builds broken files by
// hand and checks how the reader stops. The sound path runs from Record or RoundTripTable through
// Write and Read to a comparison of whole records, with FixedFlags giving the flags to expect. The
// broken path joins Header, a length from Word and a body passed through Masked, so that each
// piece can be made wrong alone.
TAStudyInfo Record(const std::string& name, int32_t flags) {
    TAStudyInfo r;
    r.name = name;
    r.description = "d-" + name;
    r.formula = "X:C;\r\nY:O;";
    r.flags = flags;
    return r;
}

// The order counts: the round trip test looks up TEN as index 2, S21 as 4 and I01 as 5, so a new
// record belongs at the end. The header check in the test of two writes also expects exactly six
// records.
std::vector<TAStudyInfo> RoundTripTable() {
    std::vector<TAStudyInfo> records;
    records.push_back(TAStudyInfo{});  // empty texts, nothing at all
    TAStudyInfo gbk = Record(Gbk(u8"压力支撑"), STUDY_PLACE_MAIN);
    gbk.description = Gbk(u8"压力支撑线");
    gbk.formula = Gbk(u8"上轨:HIGH;\r\n下轨:LOW;");
    gbk.password = "secret";
    records.push_back(gbk);
    TAStudyInfo ten = Record("TEN", STUDY_PLACE_SUB | STUDY_SCREENING);
    for (int i = 0; i < 10; ++i) {
        // For i = 3 the numbers are -3, 1003 and 21, so values swapped or shifted between fields
        // fail the comparison.
        ten.params.push_back({"P" + std::to_string(i), -i, 1000 + i, i * 7});
    }
    ten.axisLines = {20.0f, 50.0f, 80.0f};
    ten.criticalLines = {-0.5f, 1e30f};
    ten.overlayType = 6;
    ten.reserved = -7;
    ten.reserved2 = 0x12345678;
    records.push_back(ten);
    records.push_back(Record("ALLBITS", -1));  // every flag bit, the high ones carried
    records.push_back(Record("S21", 0x21));
    records.push_back(Record("I01", 0x01));
    return records;
}

// The flags a record read from a file of the given kind carries.
int32_t FixedFlags(int32_t stored, bool user) {
    // Drops both owner bits, then sets the one for the kind of read, whatever the file stored.
    // With -1 stored and a user read, every bit stays but STUDY_SYSTEM. The indicator bit is added
    // where the screening bit is absent, so a record ends with at least one of the two.
    int32_t f = (stored & ~(STUDY_SYSTEM | STUDY_USER)) | (user ? STUDY_USER : STUDY_SYSTEM);
    return (f & STUDY_SCREENING) != 0 ? f : (f | STUDY_INDICATOR);
}

TEST(StudyFile, RecordsRoundTripWithFlagsFixedByTheKindOfRead) {
    ScratchFolder dir;
    const std::vector<TAStudyInfo> records = RoundTripTable();
    CStudyFile file;
    ASSERT_TRUE(file.Write(dir.File("TAStudySys.dat"), records)) << file.ErrorText();
    for (bool user : {false, true}) {
        std::vector<TAStudyInfo> back;
        ASSERT_TRUE(file.Read(dir.File("TAStudySys.dat"), back, user)) << file.ErrorText();
        ASSERT_EQ(back.size(), records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            TAStudyInfo want = records[i];
            want.flags = FixedFlags(records[i].flags, user);
            EXPECT_EQ(back[i], want) << "record " << i << " user " << user;
        }
    }
    // The two named cases: 0x21 gains only its kind bit, 0x01 also becomes an indicator.
    std::vector<TAStudyInfo> back;
    ASSERT_TRUE(file.Read(dir.File("TAStudySys.dat"), back, true));
    EXPECT_EQ(back[4].flags, 0x21 | STUDY_USER);
    EXPECT_EQ(back[5].flags, 0x01 | STUDY_USER | STUDY_INDICATOR);
    EXPECT_EQ(back[2].axisLines, (std::vector<float>{20.0f, 50.0f, 80.0f}));
}

TEST(StudyFile, TwoWritesDifferOnlyInSaveDateAndTime) {
    ScratchFolder dir;
    const std::vector<TAStudyInfo> records = RoundTripTable();
    std::string error;
    ASSERT_TRUE(TAF_WriteTAStudyInfoFile(dir.File("a.dat"), records, error)) << error;
    ASSERT_TRUE(TAF_WriteTAStudyInfoFile(dir.File("b.dat"), records, error)) << error;
    std::string a = ReadBytes(dir.File("a.dat"));
    std::string b = ReadBytes(dir.File("b.dat"));
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a.substr(0, 6), std::string("\x01\x01\x0e\x00\x06\x00", 6));
    int32_t date;
    std::memcpy(&date, a.data() + 6, 4);
    const std::tm now = qvp::LocalNow();
    const int32_t today = (now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday;
    EXPECT_TRUE(date == today || date + 1 == today) << date;  // a write just before midnight
    // Bytes 6 to 13 hold the save date and time, the rest of the 14-byte header. Zeros of the same
    // length keep all later bytes in place for the comparison.
    a.replace(6, 8, 8, '\0');
    b.replace(6, 8, 8, '\0');
    EXPECT_EQ(a, b);
}

TEST(StudyFile, EmptyVectorGivesAHeaderAloneAndAZeroLengthFileReadsEmpty) {
    ScratchFolder dir;
    CStudyFile file;
    ASSERT_TRUE(file.Write(dir.File("e.dat"), {}));
    EXPECT_EQ(ReadBytes(dir.File("e.dat")).size(), 14u);
    WriteBytes(dir.File("z.dat"), "");
    // One record is already in the vector: a size still 1 after each read shows that Read appends,
    // and neither clears the vector nor adds anything here.
    std::vector<TAStudyInfo> back(1);
    EXPECT_TRUE(file.Read(dir.File("z.dat"), back, false));
    EXPECT_EQ(back.size(), 1u);
    EXPECT_TRUE(file.Read(dir.File("e.dat"), back, false));
    EXPECT_EQ(back.size(), 1u);
}

// A damaged file: a header, then records given as length word and unmasked body.
struct RawRecord {
    int32_t length;    // the length word as stored
    std::string body;  // unmasked; may be shorter than the length
};

// The length and count are written as given, with no check, so a case can claim 32767 records or a
// header length of -2. The date and time bytes stay zero, which the reader accepts.
std::string Header(int version, int16_t headerLength, int16_t count) {
    std::string h(14, '\0');
    h[0] = static_cast<char>(version);
    h[1] = 1;
    std::memcpy(&h[2], &headerLength, 2);
    std::memcpy(&h[4], &count, 2);
    return h;
}

std::string Word(int32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

std::string Body(const TAStudyInfo& r) {
    std::string body;
    EXPECT_TRUE(EncodeStudyBody(r, body));
    return body;
}

// The mask byte as the writer uses it, found from a written file rather than assumed.
unsigned char MaskByte() {
    ScratchFolder dir;
    CStudyFile file;
    EXPECT_TRUE(file.Write(dir.File("m.dat"), {Record("M", 0)}));
    const std::string bytes = ReadBytes(dir.File("m.dat"));
    // Byte 18 is the first byte of the first body: 14 header bytes plus a 4-byte length word. The
    // body opens with the name, so XOR with its known letter M leaves the mask.
    return static_cast<unsigned char>(bytes.at(18) ^ 'M');
}

// XOR with one byte for the whole body, the same in both directions. The length word must stay
// outside, since the reader takes it unmasked.
std::string Masked(std::string body) {
    const unsigned char mask = MaskByte();
    for (char& c : body) {
        c = static_cast<char>(static_cast<unsigned char>(c) ^ mask);
    }
    return body;
}

struct DamageCase {
    const char* what;
    std::string bytes;
    int code;
    size_t kept;  // records appended before the failure
};

TEST(StudyFile, DamagedFilesStopWithTheirCodeKeepingEarlierRecords) {
    const std::string good = Body(Record("GOOD", 0));
    const std::string goodRecord = Word(static_cast<int32_t>(good.size())) + Masked(good);
    // A body whose parameter count word is replaced.
    auto withParamCount = [&](int32_t n) {
        std::string b = Body(Record("P", 0));
        // Skips three texts with their NULs and the lone NUL of the empty password: 2 + 4 + 11 + 1
        // = 18. The sum must follow Record, whose texts it repeats.
        const size_t at = std::strlen("P") + 1 + std::strlen("d-P") + 1 + std::strlen("X:C;\r\nY:O;") + 1 + 1;
        std::memcpy(&b[at], &n, 4);
        return Word(static_cast<int32_t>(b.size())) + Masked(b);
    };
    const std::string noNul = "NAMEWITHOUTEND";
    // Where the count is 2, the good record comes first and must survive, hence kept 1. Code -4 is
    // a length word that is cut, absent or negative, -5 one that is too large even with all its
    // bytes present, and -6 a body that is too short or does not parse. The last case shortens the
    // length word along with the body, so the failure comes from parsing and not from running out
    // of file.
    const std::vector<DamageCase> cases = {
        {"10-byte file", std::string(10, '\x01'), -2, 0},
        {"version 2", Header(2, 14, 1) + goodRecord, -3, 0},
        {"header length negative", Header(1, -2, 1) + goodRecord, -7, 0},
        {"length word cut", Header(1, 14, 2) + goodRecord + "\x10\x00", -4, 1},
        {"negative length", Header(1, 14, 2) + goodRecord + Word(-5) + Masked(good), -4, 1},
        {"length 8001", Header(1, 14, 2) + goodRecord + Word(8001) + std::string(8001, 'x'), -5, 1},
        {"body shorter than its length", Header(1, 14, 2) + goodRecord + Word(500) + Masked(good), -6, 1},
        {"string without NUL", Header(1, 14, 2) + goodRecord + Word(static_cast<int32_t>(noNul.size())) +
             Masked(noNul), -6, 1},
        {"parameter count 0x7FFFFFFF", Header(1, 14, 2) + goodRecord + withParamCount(0x7FFFFFFF), -6, 1},
        {"parameter count -1", Header(1, 14, 2) + goodRecord + withParamCount(-1), -6, 1},
        {"32767 records on a short file", Header(1, 14, 32767) + goodRecord + goodRecord, -4, 2},
        {"body cut before its last word", Header(1, 14, 1) +
             Word(static_cast<int32_t>(good.size() - 2)) + Masked(good.substr(0, good.size() - 2)), -6, 0},
    };
    ScratchFolder dir;
    for (const DamageCase& c : cases) {
        WriteBytes(dir.File("d.dat"), c.bytes);
        std::vector<TAStudyInfo> records;
        CStudyFile file;
        EXPECT_FALSE(file.Read(dir.File("d.dat"), records, true)) << c.what;
        EXPECT_EQ(file.ErrorCode(), c.code) << c.what;
        EXPECT_EQ(records.size(), c.kept) << c.what;
        for (const TAStudyInfo& r : records) {
            EXPECT_EQ(r.name, "GOOD") << c.what;
        }
        EXPECT_NE(file.ErrorText().find(std::to_string(c.code)), std::string::npos) << c.what;
    }
}

TEST(StudyFile, HeaderLengthTwentySkipsSixBytesAndMissingFileFails) {
    ScratchFolder dir;
    const std::string good = Body(Record("GOOD", 0));
    // The six filler bytes bring the header from 14 to 20. A reader that assumed 14 would take
    // ABCD as the length word of the first record.
    WriteBytes(dir.File("h.dat"), Header(1, 20, 1) + "ABCDEF" + Word(static_cast<int32_t>(good.size())) + Masked(good));
    std::vector<TAStudyInfo> records;
    std::string error;
    ASSERT_TRUE(TAF_ReadTAStudyInfoFile(dir.File("h.dat"), records, error)) << error;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "GOOD");
    EXPECT_EQ(records[0].flags, STUDY_USER | STUDY_INDICATOR);  // the exported reader reads as a user file
    // A failed open must leave the vector as it was, so the record from the read before is still
    // there.
    EXPECT_FALSE(TAF_ReadTAStudyInfoFile(dir.File("missing.dat"), records, error));
    EXPECT_NE(error.find(dir.File("missing.dat")), std::string::npos);
    EXPECT_EQ(records.size(), 1u);
}

TEST(StudyFile, PathsAcceptEitherSeparatorAndAnyCase) {
    ScratchFolder dir;
    std::string error;
    ASSERT_TRUE(TAF_WriteTAStudyInfoFile(dir.File("TAStudyUse.dat"), {Record("A", 0)}, error)) << error;
    std::vector<TAStudyInfo> records;
    ASSERT_TRUE(TAF_ReadTAStudyInfoFile(dir.Path() + "\\tastudyuse.DAT", records, error)) << error;
    EXPECT_EQ(records.size(), 1u);
}

TEST(StudyFile, TooLongRecordOrTooManyRecordsRefuseTheWholeWriteAndKeepTheOldFile) {
    ScratchFolder dir;
    const std::string path = dir.File("TAStudyUse.dat");
    CStudyFile file;
    ASSERT_TRUE(file.Write(path, {Record("OLD", 0)}));
    const std::string old = ReadBytes(path);

    TAStudyInfo big = Record(Gbk(u8"长公式"), 0);
    big.password = "hidden-pass";
    big.formula.assign(kStudyBodyMax, 'C');
    // The valid record A comes first, so a writer that put records into the old file before
    // checking them all would damage it.
    EXPECT_FALSE(file.Write(path, {Record("A", 0), big}));
    EXPECT_NE(file.ErrorText().find(Gbk(u8"长公式")), std::string::npos);  // names the study
    EXPECT_EQ(file.ErrorText().find("hidden-pass"), std::string::npos);
    EXPECT_EQ(ReadBytes(path), old);

    // The largest body that fits is written and read back.
    TAStudyInfo fits = Record("FITS", 0);
    std::string body;
    ASSERT_TRUE(EncodeStudyBody(fits, body));
    // Each formula character adds one byte to the body, so padding by the difference lands exactly
    // on the limit.
    fits.formula.append(kStudyBodyMax - body.size(), 'C');
    ASSERT_TRUE(EncodeStudyBody(fits, body));
    EXPECT_EQ(body.size(), static_cast<size_t>(kStudyBodyMax));
    EXPECT_TRUE(file.Write(dir.File("fits.dat"), {fits}));

    const std::vector<TAStudyInfo> many(kStudyRecordsMax + 1, Record("N", 0));
    EXPECT_FALSE(file.Write(path, many));
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_TRUE(file.Write(path, std::vector<TAStudyInfo>(kStudyRecordsMax, Record("N", 0))));
    std::vector<TAStudyInfo> back;
    EXPECT_TRUE(file.Read(path, back, false));
    EXPECT_EQ(back.size(), static_cast<size_t>(kStudyRecordsMax));
}

TEST(StudyFile, TextsWithANulAreStoredAsTheReaderWillSeeThem) {
    ScratchFolder dir;
    TAStudyInfo r = Record("A", 0);
    // The explicit length keeps the bytes after the NUL; from the bare literal the string would
    // end at ab.
    r.description = std::string("ab\0cd", 5);
    CStudyFile file;
    ASSERT_TRUE(file.Write(dir.File("n.dat"), {r, Record("B", 0)}));
    std::vector<TAStudyInfo> back;
    ASSERT_TRUE(file.Read(dir.File("n.dat"), back, false));
    ASSERT_EQ(back.size(), 2u);
    // The text is cut at its NUL when written. Otherwise cd would be read as the next text, the
    // formula, and shift the fields after it.
    EXPECT_EQ(back[0].description, "ab");
    EXPECT_EQ(back[1].name, "B");
}

}  // namespace
