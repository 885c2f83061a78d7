// The dBASE table engine of the block store: header checks on open, text cells, appends after
// the counted records, in-place updates and deletes that replace the file in one step.
#include "feed/stores/dbf_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "feed/stores/dbf_table_internal.h"
#include "feed/stores/dm_log.h"
#include "platform/sys/path.h"

namespace {

// The fixed header and each field descriptor after it are both this long, so descriptor i starts
// at 32 * (i + 1).
constexpr size_t kBlockSize = 32;
constexpr char kEofMark = 0x1A;
// Records are read in runs of about this many bytes.
constexpr size_t kReadChunk = 1 << 20;

// Null means the system's rename; ReplaceWith reads it once per rewrite, so a test can make that
// step fail.
std::atomic<dbf_internal::RenameFn> g_rename{nullptr};

// Reads four bytes, lowest first: 03 01 00 00 gives 3 + 256 = 259. The cast to uint8_t keeps a
// byte of 0x80 or more from being sign-extended into the higher bits. The caller must make sure
// that at + 3 lies inside b, as nothing is checked here.
uint32_t GetU32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t GetU16(const std::string& b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
// Counterpart of GetU32: overwrites four bytes in place, lowest first, and never grows the string.
void PutU32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = char(v >> (8 * i));
    }
}

// Succeeds only when all size bytes were read; a size of 0 succeeds at once, which lets an empty
// table be read as zero records. pread takes its own offset, so the handle's file position plays
// no part.
bool ReadExact(int fd, void* data, size_t size, uint64_t at) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, off_t(at));
        // A signal that interrupts the call has transferred nothing, so the same range is simply
        // tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // 0 is the end of the file: the bytes asked for are not there, which counts as a failure
        // just as an error does.
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= size_t(n);
        at += uint64_t(n);
    }
    return true;
}

