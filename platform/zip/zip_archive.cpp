// The confined ZIP extractor on libzip. Entry names are GBK as the system writes them, or UTF-8
// when the archive marks them so; on disk every name is UTF-8. Folders are walked one component
// at a time from the target folder without following links, so no entry, however named, and no
// link already in the folder can lead a write outside it.
#include "platform/zip/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string_view>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"

namespace qvp {
namespace {

// Opens an archive from disk or memory, turns its entries into checked records, then writes them
// one at a time under a target folder. CheckEntries has to succeed before ExtractFile accepts an
// index, and opening or closing drops the records. Extraction goes through OpenDir, which yields a
// descriptor of the parent folder, then WriteEntry, which inflates into a temporary there and
// renames it to the final name. Impl carries the state between calls: the byte total, the open
// root and folder descriptors and the folders already swept. ResolveEntryPath and
// RemoveStaleTemporaries need no archive but share the name splitting and spelling lookup, so
// those helpers must stay in step for all three.
constexpr size_t kBufferSize = 65535;

bool IsAscii(std::string_view text) {
    // Read as unsigned char: where char is signed, a byte such as 0xD6 would be negative and pass
    // the test below.
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

// Folds only A to Z. Bytes past ASCII must match exactly, so two UTF-8 names that differ in the
// case of an accented letter count as different.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The entry's name in UTF-8. The raw and the strictly read names agree on bytes past ASCII only
// when the archive flags its names as UTF-8; otherwise they are the system's GBK.
bool EntryNameUtf8(zip_t* archive, zip_uint64_t index, std::string* out) {
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr)
        return false;
    // Copied before zip_get_name is called again, so the comparison below does not depend on the
    // first pointer staying valid.
    const std::string name(raw);
    // ASCII bytes mean the same in GBK and UTF-8, so the encoding need not be settled.
    if (IsAscii(name)) {
        *out = name;
        return true;
    }
    const char* strict = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
    if (strict != nullptr && name == strict) {
        *out = name;
        return true;
    }
    // A false result here makes CheckEntries refuse the whole archive, not just this entry.
    return GbkToUtf8Exact(name, out);
}

bool IsDriveLetter(std::string_view part) {
    // Anything that starts with a letter and a colon matches, so "C:" and "C:file" are both
    // caught. The size test comes first to keep part[1] in range.
    return part.size() >= 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// The components of a stored path, or a reason to refuse it.
bool SplitEntryName(std::string name, std::vector<std::string>* parts, bool* isDir, std::string* why) {
    // Works on the by-value copy, so the caller's name is unchanged. ResolveEntryPath and
    // RemoveStaleTemporaries pass names that may still hold backslashes.
    for (char& c : name) {
        if (c == '\\')
            c = '/';
    }
    // Tested after the separators are unified, so "\dir" is caught as absolute too. It also
    // ensures that back() below has a character to read.
    if (name.empty() || name.front() == '/') {
        *why = "absolute or empty name";
        return false;
    }
    *isDir = name.back() == '/';
    parts->clear();
    size_t start = 0;
    // A trailing slash gives one more pass with an empty part, which is skipped; without one,
    // start ends at size + 1 and stops the loop. "a//./b.txt" yields "a" and "b.txt".
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        // Refused even where it would stay inside: "a/../b" is not reduced to "b".
        if (part == "..") {
            *why = "\"..\" in the name";
            return false;
        }
        // Tests the first component that is kept, so "./C:/x" is refused as well, the "." having
        // added nothing.
        if (parts->empty() && IsDriveLetter(part)) {
            *why = "drive letter in the name";
            return false;
        }
        parts->push_back(part);
    }
    // Names such as "." or "./" reach this point without a component. On success parts is never
    // empty, which callers rely on when they use back() and pop_back().
    if (parts->empty()) {
        *why = "empty name";
        return false;
    }
    return true;
}

bool IsLinkEntry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    // For entries made on Unix the upper 16 bits hold the file mode. With attributes 0xA1FF0000
    // the shift gives 0xA1FF, octal 0120777, whose type bits 0120000 are S_IFLNK.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

unsigned EntryMode(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return 0;
    // Keeps the nine permission bits alone: mode 0104755 becomes 0755, without set-user-id. A
    // result of 0 reads as "none" in WriteEntry, which then uses its default.
    return (attributes >> 16) & 0777;
}

// The name of an entry of dir equal to part ignoring ASCII case, or empty. The folder is opened
// afresh: a dup() of dir would share its read position, and a second search of the same folder
// would start where the first stopped.
std::string FindIgnoringCase(int dir, const std::string& part) {
    const int copy = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return {};
    DIR* listing = fdopendir(copy);
    // On success the listing owns copy and closedir closes it; on failure the descriptor is still
    // ours to close.
    if (listing == nullptr) {
        close(copy);
        return {};
    }
    std::string found;
    while (dirent* e = readdir(listing)) {
        if (SameIgnoringAsciiCase(e->d_name, part)) {
            // Takes the spelling on disk, not the one asked for. If several names differ only in
            // case, the first that readdir returns wins.
            found = e->d_name;
            break;
        }
    }
    closedir(listing);
    return found;
}

// The existing spelling of part in dir: as given, else the first equal ignoring case, else as given.
std::string Spelling(int dir, const std::string& part) {
    struct stat st {};
    // A link counts as existing here, even a dangling one, and is left for the later O_NOFOLLOW
    // open to refuse. With an error other than ENOENT the search is skipped and the caller's own
    // open meets the problem.
    if (fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return part;
    const std::string other = FindIgnoringCase(dir, part);
    return other.empty() ? part : other;
}

// The extractor's temporaries: ".unzip.<pid>.<n>.part".
constexpr const char* kTempPrefix = ".unzip.";
// WriteEntry builds names from this prefix and suffix and TemporaryOwner takes them apart; a
// change to the pattern has to be made in both.
constexpr const char* kTempSuffix = ".part";

// The process id in a temporary's name, or 0 when the name is not of the pattern.
int TemporaryOwner(std::string_view name) {
    const std::string_view prefix = kTempPrefix, suffix = kTempSuffix;
    // The name must be longer than prefix and suffix together, or the two could overlap:
    // ".unzip.part" begins with one and ends with the other but has only 11 characters against 12.
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return 0;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dot = middle.find('.');
    // Nine digits at most keep the process id within int for atoi, and 20 digits are enough for
    // the largest 64-bit counter. For ".unzip.4711.3.part" the middle is "4711.3", dot is 4 and
    // the result is 4711.
    if (dot == std::string_view::npos || dot == 0 || dot > 9 || dot + 1 == middle.size() || middle.size() - dot - 1 > 20)
        return 0;
    for (size_t i = 0; i < middle.size(); ++i) {
        // Only the first dot is excepted, so a second one fails the digit test.
        if (i != dot && (middle[i] < '0' || middle[i] > '9'))
            return 0;
    }
    return std::atoi(std::string(middle.substr(0, dot)).c_str());
}

// Removes the temporaries an unpacking killed before it renamed them in left in folder: names
// of the pattern whose process is gone and that keep does not claim.
template <typename Keep>
void RemoveStaleTemporariesIn(int folder, const Keep& keep) {
    const int copy = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return;
    DIR* listing = fdopendir(copy);
    if (listing == nullptr) {
        close(copy);
        return;
    }
    // Names are collected first and removed after the listing is closed, so the folder does not
    // change under readdir.
    std::vector<std::string> stale;
    while (dirent* d = readdir(listing)) {
        const int pid = TemporaryOwner(d->d_name);
        // Files bearing this process's own id are passed over, since another archive in the same
        // process may be writing one now.
        if (pid <= 0 || pid == static_cast<int>(getpid()) || keep(d->d_name))
            continue;
        if (qvp::ProcessGone(pid))
            stale.push_back(d->d_name);
    }
    closedir(listing);
    for (const std::string& name : stale) {
        struct stat st {};
        // Only regular files go; a folder or link that happens to bear such a name stays.
        if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(folder, name.c_str(), 0);
    }
}

// Sole owner of a file descriptor, with -1 for none. Declaring the moves removes the copies, so no
// two objects close the same number.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        // Without this test a self-assignment would close the descriptor it is meant to keep.
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset() {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// What CheckEntries learnt of one entry, stored at the entry's libzip index, so extraction need
// not read the name or attributes again.
struct Entry {
    std::string name;                // UTF-8, "/" separators
    std::vector<std::string> parts;  // UTF-8 components
    bool is_dir = false;
    unsigned mode = 0;               // permission bits of a Unix entry, 0 when none
    uint64_t size = 0;
    bool has_time = false;
    time_t mtime = 0;
};

}  // namespace

struct CZipArchive::Impl {
    zip_t* archive = nullptr;
    std::string bytes;  // the archive of OpenBytes, read by libzip in place
    bool checked = false;
    ZipLimits limits;
    // Inflated bytes of the entries extracted since the last CheckEntries; failed entries are not
    // counted.
    uint64_t written = 0;
    std::vector<Entry> entries;
    // The folder last written into, kept open: entries of one folder usually come together.
    std::string root_path;
    Fd root;
    // The components that dir stands for, meaningful only while dir is open.
    std::vector<std::string> dir_parts;
    Fd dir;
    // Runs on across entries, so one archive does not try the same temporary name twice.
    uint64_t next_temp = 0;
    std::set<std::string> swept;  // folders (by on-disk path below the root) cleared of stale temporaries

    // Each folder once per archive; no temporary that an entry of this archive is named like.
    void SweepStaleTemporaries(int folder, const std::string& key) {
        // insert reports true only the first time a key is seen, which limits the folder scan to
        // one for each key.
        if (swept.insert(key).second)
            RemoveStaleTemporariesIn(folder, [this](std::string_view name) { return IsEntryName(name); });
    }

    bool IsEntryName(std::string_view name) const {
        for (const Entry& e : entries) {
            // An entry may itself be named like a temporary of a dead process, and the sweep would
            // otherwise delete its file.
            if (!e.parts.empty() && SameIgnoringAsciiCase(e.parts.back(), name))
                return true;
        }
        return false;
    }

    // This body runs before the members are destroyed, so bytes is still alive while libzip lets
    // go of the archive that reads from it.
    ~Impl() {
        if (archive != nullptr)
            zip_discard(archive);
    }

    // The folder of parts under the root, made where missing; never through a link.
    bool OpenDir(const std::vector<std::string>& parts, std::string* why) {
        if (dir.get() >= 0 && parts == dir_parts)
            return true;
        // Closed before the walk, so a failure halfway leaves no open dir that a later call could
        // match against the old dir_parts.
        dir.reset();
        // A duplicate, because the walk closes each folder it leaves and root must stay open. With
        // no parts the duplicate itself becomes dir.
        Fd current(dup(root.get()));
        for (const std::string& given : parts) {
            const std::string part = Spelling(current.get(), given);
            // O_NOFOLLOW guards just the last component of a path. As part is a single component,
            // opening level by level extends that to the whole path.
            int next = openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && errno == ENOENT) {
                // EEXIST is no failure: someone else may have made the name since the first open.
                // The second open still refuses it if it is a link or not a folder.
                if (mkdirat(current.get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
                    *why = "folder " + part + " not made: " + std::strerror(errno);
                    return false;
                }
                next = openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (next < 0) {
                *why = "folder " + part + " not opened: " + std::strerror(errno);
                return false;
            }
            current = Fd(next);
        }
        dir = std::move(current);
        dir_parts = parts;
        return true;
    }

    bool WriteEntry(size_t index, int folder, const std::string& name, const ZipExtractOptions& options,
                    std::string* why) {
        const Entry& e = entries[index];
        // A free name: a file already there (an entry may be named like a temporary) stays.
        char temp[64];
        Fd out;
        for (int tries = 0; out.get() < 0 && tries < 100; ++tries) {
            std::snprintf(temp, sizeof temp, "%s%d.%llu%s", kTempPrefix, static_cast<int>(getpid()),
                          static_cast<unsigned long long>(next_temp++), kTempSuffix);
            // O_EXCL makes the open fail on a name already taken, and the loop moves on to the
            // next number. Mode 0600 keeps the unfinished file from other users until fchmod.
            out = Fd(openat(folder, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            // errno is still the one from openat, since out held no descriptor for the assignment
            // to close.
            if (out.get() < 0 && errno != EEXIST)
                break;
        }
        if (out.get() < 0) {
            *why = std::string("temporary file not made: ") + std::strerror(errno);
            return false;
        }
        unsigned mode = 0644;
        if (options.entry_modes) {
            struct stat old {};
            // A regular file about to be replaced passes on its mode, and the entry's own mode
            // serves new files: over a 0700 file, an entry of 0755 ends up as 0700.
            if (fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
                mode = old.st_mode & 07777;
            else if (e.mode != 0)
                mode = e.mode;
        }
        bool written = Inflate(index, out.get(), why);
        // The time is set after the last write, which would otherwise change it again. A failure
        // here does not fail the entry.
        if (written && e.has_time) {
            const timespec times[2] = {{e.mtime, 0}, {e.mtime, 0}};
            futimens(out.get(), times);
        }
        // Unlike the mode given to openat, this one is not reduced by the umask.
        if (written && fchmod(out.get(), mode) != 0) {
            *why = std::string("mode not set: ") + std::strerror(errno);
            written = false;
        }
        // Flushed after the time and mode are set and before the rename, so the final name does
        // not appear ahead of its data.
        if (written && options.flush && fsync(out.get()) != 0) {
            *why = std::string("not flushed: ") + std::strerror(errno);
            written = false;
        }
        out.reset();
        // The rename replaces an existing file in one step, so a reader sees the old file or the
        // complete new one. A link of that name is itself replaced, not followed.
        if (written && renameat(folder, temp, folder, name.c_str()) == 0)
            return true;
        // Built before unlinkat, which could overwrite errno.
        if (written)
            *why = name + " not renamed in: " + std::strerror(errno);
        unlinkat(folder, temp, 0);
        return false;
    }

    bool Inflate(size_t index, int out, std::string* why) {
        const Entry& e = entries[index];
        zip_file_t* in = zip_fopen_index(archive, index, 0);
        if (in == nullptr) {
            *why = zip_strerror(archive);
            return false;
        }
        std::vector<char> buffer(kBufferSize);
        uint64_t total = 0;
        bool ok = true;
        for (;;) {
            const zip_int64_t n = zip_fread(in, buffer.data(), buffer.size());
            if (n < 0) {
                *why = zip_file_strerror(in);
                ok = false;
                break;
            }
            if (n == 0)
                break;
            total += static_cast<uint64_t>(n);
            // Tested before the write, so no excess byte reaches the disk. Repeated extraction
            // counts again: with max_bytes 1000, a 600-byte entry succeeds once, then fails
            // because 600 + 600 exceeds the limit.
            if (total > e.size || written + total > limits.max_bytes) {
                *why = "the entry inflates past its size";
                ok = false;
                break;
            }
            // write may take fewer bytes than offered, so done advances by what was taken and the
            // rest is offered again.
            for (zip_int64_t done = 0; done < n;) {
                const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    *why = std::string("write failed: ") + std::strerror(errno);
                    ok = false;
                    break;
                }
                done += w;
            }
            // The break above leaves only the inner loop; ok carries the failure out to this one.
            if (!ok)
                break;
        }
        zip_fclose(in);
        // Catches a stream that ends early without a read error.
        if (ok && total != e.size) {
            *why = "the entry is shorter than its size";
            ok = false;
        }
        if (ok)
            written += total;
        return ok;
    }
};

CZipArchive::CZipArchive() = default;
CZipArchive::~CZipArchive() = default;

bool CZipArchive::Open(const std::string& path) {
    // Closed first, so a failed open leaves no archive and GetCount returns 0.
    Close();
    const std::string os = OsPath(path);
    int code = 0;
    zip_t* archive = os.empty() ? nullptr : zip_open(os.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        m_error = zip_error_strerror(&error);
        zip_error_fini(&error);
        return false;
    }
    m_impl = std::make_unique<Impl>();
    m_impl->archive = archive;
    m_error.clear();
    return true;
}

bool CZipArchive::OpenBytes(std::string bytes) {
    Close();
    auto impl = std::make_unique<Impl>();
    // Moved into the Impl before libzip gets the pointer. The Impl stays at its heap address when
    // the unique_ptr is moved later; moving the string itself could relocate a short text.
    impl->bytes = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &error);
    zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // The archive takes over the source only when opening succeeds; after a failure it must be
        // freed here.
        if (source != nullptr)
            zip_source_free(source);
        m_error = zip_error_strerror(&error);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    impl->archive = archive;
    m_impl = std::move(impl);
    m_error.clear();
    return true;
}

void CZipArchive::Close() {
    m_impl.reset();
}

size_t CZipArchive::GetCount() const {
    if (!m_impl)
        return 0;
    const zip_int64_t n = zip_get_num_entries(m_impl->archive, 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

bool CZipArchive::CheckEntries(const ZipLimits& limits) {
    if (!m_impl) {
        m_error = "no archive open";
        return false;
    }
    Impl& impl = *m_impl;
    // Cleared up front, so a failed check also withdraws the approval of an earlier one. The new
    // records are built in a local vector and handed over only when every entry has passed.
    impl.checked = false;
    impl.entries.clear();
    const size_t count = GetCount();
    if (count > limits.max_entries) {
        m_error = "too many entries";
        return false;
    }
    uint64_t total = 0;
    std::vector<Entry> entries(count);
    for (size_t i = 0; i < count; ++i) {
        Entry& e = entries[i];
        std::string name;
        if (!EntryNameUtf8(impl.archive, i, &name)) {
            m_error = "entry " + std::to_string(i) + ": name is not text";
            return false;
        }
        std::string why;
        for (char& c : name) {
            if (c == '\\')
                c = '/';
        }
        e.name = name;
        if (!SplitEntryName(name, &e.parts, &e.is_dir, &why)) {
            m_error = "entry " + std::to_string(i) + ": " + why;
            return false;
        }
        if (IsLinkEntry(impl.archive, i)) {
            m_error = "entry " + std::to_string(i) + ": a link";
            return false;
        }
        e.mode = EntryMode(impl.archive, i);
        zip_stat_t st;
        zip_stat_init(&st);
        // The size is required because Inflate holds the data to exactly this number.
        if (zip_stat_index(impl.archive, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            m_error = "entry " + std::to_string(i) + ": no size";
            return false;
        }
        e.size = e.is_dir ? 0 : st.size;
        e.has_time = (st.valid & ZIP_STAT_MTIME) != 0;
        e.mtime = st.mtime;
        // total never exceeds max_bytes, so the subtraction cannot wrap, whereas adding a huge
        // declared size to total could. With a limit of 1000 and a total of 700, a size of 400
        // exceeds the remaining 300 and is refused.
        if (e.size > limits.max_bytes - total) {
            m_error = "the entries are larger than allowed";
            return false;
        }
        total += e.size;
    }
    impl.entries = std::move(entries);
    impl.limits = limits;
    impl.written = 0;
    impl.checked = true;
    m_error.clear();
    return true;
}

bool CZipArchive::ExtractFile(size_t index, const std::string& folder) {
    return ExtractFile(index, folder, ZipExtractOptions{});
}

std::string CZipArchive::EntryName(size_t index) const {
    // The records are empty until a check succeeds, so before that every index gives an empty
    // name.
    return m_impl && index < m_impl->entries.size() ? m_impl->entries[index].name : std::string();
}

bool CZipArchive::IsFolder(size_t index) const {
    return m_impl && index < m_impl->entries.size() && m_impl->entries[index].is_dir;
}

bool CZipArchive::ExtractFile(size_t index, const std::string& folder, const ZipExtractOptions& options) {
    if (!m_impl || !m_impl->checked || index >= m_impl->entries.size()) {
        m_error = "entry not checked";
        return false;
    }
    Impl& impl = *m_impl;
    if (impl.root.get() < 0 || impl.root_path != folder) {
        // dir belongs to the old root. Kept open, it would let OpenDir match equal components and
        // write into the previous folder.
        impl.dir.reset();
        impl.dir_parts.clear();
        const std::string os = OsPath(folder);
        // Opened without O_NOFOLLOW: the target folder itself may be reached through a link, and
        // the ban on links applies below it.
        impl.root = Fd(os.empty() ? -1 : open(os.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (impl.root.get() < 0) {
            m_error = "folder not opened: " + folder;
            return false;
        }
        impl.root_path = folder;
    }
    const Entry& e = impl.entries[index];
    std::vector<std::string> parents = e.parts;
    // A folder entry keeps all its components, so OpenDir makes the folder itself and nothing is
    // left to write.
    if (!e.is_dir)
        parents.pop_back();
    std::string why;
    if (!impl.OpenDir(parents, &why)) {
        m_error = why;
        return false;
    }
    if (e.is_dir)
        return true;
    std::string key;
    for (const std::string& part : parents)
        key += part + "/";
    impl.SweepStaleTemporaries(impl.dir.get(), key);
    // Takes the spelling on disk, so "README.TXT" replaces an existing "readme.txt" instead of
    // landing beside it.
    const std::string name = Spelling(impl.dir.get(), e.parts.back());
    if (!impl.WriteEntry(index, impl.dir.get(), name, options, &why)) {
        m_error = e.parts.back() + ": " + why;
        return false;
    }
    return true;
}

std::string ResolveEntryPath(const std::string& folder, const std::string& name) {
    std::vector<std::string> parts;
    bool isDir = false;
    std::string why;
    if (!SplitEntryName(name, &parts, &isDir, &why))
        return {};
    const std::string os = OsPath(folder);
    Fd current(os.empty() ? -1 : open(os.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string path;
    for (const std::string& given : parts) {
        // Past a missing folder every part stays as given, as the extractor makes it.
        const std::string part = current.get() >= 0 ? Spelling(current.get(), given) : given;
        path += (path.empty() ? "" : "/") + part;
        // A missing folder, a link or a plain file turns current into -1, and later parts are no
        // longer looked up. With only "data" on disk, "Data/New/x.txt" resolves to
        // "data/New/x.txt".
        if (current.get() >= 0)
            current = Fd(openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return path;
}

void RemoveStaleTemporaries(const std::string& folder, const std::string& name,
                            const std::vector<std::string>& keep) {
    std::vector<std::string> parts;
    bool isDir = false;
    std::string why;
    if (!SplitEntryName(name, &parts, &isDir, &why))
        return;
    // For a file the last part is the file itself; a folder name keeps all its parts, since that
    // folder is the one to sweep.
    if (!isDir)
        parts.pop_back();
    const std::string os = OsPath(folder);
    Fd current(os.empty() ? -1 : open(os.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Walked as the extractor walks, never through a link; a folder that is not there holds nothing.
    for (const std::string& given : parts) {
        if (current.get() < 0)
            return;
        const std::string part = Spelling(current.get(), given);
        // The new folder is opened relative to the old one before the assignment closes the old
        // one.
        current = Fd(openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (current.get() < 0)
        return;
    RemoveStaleTemporariesIn(current.get(), [&keep](std::string_view file) {
        for (const std::string& kept : keep) {
            // Names in keep may use either separator; only what follows the last one is compared.
            const size_t slash = kept.find_last_of("/\\");
            if (SameIgnoringAsciiCase(slash == std::string::npos ? kept : kept.substr(slash + 1), file))
                return true;
        }
        return false;
    });
}

}  // namespace qvp
