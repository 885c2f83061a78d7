// The skin and refresh packages: checked against their plan and signature first, then unpacked
// with every entry kept inside its folder, then merged or copied into place.
#include "terminal/logon_packages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "feed/dm_api.h"
#include "include/qv_saved_settings.h"
#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "terminal/internal/put_in_place_journal.h"
#include "terminal/internal/staged_files.h"
#include "terminal/package_plan.h"
#include "platform/sys/package_signature.h"
#include "terminal/package_trust.h"
#include "util/install_paths.h"

namespace qvterm {

namespace {

bool HasTail(const std::string& lower, const char* tail) {
    const std::string t = tail;
    return lower.size() >= t.size() && lower.compare(lower.size() - t.size(), t.size(), t) == 0;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Files a skin may change without a signature: pictures, icons, XML and INI settings.
bool LookAndFeel(const std::string& entry) {
    const std::string lower = qvp::AsciiLower(entry);
    for (const char* tail : {".bmp", ".jpg", ".jpeg", ".png", ".gif", ".ico", ".cur", ".xml", ".mx", ".ini"}) {
        if (HasTail(lower, tail)) {
            return true;
        }
    }
    return false;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The user's own files, by name wherever they lie: layouts, per-user settings and the remembered
// logon, studies and their groups, alerts, drawn lines and blocks, and every file the settings
// manager writes back for the user. A name that goes on from one with a dot is one of its copies
// (a scrambled form, a kept copy).
bool UsersOwn(const std::string& entry) {
    const std::string base = qvp::AsciiLower(BaseName(entry));
    if (HasTail(base, ".sbs")) {
        return true;
    }
    auto named = [&base](const std::string& own) {
        return base.compare(0, own.size(), own) == 0 && (base.size() == own.size() || base[own.size()] == '.');
    };
    for (const char* own : {"vsptscheme.xml", "guest.ini", "ppp", "tastudysys.dat", "tastudyuse.dat",
                            "qvcalcgroup.xml", "stockpvalert.bin", "stockfalert.bin", "qvdrawline.ln", "block.dbf",
                            "selfsymbol.dbf", "selfblock.dbf"}) {
        if (named(own)) {
            return true;
        }
    }
    for (const char* saved : qvsettings::kSavedFiles) {
        if (named(qvp::AsciiLower(BaseName(saved)))) {
            return true;
        }
    }
    return false;
}

// A skin writes the configuration folder only: its top-level files go there, and a sub-folder
// below the install root must be that folder. Program files, the run-once batch and Version.ini
// (which records what the program installed) come through the refresh package and the updater.
// Empty when every entry keeps to that, signed or not.
std::string OutsideSkinReach(const PackagePlan& plan) {
    for (const std::string& entry : plan.entries) {
        const std::string lower = qvp::AsciiLower(entry);
        if (lower.find('/') != std::string::npos && lower.rfind("sys/", 0) != 0) {
            return "outside the configuration folder: " + entry;
        }
        if (BaseName(lower) == "version.ini") {
            return "the version file: " + entry;
        }
    }
    return {};
}

// Whether the file path (below base, GBK) is found under its own name, the letter case of ASCII
// aside: a name holding '?' finds a file whose name GBK cannot hold ("a?.bmp" the user's
// "a<emoji>.bmp"), which is another file.
bool FoundAsNamed(const std::string& base, const std::string& path) {
    std::string exact;
    const std::string found = qvp::OsPath(base + "/" + path);
    return qvp::GbkToUtf8Exact(path, &exact) && !found.empty() &&
           qvp::AsciiCompareNoCase(found, qvp::OsPath(base) + "/" + exact) == 0;
}

bool GivenUp(const PackageProgress& progress) {
    return progress.stop && progress.stop();
}

// Whether putting source in place (merged key by key when ini) would change target.
bool WouldChange(const std::string& source, const std::string& target, bool ini) {
    if (!ini) {
        std::string from, to;
        return !qvp::ReadWholeFile(source, from) || !qvp::ReadWholeFile(target, to) || from != to;
    }
    std::vector<qvp::ProfileEntry> from, to;
    if (!qvp::ReadProfileEntries(qvp::ResolvePath(source).c_str(), from) ||
        !qvp::ReadProfileEntries(qvp::ResolvePath(target).c_str(), to)) {
        return true;
    }
    std::map<std::string, std::string> has;
    for (const qvp::ProfileEntry& e : to) {
        has[qvp::AsciiLower(e.section) + '\n' + qvp::AsciiLower(e.key)] = e.value;
    }
    return std::any_of(from.begin(), from.end(), [&has](const qvp::ProfileEntry& e) {
        const auto it = has.find(qvp::AsciiLower(e.section) + '\n' + qvp::AsciiLower(e.key));
        return it == has.end() || it->second != e.value;
    });
}

// Keeps the user's copy of target beside it before a skin changes it: "<target>.user", or the
// first of "<target>.user.2", ".user.3", ... that is free, as private as the user's file. A kept
// copy is never replaced and never followed when it is a link; none is made when one holds these
// bytes already. True when the user's bytes are kept (or there are none).
constexpr int kMaxUsersCopies = 100;

std::string UsersCopyName(const std::string& file, int n) {
    return file + ".user" + (n > 1 ? "." + std::to_string(n) : "");
}

bool KeepUsersCopy(const std::string& target) {
    const std::string file = qvp::ResolvePath(target);
    if (!qvp::FileExists(file)) {
        return true;
    }
    return qvp::KeepFileCopyAs(file, UsersCopyName, kMaxUsersCopies);
}

// A user's own file a skin replaces, with its entry.
struct UsersFile {
    std::string entry;
    std::string target;
};

// Keeps the user's copy of each file the skin replaces; asked once the whole skin is staged, so that
// a skin that cannot go in leaves the user's files as they are, with no copy made. Stops (with a
// log line, and staged then not whole) at the first copy that cannot be kept.
void KeepUsersCopies(const std::vector<UsersFile>& files, StagedFiles& staged) {
    for (const UsersFile& file : files) {
        if (!KeepUsersCopy(file.target)) {
            DM_GetMainLog().Warn("skin package: %s not replaced, the user's copy could not be kept\n",
                                 file.entry.c_str());
            staged.Missed();
            return;
        }
    }
}

// Whether a path below the install root ("/" between steps, no ".." step) is Version.ini of the
// configuration folder, which records what the program installed and no package may write.
bool IsVersionFile(const std::string& path) {
    std::string steps;
    size_t from = 0;
    while (from <= path.size()) {
        const size_t to = std::min(path.find('/', from), path.size());
        const std::string step = path.substr(from, to - from);
        from = to + 1;
        if (!step.empty() && step != ".") {
            steps += (steps.empty() ? "" : "/") + step;
        }
    }
    return qvp::AsciiLower(steps) == "sys/version.ini";
}

std::string VersionIni() {
    return qvp::ResolvePath(QV_GetVersionPath());
}

std::string KeyFile() {
    return QV_GetBinPath() + "/" + kPackageKeyFile;
}

// Checks the package's signature as a package of kind for this installation; false (with a log
// line, and the outcome in skipped) when it is not good, already applied or older than the last
// of its kind applied.
bool SignedFor(const std::string& zip, PackageKind kind, const std::string& why, const char* what,
               SignedPackage& checked, PackageOutcome& skipped) {
    checked = CheckInstalledPackage(zip, kind, VersionIni(), KeyFile());
    if (checked.Usable()) {
        return true;
    }
    if (checked.AlreadyApplied()) {
        DM_GetMainLog().Event("%s %s skipped: signature %s\n", what, zip.c_str(), checked.Why().c_str());
        skipped = PackageOutcome::AlreadyApplied;
        return false;
    }
    DM_GetMainLog().Warn("%s %s skipped: it needs a signature (%s), signature %s\n", what, zip.c_str(), why.c_str(),
                         checked.Why().c_str());
    skipped = PackageOutcome::Refused;
    return false;
}

// Unpacks the planned entries below folder, each within its declared size and the plan's bounds.
bool Extract(const std::string& zip_path, const PackagePlan& plan, const std::string& folder,
             const PackageProgress& progress) {
    if (progress.range) {
        progress.range(1, static_cast<int>(plan.entries.size()));
    }
    return ExtractPackage(zip_path, plan, folder, [&progress](int i) {
        if (progress.pos) {
            progress.pos(i);
        }
        return !GivenUp(progress);
    });
}

// Why the INI files of a skin applied unsigned hold more than it may merge, judged by their
// declared sizes before anything is unpacked; empty when they keep within it.
std::string IniPastBounds(const PackagePlan& plan) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        if (!HasTail(qvp::AsciiLower(plan.entries[i]), ".ini")) {
            continue;
        }
        if (plan.sizes[i] > kSkinIniMaxBytes - bytes) {
            return "its INI files hold more than the " + std::to_string(kSkinIniMaxBytes) +
                   " bytes an unsigned skin may merge (" + plan.entries[i] + ")";
        }
        bytes += plan.sizes[i];
    }
    return {};
}

// The keys and sections an unsigned skin's INI files merge, counted over the whole skin.
struct IniCount {
    size_t keys = 0;
    size_t sections = 0;

