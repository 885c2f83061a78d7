// Fuzz target for the two alert file readers: the input is one whole file, read as a price/volume
// file and as a formula file. Codes and names must fit their bounds, nothing may be allocated
// beyond what the bytes hold, and what was read must write and read back unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "screener/internal/alert_files.h"
#include "tests/fuzz/alloc_cap.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "alert_files check failed: %s\n", what);
        std::abort();
    }
}

// The largest single allocation a reader may make for bytes: its list of records, as many as the
// file may hold (a count cut to what is left), or one name or one alert's parameters.
size_t PVBound(std::string_view bytes) {
    return std::max<size_t>(bytes.size() / qvalert::kPVRecordSize * sizeof(qvalert::PVFileRecord), 4096);
}

size_t FormulaBound(std::string_view bytes) {
    size_t alerts = 0;
    if (bytes.size() >= 6) {
        int16_t count = 0;
        std::memcpy(&count, bytes.data() + 4, sizeof count);
        if (count > 0)
            alerts = std::min<size_t>(static_cast<size_t>(count), (bytes.size() - 6) / qvalert::kMinFormulaAlertBytes);
    }
    return std::max({alerts * sizeof(qvalert::FormulaFileAlert), bytes.size(), qvalert::kMaxFormulaName + 1});
}

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckPV(std::string_view bytes) {
    fuzz_alloc::reset();
    const qvalert::PVFileContent content = qvalert::DecodePVFile(bytes);
    check(fuzz_alloc::largest() <= PVBound(bytes), "allocation beyond the file's bound");
    check(content.valid == (bytes.size() % qvalert::kPVRecordSize == 0), "valid exactly for whole records");
    check(content.records.size() * qvalert::kPVRecordSize <= bytes.size(), "read within the bytes");
    std::string again;
    for (const qvalert::PVFileRecord& r : content.records) {
        check(r.code.size() <= qvalert::kMaxCode, "code fits its field");
        check(r.code.find('\0') == std::string::npos, "code holds no zero byte");
        again += qvalert::EncodePVRecord(r);
    }
    const qvalert::PVFileContent back = qvalert::DecodePVFile(again);
    check(back.records.size() == content.records.size(), "round trip keeps the count");
    for (size_t i = 0; i < back.records.size(); ++i) {
        const qvalert::PVFileRecord& a = content.records[i];
        const qvalert::PVFileRecord& b = back.records[i];
        check(a.market == b.market && a.code == b.code && a.upHint == b.upHint && a.downHint == b.downHint &&
                  a.cross == b.cross && SameBits(a.upPrice, b.upPrice) && SameBits(a.downPrice, b.downPrice) &&
                  SameBits(a.turnover, b.turnover) && SameBits(a.premium, b.premium),
              "round trip keeps the record");
    }
}

void CheckFormulas(std::string_view bytes) {
    fuzz_alloc::reset();
    const qvalert::FormulaFileContent content = qvalert::DecodeFormulaFile(bytes);
    check(fuzz_alloc::largest() <= FormulaBound(bytes), "allocation beyond the file's bound");
    if (!content.valid) {
        check(content.alerts.empty(), "nothing taken without the magic");
        return;
    }
    // The magic and the count come before any alert.
    size_t used = content.alerts.empty() ? 0 : 6;
    for (const qvalert::FormulaFileAlert& a : content.alerts) {
        check(a.name.size() <= qvalert::kMaxFormulaName, "name within its bound");
        used += 4 + a.name.size() + 2 + 4 * a.params.size();
    }
    check(used <= bytes.size(), "read within the bytes");
    const qvalert::FormulaFileContent back = qvalert::DecodeFormulaFile(qvalert::EncodeFormulaFile(content.alerts));
    check(back.valid && back.whole, "what was read writes a whole file");
    check(back.alerts.size() == content.alerts.size(), "round trip keeps the count");
    for (size_t i = 0; i < back.alerts.size(); ++i)
        check(back.alerts[i].name == content.alerts[i].name && back.alerts[i].params == content.alerts[i].params,
              "round trip keeps the alert");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckPV(bytes);
    CheckFormulas(bytes);
    return 0;
}
