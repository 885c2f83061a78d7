// The put-in-place journal's lines, written and read back under the rules of a put-in-place.
#include "terminal/internal/put_in_place_journal.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

#include "platform/sys/codepage.h"
#include "platform/sys/package_signature.h"
#include "platform/sys/path.h"

namespace qvterm {

namespace {

// Longer than any path the file system takes, or any value the refresh list's reader keeps.
constexpr size_t kMaxPathBytes = 4096;
constexpr size_t kMaxValueBytes = 1023;
// At most 999999999, the same ceiling HolderRecordText sets for a process id; RenameIndex can add
// up that many digits without overflow.
constexpr size_t kMaxIndexDigits = 9;

bool EndsIn(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// substr clamps to the length of s, so a text shorter than head compares unequal instead of being
// read past its end.
bool BeginsWith(std::string_view s, std::string_view head) {
    return s.substr(0, head.size()) == head;
}

bool IsDigits(std::string_view s, size_t max) {
    return !s.empty() && s.size() <= max && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool HasControl(std::string_view s) {
    for (const char c : s) {
        // Without the cast, GBK bytes from 0x80 up would be negative where char is signed and
        // count as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            return true;
        }
    }
    return false;
}

// False when a '%' is not followed by two hexadecimal digits.
bool Unescape(std::string_view field, std::string& out) {
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        unsigned byte = 0;
        const char* hex = field.data() + i + 1;
        // The length test comes first, so "%4" at the end of a field is refused before its digits
        // are read. from_chars stops at the first character that is not hexadecimal, so "%4G" ends
        // one short of hex + 2 and is refused too.
        if (i + 2 >= field.size() || std::from_chars(hex, hex + 2, byte, 16).ptr != hex + 2) {
            return false;
        }
        out += static_cast<char>(byte);
        i += 2;
    }
    return true;
}

// Accepts what FileIdentity writes: "-" alone, or three decimal numbers joined by colons, such as
// "12:340:99".
bool IsIdentity(std::string_view id) {
    if (id == "-") {
        return true;
    }
    int parts = 0;
    // Running while from equals the size gives a trailing colon its empty last part, which
    // IsDigits refuses: "1:2:" fails, while "1:2:3" counts three parts.
    for (size_t from = 0; from <= id.size(); ++parts) {
        const size_t colon = std::min(id.find(':', from), id.size());
        if (!IsDigits(id.substr(from, colon - from), 20)) {
            return false;
        }
        from = colon + 1;
    }
    return parts == 3;
}

// The index of a rename among count, or false.
bool RenameIndex(std::string_view field, size_t count, size_t& index) {
    // index is also set when the number is out of range and the answer is false, so a caller must
    // test the answer before using it.
    if (!IsDigits(field, kMaxIndexDigits)) {
        return false;
    }
    index = 0;
    for (const char c : field) {
        index = index * 10 + static_cast<size_t>(c - '0');
    }
    return index < count;
}

// What a put-in-place records: the serial of the package applied, for the whole of it, and for
// one file's rename the version the refresh package put in place or, for a file an unsigned skin
// added, its path and digest; each a line the record reads back as written, leaving it whole.
bool Recordable(const JournalEntry& e) {
    const qvp::ProfileEntry& p = e.entry;
    if (HasControl(p.section) || HasControl(p.key) || HasControl(p.value) || p.value.size() > kMaxValueBytes ||
        !qvp::UnreadRecordEntry(p).empty()) {
        return false;
    }
    // The serial belongs to the package as a whole, so an entry tied to a single rename is refused
    // here, and so is a serial key of any kind but these two.
    if (p.section == qvp::kPackageSerialSection) {
        uint64_t serial = 0;
        return e.rename == kWhole && qvp::ParseSerial(p.value, serial) &&
               (p.key == qvp::PackageSerialKey(qvp::PackageKind::Skin) ||
                p.key == qvp::PackageSerialKey(qvp::PackageKind::Refresh));
    }
    // Refusing kWhole here is what lets ReadJournal index its renames with e.rename when it
    // compares the added file with the rename's target.
    if (p.section == qvp::kSkinAddedSection) {
        return e.rename != kWhole && BeginsWith(p.key, "Sys/") && p.key.size() <= kMaxPathBytes &&
               qvp::IsContentDigest(p.value);
    }
    // "FILE12" passes; "FILE" alone does not, since IsDigits refuses an empty text. The prefix
    // test must come before substr(4), which would throw on a key shorter than that.
    return p.section == qvp::kFileVersionSection && e.rename != kWhole && BeginsWith(p.key, "FILE") &&
           IsDigits(std::string_view(p.key).substr(4), kMaxIndexDigits);
}

}  // namespace

// The staging lies in its target's own folder, so the rename never crosses folders. The process id
// in the name ties it to one run, and ReadJournal rebuilds the name to check each rename line.
std::string StagingOf(const std::string& target, long pid) {
    return target + "." + std::to_string(pid) + kStagedSuffix;
}

bool PlainSteps(std::string_view path) {
    // The bound includes the end of the path, so an empty path or one with a trailing slash yields
    // an empty step and is refused, as "a//b" is.
    for (size_t from = 0; from <= path.size();) {
        const size_t slash = std::min(path.find('/', from), path.size());
        const std::string_view step = path.substr(from, slash - from);
        if (step.empty() || step == "." || step == "..") {
            return false;
        }
        from = slash + 1;
    }
    return true;
}

bool MayName(const std::string& path, const PutInPlaceScope& scope) {
    // The slash after the root matters: with root "/opt/qv", the path "/opt/qv2/a" is not below
    // it.
    if (scope.root.empty() || path.size() > kMaxPathBytes || !BeginsWith(path, scope.root + "/") ||
        HasControl(path)) {
        return false;
    }
    if (!PlainSteps(std::string_view(path).substr(scope.root.size() + 1))) {
        return false;
    }
    // Compared in lower case, so another spelling of the record file, of a staging's ending or of
    // the journal folder does not slip past. Otherwise a journal could name its own bookkeeping as
    // the target of a rename.
    const std::string lower = qvp::AsciiLower(path);
    return lower != qvp::AsciiLower(scope.record_file) && !EndsIn(lower, kStagedSuffix) &&
           !BeginsWith(lower, qvp::AsciiLower(scope.journal_folder) + "/");
}

// MayName judges the text of a path; this looks at the disk. Each folder between the root and the
// last step must exist as a real folder, and lstat sees a symbolic link as a link, so a linked
// folder is refused. The root itself is not examined.
bool RealFolders(const std::string& path, const PutInPlaceScope& scope) {
    if (!BeginsWith(path, scope.root + "/")) {
        return false;
    }
    struct stat st {};
    // The search starts behind the root's slash: for root "/r" and path "/r/a/b.dll" only "/r/a"
    // is checked.
    for (size_t slash = path.find('/', scope.root.size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = qvp::OsName(path.substr(0, slash));
        if (folder.empty() || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return false;
        }
    }
    const std::string os = qvp::OsName(path);
    // The last step may be absent, a file or a link, but not a folder.
    return !os.empty() && (::lstat(os.c_str(), &st) != 0 || !S_ISDIR(st.st_mode));
}

// Joins the fields with tabs, escaping the characters that separate fields and lines as well as
// '%' itself: a field "50%" becomes "50%25" and a tab inside a field "%09". Unescape reverses
// this, so a field with any of these comes back unchanged.
std::string JournalLine(std::initializer_list<std::string_view> fields) {
    std::string line;
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first) {
            line += '\t';
        }
        first = false;
        for (const char c : field) {
            if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
                // Room for '%', two digits and the terminator.
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                line += hex;
            } else {
                line += c;
            }
        }
    }
    return line + "\n";
}

