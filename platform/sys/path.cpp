// Path resolution over a case-sensitive file system, atomic replace and the program folder.
#include "platform/sys/path.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/path_internal.h"

namespace qvp {

namespace {

std::mutex g_program_dir_mutex;  // guards program_dir_override

// Never destroyed: a thread still running while the program exits may ask for folders.
std::string& program_dir_override() {
    static std::string* dir = new std::string;
    return *dir;
}

bool exists_exactly(const std::string& os_path) {
    struct stat st {};
    return lstat(os_path.c_str(), &st) == 0;
}

// Names made only of ASCII other than '?' are the same bytes in GBK and on disk, and no
// entry that GBK cannot hold can stand behind them: they skip every conversion.
bool path_needs_conversion(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '?') {
            return true;
        }
    }
    return false;
}

// The on-disk (UTF-8) form of one GBK component; false when it is not GBK text.
bool path_os_component(std::string_view gbk, std::string* os) {
    if (!path_needs_conversion(gbk)) {
        os->assign(gbk);
        return true;
    }
    return GbkToUtf8Exact(gbk, os);
}

// The entry of os_dir whose GBK form equals gbk_name ignoring ASCII case; of several, the
// byte-wise smallest on-disk name, so the choice does not depend on directory order. A name
// GBK cannot hold has '?' in its GBK form, so the name listings give for it finds it again.
std::string find_case_insensitive(const std::string& os_dir, std::string_view gbk_name) {
    DIR* d = opendir(os_dir.empty() ? "." : os_dir.c_str());
    if (d == nullptr) {
        return {};
    }
    std::string best;
    while (dirent* e = readdir(d)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") {
            continue;
        }
        const std::string gbk = path_needs_conversion(entry) ? Utf8ToGbk(entry) : std::string(entry);
        if (AsciiCompareNoCase(gbk, gbk_name) == 0 && (best.empty() || entry < best)) {
            best = entry;
        }
    }
    closedir(d);
    return best;
}

// A path that component-wise resolution would give back unchanged when every component exists:
// no empty, "." or ".." component and no trailing separator.
bool is_plain_path(std::string_view path) {
    if (path.empty() || path.back() == '/') {
        return false;
    }
    size_t start = path.front() == '/' ? 1 : 0;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = slash + 1;
    }
    return true;
}

std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) {
        return std::string(name);
    }
    if (dir.back() == '/') {
        return dir + std::string(name);
    }
    return dir + "/" + std::string(name);
}

std::string parent_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A path in the program's spelling and in the file system's, resolved together.
struct ResolvedPath {
    std::string gbk;
    std::string os;
    bool valid = true;  // false when the given path is not GBK text (os is then empty)
};

ResolvedPath resolve_path(std::string_view path) {
    ResolvedPath out;
    // A GBK character may end in the byte of '\\' (誠 is D5 5C): only lone ones separate.
    std::string slashed(path);
    for (size_t i = 0; i < slashed.size(); ++i) {
        const auto c = static_cast<unsigned char>(slashed[i]);
        if (c >= 0x81 && c <= 0xFE) {
            ++i;
        } else if (c == '\\') {
            slashed[i] = '/';
        }
    }
    const bool convert = path_needs_conversion(slashed);
    std::string whole_os;
    if (convert && !GbkToUtf8Exact(slashed, &whole_os)) {
        std::fprintf(stderr, "file name is not GBK text: %s\n", slashed.c_str());
        out.gbk = std::move(slashed);
        out.valid = false;
        return out;
    }
    // Most paths exist as spelt: one look-up then instead of one per component.
    if (is_plain_path(slashed) && exists_exactly(convert ? whole_os : slashed)) {
        out.os = convert ? std::move(whole_os) : slashed;
        out.gbk = std::move(slashed);
        return out;
    }
    std::vector<std::string_view> parts;
    std::string_view rest(slashed);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        parts.push_back(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    out.gbk = !slashed.empty() && slashed.front() == '/' ? "/" : "";
    out.os = out.gbk;
    bool resolving = true;
    std::string part_os;
    for (std::string_view part : parts) {
        if (part.empty()) {
            continue;
        }
        path_os_component(part, &part_os);  // cannot fail: the whole path converted
        std::string next_gbk = join(out.gbk, part);
        std::string next_os = join(out.os, part_os);
        if (resolving && part != "." && part != ".." && !exists_exactly(next_os)) {
            const std::string found = find_case_insensitive(out.os, part);
            if (found.empty()) {
                resolving = false;
            } else {
                next_os = join(out.os, found);
                next_gbk = join(out.gbk, path_needs_conversion(found) ? Utf8ToGbk(found) : found);
            }
        }
        out.gbk = std::move(next_gbk);
        out.os = std::move(next_os);
    }
    if (slashed.size() > 1 && slashed.back() == '/' && out.gbk.back() != '/') {
        out.gbk += '/';
        out.os += '/';
    }
    return out;
}

}  // namespace

std::string ResolvePath(std::string_view path) {
    return resolve_path(path).gbk;
}

