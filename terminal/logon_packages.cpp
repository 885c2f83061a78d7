// The skin and refresh packages: checked against their plan and signature first, then unpacked
// with every entry kept inside its folder, then merged or copied into place.
#include "terminal/logon_packages.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "feed/dm_api.h"
#include "include/qv_saved_settings.h"
#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"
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

// Whether a skin may now put source over the user's own file target: false when that would
// change nothing, or when the user's copy could not be kept first (then staged misses it).
bool ReadyToReplace(const std::string& entry, const std::string& source, const std::string& target,
                    StagedFiles& staged) {
    if (!WouldChange(source, target, HasTail(qvp::AsciiLower(entry), ".ini"))) {
        return false;
    }
    if (!KeepUsersCopy(target)) {
        DM_GetMainLog().Warn("skin package: %s not replaced, the user's copy could not be kept\n", entry.c_str());
        staged.Missed();
        return false;
    }
    return true;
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
    RecoverPutInPlace();
    const PackagePlan plan = PlanPackage(zip);
    const std::string refusal = plan.refused ? plan.reason : OutsideSkinReach(plan);
    if (!refusal.empty()) {
        DM_GetMainLog().Warn("skin package %s refused: %s\n", zip.c_str(), refusal.c_str());
        return PackageOutcome::Refused;
    }
    // What only a signed skin may change: code, network settings, anything that is no
    // look-and-feel file, and the user's own files.
    std::string why = plan.needs_signature ? plan.reason : "";
    for (size_t i = 0; i < plan.entries.size() && why.empty(); ++i) {
        if (UsersOwn(plan.entries[i])) {
            why = "the user's own file: " + plan.entries[i];
        } else if (!LookAndFeel(plan.entries[i])) {
            why = "not a look-and-feel file: " + plan.entries[i];
        }
    }
    // Unsigned, a skin merges no more into the configuration than a look and feel needs: past
    // that, found before or while it is merged, it needs a signature too.
    if (why.empty()) {
        why = IniPastBounds(plan);
    }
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
    StagedFiles staged(VersionIni());
    auto given_up = [&zip] {
        DM_GetMainLog().Warn("skin package %s: given up, nothing put in place\n", zip.c_str());
        return PackageOutcome::Stopped;
    };
    IniCount merged;
    for (const std::string& entry : plan.entries) {
        if (GivenUp(progress)) {
            return given_up();
        }
        const bool top = entry.find('/') == std::string::npos;
        const std::string target = (top ? sys : main) + "/" + entry;
        const std::string source = folder + "/" + entry;
        if (UsersOwn(entry) && !ReadyToReplace(entry, source, target, staged)) {
            continue;
        }
        if (!HasTail(qvp::AsciiLower(entry), ".ini")) {
            if (staged.Copy(source, target) != Staging::Done) {
                DM_GetMainLog().Warn("skin package: %s not put in place\n", entry.c_str());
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
        Staging made = staged.Merge(entries, target, {bounded ? kSkinIniMaxBytes : UINT64_MAX, stop});
        if (made == Staging::TooLarge) {
            if (!unbounded("merged, " + entry + " would hold more than the " + std::to_string(kSkinIniMaxBytes) +
                           " bytes an unsigned skin may make")) {
                return skipped;
            }
            made = staged.Merge(entries, target, {UINT64_MAX, stop});
        }
        if (made == Staging::Stopped) {
            return given_up();
        }
        if (made != Staging::Done) {
            DM_GetMainLog().Warn("skin package: %s not put in place\n", entry.c_str());
        }
    }
    const bool serial = signature.signature == Signature::Good;
    if (serial) {
        staged.Record({PackageSerialEntry(PackageKind::Skin, signature.serial)});
    }
    for (const std::string& target : staged.Commit()) {
        DM_GetMainLog().Warn("skin package: %s not put in place\n", target.c_str());
    }
    // Its serial waits for the whole of it, so that what failed is tried again at the next logon.
    if (!staged.Whole()) {
        DM_GetMainLog().Warn("skin package %s: not every file went in place%s\n", zip.c_str(),
                             serial ? ", its serial not recorded: it stays due for the next logon" : "");
        return PackageOutcome::Failed;
    }
    if (!staged.Recorded()) {
        DM_GetMainLog().Warn("skin package: its serial not recorded in %s\n", VersionIni().c_str());
    }
    return PackageOutcome::Applied;
}

PackageOutcome ApplyRefreshPackage(const std::string& zip, const PackageProgress& progress) {
    RecoverPutInPlace();
    // Nothing reads it before its signature: every refresh package is signed.
    SignedPackage signature;
    PackageOutcome skipped = PackageOutcome::Refused;
    if (!SignedFor(zip, PackageKind::Refresh, "every such package", "refresh package", signature, skipped)) {
        return skipped;
    }
    const PackagePlan plan = PlanPackage(zip);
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
    StagedFiles staged(version_ini);
    for (int k = 0; k < count; ++k) {
        if (GivenUp(progress)) {
            DM_GetMainLog().Warn("refresh package %s: given up, nothing put in place\n", zip.c_str());
            return PackageOutcome::Stopped;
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
        const std::string target = QV_GetMainPath() + "/" + to;
        // Its version is recorded only once it is in place, so that otherwise the next logon tries again.
        if (staged.Copy(folder + "/" + from, target, {{qvp::kFileVersionSection, section, version}}) !=
            Staging::Done) {
            DM_GetMainLog().Warn("refresh package: %s not copied\n", to.c_str());
            staged.Missed();
        }
    }
    staged.Record({PackageSerialEntry(PackageKind::Refresh, signature.serial)});
    for (const std::string& target : staged.Commit()) {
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
        DM_GetMainLog().Warn("refresh package: versions and serial not recorded in %s\n", version_ini.c_str());
    }
    return PackageOutcome::Applied;
}

}  // namespace qvterm
