// The byte layouts of the two alert files, decoded and encoded apart from any file or engine so
// that the readers can be fuzzed. Both files are outside input: a decoder never reads past the
// bytes, never allocates beyond what they can hold and keeps only whole records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvalert {

// The stored part of a price/volume alert, 32 bytes little-endian in the file.
struct PVFileRecord {
    uint8_t market = 0;
    std::string code;  // at most kMaxCode bytes, no zero byte
    float upPrice = 0;
    uint8_t upHint = 0;
    float downPrice = 0;
    uint8_t downHint = 0;
    uint8_t cross = 0;
    float turnover = 0;
    float premium = 0;
};

inline constexpr size_t kPVRecordSize = 32;
inline constexpr size_t kMaxCode = 11;
inline constexpr int32_t kFormulaMagic = 0x20110001;
inline constexpr size_t kMaxFormulaName = 255;
// Each formula alert takes at least its name length and its parameter count: a count the bytes
// cannot hold is cut to what is left over this, never trusted for an allocation.
inline constexpr size_t kMinFormulaAlertBytes = 4 + 2;

struct PVFileContent {
    bool valid = true;  // false: the size is no multiple of a record, nothing was taken
    std::vector<PVFileRecord> records;
};
PVFileContent DecodePVFile(std::string_view bytes);
std::string EncodePVRecord(const PVFileRecord& record);

struct FormulaFileAlert {
    std::string name;
    std::vector<int32_t> params;
};
struct FormulaFileContent {
    bool valid = true;  // false: no magic, nothing was taken
    bool whole = true;  // false: a read failed; the alerts before it are kept
    std::vector<FormulaFileAlert> alerts;
};
FormulaFileContent DecodeFormulaFile(std::string_view bytes);
// Names longer than the 255 bytes a reader takes and counts past int16 are cut to fit.
std::string EncodeFormulaFile(const std::vector<FormulaFileAlert>& alerts);

}  // namespace qvalert