std::string OsPath(std::string_view path) {
    return resolve_path(path).os;
}

std::string OsName(std::string_view path) {
    if (!path_needs_conversion(path)) {
        return std::string(path);
    }
    if (path.find('?') != std::string_view::npos) {
        return resolve_path(path).os;
    }
    std::string os;
    if (!GbkToUtf8Exact(path, &os)) {
        std::fprintf(stderr, "file name is not GBK text: %.*s\n", static_cast<int>(path.size()), path.data());
        return {};
    }
    return os;
}

std::string FromOsName(std::string_view name) {
    return path_needs_conversion(name) ? Utf8ToGbk(name) : std::string(name);
}

FILE* OpenFile(const std::string& path, const char* mode) {
    const ResolvedPath resolved = resolve_path(path);
    if (!resolved.valid) {
        errno = EILSEQ;
        return nullptr;
    }
    return std::fopen(resolved.os.c_str(), mode);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    int fd = -1;
    // Most paths exist as spelt: an open that finds the file spares resolving's look-ups, and
    // gives the file resolving would (an exact match comes first there too).
    std::string os;
    if (path.find('\\') == std::string::npos && is_plain_path(path) && path_os_component(path, &os)) {
        fd = open(os.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT && errno != ENOTDIR) {
            return false;
        }
    }
    if (fd < 0) {
        const ResolvedPath resolved = resolve_path(path);
        fd = resolved.valid ? open(resolved.os.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0) {
            return false;
        }
    }
    struct stat st {};
    // Files the system makes up as they are read (under /proc) give no size.
    const size_t known =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    // One byte more than the size found, so that a file grown since shows by filling the buffer.
    size_t room = known > 0 ? known + 1 : 4096;
    size_t used = 0;
    bool ok = true;
    for (;;) {
        if (used == room) {
            room *= 2;
        }
        bytes.resize(room);
        const ssize_t n = ::read(fd, bytes.data() + used, room - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        used += static_cast<size_t>(n);
        // A short read of a file of known size that gave all of it is its end: no further read
        // to be told so.
        if (known > 0 && used >= known && used < room) {
            break;
        }
    }
    close(fd);
    bytes.resize(ok ? used : 0);
    return ok;
}

std::vector<DirEntry> ListDir(const std::string& dir) {
    std::vector<DirEntry> out;
    const ResolvedPath resolved = resolve_path(dir);
    DIR* d = resolved.valid ? opendir(resolved.os.empty() ? "." : resolved.os.c_str()) : nullptr;
    if (d == nullptr) {
        return out;
    }
    while (dirent* e = readdir(d)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        const bool is_dir = fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        out.push_back(DirEntry{FromOsName(name), std::string(name), is_dir});
    }
    closedir(d);
    std::sort(out.begin(), out.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.os_name < b.os_name; });
    return out;
}

bool IsPlainComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

namespace {

constexpr char kTempInfix[] = ".tmp.";
constexpr size_t kTempSuffix = 6;  // the XXXXXX that mkstemp fills
constexpr time_t kLeftoverAge = 60;

// A save killed between mkstemp and rename leaves its temporary file behind. Before writing,
// remove this file's own leftovers; one younger than a minute may belong to a save under way.
void remove_leftovers(const std::string& target) {
    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string prefix =
        (slash == std::string::npos ? target : target.substr(slash + 1)) + kTempInfix;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return;
    }
    const time_t now = time(nullptr);
    while (dirent* e = readdir(d)) {
        const std::string_view name(e->d_name);
        if (name.size() != prefix.size() + kTempSuffix || name.substr(0, prefix.size()) != prefix) {
            continue;
        }
        struct stat st {};
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            now - st.st_mtime > kLeftoverAge) {
            unlinkat(dirfd(d), e->d_name, 0);
        }
    }
    closedir(d);
}

// Writes bytes to a fresh temporary file beside target (on-disk form) with mode and flushes it;
// its name in *temp. False, with nothing left behind, when it cannot be made whole.
bool write_temporary(const std::string& target, std::string_view bytes, mode_t mode, std::string* temp) {
    remove_leftovers(target);
    *temp = target + kTempInfix + std::string(kTempSuffix, 'X');
    const int fd = mkstemp(temp->data());
    if (fd < 0) {
        std::fprintf(stderr, "cannot create a temporary file beside %s: %s\n", target.c_str(), strerror(errno));
        return false;
    }
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (!ok) {
        std::fprintf(stderr, "cannot write beside %s: %s\n", target.c_str(), strerror(errno));
        unlink(temp->c_str());
    }
    return ok;
}

// A rename is durable only once its folder is flushed.
void flush_folder_of(const std::string& target) {
    FlushFolder(parent_of(target));
}