// Bytes written from the start of data; stops at the first failure.
size_t WriteSome(int fd, const void* data, size_t size, uint64_t at) {
    const auto* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        // pwrite may take fewer bytes than offered, so the loop goes on from the first unwritten
        // byte. The count it returns lets AppendRecords work out how many whole rows reached the
        // file.
        const ssize_t n = ::pwrite(fd, p + done, size - done, off_t(at + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += size_t(n);
    }
    return done;
}

// Picks how a condition compares when it names no class itself. A type letter not listed here
// compares as text.
uint8_t ClassOfType(uint8_t letter) {
    switch (letter) {
        case 'B': case 'b': case 'F': case 'f': case 'Y': case 'y':
            return DBF_REAL;
        case 'D': case 'd': case 'I': case 'i': case 'N': case 'n':
            return DBF_INTEGER;
        default:
            return DBF_TEXT;
    }
}

// Handles the six ordering codes only. Another code, such as DBF_BEGINS_WITH used with a number
// class, ends in the default and matches nothing.
template <typename T>
bool Compare(uint8_t code, const T& a, const T& b) {
    switch (code) {
        case DBF_EQUAL: return a == b;
        case DBF_NOT_EQUAL: return a != b;
        case DBF_GREATER: return a > b;
        case DBF_LESS: return a < b;
        case DBF_GREATER_EQUAL: return a >= b;
        case DBF_LESS_EQUAL: return a <= b;
        default: return false;
    }
}

// Converted like atol, kept to 32 bits, without atol's undefined overflow.
int32_t ToInt(const std::string& text) {
    // strtol skips leading blanks and stops at the first character that is no digit, so "12.75"
    // gives 12 and an empty cell gives 0.
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// The folder to flush after a rename: "/data/a.dbf" gives "/data", "/a.dbf" gives "/", and a bare
// "a.dbf" gives ".".
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

namespace dbf_internal {
void SetRenameForTests(RenameFn fn) {
    g_rename.store(fn);
}
}  // namespace dbf_internal

CDBFTable::~CDBFTable() {
    Close();
}

// Puts every member back to its initial value, so the object can open another table. Calling it
// when nothing is open is harmless, and Open relies on that for its first step and its failure
// paths.
void CDBFTable::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = -1;
    m_readOnly = false;
    m_fileSize = 0;
    m_hasEofMark = false;
    m_header.clear();
    m_recordCount = 0;
    m_headerLength = 0;
    m_recordLength = 0;
    m_fields.clear();
    m_path.clear();
}

bool CDBFTable::Open(const std::string& path, bool read_only) {
    // The previous table is dropped first, so a failed Open leaves the object closed, not on the
    // old file.
    Close();
    if (path.empty()) {
        return false;
    }
    const std::string os_path = qvp::OsName(path);
    int fd = read_only ? -1 : ::open(os_path.c_str(), O_RDWR | O_CLOEXEC);
    bool opened_read_only = read_only;
    // errno is looked at only when the read-write open was tried and failed. Refused permission or
    // a read-only file system falls back to reading; other errors, such as a file that does not
    // exist, fail the call.
    if (fd < 0 && (read_only || errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(os_path.c_str(), O_RDONLY | O_CLOEXEC);
        opened_read_only = true;
    }
    if (fd < 0) {
        return false;
    }
    // Recorded before the checks below so that Close in each failure path also closes this
    // descriptor.
    m_fd = fd;
    m_readOnly = opened_read_only;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) < kBlockSize) {
        Close();
        return false;
    }
    m_fileSize = uint64_t(st.st_size);

    std::string head(kBlockSize, '\0');
    if (!ReadExact(fd, head.data(), kBlockSize, 0)) {
        Close();
        return false;
    }
    const uint32_t count = GetU32(head, 4);
    const uint16_t header_length = GetU16(head, 8);
    const uint16_t record_length = GetU16(head, 10);
    // Worked out in 64 bits because count times record length can pass 32 bits. A 97-byte header
    // with 3 records of 21 bytes ends at 97 + 63 = 160, and the file must be at least that long.
    const uint64_t data_end = uint64_t(header_length) + uint64_t(count) * record_length;
    // The header must hold itself, records must hold their flag byte, and the file must hold
    // every counted record; anything else is not a table this engine can read safely.
    if (header_length < kBlockSize || record_length < 1 || data_end > m_fileSize) {
        DMMainLog().Error("dBASE table refused (header %u, record %u, count %u, size %llu): %s",
                          unsigned(header_length), unsigned(record_length), unsigned(count),
                          static_cast<unsigned long long>(m_fileSize), path.c_str());
        Close();
        return false;
    }
    m_header.assign(header_length, '\0');
    if (!ReadExact(fd, m_header.data(), header_length, 0)) {
        Close();
        return false;
    }
    // Field offsets are not taken from the file but summed up from the lengths; they start at 1
    // because byte 0 of a record is its deletion flag.
    uint32_t offset = 1;
    // The division drops a partial last block: a header of 97 bytes gives 97 / 32 - 1 = 2
    // descriptors, and the closing byte at position 96 is not taken for a third.
    const size_t descriptors = header_length / kBlockSize - 1;
    for (size_t i = 0; i < descriptors; ++i) {
        const char* d = m_header.data() + kBlockSize * (i + 1);
        const uint8_t length = uint8_t(d[16]);
        // A block with length 0 holds no field. It is skipped without moving the offset, so field
        // indexes count only the fields kept.
        if (length == 0) {
            continue;
        }
        // Keeps every later access through a field inside the record. With 21-byte records, two
        // fields of 10 end exactly at 1 + 10 + 10 = 21 and pass; one more byte is refused.
        if (offset + length > record_length) {
            DMMainLog().Error("dBASE table refused: field %zu lies outside the %u-byte record: %s", i,
                              unsigned(record_length), path.c_str());
            Close();
            return false;
        }
        Field f;
        // A name that fills all 11 bytes has no terminating zero, hence the bounded length.
        f.def.name.assign(d, strnlen(d, 11));
        f.def.type = uint8_t(d[11]);
        f.def.length = length;
        f.def.decimals = uint8_t(d[17]);
        f.offset = offset;
        m_fields.push_back(std::move(f));
        offset += length;
    }
    m_recordCount = count;
    m_headerLength = header_length;
    m_recordLength = record_length;
    char mark = 0;
    // Remembered because appends and rewrites put the mark back only where the table already had
    // one.
    m_hasEofMark = m_fileSize > data_end && ReadExact(fd, &mark, 1, data_end) && mark == kEofMark;
    m_path = path;
    return true;
}

