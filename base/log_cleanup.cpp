// Folder cleanup. Every step works on directory handles opened with O_NOFOLLOW, so a symbolic
// link inside the tree (or swapped in while we walk it) is unlinked and never entered.
#include "base/log_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/folders.h"
#include "base/fstr.h"
#include "platform/sys/path.h"

namespace {

// Deletes folder trees, and dated logs whose names carry a date before a cutoff held as a yyyymmdd
// number. QVClearHistoryLogs works out the cutoff and hands it to QVDeleteBeforeDate, which lists
// the log folder once, removes matching subfolders through delete_tree_at and then unlinks
// matching files. QVDeleteDirectory starts the same recursion for one named folder. Only
// QVDeleteDirectory reports failure; the dated purge carries on past entries it cannot remove.
struct Entry {
    std::string name;
    bool is_dir;
};

// The entries of the open folder dfd (not "." or ".."), directories told apart without
// following links. dfd stays open.
std::vector<Entry> list_entries(int dfd) {
    std::vector<Entry> out;
    // closedir also closes the descriptor it works on, so it gets a duplicate and dfd survives.
    // Both share one read position, so a second listing of the same dfd would start where this one
    // ended.
    const int dup_fd = ::dup(dfd);
    if (dup_fd < 0) {
        return out;
    }
    DIR* d = ::fdopendir(dup_fd);
    if (d == nullptr) {
        ::close(dup_fd);
        return out;
    }
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        out.push_back({name, S_ISDIR(st.st_mode)});
    }
    ::closedir(d);
    return out;
}

int open_dir_nofollow(int parent_fd, const char* name) {
    return ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Empties the folder `name` below parent_fd and removes it.
bool delete_tree_at(int parent_fd, const std::string& name) {
    const int dfd = open_dir_nofollow(parent_fd, name.c_str());
    if (dfd < 0) {
        // A link (or a file) where a folder was listed: remove the entry itself.
        return errno == ENOTDIR || errno == ELOOP ? ::unlinkat(parent_fd, name.c_str(), 0) == 0 : false;
    }
    const std::vector<Entry> entries = list_entries(dfd);
    for (const Entry& e : entries) {
        if (!e.is_dir) {
            (void)::unlinkat(dfd, e.name.c_str(), 0);  // a file that stays is skipped
        }
    }
    bool ok = true;
    for (const Entry& e : entries) {
        if (e.is_dir && !delete_tree_at(dfd, e.name)) {
            ok = false;
            break;
        }
    }
    ::close(dfd);
    // AT_REMOVEDIR takes only an empty folder, so a file skipped above, or one created since the
    // listing, turns the result to false here.
    return ok && ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0;
}

// A whole decimal number that is a valid date (year 1000-9999) before cutoff.
bool is_date_before(const std::string& digits, uint32_t cutoff) {
    // Nine digits, at most 999999999, fit in uint32_t; a longer run could wrap in the cast and
    // pass for a date.
    if (digits.empty() || digits.size() > 9) {
        return false;
    }
    const qvb::xdate d(static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 10)));
    return d.isvalid() && d.get_date() < cutoff;
}

bool folder_name_before(const std::string& name, uint32_t cutoff) {
    qvb::xdate d;
    return d.set_date(name) && d.isvalid() && d.get_date() < cutoff;
}

bool file_name_before(const std::string& name, uint32_t cutoff) {
    // One early date is enough: with cutoff 20240301, a name holding the runs 20240215 and
    // 20240310 is deleted.
    for (const std::string& run : qvb::fstr_resolve_number(name.c_str())) {
        if (is_date_before(run, cutoff)) {
            return true;
        }
    }
    return false;
}

// Trailing slashes go first: "/a/b/" gives "/a" with leaf "b", "/b" gives "/", and a bare "b"
// gives ".". For "/" the leaf comes out empty, which QVDeleteDirectory refuses.
std::string split_parent(const std::string& path, std::string& leaf) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        leaf = p;
        return ".";
    }
    leaf = p.substr(slash + 1);
    return slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace

bool QVDeleteDirectory(const std::string& folder) {
    std::string leaf;
    const std::string parent = split_parent(qvp::OsPath(folder), leaf);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        return false;
    }
    const int pfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pfd < 0) {
        return false;
    }
    const bool ok = delete_tree_at(pfd, leaf);
    ::close(pfd);
    return ok;
}

void QVDeleteBeforeDate(const std::string& folder, const qvb::xdate& date) {
    const std::string path = qvp::OsPath(folder);
    if (path.empty()) {
        return;
    }
    const int dfd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        return;
    }
    const uint32_t cutoff = date.get_date();
    const std::vector<Entry> entries = list_entries(dfd);
    for (const Entry& e : entries) {
        // A dated subfolder goes with all it holds, whatever the dates inside; other subfolders
        // are not searched.
        if (e.is_dir && folder_name_before(e.name, cutoff)) {
            (void)delete_tree_at(dfd, e.name);
        }
    }
    for (const Entry& e : entries) {
        if (!e.is_dir && file_name_before(e.name, cutoff)) {
            (void)::unlinkat(dfd, e.name.c_str(), 0);
        }
    }
    ::close(dfd);
}

void QVClearHistoryLogs(int days) {
    if (days <= 0) {
        return;
    }
    // Widening days before the multiplication keeps a large count from overflowing int. The later
    // comparison is strict, so with days = 7 on 20 June the logs of 13 June stay and those of 12
    // June go.
    const std::time_t then = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    std::tm t{};
    if (::localtime_r(&then, &t) == nullptr) {
        return;
    }
    const std::string folder = qvGetLogPath(0);
    if (folder.empty()) {
        return;
    }
    QVDeleteBeforeDate(folder, qvb::xdate(static_cast<uint32_t>((t.tm_year + 1900) * 10000 +
                                                                (t.tm_mon + 1) * 100 + t.tm_mday)));
}