    // Why these entries take the skin past its bounds; empty while it keeps within them.
    std::string Add(const std::vector<qvp::ProfileEntry>& entries, const std::string& entry) {
        std::set<std::string> seen;
        for (const qvp::ProfileEntry& e : entries) {
            sections += seen.insert(qvp::AsciiLower(e.section)).second;
        }
        keys += entries.size();
        if (keys > kSkinIniMaxKeys) {
            return "its INI files merge more than the " + std::to_string(kSkinIniMaxKeys) +
                   " keys an unsigned skin may merge (" + entry + ")";
        }
        if (sections > kSkinIniMaxSections) {
            return "its INI files merge more than the " + std::to_string(kSkinIniMaxSections) +
                   " sections an unsigned skin may merge (" + entry + ")";
        }
        return {};
    }
};

// The path below the install root that a skin's entry goes to, as the list of what a skin added
// names it: a top-level file in the configuration folder, a sub-folder's below the root (where
// it lies in that folder too).
std::string ListedPath(const std::string& entry) {
    const size_t slash = entry.find('/');
    return slash == std::string::npos ? "Sys/" + entry : "Sys" + entry.substr(slash);
}

// Whether anything, even a link to nothing, holds the name of path.
bool NameTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(qvp::OsPath(path).c_str(), &st) == 0;
}

// A line of the list of added files, as the put-in-place records it for a file at path.
qvp::ProfileEntry ListLine(const std::string& path, std::string digest = std::string(32, '0')) {
    return {qvp::kSkinAddedSection, path, std::move(digest)};
}

// Whether path ("/" between steps, below the install root) names a file that a skin applied
// unsigned may add, and the list of added files can hold as a key: a look-and-feel file in the
// configuration folder (no step leaving it; a '\' may end a GBK character, and where it parts
// steps the file's folder is judged as found), none of the user's own, the network settings or
// the version file, and a line the record's reader reads back as written, leaving the record
// whole (`UnreadRecordEntry`). A list entry that names anything else was written by no skin of
// this build: its file is never taken away.
bool AddableName(const std::string& path) {
    const std::string lower = qvp::AsciiLower(path);
    if (lower.rfind("sys/", 0) != 0 || path.find(':') != std::string::npos ||
        !qvp::UnreadRecordEntry(ListLine(path)).empty()) {
        return false;
    }
    if (!PlainSteps(std::string_view(path).substr(4))) {
        return false;
    }
    const std::string base = BaseName(lower);
    return LookAndFeel(lower) && !UsersOwn(lower) && base != "qvsock.ini" && base != "version.ini" &&
           !HasTail(lower, ".tmp.staged");
}

// The digest of the plain file at path (a program path) when it lies in the configuration folder
// and holds at most max bytes; empty otherwise. Its name is not followed when it is a link, and
// nothing is waited on (a FIFO is no such file).
std::string DigestOf(const std::string& path, uint64_t max) {
    const std::string file = qvp::OsPath(path);
    char* folder = ::realpath(file.substr(0, file.rfind('/')).c_str(), nullptr);
    char* sys = ::realpath(qvp::OsPath(QV_GetSysPath(0)).c_str(), nullptr);
    const bool inside = folder && sys && (std::string(folder) + "/").rfind(std::string(sys) + "/", 0) == 0;
    std::free(folder);
    std::free(sys);
    if (!inside) {
        return {};
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat st {};
    std::string bytes;
    bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= max;
    if (read) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        char more = 0;
        read = got == bytes.size() && ::read(fd, &more, 1) == 0;
    }
    ::close(fd);
    return read ? qvp::ContentDigest(bytes) : std::string();
}

// A file the record lists as added by the last skin applied unsigned: the skin's own ("ours")
// while its name is one such a skin may add and the file still holds the bytes listed.
struct AddedFile {
    std::string path;  // as listed: below the install root
    std::string digest;
    bool ours = false;
};

// Everything the record lists as added, by the path in lower case. Only as much is taken for
// the skin's as two skins may add (the list holds two when a put-in-place was cut short between
// its record and the taking away of the skin before); the rest, and every entry that is not the
// skin's, leaves its file alone and goes from the list at the next skin.
std::map<std::string, AddedFile> LastAdded(const qvp::AppliedRecord& record) {
    std::map<std::string, AddedFile> listed;
    const std::string main = QV_GetMainPath();
    size_t files = 0;
    uint64_t bytes = 0;
    for (const qvp::ProfileEntry& e : record.entries) {
        if (qvp::AsciiCompareNoCase(e.section, qvp::kSkinAddedSection) != 0) {
            continue;
        }
        AddedFile& file = listed[qvp::AsciiLower(e.key)];
        file.path = e.key;
        file.digest = e.value;
        if (e.value.empty() || !AddableName(e.key) || files >= 2 * kSkinAddedMaxFiles) {
            continue;
        }
        const std::string path = main + "/" + e.key;
        struct stat st {};
        if (::lstat(qvp::OsPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<uint64_t>(st.st_size) > 2 * kSkinAddedMaxBytes - bytes ||
            DigestOf(path, kSkinFileMaxBytes) != e.value) {
            continue;
        }
        file.ours = true;
        ++files;
        bytes += static_cast<uint64_t>(st.st_size);
    }
    return listed;
}

// The files an unsigned skin would add, by the listed path in lower case: those under names the
// configuration folder lacks, and those the last skin added. past: why the skin holds more than
// an unsigned skin may add or put in place (judged from the sizes the zip declares, before
// anything is unpacked); empty when it keeps within that.
struct Additions {
    std::set<std::string> paths;
    std::string past;
    bool stopped = false;  // given up at progress.stop before every entry was judged
};

Additions AdditionsOf(const PackagePlan& plan, const std::map<std::string, AddedFile>& last,
                      const PackageProgress& progress) {
    Additions added;
    const std::string main = QV_GetMainPath();
    uint64_t bytes = 0;
    auto past = [&added](const std::string& why) {
        if (added.past.empty()) {
            added.past = why;
        }
    };
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        if (GivenUp(progress)) {
            added.stopped = true;
            return added;
        }
        const std::string& entry = plan.entries[i];
        if (!HasTail(qvp::AsciiLower(entry), ".ini") && plan.sizes[i] > kSkinFileMaxBytes) {
            past("it holds a file larger than the " + std::to_string(kSkinFileMaxBytes) +
                 " bytes an unsigned skin may put in place (" + entry + ")");
        }
        const std::string path = ListedPath(entry);
        const std::string lower = qvp::AsciiLower(path);
        const auto listed = last.find(lower);
        if ((listed == last.end() || !listed->second.ours) && NameTaken(main + "/" + path)) {
            continue;  // a file the installation has: replaced, not added
        }
        if (!AddableName(path)) {
            past("it adds a file under a name the list of added files cannot hold (" + entry + ")");
        }
        bytes += std::min(plan.sizes[i], kSkinAddedMaxBytes + 1);
        if (added.paths.insert(lower).second && added.paths.size() > kSkinAddedMaxFiles) {
            past("it adds more than the " + std::to_string(kSkinAddedMaxFiles) + " files an unsigned skin may add (" +
                 entry + ")");
        }
        if (bytes > kSkinAddedMaxBytes) {
            past("the files it adds hold more than the " + std::to_string(kSkinAddedMaxBytes) +
                 " bytes an unsigned skin may add (" + entry + ")");
        }
    }
    return added;
}

// A file a skin adds: the last writer's source, or the merge of every INI file written to it so
// far, made from nothing.
struct Addition {
    std::string path;    // listed path
    std::string target;  // as given to the put-in-place
    std::string source;  // not INI: the unpacked file
    bool ini = false;
    std::string text;    // INI: the merged text
};

// Stages an addition; listed: recorded with the put-in-place as added by this skin, for the
// next skin to take away.
Staging StageAddition(StagedFiles& staged, const Addition& add, bool listed, const std::string& folder) {
    std::string bytes = add.text;
    std::string source = add.source;
    std::string temp;
    if (add.ini) {
        // Written beside the unpacked files under a name none of them has.
        std::string made = qvp::OsPath(folder) + "/merged.XXXXXX";
        const int fd = ::mkstemp(made.data());
        if (fd < 0) {
            return Staging::Failed;
        }
        const bool written = qvp::WriteAll(fd, bytes);
        ::close(fd);
        temp = made;
        source = folder + "/" + made.substr(made.rfind('/') + 1);
        if (!written) {
            ::unlink(temp.c_str());
            return Staging::Failed;
        }
    } else if (!qvp::ReadWholeFile(source, bytes)) {
        return Staging::Failed;
    }
    std::vector<qvp::ProfileEntry> record;
    if (listed) {
        record.push_back(ListLine(add.path, qvp::ContentDigest(bytes)));
    }
    const Staging made = staged.Copy(source, add.target, record);
    if (!temp.empty()) {
        ::unlink(temp.c_str());
    }
    return made;
}

// Once a skin is in place, what the last skin added goes unless this one put it in place again
// (keep), and the list names only what this one added. A file is taken away only while it still
// holds what the last skin put there.
void TakeAwayLastAdded(const std::map<std::string, AddedFile>& last, const std::set<std::string>& keep,
                       const TreeWait& wait) {
    std::vector<std::string> dropped;
    size_t gone = 0;
    const std::string main = QV_GetMainPath();
    for (const auto& [lower, file] : last) {
        if (keep.count(lower) != 0) {
            continue;
        }
        const std::string path = main + "/" + file.path;
        if (file.ours && DigestOf(path, kSkinFileMaxBytes) == file.digest &&
            ::unlink(qvp::OsPath(path).c_str()) == 0) {
            ++gone;
        }
        dropped.push_back(file.path);
    }
    if (gone != 0) {
        DM_GetMainLog().Event("skin package: %zu files the last skin added taken away\n", gone);
    }
    if (!dropped.empty() && !ChangeRecord(
                                [&dropped] {
                                    return qvp::RemoveProfileKeys(VersionIni().c_str(), qvp::kSkinAddedSection,
                                                                  dropped);
                                },
                                wait)) {
        DM_GetMainLog().Warn("skin package: the list of added files in %s not brought up to date\n",
                             VersionIni().c_str());
    }
}

}  // namespace