int CDBFTable::GetFieldIndex(const std::string& name) const {
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].def.name == name) {
            return int(i);
        }
    }
    return -1;
}

void CDBFTable::GetFieldDefs(DBFTableData& out) const {
    for (const Field& f : m_fields) {
        out.fields.push_back(f.def);
    }
}

// The caller keeps first + count within m_recordCount. The buffer is resized to exactly the
// records asked for, and its contents are of no use after a false answer.
bool CDBFTable::ReadRecords(uint32_t first, uint32_t count, std::string& buffer) const {
    buffer.resize(size_t(count) * m_recordLength);
    return ReadExact(m_fd, buffer.data(), buffer.size(), DataStart() + uint64_t(first) * m_recordLength);
}

// The cell ends at the first zero byte or at the field's end, then blanks are trimmed on both
// sides: "  12 " followed by zeros gives "12". This is why BuildRecord can pad with zeros while
// tables padded with blanks read the same.
std::string CDBFTable::Cell(const char* record, const Field& field) const {
    const char* p = record + field.offset;
    size_t n = strnlen(p, field.def.length);
    size_t start = 0;
    while (start < n && p[start] == ' ') {
        ++start;
    }
    while (n > start && p[n - 1] == ' ') {
        --n;
    }
    return std::string(p + start, n - start);
}

void CDBFTable::AppendCells(const char* record, DBFTableData& out) const {
    for (const Field& f : m_fields) {
        out.cells.push_back(Cell(record, f));
    }
}

// Adds to out without clearing it. If out was empty, the cell of row r and column c is at r *
// fields.size() + c.
bool CDBFTable::ReadAll(DBFTableData& out) {
    if (!IsOpen()) {
        return false;
    }
    GetFieldDefs(out);
    // Whole records per run: with 21-byte records, 1048576 / 21 = 49932. The lower bound of 1
    // keeps the loop moving whatever the chunk size.
    const uint32_t per_chunk = uint32_t(std::max<size_t>(1, kReadChunk / m_recordLength));
    std::string chunk;
    for (uint32_t first = 0; first < m_recordCount;) {
        const uint32_t n = std::min(per_chunk, m_recordCount - first);
        if (!ReadRecords(first, n, chunk)) {
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const char* record = chunk.data() + size_t(i) * m_recordLength;
            if (record[0] != '1' && record[0] != '*') {
                AppendCells(record, out);
            }
        }
        first += n;
    }
    return true;
}

bool CDBFTable::ReadRecord(int index, DBFTableData& out) {
    if (!IsOpen() || index < 0 || uint32_t(index) >= m_recordCount) {
        return false;
    }
    // The definitions are added before the read, so they stay in out even when the read then
    // fails.
    GetFieldDefs(out);
    std::string record;
    if (!ReadRecords(uint32_t(index), 1, record)) {
        return false;
    }
    AppendCells(record.data(), out);
    return true;
}

// record must have room for m_recordLength bytes. Values go to the fields by position; fields
// without a value stay zero and read back as empty cells.
bool CDBFTable::BuildRecord(const std::vector<std::string>& values, char* record) const {
    if (values.size() > m_fields.size()) {
        return false;
    }
    // Also clears the flag byte, and zero is not one of the marks ReadAll takes for deleted.
    std::memset(record, 0, m_recordLength);
    for (size_t i = 0; i < values.size(); ++i) {
        const Field& f = m_fields[i];
        std::memcpy(record + f.offset, values[i].data(), std::min<size_t>(values[i].size(), f.def.length));
    }
    return true;
}

