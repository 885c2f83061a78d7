// qvb::rsfile: opening and checking record-set files, sharing modes, the record cursor with its
// read-ahead block, and writing records and headers back.
#include "base/rsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/le_bytes.h"
#include "base/qv_except.h"
#include "platform/sys/path.h"

namespace qvb {

namespace {

constexpr uint32_t kFixedHeader = 14;

// Records are read ahead in blocks of about this size, aligned to multiples of the block's record
// count so that a binary search settles inside one block after a few probes. A daily history
// file is one block.
constexpr size_t kBlockBytes = 256 * 1024;

// Sharing modes. Within the process the rules are exact; across processes they rest on
// advisory open-file-description locks, which is all the other side can be expected to
// honour. Every open holds a shared lock on the bytes that describe it (far beyond any
// record) and first tests that nobody holds a byte that denies what it wants.
constexpr off_t kLockBase = off_t{1} << 62;
constexpr off_t kLockRead = kLockBase;           // held by every open (all read)
constexpr off_t kLockWrite = kLockBase + 1;      // held by opens that write
constexpr off_t kLockDenyRead = kLockBase + 2;   // held by opens that deny reading
constexpr off_t kLockDenyWrite = kLockBase + 3;  // held by opens that deny writing

// Serialises test-then-lock so two opens in this process cannot both pass the test.
std::mutex g_share_mutex;

enum class LockResult { kTaken, kRefused, kUnsupported };

LockResult hold_byte(int fd, off_t at) {
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) {
        return LockResult::kTaken;
    }
    return errno == EAGAIN || errno == EACCES ? LockResult::kRefused : LockResult::kUnsupported;
}

// True when another open file description holds any lock on the byte.
bool byte_held(int fd, off_t at) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// False when an open elsewhere denies what this one wants, or this one denies what an open
// elsewhere has. File systems without locks leave sharing unchecked.
bool take_share_locks(int fd, bool writes, bool denywrite, bool denyread) {
    std::lock_guard<std::mutex> guard(g_share_mutex);
    if (byte_held(fd, kLockDenyRead) || (writes && byte_held(fd, kLockDenyWrite)) ||
        (denyread && byte_held(fd, kLockRead)) || (denywrite && byte_held(fd, kLockWrite))) {
        return false;
    }
    const off_t wanted[] = {kLockRead, writes ? kLockWrite : -1, denyread ? kLockDenyRead : -1,
                            denywrite ? kLockDenyWrite : -1};
    for (off_t at : wanted) {
        if (at < 0) {
            continue;
        }
        const LockResult r = hold_byte(fd, at);
        if (r == LockResult::kRefused) {
            return false;
        }
        if (r == LockResult::kUnsupported) {
            return true;
        }
    }
    return true;
}

// Opens (creating and emptying when asked) only after the sharing check has passed, so a
// refused create never empties somebody else's file.
FILE* open_shared(const char* path, bool create, bool readonly, bool denywrite, bool denyread) {
    const int flags = (readonly ? O_RDONLY : O_RDWR) | (create ? O_CREAT : 0) | O_CLOEXEC;
    const int fd = ::open(qvp::OsName(path).c_str(), flags, 0666);
    if (fd < 0) {
        return nullptr;
    }
    if (!take_share_locks(fd, !readonly, denywrite, denyread) || (create && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    FILE* fp = ::fdopen(fd, readonly ? "rb" : create ? "w+b" : "r+b");
    if (fp == nullptr) {
        ::close(fd);
    }
    return fp;
}

uint64_t file_length(FILE* fp) {
    struct stat st {};
    return ::fstat(::fileno(fp), &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

// ---- opening ----

bool rsfile::open(const char* path) {
    if (m_fp != nullptr || path == nullptr) {
        return false;
    }
    m_fp = open_shared(path, false, m_readonly, m_denywrite, m_denyread);
    if (m_fp == nullptr) {
        return false;
    }
    m_path = path;
    drop_block();
    if (!read_header()) {
        close();
        return false;
    }
    m_record.assign(get_recsize(), 0);
    m_headerdirty = m_modified = m_appending = false;
    m_cursor = kBeforeFirst;
    return true;
}

// The header must be whole and agree with itself and with the file's length, all in 64-bit
// arithmetic so that no count can wrap into a small number; every field must lie inside
// the record and be long enough for its type, since a reader bound to it takes the type's
// own size from its offset.
bool rsfile::read_header() {
    uint8_t fixed[kFixedHeader];
    if (std::fread(fixed, 1, kFixedHeader, m_fp) != kFixedHeader) {
        return false;
    }
    const uint32_t h = le_get16(fixed);
    const uint32_t count = le_get32(fixed + 6);
    const uint32_t r = le_get16(fixed + 10);
    const uint32_t n = le_get16(fixed + 12);
    const uint64_t length = file_length(m_fp);
    // The length check comes first so a short file never makes us allocate its claimed header.
    if (h < kFixedHeader + 6 * n || r == 0 || length < h) {
        return false;
    }
    m_header.assign(fixed, fixed + kFixedHeader);
    m_header.resize(h);
    if (std::fread(m_header.data() + kFixedHeader, 1, h - kFixedHeader, m_fp) != h - kFixedHeader) {
        return false;
    }
    uint16_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        fieldinfo f;
        std::memcpy(&f, m_header.data() + kFixedHeader + 6 * i, sizeof f);
        if (!F_FieldFitsRecord(f, r)) {
            return false;
        }
        sum = static_cast<uint16_t>(sum + f.length);
    }
    return sum == r && length >= uint64_t{h} + uint64_t{r} * count;
}

bool rsfile::create(const char* path, uint16_t fieldcount, const fieldinfo* table, uint16_t exheadlen) {
    if (m_fp != nullptr || m_readonly || path == nullptr || fieldcount == 0 || table == nullptr) {
        return false;
    }
    uint32_t recsize = 0;
    for (uint16_t i = 0; i < fieldcount; ++i) {
        recsize += table[i].length;
    }
    const uint32_t h = kFixedHeader + 6u * fieldcount + exheadlen;
    if (recsize == 0 || recsize > 65535 || h > 65535) {
        return false;
    }
    m_fp = open_shared(path, true, false, m_denywrite, m_denyread);
    if (m_fp == nullptr) {
        return false;
    }
    m_path = path;
    drop_block();
    m_header.assign(h, 0);
    le_put16(m_header.data(), static_cast<uint16_t>(h));
    le_put16(m_header.data() + 10, static_cast<uint16_t>(recsize));
    le_put16(m_header.data() + 12, fieldcount);
    uint16_t offset = 0;
    for (uint16_t i = 0; i < fieldcount; ++i) {
        fieldinfo f = table[i];
        f.offset = offset;
        offset = static_cast<uint16_t>(offset + f.length);
        std::memcpy(m_header.data() + kFixedHeader + 6u * i, &f, sizeof f);
    }
    if (!write_at(0, m_header.data(), h)) {
        close();
        return false;
    }
    m_record.assign(recsize, 0);
    m_headerdirty = m_modified = m_appending = false;
    m_cursor = kBeforeFirst;
    return true;
}

void rsfile::close() {
    if (m_fp != nullptr) {
        std::fclose(m_fp);
        m_fp = nullptr;
    }
    m_path.clear();
    m_header.clear();
    m_record.clear();
    m_block.reset();
    m_blocksize = 0;
    drop_block();
    m_headerdirty = m_modified = m_appending = false;
    m_cursor = kBeforeFirst;
}

// ---- header ----

const uint8_t* rsfile::header() const {
    if (m_fp == nullptr) {
        throw qv_except(QVE_EMPTY);
    }
    return m_header.data();
}

uint32_t rsfile::headlen() const {
    return le_get16(header());
}
uint16_t rsfile::get_flag() const {
    return le_get16(header() + 2);
}
uint16_t rsfile::get_version() const {
    return le_get16(header() + 4);
}
unsigned rsfile::get_reccount() const {
    return le_get32(header() + 6);
}
uint16_t rsfile::get_recsize() const {
    return le_get16(header() + 10);
}
uint16_t rsfile::get_fieldcount() const {
    return le_get16(header() + 12);
}

void rsfile::set_flag(uint16_t flag) {
    header();
    le_put16(m_header.data() + 2, flag);
    m_headerdirty = true;
}

void rsfile::set_version(uint16_t version) {
    header();
    le_put16(m_header.data() + 4, version);
    m_headerdirty = true;
}

unsigned rsfile::get_reccount_byfilelen() const {
    const uint64_t h = headlen();
    std::fflush(m_fp);
    const uint64_t len = file_length(m_fp);
    return len < h ? 0 : static_cast<unsigned>((len - h) / get_recsize());
}

const fieldinfo* rsfile::get_fieldinfo(int index) const {
    const uint16_t n = get_fieldcount();
    if (n == 0) {
        throw qv_except(QVE_NOFIELDTABLE);
    }
    if (index < 0 || index >= n) {
        return nullptr;
    }
    return reinterpret_cast<const fieldinfo*>(m_header.data() + kFixedHeader + 6u * index);
}

int rsfile::get_fieldindex(uint16_t item) const {
    const uint16_t n = get_fieldcount();
    for (int i = 0; i < n; ++i) {
        if (get_fieldinfo(i)->itemno == item) {
            return i;
        }
    }
    if (n == 0) {
        throw qv_except(QVE_NOFIELDTABLE);
    }
    return -1;
}

const fieldinfo* rsfile::get_fieldinfobyitem(uint16_t item) const {
    const int i = get_fieldindex(item);
    return i < 0 ? nullptr : get_fieldinfo(i);
}

uint16_t rsfile::get_exheadlen() const {
    return static_cast<uint16_t>(headlen() - kFixedHeader - 6u * get_fieldcount());
}

const uint8_t* rsfile::get_exheadptr() const {
    return header() + kFixedHeader + 6u * get_fieldcount();
}
uint8_t* rsfile::get_exheadptr() {
    return const_cast<uint8_t*>(std::as_const(*this).get_exheadptr());
}

// ---- cursor ----

void rsfile::drop_pending() {
    m_modified = false;
    m_appending = false;
}

bool rsfile::load_block(unsigned k) {
    const uint32_t r = get_recsize();
    const uint32_t per = static_cast<uint32_t>(std::max<size_t>(1, kBlockBytes / r));
    const uint32_t first = k / per * per;
    const size_t bytes = size_t{std::min(per, get_reccount() - first)} * r;
    if (m_blocksize < bytes) {
        m_block.reset(new uint8_t[bytes]);  // not zeroed: only what was read is ever handed out
        m_blocksize = bytes;
    }
    // Our own writes may still wait in the stream's buffer.
    if (!m_readonly && std::fflush(m_fp) != 0) {
        drop_block();
        return false;
    }
    const int fd = ::fileno(m_fp);
    const off_t at = static_cast<off_t>(record_offset(first));
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(fd, m_block.get() + done, bytes - done, at + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // a file cut short since it was opened holds fewer records
        }
        done += static_cast<size_t>(got);
    }
    m_blockfirst = first;
    m_blockcount = static_cast<uint32_t>(done / r);
    return k - first < m_blockcount;
}

bool rsfile::loadrecord() {
    if (m_cursor == kBeforeFirst || m_cursor >= get_reccount()) {
        std::fill(m_record.begin(), m_record.end(), 0);
        return true;
    }
    if (m_cursor - m_blockfirst >= m_blockcount && !load_block(m_cursor)) {
        return false;
    }
    std::memcpy(m_record.data(), m_block.get() + size_t{m_cursor - m_blockfirst} * m_record.size(), m_record.size());
    return true;
}

const uint8_t* rsfile::get_records(unsigned first, unsigned wanted, unsigned& got) {
    got = 0;
    if (m_fp == nullptr || wanted == 0 || first >= get_reccount()) {
        return nullptr;
    }
    if (first - m_blockfirst >= m_blockcount && !load_block(first)) {
        return nullptr;
    }
    got = std::min(wanted, m_blockfirst + m_blockcount - first);
    return m_block.get() + size_t{first - m_blockfirst} * get_recsize();
}

bool rsfile::first() {
    if (m_fp == nullptr) {
        return false;
    }
    drop_pending();
    m_cursor = 0;
    return loadrecord();
}

bool rsfile::last() {
    if (m_fp == nullptr) {
        return false;
    }
    drop_pending();
    m_cursor = get_reccount() - 1;  // before the first record when the file is empty
    return loadrecord();
}

bool rsfile::next() {
    if (m_fp == nullptr) {
        return false;
    }
    drop_pending();
    if (m_cursor == kBeforeFirst) {
        m_cursor = 0;
    } else if (m_cursor >= get_reccount()) {
        return false;
    } else {
        ++m_cursor;
    }
    return loadrecord();
}

bool rsfile::prev() {
    if (m_fp == nullptr) {
        return false;
    }
    drop_pending();
    if (m_cursor == kBeforeFirst) {
        return false;
    }
    const unsigned count = get_reccount();
    m_cursor = m_cursor < count ? m_cursor - 1 : count - 1;
    return loadrecord();
}

bool rsfile::moveto(unsigned k) {
    if (m_fp == nullptr) {
        return false;
    }
    drop_pending();
    const unsigned count = get_reccount();
    m_cursor = k != kBeforeFirst && k > count ? count : k;
    return loadrecord();
}

bool rsfile::bof() const {
    header();
    return m_cursor == kBeforeFirst;
}

bool rsfile::eof() const {
    const unsigned count = get_reccount();
    return m_cursor != kBeforeFirst && m_cursor >= count;
}

// ---- editing ----

const uint8_t* rsfile::get_record() const {
    const bool on_record = m_cursor < get_reccount();
    return m_appending || on_record ? m_record.data() : nullptr;
}

uint8_t* rsfile::get_record() {
    return const_cast<uint8_t*>(std::as_const(*this).get_record());
}

void rsfile::begin_edit() {
    if (!m_appending && m_cursor < get_reccount()) {
        m_modified = true;
    }
}

void rsfile::make_blank() {
    const unsigned count = get_reccount();
    if (m_appending) {
        std::fill(m_record.begin(), m_record.end(), 0);
    } else if (m_cursor < count) {
        std::fill(m_record.begin(), m_record.end(), 0);
        m_modified = true;
    }
}

void rsfile::begin_append() {
    header();
    if (!m_appending) {
        std::fill(m_record.begin(), m_record.end(), 0);
        m_modified = false;
        m_appending = true;
    }
}

bool rsfile::write_at(uint64_t offset, const void* bytes, size_t n) {
    if (::fseeko(m_fp, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fwrite(bytes, 1, n, m_fp) != n) {
        drop_block();
        return false;
    }
    if (m_blockcount > 0) {
        // The read-ahead block keeps what the file now holds, so that rewriting records in
        // place does not read the block again for every record.
        const uint64_t lo = record_offset(m_blockfirst);
        const uint64_t hi = lo + uint64_t{m_blockcount} * get_recsize();
        const uint64_t from = std::max(lo, offset);
        const uint64_t to = std::min(hi, offset + n);
        if (from < to) {
            std::memcpy(m_block.get() + (from - lo), static_cast<const uint8_t*>(bytes) + (from - offset), to - from);
        }
    }
    return true;
}

bool rsfile::flush() {
    if (m_fp == nullptr) {
        return false;
    }
    if (m_appending) {
        const unsigned count = get_reccount();
        if (!write_at(record_offset(count), m_record.data(), m_record.size())) {
            return false;
        }
        m_cursor = count;
        le_put32(m_header.data() + 6, count + 1);
        m_appending = m_modified = false;
        m_headerdirty = true;
    }
    if (m_headerdirty) {
        if (!write_at(0, m_header.data(), m_header.size())) {
            return false;
        }
        m_headerdirty = false;
    }
    if (m_modified && m_cursor < get_reccount()) {
        if (!write_at(record_offset(m_cursor), m_record.data(), m_record.size())) {
            return false;
        }
        m_modified = false;
    }
    return true;
}

bool rsfile::truncate(unsigned k) {
    if (m_fp == nullptr || k == kBeforeFirst) {
        return false;
    }
    std::fflush(m_fp);
    drop_block();
    if (::ftruncate(::fileno(m_fp), static_cast<off_t>(record_offset(k))) != 0) {
        return false;
    }
    le_put32(m_header.data() + 6, k);
    const bool written = write_at(0, m_header.data(), m_header.size());
    std::fill(m_record.begin(), m_record.end(), 0);
    m_headerdirty = m_modified = m_appending = false;
    m_cursor = kBeforeFirst;
    return std::fflush(m_fp) == 0 && written;
}

}  // namespace qvb