// Inode, size and modification time in nanoseconds. A rename within a file system keeps all three,
// so a staged file can still be recognized under its target's name. "-" stands for any failure of
// lstat, not only for an absent file.
std::string FileIdentity(const std::string& os_path) {
    struct stat st {};
    if (::lstat(os_path.c_str(), &st) != 0) {
        return "-";
    }
    const int64_t mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return std::to_string(static_cast<uint64_t>(st.st_ino)) + ":" + std::to_string(static_cast<uint64_t>(st.st_size)) +
           ":" + std::to_string(static_cast<uint64_t>(mtime_ns));
}

// Finds out whether the journal was written for a different root that shares this journal folder,
// and returns that root. An empty answer means this tree or that nothing could be told; this_tree
// is set only when the journal names this tree by a folder found on the way up.
std::string OtherRoot(std::string_view text, const PutInPlaceScope& scope, std::string* this_tree) {
    // The first path it names: the first field of its first line after the format's.
    const std::string_view first = kJournalFirstLine;
    const size_t end = text.find('\n', first.size());
    // The last condition also guards the substr below, which takes the journal folder's path
    // relative to the root.
    if (!BeginsWith(text, first) || end == std::string_view::npos || !BeginsWith(scope.journal_folder, scope.root + "/")) {
        return {};
    }
    const std::string_view line = text.substr(first.size(), end - first.size());
    const size_t tab = line.find('\t');
    std::string path;
    if (tab == std::string_view::npos ||
        !Unescape(line.substr(tab + 1, std::min(line.find('\t', tab + 1), line.size()) - tab - 1), path) ||
        !BeginsWith(path, "/") || HasControl(path) || path.size() > kMaxPathBytes) {
        return {};
    }
    // A folder above it whose journal folder, at the place this root has its own, is this one.
    const std::string below = scope.journal_folder.substr(scope.root.size());
    struct stat journals {}, root {};
    // stat follows links, and device and inode are compared rather than names, so one folder
    // reached by two paths counts as the same.
    if (::stat(qvp::OsName(scope.journal_folder).c_str(), &journals) != 0 ||
        ::stat(qvp::OsName(scope.root).c_str(), &root) != 0) {
        return {};
    }
    constexpr int kMaxSteps = 64;
    int steps = 0;
    // Climbs from the deepest folder and stops before "/". With "/Update/j" as the relative
    // journal folder, the path "/b/Sys/x" tries "/b/Sys/Update/j", then "/b/Update/j". Each step
    // costs a stat, hence the limit on steps.
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0 && steps < kMaxSteps;
         slash = path.rfind('/', slash - 1), ++steps) {
        const std::string folder = path.substr(0, slash);
        struct stat st {};
        if (::stat(qvp::OsName(folder + below).c_str(), &st) == 0 && st.st_dev == journals.st_dev &&
            st.st_ino == journals.st_ino) {
            // This tree under another name is no other tree.
            const bool same = ::stat(qvp::OsName(folder).c_str(), &st) == 0 && st.st_dev == root.st_dev &&
                              st.st_ino == root.st_ino;
            if (same && this_tree != nullptr) {
                *this_tree = folder;
            }
            // The first folder that matches ends the search, whichever answer it gives.
            return same ? std::string() : folder;
        }
    }
    return {};
}