// Rewrites only the first 32 bytes, which hold the count; the descriptors do not change after
// Open. m_header is patched as well, since UpdateRecords later writes it out as it stands.
bool CDBFTable::WriteHeader() {
    PutU32(m_header, 4, m_recordCount);
    return WriteSome(m_fd, m_header.data(), kBlockSize, 0) == kBlockSize;
}

bool CDBFTable::AppendRecord(const std::vector<std::string>& values) {
    if (!IsOpen()) {
        return false;
    }
    return AppendRecords({values});
}

bool CDBFTable::AppendRecords(const std::vector<std::vector<std::string>>& rows, size_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    // No rows is a success even on a closed or read-only table, as there is nothing to write.
    if (rows.empty()) {
        return true;
    }
    if (!IsOpen() || m_readOnly) {
        return false;
    }
    std::string bytes;
    bool all_built = true;
    for (const std::vector<std::string>& values : rows) {
        const size_t at = bytes.size();
        bytes.resize(at + m_recordLength);
        if (!BuildRecord(values, bytes.data() + at)) {
            // Takes back the space of the row that failed. The rows before it are still written
            // below, and the call then answers false through all_built.
            bytes.resize(at);
            all_built = false;
            break;
        }
    }
    // The first new row overwrites the old mark, so a new one has to follow the last row.
    if (m_hasEofMark) {
        bytes.push_back(kEofMark);
    }
    // Records first and the header last: a crash in between leaves rows uncounted, never a
    // count that runs past the file.
    const size_t done = WriteSome(m_fd, bytes.data(), bytes.size(), DataEnd());
    // Only complete rows count. With 10-byte records, two rows and the mark make 21 bytes; if 15
    // reach the file, 15 / 10 = 1 row is counted and the half row stays beyond the data end.
    const uint32_t rows_written = uint32_t(done / m_recordLength);
    const bool all_written = done == bytes.size();
    // Must come before the count is raised, because DataEnd depends on m_recordCount and here has
    // to mean the place where the write began.
    m_fileSize = std::max<uint64_t>(m_fileSize, DataEnd() + done);
    m_recordCount += rows_written;
    if (!all_written) {
        char mark = 0;
        // After a short write the byte at the new data end may be anything, so the file is asked
        // again whether a mark is there.
        m_hasEofMark = ReadExact(m_fd, &mark, 1, DataEnd()) && mark == kEofMark;
    }
    if (written != nullptr) {
        *written = rows_written;
    }
    const bool header_ok = rows_written == 0 || WriteHeader();
    if (!all_written || !header_ok) {
        DMMainLog().Error("dBASE append wrote %u of %zu rows: %s", unsigned(rows_written), rows.size(),
                          m_path.c_str());
    }
    return all_built && all_written && header_ok;
}

// Looks up names and classes once, so that Matches need not do so for each record. A condition
// with DBF_BY_FIELD on a field of type 'N' becomes an integer comparison; to use DBF_BEGINS_WITH
// there, the caller has to ask for DBF_TEXT.
std::vector<CDBFTable::Resolved> CDBFTable::Resolve(const std::vector<DBFCondition>& conditions) const {
    std::vector<Resolved> resolved;
    for (const DBFCondition& c : conditions) {
        const int index = GetFieldIndex(c.field);
        if (index < 0) {
            continue;
        }
        const uint8_t value_class =
            c.value_class == DBF_BY_FIELD ? ClassOfType(m_fields[size_t(index)].def.type) : c.value_class;
        resolved.push_back({size_t(index), c.code, value_class, c.value});
    }
    return resolved;
}