bool replace_file(const std::string& path, std::string_view bytes, int fixed_mode) {
    const ResolvedPath resolved = resolve_path(path);
    if (!resolved.valid) {
        return false;
    }
    const std::string& target = resolved.os;
    // Keep the permissions of the file being replaced; a new file gets the usual 0644.
    struct stat st {};
    const mode_t mode = fixed_mode >= 0                   ? static_cast<mode_t>(fixed_mode)
                        : stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777)
                                                         : 0644;
    std::string temp;
    if (!write_temporary(target, bytes, mode, &temp)) {
        return false;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "cannot replace %s: %s\n", target.c_str(), strerror(errno));
        unlink(temp.c_str());
        return false;
    }
    flush_folder_of(target);
    return true;
}

enum class Placed { Made, Taken, Failed };

// Gives the flushed temporary the name target unless something stands there.
Placed place_without_replacing(const std::string& temp, const std::string& target) {
    int placed = renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (placed != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the flag: a link fails as well when the name is taken.
        placed = link(temp.c_str(), target.c_str());
        if (placed == 0) {
            unlink(temp.c_str());
        }
    }
    if (placed == 0) {
        flush_folder_of(target);
        return Placed::Made;
    }
    const int why = errno;
    if (why != EEXIST) {
        std::fprintf(stderr, "cannot keep a copy as %s: %s\n", target.c_str(), strerror(why));
        unlink(temp.c_str());
        return Placed::Failed;
    }
    return Placed::Taken;
}

}  // namespace

bool ReadRegularFile(const std::string& os_path, std::string* bytes, mode_t* mode, bool follow) {
    const int fd = open(os_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bytes->clear();
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (mode != nullptr) {
        *mode = st.st_mode & 07777;
    }
    return ok;
}

bool ReplaceFileAtomic(const std::string& path, std::string_view bytes) {
    return replace_file(path, bytes, -1);
}

bool ReplaceFileAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
    return replace_file(path, bytes, static_cast<int>(mode & 07777));
}

std::string KeptCopyName(const std::string& path, int n) {
    return n <= 1 ? path + ".bak" : path + ".bak" + std::to_string(n);
}

bool KeepFileCopy(const std::string& path, std::string* kept_as) {
    return KeepFileCopyAs(path, KeptCopyName, kMaxKeptCopies, kept_as);
}

bool KeepFileCopyAs(const std::string& path, std::string (*name)(const std::string& path, int n), int count,
                    std::string* kept_as) {
    const ResolvedPath source = resolve_path(path);
    std::string bytes;
    mode_t mode = 0644;
    if (!source.valid || !ReadRegularFile(source.os, &bytes, &mode)) {
        std::fprintf(stderr, "cannot read %s to keep a copy of it\n", path.c_str());
        return false;
    }
    std::vector<ResolvedPath> open_names;
    for (int n = 1; n <= count; ++n) {
        ResolvedPath copy = resolve_path(name(source.gbk, n));
        if (!copy.valid) {
            return false;
        }
        if (!exists_exactly(copy.os)) {
            open_names.push_back(std::move(copy));
            continue;
        }
        // Each damaged start keeps its own copy; the same bytes again need none. A link is a name
        // taken by other bytes: one to the file itself keeps nothing of what is about to be
        // written over.
        std::string kept;
        if (ReadRegularFile(copy.os, &kept, nullptr, false) && kept == bytes) {
            if (kept_as != nullptr) {
                *kept_as = copy.gbk;
            }
            return true;
        }
    }
    std::string temp;
    for (const ResolvedPath& copy : open_names) {
        if (temp.empty() && !write_temporary(copy.os, bytes, mode, &temp)) {
            return false;
        }
        const Placed placed = place_without_replacing(temp, copy.os);
        if (placed == Placed::Failed) {
            return false;
        }
        if (placed == Placed::Made) {
            if (kept_as != nullptr) {
                *kept_as = copy.gbk;
            }
            return true;
        }
    }
    if (!temp.empty()) {
        unlink(temp.c_str());
    }
    std::fprintf(stderr, "cannot keep a copy of %s: all %d names are taken\n", path.c_str(), count);
    return false;
}

std::string ProgramDir() {
    {
        std::lock_guard<std::mutex> hold(g_program_dir_mutex);
        if (!program_dir_override().empty()) {
            return program_dir_override();
        }
    }
    std::string exe(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0 || static_cast<size_t>(n) >= exe.size()) {
        return ".";
    }
    exe.resize(static_cast<size_t>(n));
    return FromOsName(parent_of(exe));
}

void SetProgramDirForTests(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    std::lock_guard<std::mutex> hold(g_program_dir_mutex);
    program_dir_override() = std::move(dir);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(OsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirExists(const std::string& path) {
    struct stat st {};
    return stat(OsPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirs(const std::string& path) {
    const std::string target = OsPath(path);
    if (target.empty()) {
        return false;
    }
    for (size_t pos = target.find('/', 1);; pos = target.find('/', pos + 1)) {
        const std::string prefix = target.substr(0, pos);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "cannot create folder %s: %s\n", prefix.c_str(), strerror(errno));
            return false;
        }
        if (pos == std::string::npos) {
            break;
        }
    }
    struct stat st {};
    return stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void FlushFolder(const std::string& os_folder) {
    const int dir = ::open(os_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace qvp
