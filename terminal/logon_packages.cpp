// The skin and refresh packages: checked against their plan and signature first, then unpacked
// with every entry kept inside its folder, then merged or copied into place.
#include "terminal/logon_packages.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "feed/dm_api.h"
#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "terminal/internal/staged_files.h"
#include "terminal/package_plan.h"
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

bool GivenUp(const PackageProgress& progress) {
    return progress.stop && progress.stop();
}

// Whether the package may be applied: its plan allows it and, where it must be, it is signed.
// `always_signed` asks a signature whatever the entries are.
bool Trusted(const std::string& zip, const PackagePlan& plan, bool always_signed, const char* what) {
    if (plan.refused) {
        DM_GetMainLog().Warn("%s %s refused: %s\n", what, zip.c_str(), plan.reason.c_str());
        return false;
    }
    std::string why = always_signed ? "every such package" : plan.needs_signature ? plan.reason : "";
    if (why.empty()) {
        for (const std::string& entry : plan.entries) {
            if (!LookAndFeel(entry)) {
                why = "not a look-and-feel file: " + entry;
                break;
            }
        }
    }
    if (why.empty()) {
        return true;
    }
    const Signature sig = CheckPackageSignature(qvp::OsPath(zip), qvp::OsPath(QV_GetBinPath() + "/" + kPackageKeyFile));
    if (sig == Signature::Good) {
        return true;
    }
    static const char* const kSig[] = {"good", "bad", "missing", "no key to check it"};
    DM_GetMainLog().Warn("%s %s skipped: it needs a signature (%s), signature %s\n", what, zip.c_str(), why.c_str(),
                         kSig[static_cast<int>(sig)]);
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

}  // namespace

bool MergeIniFile(const std::string& source, const std::string& target) {
    std::vector<qvp::ProfileEntry> entries;
    if (!qvp::ReadProfileEntries(qvp::ResolvePath(source).c_str(), entries)) {
        return false;
    }
    return qvp::WriteProfileEntries(qvp::ResolvePath(target).c_str(), entries);
}

PackageOutcome ApplySkinPackage(const std::string& zip, const PackageProgress& progress) {
    const PackagePlan plan = PlanPackage(zip);
    if (!Trusted(zip, plan, false, "skin package")) {
        return PackageOutcome::Refused;
    }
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
    StagedFiles staged;
    for (const std::string& entry : plan.entries) {
        if (GivenUp(progress)) {
            DM_GetMainLog().Warn("skin package %s: given up, nothing put in place\n", zip.c_str());
            return PackageOutcome::Stopped;
        }
        const bool top = entry.find('/') == std::string::npos;
        const std::string target = (top ? sys : main) + "/" + entry;
        const std::string source = folder + "/" + entry;
        const bool ok = HasTail(qvp::AsciiLower(entry), ".ini") ? staged.Merge(source, target)
                                                                : staged.Copy(source, target);
        if (!ok) {
            DM_GetMainLog().Event("skin package: %s not put in place\n", entry.c_str());
        }
    }
    for (const std::string& target : staged.Commit()) {
        DM_GetMainLog().Event("skin package: %s not put in place\n", target.c_str());
    }
    return PackageOutcome::Applied;
}

PackageOutcome ApplyRefreshPackage(const std::string& zip, const PackageProgress& progress) {
    const PackagePlan plan = PlanPackage(zip);
    if (!Trusted(zip, plan, true, "refresh package")) {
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
    StagedFiles staged;
    std::vector<qvp::ProfileEntry> copied;  // versions to record once in place
    std::vector<std::string> targets;       // where each of copied goes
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
        if (!version.empty() &&
            qvp::AsciiCompareNoCase(version, read(version_ini.c_str(), "FILE_VERTION", section.c_str())) == 0) {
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
        const std::string target = QV_GetMainPath() + "/" + to;
        if (!staged.Copy(folder + "/" + from, target)) {
            // Not recorded as installed, so the next logon tries again.
            DM_GetMainLog().Event("refresh package: %s not copied\n", to.c_str());
            continue;
        }
        copied.push_back({"FILE_VERTION", section, version});
        targets.push_back(target);
    }
    const std::vector<std::string> failed = staged.Commit();
    std::vector<qvp::ProfileEntry> installed;
    for (size_t i = 0; i < copied.size(); ++i) {
        if (std::find(failed.begin(), failed.end(), targets[i]) == failed.end()) {
            installed.push_back(copied[i]);
        } else {
            DM_GetMainLog().Event("refresh package: %s not copied\n", targets[i].c_str());
        }
    }
    if (!installed.empty() && !qvp::WriteProfileEntries(version_ini.c_str(), installed)) {
        DM_GetMainLog().Warn("refresh package: versions not recorded in %s\n", version_ini.c_str());
    }
    return PackageOutcome::Applied;
}

}  // namespace qvterm