// All conditions must hold, and the first that fails ends the test. Only the cells are looked at,
// not the flag byte, so a record marked deleted can match too.
bool CDBFTable::Matches(const char* record, const std::vector<Resolved>& conditions) const {
    // Without this the loop would accept every record, and a delete whose conditions name only
    // unknown fields would empty the table.
    if (conditions.empty()) {
        return false;
    }
    for (const Resolved& c : conditions) {
        const std::string text = Cell(record, m_fields[c.field]);
        bool holds = false;
        // The two emptiness codes come before the class branches, so they test the text and a
        // numeric cell holding "0" is not empty.
        if (c.code == DBF_EMPTY) {
            holds = text.empty();
        } else if (c.code == DBF_NOT_EMPTY) {
            holds = !text.empty();
        } else if (c.value_class == DBF_INTEGER) {
            holds = Compare(c.code, ToInt(text), ToInt(c.value));
        } else if (c.value_class == DBF_REAL) {
            holds = Compare(c.code, std::strtod(text.c_str(), nullptr), std::strtod(c.value.c_str(), nullptr));
        } else if (c.code == DBF_BEGINS_WITH) {
            holds = text.compare(0, c.value.size(), c.value) == 0 && text.size() >= c.value.size();
        } else if (c.code == DBF_ENDS_WITH) {
            // Searching for the last occurrence is enough: in "abab" the value "ab" is found at 2,
            // and 2 + 2 equals the length 4.
            const size_t last = text.rfind(c.value);
            holds = last != std::string::npos && last + c.value.size() == text.size();
        } else {
            holds = Compare(c.code, text, c.value);
        }
        if (!holds) {
            return false;
        }
    }
    return true;
}

bool CDBFTable::UpdateRecords(const std::vector<DBFCondition>& conditions, const std::string& field,
                              const std::string& value) {
    if (!IsOpen() || m_readOnly || field.empty()) {
        return false;
    }
    const int index = GetFieldIndex(field);
    if (index < 0) {
        return false;
    }
    const Field& target = m_fields[size_t(index)];
    const std::vector<Resolved> resolved = Resolve(conditions);
    // The whole record area is held in memory, changed there and written out in one piece by
    // ReplaceWith.
    std::string records;
    if (!ReadRecords(0, m_recordCount, records)) {
        return false;
    }
    bool changed = false;
    for (uint32_t i = 0; i < m_recordCount; ++i) {
        char* record = records.data() + size_t(i) * m_recordLength;
        if (Matches(record, resolved)) {
            // Clears the old cell first: writing "XY" over "ABCDE" would otherwise leave "XYCDE".
            std::memset(record + target.offset, 0, target.def.length);
            std::memcpy(record + target.offset, value.data(), std::min<size_t>(value.size(), target.def.length));
            changed = true;
        }
    }
    // The changed table replaces the old one whole, so a crash or a write error mid-way never
    // leaves some matching rows changed and others not.
    return !changed || ReplaceWith(m_header + records + (m_hasEofMark ? std::string(1, kEofMark) : std::string()));
}

bool CDBFTable::DeleteRecords(const std::vector<DBFCondition>& conditions) {
    if (!IsOpen() || m_readOnly) {
        return false;
    }
    const std::vector<Resolved> resolved = Resolve(conditions);
    std::string records;
    if (!ReadRecords(0, m_recordCount, records)) {
        return false;
    }
    // Starts with the old count in its header, which is corrected below once the number of kept
    // records is known.
    std::string kept = m_header;
    uint32_t kept_count = 0;
    for (uint32_t i = 0; i < m_recordCount; ++i) {
        const char* record = records.data() + size_t(i) * m_recordLength;
        if (!Matches(record, resolved)) {
            kept.append(record, m_recordLength);
            ++kept_count;
        }
    }
    // Nothing matched, so the file is left alone and the call still succeeds.
    if (kept_count == m_recordCount) {
        return true;
    }
    PutU32(kept, 4, kept_count);
    if (m_hasEofMark) {
        kept.push_back(kEofMark);
    }
    if (!ReplaceWith(kept)) {
        return false;
    }
    // The count in memory changes only after the file was replaced; a failed rewrite must leave
    // both at the old value, or DataEnd would no longer fit the file.
    m_recordCount = kept_count;
    PutU32(m_header, 4, kept_count);
    return true;
}