namespace {

// Blanks and control characters are refused, so a host cannot break its line of the record; bytes
// from 0x80 up are allowed.
bool HostName(std::string_view host) {
    return !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte != 0x7f;
    });
}

bool BootId(std::string_view boot) {
    return !boot.empty() && boot.size() <= 64 && boot.find_first_not_of("0123456789abcdef-") == std::string_view::npos;
}

bool MachineId(std::string_view machine) {
    return machine == "-" || (!machine.empty() && machine.size() <= 64 &&
                              machine.find_first_not_of("0123456789abcdef") == std::string_view::npos);
}

// A decimal number of at most digits digits, without a leading zero, that fits in value.
template <class T>
bool Number(std::string_view text, size_t digits, T& value) {
    // "0" passes and "007" does not, so a number has one spelling. Twenty digits are enough for
    // the largest 64-bit value, and from_chars reports a number too large for the type.
    return IsDigits(text, digits) && (text.size() == 1 || text[0] != '0') &&
           std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

}  // namespace

// Applies the reader's own checks to host, machine, boot and process id before writing, and
// answers with an empty text when one fails, so the caller must test for that.
std::string HolderRecordText(const HolderRecord& record) {
    if (!HostName(record.host) || !MachineId(record.machine) || !BootId(record.boot) || record.pid <= 0 ||
        record.pid > 999999999) {
        return {};
    }
    return std::string(kHolderFirstLine) + "host " + record.host + "\nmachine " + record.machine + "\nboot " +
           record.boot + "\nnamespaces " + std::to_string(record.pid_ns) + " " + std::to_string(record.net_ns) +
           "\nprocess " + std::to_string(record.pid) + " " + std::to_string(record.start) + "\n";
}