bool MergeIniFile(const std::string& source, const std::string& target) {
    std::vector<qvp::ProfileEntry> entries;
    if (!qvp::ReadProfileEntries(qvp::ResolvePath(source).c_str(), entries)) {
        return false;
    }
    return qvp::WriteProfileEntries(qvp::ResolvePath(target).c_str(), entries);
}

PackageOutcome ApplySkinPackage(const std::string& zip, const PackageProgress& asked) {
    // A stop once heard stays heard: a step given up is never asked again as if it went on.
    bool stopped = false;
    const std::function<bool()> stop = [&asked, &stopped] { return stopped || (stopped = GivenUp(asked)); };
    PackageProgress progress = asked;
    progress.stop = stop;
    // Every wait for the install tree heeds the stop too.
    const TreeWait wait{stop};
    auto given_up = [&zip] {
        DM_GetMainLog().Warn("skin package %s: given up, nothing put in place\n", zip.c_str());
        return PackageOutcome::Stopped;
    };
    RecoverPutInPlace(wait);
    // Each entry's checks ask for the stop: those of a package of many entries take seconds on a
    // busy machine, and a Cancel then ends the logon at once.
    const PackagePlan plan = PlanPackage(zip, kPackageMaxUnpacked, kPackageMaxEntries, stop);
    if (plan.stopped) {
        return given_up();
    }
    const std::string refusal = plan.refused ? plan.reason : OutsideSkinReach(plan);
    if (!refusal.empty()) {
        DM_GetMainLog().Warn("skin package %s refused: %s\n", zip.c_str(), refusal.c_str());
        return PackageOutcome::Refused;
    }
    // What only a signed skin may change: code, network settings, anything that is no
    // look-and-feel file, and the user's own files.
    std::string why = plan.needs_signature ? plan.reason : "";
    for (size_t i = 0; i < plan.entries.size() && why.empty(); ++i) {
        if (GivenUp(progress)) {
            return given_up();
        }
        const std::string& entry = plan.entries[i];
        if (UsersOwn(entry)) {
            why = "the user's own file: " + entry;
        } else if (!LookAndFeel(entry)) {
            why = "not a look-and-feel file: " + entry;
        } else if (!FoundAsNamed(entry.find('/') == std::string::npos ? QV_GetSysPath(0) : QV_GetMainPath(), entry)) {
            why = "a name that stands for a file of another name: " + entry;
        }
    }
    // Unsigned, a skin merges no more into the configuration than a look and feel needs, and adds
    // no more than its bounds (what the last skin added is taken away): past that, found before or
    // while it is merged, it needs a signature too.
    if (why.empty()) {
        why = IniPastBounds(plan);
    }
    const qvp::AppliedRecord record = qvp::ReadAppliedRecord(VersionIni());
    const std::map<std::string, AddedFile> last = LastAdded(record);
    const Additions additions = AdditionsOf(plan, last, progress);
    if (additions.stopped) {
        return given_up();
    }
    if (why.empty()) {
        why = additions.past;
    }
    if (why.empty() && !additions.paths.empty() && !record.whole) {
        why = "it adds files, and the version file's record of what the last skin added cannot be read whole (" +
              record.damage + ")";
    }
    // Within the bounds of what it adds, the files a skin adds are listed for the next skin to
    // take away, also when the size of its merges turns out to need its signature.
    const bool listed = why.empty();
    SignedPackage signature;
    PackageOutcome skipped = PackageOutcome::Refused;
    if (!why.empty() && !SignedFor(zip, PackageKind::Skin, why, "skin package", signature, skipped)) {
        return skipped;
    }
    bool bounded = why.empty();
    auto unbounded = [&](const std::string& past) {
        bounded = !SignedFor(zip, PackageKind::Skin, past, "skin package", signature, skipped);
        return !bounded;
    };
    const std::string folder = FolderOf(zip);
    if (!Extract(zip, plan, folder, progress)) {
        if (GivenUp(progress)) {
            DM_GetMainLog().Warn("skin package %s: given up while unpacking, nothing put in place\n",
                                 zip.c_str());
            return PackageOutcome::Stopped;
        }
        DM_GetMainLog().Warn("skin package %s: extraction failed, the rest is skipped\n", zip.c_str());
        return PackageOutcome::Failed;
    }
    // Only what this package holds is put in place, not whatever else lies in its folder.
    const std::string sys = QV_GetSysPath(0);
    const std::string main = QV_GetMainPath();
    StagedFiles staged(VersionIni(), wait);
    IniCount merged;
    std::map<std::string, Addition> adding;  // by listed path in lower case
    std::set<std::string> keep = listed ? additions.paths : std::set<std::string>();
    bool homeless = false;  // a file found no place to go (no folder for it, a folder or a link on the way)
    auto not_in_place = [&homeless](const std::string& name, const std::string& target, Staging made) {
        if (made == Staging::Stopped) {
            return;  // the whole skin is given up
        }
        if (made == Staging::NoPlace) {
            homeless = true;
            DM_GetMainLog().Warn("skin package: %s not put in place: %s\n", name.c_str(), WhyNoPlace(target).c_str());
        } else {
            DM_GetMainLog().Warn("skin package: %s not put in place\n", name.c_str());
        }
    };
    auto stage_addition = [&](const std::string& lower, const Addition& add) {
        const Staging made = StageAddition(staged, add, listed, folder);
        if (made != Staging::Done) {
            not_in_place(add.path, add.target, made);
            keep.insert(lower);
        }
        if (made == Staging::Failed) {
            staged.Missed();  // its source could not be read or made: Copy did not see it
        }
    };
    std::vector<UsersFile> replacing;  // staged over the user's own files
    for (const std::string& entry : plan.entries) {
        if (GivenUp(progress)) {
            return given_up();
        }
        // One file that cannot be staged keeps the whole skin out: the rest need not be.
        if (!staged.Whole()) {
            break;
        }
        const bool top = entry.find('/') == std::string::npos;
        const std::string target = (top ? sys : main) + "/" + entry;
        const std::string source = folder + "/" + entry;
        const bool users = UsersOwn(entry);
        if (users && !WouldChange(source, target, HasTail(qvp::AsciiLower(entry), ".ini"))) {
            continue;
        }
        const std::string lower = qvp::AsciiLower(ListedPath(entry));
        Addition* add = additions.paths.count(lower) != 0 ? &adding[lower] : nullptr;
        if (add) {
            add->path = ListedPath(entry);
            add->target = target;
        }
        if (!HasTail(qvp::AsciiLower(entry), ".ini")) {
            if (add) {
                add->source = source;
                stage_addition(lower, *add);
            } else if (const Staging made = staged.Copy(source, target); made != Staging::Done) {
                not_in_place(entry, target, made);
            } else if (users) {
                replacing.push_back({entry, target});
            }
            continue;
        }
        std::vector<qvp::ProfileEntry> entries;
        if (!qvp::ReadProfileEntries(qvp::ResolvePath(source).c_str(), entries, stop)) {
            if (GivenUp(progress)) {
                return given_up();
            }
            DM_GetMainLog().Warn("skin package: %s not put in place\n", entry.c_str());
            staged.Missed();
            continue;
        }
        if (const std::string past = bounded ? merged.Add(entries, entry) : ""; !past.empty() && !unbounded(past)) {
            return skipped;
        }
        // An added file is made from nothing, not from what the last skin left under its name.
        auto merge = [&](uint64_t max_bytes) {
            if (!add) {
                return staged.Merge(entries, target, {max_bytes, stop});
            }
            add->ini = true;
            std::string text = add->text;
            if (qvp::MergeProfileText(text, entries, stop) == qvp::MergeOutcome::Stopped) {
                return Staging::Stopped;
            }
            if (text.size() > max_bytes) {
                return Staging::TooLarge;
            }
            add->text = std::move(text);
            return Staging::Done;
        };
        Staging made = merge(bounded ? kSkinIniMaxBytes : UINT64_MAX);
        if (made == Staging::TooLarge) {
            if (!unbounded("merged, " + entry + " would hold more than the " + std::to_string(kSkinIniMaxBytes) +
                           " bytes an unsigned skin may make")) {
                return skipped;
            }
            made = merge(UINT64_MAX);
        }
        if (made == Staging::Stopped) {
            return given_up();
        }
        if (add && made == Staging::Done) {
            stage_addition(lower, *add);
            continue;
        }
        if (made != Staging::Done) {
            not_in_place(entry, target, made);
        } else if (users) {
            replacing.push_back({entry, target});
        }
    }
    // A signed skin applies once per serial: a file of it that found no place would never be
    // tried again, so the skin is not whole and stays due until it has one.
    const bool serial = signature.signature == Signature::Good;
    if (serial && homeless) {
        staged.Missed();
    }
    if (staged.Whole()) {
        KeepUsersCopies(replacing, staged);
    }
    if (serial) {
        staged.Record({PackageSerialEntry(PackageKind::Skin, signature.serial)});
    }
    const std::vector<std::string> failed = staged.Commit();
    if (!staged.WentAhead()) {
        if (staged.Stopped()) {
            return given_up();
        }
        DM_GetMainLog().Warn("skin package %s: %s, nothing of it put in place: it stays due for the next logon\n",
                             zip.c_str(),
                             staged.Busy() ? "the install tree could not be held" : "not every file could be made ready");
        return PackageOutcome::Failed;
    }
    for (const std::string& target : failed) {
        DM_GetMainLog().Warn("skin package: %s not put in place\n", target.c_str());
    }
    // What it records (its serial, the list of what it added) is written by the next recovery; until
    // then the skin counts as not applied, and what the last skin added stays.
    if (!staged.Recorded()) {
        DM_GetMainLog().Warn("skin package %s: its files went in, its record could not be written in %s: it is "
                             "written at the next start or logon\n",
                             zip.c_str(), VersionIni().c_str());
        return PackageOutcome::Failed;
    }
    // The list keeps what this skin added, and what the last one added under a name this one
    // could not put in place.
    std::set<std::string> unreplaced;
    for (const std::string& target : failed) {
        unreplaced.insert(qvp::AsciiLower(qvp::ResolvePath(target)));
    }
    for (const auto& [lower, add] : adding) {
        if (unreplaced.count(qvp::AsciiLower(qvp::ResolvePath(add.target))) != 0) {
            keep.insert(lower);
        }
    }
    TakeAwayLastAdded(last, keep, wait);
    // Its serial waits for the whole of it, so that what failed is tried again at the next logon.
    if (!staged.Whole()) {
        DM_GetMainLog().Warn("skin package %s: not every file went in place%s\n", zip.c_str(),
                             serial ? ", its serial not recorded: it stays due for the next logon" : "");
        return PackageOutcome::Failed;
    }
    return PackageOutcome::Applied;
}