// Writes bytes to a new file beside the table, with the table's permissions, and renames it
// over the table; the open handle moves to the new file. Any failure removes the new file and
// leaves the table and the handle as they were.
bool CDBFTable::ReplaceWith(const std::string& bytes) {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        return false;
    }
    const std::string os_path = qvp::OsName(m_path);
    // The new file must be in the same folder because rename cannot move a file to another file
    // system. mkstemp replaces the six X's in this string with the name it chose.
    std::string temp = os_path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        DMMainLog().Error("dBASE rewrite cannot make a file beside %s: %s", m_path.c_str(), std::strerror(errno));
        return false;
    }
    // The message is built before close and unlink, which could overwrite errno.
    const auto fail = [&](const char* step) {
        DMMainLog().Error("dBASE rewrite left %s unchanged (%s: %s)", m_path.c_str(), step, std::strerror(errno));
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    // mkstemp creates the file for its owner alone, so without this the table would lose its
    // access for others on the first rewrite.
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
        return fail("permissions");
    }
    // The data is forced to disk before the rename, so that the table's name does not come to
    // stand for contents not yet stored.
    if (WriteSome(fd, bytes.data(), bytes.size(), 0) != bytes.size() || ::fsync(fd) != 0) {
        return fail("write");
    }
    const dbf_internal::RenameFn rename_fn = g_rename.load();
    if ((rename_fn != nullptr ? rename_fn : ::rename)(temp.c_str(), os_path.c_str()) != 0) {
        return fail("rename");
    }
    qvp::FlushFolder(Folder(os_path));
    ::close(m_fd);
    // The old handle still refers to the replaced file, so later reads and appends must go through
    // the new one. The caller adjusts m_recordCount if the number of records changed.
    m_fd = fd;
    m_fileSize = bytes.size();
    return true;
}

// Takes the last record by position, without looking at its flag byte. A failed read or a first
// cell without a number also gives 0.
int CDBFTable::GetLastRecordNumber() {
    if (!IsOpen() || m_recordCount == 0 || m_fields.empty()) {
        return 0;
    }
    std::string record;
    if (!ReadRecords(m_recordCount - 1, 1, record)) {
        return 0;
    }
    return ToInt(Cell(record.data(), m_fields[0]));
}

std::string CDBFTable::EmptyTableBytes(const std::vector<DBFFieldDef>& fields) {
    // One byte for the deletion flag, matching the first field offset of 1 in Open.
    size_t record_length = 1;
    for (const DBFFieldDef& f : fields) {
        if (f.length == 0) {
            return std::string();
        }
        record_length += f.length;
    }
    // The header, a descriptor per field and the byte that ends the descriptors.
    const size_t header_length = kBlockSize * (fields.size() + 1) + 1;
    // Both lengths are stored in two bytes, so a larger value could not be written to the header.
    if (fields.empty() || record_length > 0xFFFF || header_length > 0xFFFF) {
        return std::string();
    }
    std::string bytes(header_length, '\0');
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    bytes[0] = 0x03;  // dBASE III without a memo file
    // The year is stored as years since 1900, as tm_year already counts it: 2024 becomes 124.
    // Months in tm_mon start at 0, hence the 1 added below.
    bytes[1] = char(today.tm_year);
    bytes[2] = char(today.tm_mon + 1);
    bytes[3] = char(today.tm_mday);
    // Lengths are stored low byte first, as GetU16 reads them. The record count in bytes 4 to 7
    // stays zero from the initial fill.
    bytes[8] = char(header_length);
    bytes[9] = char(header_length >> 8);
    bytes[10] = char(record_length);
    bytes[11] = char(record_length >> 8);
    for (size_t i = 0; i < fields.size(); ++i) {
        char* d = bytes.data() + kBlockSize * (i + 1);
        // At most 10 of the 11 name bytes are used, so a zero always ends the name.
        std::memcpy(d, fields[i].name.data(), std::min<size_t>(fields[i].name.size(), 10));
        d[11] = char(fields[i].type);
        d[16] = char(fields[i].length);
        d[17] = char(fields[i].decimals);
    }
    bytes[header_length - 1] = 0x0D;
    // The mark is not part of the header length. With two fields the header is 32 * 3 + 1 = 97
    // bytes, the mark sits at position 97, and Open finds it there as the data end of a table with
    // no records.
    bytes.push_back(kEofMark);
    return bytes;
}