// Takes the lines only in the order HolderRecordText writes them, with nothing missing or added.
// record is touched only when the whole text has passed.
bool ReadHolderRecord(std::string_view text, HolderRecord& record) {
    if (text.size() > kMaxHolderRecordBytes || !BeginsWith(text, kHolderFirstLine)) {
        return false;
    }
    std::string_view rest = text.substr(std::string_view(kHolderFirstLine).size());
    // The value of the next line, which begins with head.
    auto line = [&rest](std::string_view head, std::string_view& value) {
        // A line without its line end counts as missing, so a record cut short is refused.
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos || !BeginsWith(rest, head)) {
            return false;
        }
        value = rest.substr(head.size(), end - head.size());
        rest = rest.substr(end + 1);
        return true;
    };
    // Two numbers with one blank between them.
    auto pair = [](std::string_view both, std::string_view& first, std::string_view& second) {
        // Splits at the first blank; a further blank stays in second, where Number refuses it.
        const size_t blank = both.find(' ');
        if (blank == std::string_view::npos) {
            return false;
        }
        first = both.substr(0, blank);
        second = both.substr(blank + 1);
        return true;
    };
    std::string_view host, machine, boot, namespaces, process, pid_ns, net_ns, pid, start;
    // Each call of line consumes its part of rest, so these conditions must stay in this order,
    // and rest is empty only after the last line.
    if (!line("host ", host) || !line("machine ", machine) || !line("boot ", boot) ||
        !line("namespaces ", namespaces) || !line("process ", process) || !rest.empty() ||
        !pair(namespaces, pid_ns, net_ns) || !pair(process, pid, start)) {
        return false;
    }
    HolderRecord read;
    if (!HostName(host) || !MachineId(machine) || !BootId(boot) || !Number(pid_ns, 20, read.pid_ns) ||
        !Number(net_ns, 20, read.net_ns) || !Number(pid, kMaxIndexDigits, read.pid) || !Number(start, 20, read.start) ||
        read.pid <= 0) {
        return false;
    }
    read.host = host;
    read.machine = machine;
    read.boot = boot;
    record = std::move(read);
    return true;
}