PackageOutcome ApplyRefreshPackage(const std::string& zip, const PackageProgress& progress) {
    // Every wait for the install tree heeds the stop too.
    const TreeWait wait{progress.stop};
    auto given_up = [&zip] {
        DM_GetMainLog().Warn("refresh package %s: given up, nothing put in place\n", zip.c_str());
        return PackageOutcome::Stopped;
    };
    RecoverPutInPlace(wait);
    // Nothing reads it before its signature: every refresh package is signed.
    SignedPackage signature;
    PackageOutcome skipped = PackageOutcome::Refused;
    if (!SignedFor(zip, PackageKind::Refresh, "every such package", "refresh package", signature, skipped)) {
        return skipped;
    }
    const PackagePlan plan = PlanPackage(zip, kPackageMaxUnpacked, kPackageMaxEntries, progress.stop);
    if (plan.stopped) {
        return given_up();
    }
    if (plan.refused) {
        DM_GetMainLog().Warn("refresh package %s refused: %s\n", zip.c_str(), plan.reason.c_str());
        return PackageOutcome::Refused;
    }
    const std::string folder = FolderOf(zip);
    // A list left by an earlier package must not be taken for this one's.
    std::remove(qvp::OsPath(folder + "/DownLoad.ini").c_str());
    if (!Extract(zip, plan, folder, progress)) {
        if (GivenUp(progress)) {
            DM_GetMainLog().Warn("refresh package %s: given up while unpacking, nothing put in place\n",
                                 zip.c_str());
            return PackageOutcome::Stopped;
        }
        DM_GetMainLog().Warn("refresh package %s: extraction failed, the rest is skipped\n", zip.c_str());
        return PackageOutcome::Failed;
    }
    const std::string list = qvp::ResolvePath(folder + "/DownLoad.ini");
    const int count = static_cast<int>(GetPrivateProfileInt("DOWNLOAD", "COUNT", 0, list.c_str()));
    if (progress.range && count > 0) {
        progress.range(1, count);
    }
    const std::string version_ini = qvp::ResolvePath(QV_GetVersionPath());
    StagedFiles staged(version_ini, wait);
    for (int k = 0; k < count; ++k) {
        if (GivenUp(progress)) {
            return given_up();
        }
        // One file that cannot be staged keeps the whole package out: the rest need not be.
        if (!staged.Whole()) {
            break;
        }
        if (progress.pos) {
            progress.pos(k + 1);
        }
        const std::string section = "FILE" + std::to_string(k);
        auto read = [&](const char* file, const char* sec, const char* key) {
            char value[1024] = {};
            GetPrivateProfileString(sec, key, "", value, sizeof value, file);
            return std::string(value);
        };
        const std::string version = read(list.c_str(), section.c_str(), "CurrentVertion");
        const std::string current = read(version_ini.c_str(), qvp::kFileVersionSection, section.c_str());
        if (!version.empty() && qvp::AsciiCompareNoCase(version, current) == 0) {
            continue;
        }
        if (!version.empty() && !current.empty() && CompareVersions(version, current) < 0) {
            DM_GetMainLog().Warn("refresh package: %s version %s is older than the installed %s, skipped\n",
                                 section.c_str(), version.c_str(), current.c_str());
            continue;
        }
        std::string from = read(list.c_str(), section.c_str(), "SERVER_PATH");
        std::string to = read(list.c_str(), section.c_str(), "CLIENT_PATH");
        std::replace(from.begin(), from.end(), '\\', '/');
        std::replace(to.begin(), to.end(), '\\', '/');
        auto inside = [](const std::string& p) {
            return !p.empty() && p.find("/../") == std::string::npos && p.find(':') == std::string::npos &&
                   p.rfind("../", 0) != 0 && p != ".." && !(p.size() >= 3 && p.compare(p.size() - 3, 3, "/..") == 0);
        };
        if (!inside(from) || !inside(to)) {
            DM_GetMainLog().Warn("refresh package: entry %s leaves its folder, skipped\n", section.c_str());
            continue;
        }
        if (IsVersionFile(to)) {
            DM_GetMainLog().Warn("refresh package: entry %s names the version file, skipped\n", section.c_str());
            continue;
        }
        const qvp::ProfileEntry installed{qvp::kFileVersionSection, section, version};
        if (!qvp::UnreadRecordEntry(installed).empty()) {
            DM_GetMainLog().Warn("refresh package: entry %s states a version the version file cannot hold, skipped\n",
                                 section.c_str());
            continue;
        }
        const std::string target = QV_GetMainPath() + "/" + to;
        // Its version is recorded only once it is in place, so that otherwise the next logon tries again.
        if (const Staging made = staged.Copy(folder + "/" + from, target, {installed}); made != Staging::Done) {
            if (made == Staging::Stopped) {
                return given_up();
            }
            if (made == Staging::NoPlace) {
                DM_GetMainLog().Warn("refresh package: %s not copied: %s\n", to.c_str(), WhyNoPlace(target).c_str());
            } else {
                DM_GetMainLog().Warn("refresh package: %s not copied\n", to.c_str());
            }
            staged.Missed();
        }
    }
    staged.Record({PackageSerialEntry(PackageKind::Refresh, signature.serial)});
    const std::vector<std::string> failed = staged.Commit();
    if (!staged.WentAhead()) {
        if (staged.Stopped()) {
            return given_up();
        }
        DM_GetMainLog().Warn("refresh package %s: %s, nothing of it copied: it stays due for the next logon\n",
                             zip.c_str(),
                             staged.Busy() ? "the install tree could not be held" : "not every file could be made ready");
        return PackageOutcome::Failed;
    }
    for (const std::string& target : failed) {
        DM_GetMainLog().Warn("refresh package: %s not copied\n", target.c_str());
    }
    // Its serial waits for the whole of it, so that what failed is tried again at the next logon.
    if (!staged.Whole()) {
        DM_GetMainLog().Warn("refresh package %s: not every file went in place, its serial not recorded: it stays "
                             "due for the next logon\n",
                             zip.c_str());
        return PackageOutcome::Failed;
    }
    if (!staged.Recorded()) {
        DM_GetMainLog().Warn("refresh package %s: its files went in, their versions and its serial could not be "
                             "recorded in %s: they are at the next start or logon\n",
                             zip.c_str(), version_ini.c_str());
        return PackageOutcome::Failed;
    }
    return PackageOutcome::Applied;
}

}  // namespace qvterm
