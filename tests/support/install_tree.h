// One throw-away install root for tests: root/Bin is the program folder and the base library's
// install root is root, so the base library's and the utilities' folders agree. Made under
// $TMPDIR (else /tmp) and removed, with both settings reset, when the object goes. It also
// writes the Sys files of markets from small tables. One InstallTree at a time per process.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/folders.h"
#include "base/record_info.h"
#include "base/rsfile.h"
#include "platform/sys/path.h"

// Defined by QVUtil; weak so that programs without the utilities link too.
void QV_ResetPathsForTests() __attribute__((weak));

namespace qvtest {

// A scratch folder, removed with its contents when the object goes.
class TempFolder {
public:
    explicit TempFolder(const char* prefix = "qvtest") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr) << "cannot make a folder from " << pattern;
        if (made != nullptr) {
            path_ = made;
        }
    }
    ~TempFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string path(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One record of SEC_%02X: id, name (GBK), price digits.
struct SectionRow {
    uint8_t id;
    std::string name;
    uint8_t digits;
};

// One record of SYM_%02X: id, name (GBK), section id, kind (1 = index).
struct SymbolRow {
    std::string id;
    std::string name;
    uint8_t section;
    uint8_t kind;
};

// One static quote record: the symbol id (item 1018) and 4-byte values of the other items.
struct StaticRow {
    std::string id;
    std::vector<int32_t> values;
};

// Everything of one market's system folder.
struct MarketFiles {
    uint8_t service = 0;
    std::string config;    // CONFIG_%02X.INI
    std::string holidays;  // HOLIDAY_%02X.TXT; not written when empty
    std::vector<SectionRow> sections;
    std::vector<SymbolRow> symbols;
};

// The 23-byte records of a section file.
inline std::string SectionFileBytes(const std::vector<SectionRow>& rows) {
    std::string bytes;
    for (const SectionRow& row : rows) {
        char rec[23] = {};
        rec[0] = static_cast<char>(row.id);
        std::memcpy(rec + 1, row.name.data(), std::min<size_t>(row.name.size(), 20));
        rec[22] = static_cast<char>(row.digits);
        bytes.append(rec, sizeof rec);
    }
    return bytes;
}

// The 18-byte records of a symbol file.
inline std::string SymbolFileBytes(const std::vector<SymbolRow>& rows) {
    std::string bytes;
    for (const SymbolRow& row : rows) {
        char rec[18] = {};
        std::memcpy(rec, row.id.data(), std::min<size_t>(row.id.size(), 6));
        std::memcpy(rec + 7, row.name.data(), std::min<size_t>(row.name.size(), 8));
        rec[16] = static_cast<char>(row.section);
        rec[17] = static_cast<char>(row.kind);
        bytes.append(rec, sizeof rec);
    }
    return bytes;
}

// The layouts every fixture market shares, with or without a tick layout.
inline std::string ItemNoSection(bool with_tick) {
    std::string text =
        "[ITEMNO]\n"
        "ACTIVEMEMORY=125,126,143,144\n"
        "ACTIVEMEMORY_MI=505,143,144\n"
        "STATICMEMORY=127,1018,2020\n"
        "STATICMEMORY_MI=127,1018,2020\n"
        "MIN=143,125\n"
        "MIN_MI=143,505\n"
        "HIS_DAILY=144,125\n"
        "HIS_DAILY_MI=144,505\n"
        "HIS_MDAY=144,125\n"
        "HIS_MDAY_MI=144,505\n"
        "HIS_1M=144,143,125\n"
        "HIS_1M_MI=144,143,505\n";
    if (with_tick) {
        text += "TICK=143,125\nTICK_MI=143,505\n";
    }
    return text;
}

// A day market: pre-open 09:15, open 09:30, close 15:00, periods 09:30-11:30 and 13:00-15:00;
// sections 1 (2 digits) and 9 (index, 3 digits); three stocks and an index.
inline MarketFiles TwoPeriodMarket(uint8_t service) {
    MarketFiles m;
    m.service = service;
    m.config =
        "[CONFIG]\nSHORT_NAME=Day\nEX_NAME=Day Exchange\n"
        "[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\nCLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\n"
        "SECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n" +
        ItemNoSection(true);
    m.holidays = "[weekend]\nweekend=6,7\n[holidays]\n20240101-20240101\n";
    m.sections = {{1, "Stocks", 2}, {9, "Index", 3}};
    m.symbols = {{"600001", "Alpha", 1, 0},
                 {"000001", "Index", 9, 1},
                 {"600003", "Gamma", 1, 0},
                 {"600002", "Beta", 1, 0}};
    return m;
}

// A night market: one period 21:00-02:30 (open 21:00 after close 02:30).
inline MarketFiles OvernightMarket(uint8_t service) {
    MarketFiles m;
    m.service = service;
    m.config =
        "[CONFIG]\nSHORT_NAME=Night\nEX_NAME=Night Exchange\n"
        "[TIME]\nPREOPEN_TIME=20:55\nOPEN_TIME=21:00\nCLOSE_TIME=02:30\nCLOSEMARKET_TIME=02:35\n"
        "SECTION_1=21:00-02:30\n" +
        ItemNoSection(true);
    m.sections = {{1, "Futures", 1}};
    m.symbols = {{"AU01", "Gold", 1, 0}, {"AG01", "Silver", 1, 0}};
    return m;
}

// A market that keeps no ticks: its TICK and TICK_MI lists are absent.
inline MarketFiles NoTickMarket(uint8_t service) {
    MarketFiles m = TwoPeriodMarket(service);
    m.config =
        "[CONFIG]\nSHORT_NAME=NoTick\nEX_NAME=No Tick Exchange\n"
        "[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\nCLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\n"
        "SECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n" +
        ItemNoSection(false);
    return m;
}

class InstallTree {
public:
    InstallTree() : folder_("qvinstall") {
        root_ = folder_.path();
        std::filesystem::create_directories(root_ + "/Bin");
        std::filesystem::create_directories(root_ + "/Sys");
        lay_face_map();
        qvSetInstallRoot(root_);
        qvp::SetProgramDirForTests(root_ + "/Bin");
        reset_util_paths();
    }
    ~InstallTree() {
        qvSetInstallRoot("");
        qvp::SetProgramDirForTests("");
        reset_util_paths();
    }
    InstallTree(const InstallTree&) = delete;
    InstallTree& operator=(const InstallTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    std::string sys(const std::string& name) const { return root_ + "/Sys/" + name; }
    // A file of a market's own system folder (Sys/%04X).
    std::string market_sys(uint8_t service, const std::string& name) const {
        char folder[8];
        std::snprintf(folder, sizeof folder, "%04X", service);
        return root_ + "/Sys/" + folder + "/" + name;
    }
    std::string db(uint8_t service, const std::string& name) const {
        char folder[8];
        std::snprintf(folder, sizeof folder, "%04X", service);
        return root_ + "/DB/" + folder + "/" + name;
    }

    void write(const std::string& file, const std::string& bytes) const { WriteFile(file, bytes); }
    static std::string read(const std::string& file) { return ReadFile(file); }
    static std::string read_file(const std::string& file) { return ReadFile(file); }

    // Sys/QVDM.INI with [LOG] LOGLEVEL.
    void set_log_level(int level) const {
        write(sys("QVDM.INI"), "[LOG]\nLOGLEVEL=" + std::to_string(level) + "\n");
    }

    // Sys/QVDM.INI listing the services (blank-separated) and a log level.
    void write_qvdm_ini(const std::vector<uint8_t>& services, int log_level = 5) const {
        std::string list;
        for (uint8_t s : services) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", s);
            list += (list.empty() ? "" : " ") + std::string(hex);
        }
        write(sys("QVDM.INI"), "[CONFIG]\nSERVICE=" + list +
                                   "\n[LOG]\nLOGLEVEL=" + std::to_string(log_level) + "\nKEEPDAYS=10\n");
    }

    void write_market(const MarketFiles& m) const {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", m.service);
        write(market_sys(m.service, std::string("CONFIG_") + hex + ".INI"), m.config);
        write(market_sys(m.service, std::string("SEC_") + hex), SectionFileBytes(m.sections));
        write(market_sys(m.service, std::string("SYM_") + hex), SymbolFileBytes(m.symbols));
        if (!m.holidays.empty()) {
            write(market_sys(m.service, std::string("HOLIDAY_") + hex + ".TXT"), m.holidays);
        }
    }

    // DB/%04X/STATMEM.RS: a record-set file of item 1018 then `items` (4-byte items), one record
    // per row.
    void write_statmem(uint8_t service, const std::vector<uint16_t>& items,
                       const std::vector<StaticRow>& rows) const {
        std::vector<uint16_t> all{1018};
        all.insert(all.end(), items.begin(), items.end());
        const CRecordInfo layout(all);
        std::vector<qvb::fieldinfo> table;
        for (unsigned i = 0; i < layout.GetItemCount(); ++i) {
            CItemInfo info{};
            layout.GetItemInfo(i, info);
            table.push_back({info.itemno, info.offset, info.length, info.type});
        }
        const std::string file = db(service, "STATMEM.RS");
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        qvb::rsfile rs;
        ASSERT_TRUE(rs.create(file.c_str(), static_cast<uint16_t>(table.size()), table.data(), 0));
        for (const StaticRow& row : rows) {
            rs.begin_append();
            uint8_t* rec = rs.get_record();
            std::memcpy(rec + table[0].offset, row.id.data(),
                        std::min<size_t>(row.id.size(), table[0].length));
            for (size_t i = 0; i < row.values.size() && i + 1 < table.size(); ++i) {
                std::memcpy(rec + table[i + 1].offset, &row.values[i], sizeof(int32_t));
            }
            ASSERT_TRUE(rs.flush());
        }
    }

private:
    // The build's face map, so that text in this root is drawn in the faces the terminal asks for
    // (the drawing layer reads it from the first program folder that draws text).
    void lay_face_map() const {
        const char* build = std::getenv("QV_TEST_BUILD_DIR");
        if (build == nullptr || *build == '\0')
            return;
        std::error_code ec;
        std::filesystem::copy_file(std::string(build) + "/Sys/fonts.conf", root_ + "/Sys/fonts.conf",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    static void reset_util_paths() {
        if (QV_ResetPathsForTests != nullptr) {
            QV_ResetPathsForTests();
        }
    }

    TempFolder folder_;
    std::string root_;
};

}  // namespace qvtest