// Walks the journal as a small state machine. S lines list stagings; then come an optional F with
// the record file, P lines with renames and R lines with entries to record; C binds the whole, and
// after it only X lines, for failed renames, may follow. Any complete line out of place makes the
// journal broken.
JournalRead ReadJournal(std::string_view text, long pid, const PutInPlaceScope& scope) {
    const std::string_view first = kJournalFirstLine;
    JournalRead read;
    if (text.size() < first.size()) {
        // An empty text or a mere beginning of the first line is a journal cut short while being
        // started: it reads as empty, not as broken.
        if (!BeginsWith(first, text)) {
            read.broken = "it is no put-in-place journal";
        }
        return read;
    }
    if (!BeginsWith(text, first)) {
        read.broken = "it is no put-in-place journal";
        return read;
    }
    const std::string tail = "." + std::to_string(pid) + kStagedSuffix;
    // Holds the targets lowered, so two renames whose names differ only in ASCII case count as the
    // same target.
    std::set<std::string> targets;  // lower case
    enum class Part { Staging, Block, Bound } part = Part::Staging;
    size_t number = 1;
    std::vector<std::string> f;
    std::string field;
    auto broken = [&read, &number](const std::string& why) {
        JournalRead none;
        none.broken = "line " + std::to_string(number) + ": " + why;
        none.stagings = std::move(read.stagings);
        read = std::move(none);
        return read;
    };
    for (size_t from = first.size(); from < text.size();) {
        const size_t end = text.find('\n', from);
        if (end == std::string_view::npos) {
            break;  // a line the kill cut short
        }
        ++number;
        const std::string_view line = text.substr(from, end - from);
        from = end + 1;
        f.clear();
        // Running while at equals the size keeps an empty last field: an R line whose value is
        // empty still has five fields. An empty line gives one empty field, so f[0] exists.
        for (size_t at = 0; at <= line.size();) {
            const size_t tab = std::min(line.find('\t', at), line.size());
            // A NUL written as "%00" is refused, because a C path would end at it.
            if (!Unescape(line.substr(at, tab - at), field) || field.find('\0') != std::string::npos) {
                return broken("a field badly written");
            }
            f.push_back(field);
            at = tab + 1;
        }
        const std::string& tag = f[0];
        if (tag == "S" && f.size() == 2 && part == Part::Staging) {
            // EndsIn must come first: it makes sure the field is at least as long as the tail
            // before the subtraction.
            if (!EndsIn(f[1], tail) || !MayName(f[1].substr(0, f[1].size() - tail.size()), scope)) {
                return broken("a staging a put-in-place does not make");
            }
            read.stagings.push_back(f[1]);
        } else if (tag == "F" && f.size() == 2 && part == Part::Staging) {
            if (qvp::AsciiCompareNoCase(f[1], scope.record_file) != 0) {
                return broken("a record file other than " + scope.record_file);
            }
            read.record_file = f[1];
            // From here on neither an S line nor a second F is accepted.
            part = Part::Block;
        } else if (tag == "P" && f.size() == 5 && part != Part::Bound) {
            // The staging must be exactly the one derived from the target and pid, so a line
            // cannot have some other file moved into place.
            if (!MayName(f[2], scope) || f[1] != StagingOf(f[2], pid)) {
                return broken("a rename a put-in-place does not make");
            }
            // The fourth field may be "-", what FileIdentity gives for a path it cannot look up;
            // the fifth must be a real identity.
            if (!IsIdentity(f[3]) || !IsIdentity(f[4]) || f[4] == "-") {
                return broken("a file's identity badly written");
            }
            if (!targets.insert(qvp::AsciiLower(f[2])).second) {
                return broken("a target named twice");
            }
            read.renames.push_back({f[1], f[2], f[3], f[4]});
            part = Part::Block;
        } else if (tag == "R" && f.size() == 5 && part == Part::Block && !read.record_file.empty()) {
            JournalEntry e{kWhole, {f[2], f[3], f[4]}};
            // "-" leaves the entry at kWhole. An index can only name a rename from a P line
            // already read. Recordable has to pass before the test below uses e.rename as an
            // index.
            if ((f[1] != "-" && !RenameIndex(f[1], read.renames.size(), e.rename)) || !Recordable(e)) {
                return broken("an entry a put-in-place does not record");
            }
            // A skin lists as added only the file its own rename puts in place.
            if (e.entry.section == qvp::kSkinAddedSection &&
                qvp::AsciiCompareNoCase(scope.root + "/" + e.entry.key, read.renames[e.rename].target) != 0) {
                return broken("a file listed as added that its rename does not put in place");
            }
            read.record.push_back(std::move(e));
        } else if (tag == "C" && f.size() == 1 && part == Part::Block && !read.renames.empty()) {
            read.binding = true;
            // Sized here because no P line is accepted after C, so the list of renames no longer
            // grows.
            read.failed.assign(read.renames.size(), false);
            part = Part::Bound;
        } else if (tag == "X" && f.size() == 2 && part == Part::Bound) {
            size_t index = 0;
            if (!RenameIndex(f[1], read.renames.size(), index)) {
                return broken("a failed rename that is not listed");
            }
            // A repeated X for the same rename just sets the same flag again.
            read.failed[index] = true;
        } else {
            // An unknown tag, a wrong number of fields and a known line in the wrong part all end
            // here.
            return broken("a line a put-in-place does not write there");
        }
    }
    // Without a C line the flags are still given one place per rename, all false, so both lists
    // can be walked with the same index.
    if (!read.binding) {
        read.failed.assign(read.renames.size(), false);
    }
    return read;
}

}  // namespace qvterm
