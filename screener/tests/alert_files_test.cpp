// The alert files: what loads, what a save writes, and what a file that did not load whole
// leaves behind.
#include "screener/tests/alert_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "screener/internal/alert_files.h"

namespace alerttest {
namespace {

// A path that cannot be opened gives an empty string, so comparing the result with non-empty bytes
// also proves that the file exists. Binary mode keeps the bytes unchanged.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the path held. The temporary stream closes at the end of the statement, so the
// bytes can be read back as soon as this returns.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// One stored record as the file holds it.
std::string Record(uint8_t market, const std::string& code, float up, float down) {
    qvalert::PVFileRecord r;
    r.market = market;
    r.code = code;
    r.upPrice = up;
    r.downPrice = down;
    return qvalert::EncodePVRecord(r);
}

// Copies the value's bytes as they lie in memory, so the result is low byte first only on a
// little-endian host. Callers name T where the field width matters, as in Le<int16_t>.
template <class T>
std::string Le(T v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// A formula file written field by field, as the layout reads.
std::string FormulaBytes(int16_t count, const std::vector<std::pair<std::string, std::vector<int32_t>>>& alerts) {
    // The header takes six bytes: a four-byte magic and a two-byte count. The count is passed
    // apart from the list so that a test can claim more or fewer records than follow.
    std::string out = Le<int32_t>(0x20110001) + Le<int16_t>(count);
    for (const auto& [name, params] : alerts) {
        // The name has a four-byte length before it and no terminator, then comes a two-byte
        // parameter count. "RISE" without parameters therefore takes 4 + 4 + 2 = 10 bytes.
        out += Le<int32_t>(static_cast<int32_t>(name.size())) + name + Le<int16_t>(static_cast<int16_t>(params.size()));
        for (int32_t v : params)
            out += Le(v);
    }
    return out;
}

using AlertFiles = AlertPeer;

TEST_F(AlertFiles, RecordLayoutMatchesTheStoredBytes) {
    qvalert::PVFileRecord r;
    r.market = 0x1B;
    r.code = "600001";
    r.upPrice = 12.5f;
    r.upHint = 1;
    r.downPrice = 9.25f;
    r.downHint = 2;
    r.cross = 1;
    r.turnover = 3.5f;
    r.premium = 1.25f;
    const std::string bytes = qvalert::EncodePVRecord(r);
    // Offsets as the file's readers elsewhere expect them, written out by hand.
    std::string expected(32, '\0');
    // The string starts as 32 zero bytes, so what is not set below must be zero in the encoded
    // record too. The code field spans bytes 1 to 12, and "600001" leaves bytes 7 to 12 as
    // padding.
    expected[0] = 0x1B;
    std::memcpy(&expected[1], "600001", 6);
    // The float starts at offset 13 with no alignment padding before it. memcpy with an explicit
    // length is needed because the literal begins with zero bytes, which would end a C string.
    std::memcpy(&expected[13], "\x00\x00\x48\x41", 4);  // 12.5f
    expected[17] = 1;
    std::memcpy(&expected[18], "\x00\x00\x14\x41", 4);  // 9.25f
    expected[22] = 2;
    expected[23] = 1;
    std::memcpy(&expected[24], "\x00\x00\x60\x40", 4);  // 3.5f
    std::memcpy(&expected[28], "\x00\x00\xA0\x3F", 4);  // 1.25f
    EXPECT_EQ(bytes, expected);
}

TEST_F(AlertFiles, BothFilesRoundTrip) {
    CQVAlert alert;
    tagPVAlert* a = alert.AddPVAlert(Stock(1));
    a->upPrice = 11.5f;
    a->upHint = 2;
    a->cross = 1;
    tagPVAlert* b = alert.AddPVAlert(Stock(12));
    b->downPrice = 9.75f;
    b->premium = 2.5f;
    tagFormulaAlert* f = alert.AddFormulaAlert("CLOSEMIN");
    f->params = {12};
    alert.AddFormulaAlert("RISE");
    // SaveIfChanged writes nothing while the flag is clear, so it is set before the save.
    alert.SetChanged();
    ASSERT_TRUE(alert.SaveIfChanged());
    EXPECT_FALSE(alert.IsChanged());

    // A second object reads the files back, so the values below can only have come from disk.
    CQVAlert again;
    ASSERT_TRUE(again.LoadPVAlerts());
    ASSERT_TRUE(again.LoadFormulaAlerts());
    ASSERT_EQ(again.PVAlerts().size(), 2u);
    const tagPVAlert& first = *again.PVAlerts()[0];
    EXPECT_EQ(first.Symbol(), Stock(1));
    EXPECT_EQ(first.upPrice, 11.5f);
    EXPECT_EQ(first.upHint, 2);
    EXPECT_EQ(first.cross, 1);
    EXPECT_EQ(first.name, "股票1") << "names come from the market's symbol table";
    EXPECT_EQ(again.PVAlerts()[1]->premium, 2.5f);
    ASSERT_EQ(again.FormulaAlerts().size(), 2u);
    EXPECT_EQ(again.FormulaAlerts()[0]->name, "CLOSEMIN");
    EXPECT_EQ(again.FormulaAlerts()[0]->params, std::vector<int32_t>{12});
    EXPECT_TRUE(again.FormulaAlerts()[1]->params.empty());
    // The lookup returns the record the list itself owns, not a copy, so edits made through the
    // pointer reach the list.
    EXPECT_EQ(again.FindPVAlert(Stock(12)), again.PVAlerts()[1].get());
}

TEST_F(AlertFiles, PriceVolumeFileCases) {
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
        std::vector<std::string> codes;
    };
    // A record is 32 bytes. At 33 bytes even the complete first record is refused, whereas the
    // formula loader keeps the whole records before a break. A dropped blank record does not make
    // the load fail.
    const std::vector<Case> cases = {
        {"empty file is valid", "", true, {}},
        {"33 bytes load nothing", Record(kShenzhen, "000001", 11, 0) + "x", false, {}},
        {"market 0 with an empty code is dropped", Record(0, "", 5, 0) + Record(kShenzhen, "000002", 0, 9), true,
         {"000002"}},
        {"a duplicate symbol is listed twice", Record(kShenzhen, "000001", 11, 0) + Record(kShenzhen, "000001", 12, 0),
         true, {"000001", "000001"}},
    };
    // Each case gets a new object, so no records carry over. EXPECT lets the later cases run after
    // a failure, and the case name tells which one failed.
    for (const Case& c : cases) {
        Write(PVFile(), c.bytes);
        CQVAlert alert;
        EXPECT_EQ(alert.LoadPVAlerts(), c.loads) << c.name;
        std::vector<std::string> codes;
        for (const auto& p : alert.PVAlerts())
            codes.push_back(p->symbol);
        EXPECT_EQ(codes, c.codes) << c.name;
    }
    // Of a symbol stored twice the first record answers.
    CQVAlert alert;
    Write(PVFile(), Record(kShenzhen, "000001", 11, 0) + Record(kShenzhen, "000001", 12, 0));
    ASSERT_TRUE(alert.LoadPVAlerts());
    EXPECT_EQ(alert.FindPVAlert(Stock(1))->upPrice, 11.0f);
    // Removal takes out one record, not every record with that symbol. The prices 11 and 12 show
    // which of the two is left.
    alert.RemovePVAlert(Stock(1));
    ASSERT_NE(alert.FindPVAlert(Stock(1)), nullptr) << "the second record answers once the first is gone";
    EXPECT_EQ(alert.FindPVAlert(Stock(1))->upPrice, 12.0f);
}

TEST_F(AlertFiles, FormulaFileCases) {
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
        std::vector<std::string> names;
    };
    // This comes to 34 bytes: 6 for the header, 18 for CLOSEMIN with one parameter and 10 for
    // RISE. Cutting three bytes ends the file inside the second name, after "RIS", so only
    // CLOSEMIN is kept.
    const std::string two = FormulaBytes(2, {{"CLOSEMIN", {12}}, {"RISE", {}}});
    const std::string long_name(300, 'A');
    // A false result does not mean an empty list here: records read before the break stay. The
    // last case claims 500 parameters, or 2000 bytes, with only four present, so its record is
    // dropped although its name is whole.
    const std::vector<Case> cases = {
        {"bad magic loads nothing", "\x01\x00\x11\x20" + two.substr(4), false, {}},
        {"zero count", FormulaBytes(0, {}), true, {}},
        {"negative count", FormulaBytes(-3, {}), true, {}},
        {"a cut record keeps the whole ones before it", two.substr(0, two.size() - 3), false, {"CLOSEMIN"}},
        {"a count beyond the bytes keeps what is there", FormulaBytes(30000, {{"RISE", {}}}), false, {"RISE"}},
        {"a name past 255 bytes stops the read", FormulaBytes(2, {{"RISE", {}}, {long_name, {}}}), false, {"RISE"}},
        {"a parameter count past the bytes stops the read",
         FormulaBytes(1, {{"RISE", {}}}).substr(0, 6) + Le<int32_t>(4) + "RISE" + Le<int16_t>(500) + Le<int32_t>(1),
         false, {}},
    };
    for (const Case& c : cases) {
        Write(FormulaFile(), c.bytes);
        CQVAlert alert;
        EXPECT_EQ(alert.LoadFormulaAlerts(), c.loads) << c.name;
        std::vector<std::string> names;
        for (const auto& f : alert.FormulaAlerts()) {
            names.push_back(f->name);
            // The file layout has no enabled field, so a loaded alert must come up enabled by
            // itself.
            EXPECT_TRUE(f->enabled) << c.name;
        }
        EXPECT_EQ(names, c.names) << c.name;
    }
}

TEST_F(AlertFiles, AFileNotReadWholeIsKeptAsBakBeforeTheFirstSave) {
    const std::string cut_pv = Record(kShenzhen, "000001", 11, 0) + "x";
    const std::string formulas = FormulaBytes(1, {{"RISE", {}}});
    Write(PVFile(), cut_pv);
    Write(FormulaFile(), formulas);
    CQVAlert alert;
    // As the window does: the formula file is skipped after the failed price/volume load.
    ASSERT_FALSE(alert.LoadPVAlerts());
    // The formula file is intact but was never read, so the save below would lose RISE if only
    // failed loads were backed up.
    EXPECT_TRUE(alert.FormulaAlerts().empty());
    alert.AddPVAlert(Stock(2));
    alert.SetChanged();
    ASSERT_TRUE(alert.SaveIfChanged());
    EXPECT_EQ(Bytes(PVFile() + ".bak"), cut_pv);
    EXPECT_EQ(Bytes(FormulaFile() + ".bak"), formulas) << "the skipped formula file is kept too";
    // Just the added stock is written: the 33-byte file gave no records to carry over.
    EXPECT_EQ(Bytes(PVFile()).size(), 32u);
    EXPECT_EQ(Bytes(FormulaFile()), FormulaBytes(0, {}));

    // The next save overwrites only what it wrote itself: the .bak stays the user's file.
    alert.AddPVAlert(Stock(3));
    alert.SetChanged();
    ASSERT_TRUE(alert.SaveIfChanged());
    EXPECT_EQ(Bytes(PVFile() + ".bak"), cut_pv);
    EXPECT_EQ(Bytes(PVFile()).size(), 64u);
}

// A second start on a damaged file keeps its copy beside the first one's: the 50 alerts the
// first damaged file held are never put over by a file that read less.
TEST_F(AlertFiles, EveryDamagedStartKeepsItsOwnCopy) {
    std::string fifty;
    for (int i = 0; i < 50; ++i)
        fifty += Record(kShenzhen, std::to_string(1 + i), 11, 0);
    // Both files end one byte past a whole record, at 1601 and 65 bytes, so neither loads.
    const std::string damaged[] = {fifty + "x", fifty.substr(0, 64) + "x"};
    for (const std::string& bytes : damaged) {
        // Each pass stands for a new start, with the damaged file put over what the last save
        // wrote. The second pass finds .bak taken and must use .bak2.
        Write(PVFile(), bytes);
        CQVAlert alert;
        ASSERT_FALSE(alert.LoadPVAlerts());
        alert.AddPVAlert(Stock(2));
        alert.SetChanged();
        ASSERT_TRUE(alert.SaveIfChanged());
    }
    EXPECT_EQ(Bytes(PVFile() + ".bak"), damaged[0]) << "the 50 alerts are still kept";
    EXPECT_EQ(Bytes(PVFile() + ".bak2"), damaged[1]);
    EXPECT_EQ(Bytes(PVFile()).size(), 32u);
}

TEST_F(AlertFiles, AWholeFileMakesNoBak) {
    Write(PVFile(), Record(kShenzhen, "000001", 11, 0));
    CQVAlert alert;
    ASSERT_TRUE(alert.LoadPVAlerts());
    // The test writes no formula file, and this load is still expected to succeed.
    ASSERT_TRUE(alert.LoadFormulaAlerts());
    // Without the flag the save would write nothing, and the missing .bak files would prove
    // nothing.
    alert.SetChanged();
    ASSERT_TRUE(alert.SaveIfChanged());
    EXPECT_FALSE(std::filesystem::exists(PVFile() + ".bak"));
    EXPECT_FALSE(std::filesystem::exists(FormulaFile() + ".bak"));
}

TEST_F(AlertFiles, AFailedSaveKeepsTheOldFileAndTheChangedFlag) {
    const std::string old = Record(kShenzhen, "000001", 11, 0);
    Write(PVFile(), old);
    // A folder where the formula file goes: the replacement cannot rename over it.
    std::filesystem::create_directory(FormulaFile());
    CQVAlert alert;
    ASSERT_TRUE(alert.LoadPVAlerts());
    alert.AddPVAlert(Stock(2));
    alert.SetChanged();
    EXPECT_FALSE(alert.SaveIfChanged());
    EXPECT_TRUE(alert.IsChanged()) << "the edit is still to be saved";
    std::filesystem::remove(FormulaFile());
    // The same object retries with no new edit, which works only because the failed save left the
    // flag set.
    EXPECT_TRUE(alert.SaveIfChanged());
    EXPECT_FALSE(alert.IsChanged());
    // Two records of 32 bytes: the loaded one and the added one.
    EXPECT_EQ(Bytes(PVFile()).size(), 64u);

    // Nothing changed: nothing written, true.
    Write(PVFile(), old);
    EXPECT_TRUE(alert.SaveIfChanged());
    EXPECT_EQ(Bytes(PVFile()), old);
}

TEST_F(AlertFiles, AddRefusesEmptyAndOverlongSymbols) {
    CQVAlert alert;
    EXPECT_EQ(alert.AddPVAlert(CSymbolInfo(0, "")), nullptr);
    EXPECT_EQ(alert.AddPVAlert(CSymbolInfo(kShenzhen, "123456789012")), nullptr) << "12 bytes do not fit";
    // Eleven bytes is the longest code accepted, which leaves at least one zero byte in the
    // twelve-byte field.
    ASSERT_NE(alert.AddPVAlert(CSymbolInfo(kShenzhen, "12345678901")), nullptr);
    tagPVAlert* first = alert.AddPVAlert(Stock(1));
    EXPECT_EQ(alert.AddPVAlert(Stock(1)), first) << "the existing record";
    // The 11-byte code and Stock(1) are counted; the two refused symbols and the repeated add
    // leave no record.
    EXPECT_EQ(alert.PVAlerts().size(), 2u);
    EXPECT_EQ(first->decimals, 2);
    EXPECT_EQ(alert.AddFormulaAlert("RISE"), alert.AddFormulaAlert("RISE"));
    EXPECT_EQ(alert.FindFormulaAlert("rise"), nullptr) << "names compare case-sensitively";
    // One removal empties the list, so the two adds above stored a single alert.
    alert.RemoveFormulaAlert("RISE");
    EXPECT_TRUE(alert.FormulaAlerts().empty());
}

}  // namespace
}  // namespace alerttest
