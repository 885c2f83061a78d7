// Decoding and encoding the alert files' bytes.
#include "screener/internal/alert_files.h"

#include <algorithm>
#include <cstring>

namespace qvalert {
namespace {

// Copies byte by byte because the fields may lie at unaligned offsets, such as the float at 13 in
// a price/volume record. The bytes are taken in the machine's own order.
template <class T>
T At(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The counterpart of At: appends the value's raw bytes in the machine's own order, without
// padding.
template <class T>
void Put(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Reads forward through the bytes; a read past the end fails and leaves the value alone.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : m_Bytes(bytes) {}
    template <class T>
    bool Read(T& v) {
        if (Left() < sizeof v)
            return false;
        v = At<T>(m_Bytes.data() + m_Pos);
        m_Pos += sizeof v;
        return true;
    }
    bool ReadText(size_t length, std::string& out) {
        if (Left() < length)
            return false;
        out.assign(m_Bytes.data() + m_Pos, length);
        m_Pos += length;
        return true;
    }
    // Cannot wrap below zero, because m_Pos moves only after a read has been checked against what
    // is left.
    size_t Left() const { return m_Bytes.size() - m_Pos; }

private:
    // Only a view, so the caller's bytes must outlive the reader.
    std::string_view m_Bytes;
    size_t m_Pos = 0;
};

// One alert is a 32-bit name length, the name, a 16-bit parameter count and that many 32-bit
// values. On false the alert may be partly filled and should be dropped.
bool ReadFormulaAlert(ByteReader& in, FormulaFileAlert& alert) {
    int32_t length = 0;
    // The sign is tested before the cast, since a negative length would turn into a huge size_t.
    if (!in.Read(length) || length < 0 || static_cast<size_t>(length) > kMaxFormulaName ||
        !in.ReadText(static_cast<size_t>(length), alert.name))
        return false;
    int16_t n = 0;
    if (!in.Read(n))
        return false;
    // A count of zero or less is accepted as an alert without parameters.
    if (n <= 0)
        return true;
    // Checked before the resize, so a false count allocates nothing. With 10 bytes left and n = 3,
    // 10 / 4 gives 2, which is less than 3, and the read fails.
    if (in.Left() / 4 < static_cast<size_t>(n))
        return false;
    alert.params.resize(static_cast<size_t>(n));
    for (int32_t& v : alert.params)
        in.Read(v);
    return true;
}

}  // namespace

// The file is an array of fixed-size records without a header. Empty input is valid and gives no
// records, while a leftover part of a record rejects the whole file.
PVFileContent DecodePVFile(std::string_view bytes) {
    PVFileContent content;
    if (bytes.size() % kPVRecordSize != 0) {
        content.valid = false;
        return content;
    }
    content.records.reserve(bytes.size() / kPVRecordSize);
    for (size_t at = 0; at < bytes.size(); at += kPVRecordSize) {
        const char* p = bytes.data() + at;
        PVFileRecord r;
        r.market = static_cast<uint8_t>(p[0]);
        // A code that fills its field has no terminating zero, so the length search is bounded by
        // kMaxCode.
        r.code.assign(p + 1, strnlen(p + 1, kMaxCode));
        r.upPrice = At<float>(p + 13);
        r.upHint = static_cast<uint8_t>(p[17]);
        r.downPrice = At<float>(p + 18);
        r.downHint = static_cast<uint8_t>(p[22]);
        r.cross = static_cast<uint8_t>(p[23]);
        r.turnover = At<float>(p + 24);
        r.premium = At<float>(p + 28);
        content.records.push_back(std::move(r));
    }
    return content;
}

// Must mirror the offsets in DecodePVFile. The buffer starts as zeros, which pads short codes;
// longer ones are cut at kMaxCode.
std::string EncodePVRecord(const PVFileRecord& record) {
    std::string out(kPVRecordSize, '\0');
    out[0] = static_cast<char>(record.market);
    std::memcpy(out.data() + 1, record.code.data(), std::min(record.code.size(), kMaxCode));
    std::memcpy(out.data() + 13, &record.upPrice, 4);
    out[17] = static_cast<char>(record.upHint);
    std::memcpy(out.data() + 18, &record.downPrice, 4);
    out[22] = static_cast<char>(record.downHint);
    out[23] = static_cast<char>(record.cross);
    std::memcpy(out.data() + 24, &record.turnover, 4);
    std::memcpy(out.data() + 28, &record.premium, 4);
    return out;
}

// The two flags differ: a missing or wrong magic clears both, while bytes that end too early clear
// only whole and keep the alerts already read. If the second of three alerts is cut, one alert is
// returned with whole false.
FormulaFileContent DecodeFormulaFile(std::string_view bytes) {
    FormulaFileContent content;
    ByteReader in(bytes);
    int32_t magic = 0;
    if (!in.Read(magic) || magic != kFormulaMagic) {
        content.valid = false;
        content.whole = false;
        return content;
    }
    int16_t count = 0;
    if (!in.Read(count)) {
        content.whole = false;
        return content;
    }
    if (count <= 0)
        return content;
    // A count the bytes cannot hold is cut by the reads, not trusted for the reservation.
    content.alerts.reserve(std::min(static_cast<size_t>(count), in.Left() / kMinFormulaAlertBytes));
    for (int16_t i = 0; i < count; ++i) {
        FormulaFileAlert alert;
        if (!ReadFormulaAlert(in, alert)) {
            content.whole = false;
            break;
        }
        content.alerts.push_back(std::move(alert));
    }
    return content;
}

// Names and counts are cut to the limits ReadFormulaAlert checks, so a long name can't make the
// reader reject what was written. Counts stop at 32767, the most an int16_t holds.
std::string EncodeFormulaFile(const std::vector<FormulaFileAlert>& alerts) {
    std::string out;
    Put(out, kFormulaMagic);
    const size_t count = std::min<size_t>(alerts.size(), INT16_MAX);
    Put(out, static_cast<int16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const FormulaFileAlert& a = alerts[i];
        const size_t length = std::min(a.name.size(), kMaxFormulaName);
        Put(out, static_cast<int32_t>(length));
        out.append(a.name.data(), length);
        const size_t n = std::min<size_t>(a.params.size(), INT16_MAX);
        Put(out, static_cast<int16_t>(n));
        for (size_t k = 0; k < n; ++k)
            Put(out, a.params[k]);
    }
    return out;
}

}  // namespace qvalert
