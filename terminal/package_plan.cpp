/*
 * Judges a zip package before anything is unpacked, then unpacks just what was judged. PlanPackage
 * walks the entries once, refuses the whole package on a bad name, and otherwise lists the files
 * to write and notes the first one that calls for a signature. ExtractPackage takes that plan,
 * opens the archive again and stops at the first entry that no longer matches it. It does not look
 * at needs_signature, so the caller has to act on that before extracting.
 */
#include "terminal/package_plan.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/zip/zip_archive.h"

namespace qvterm {

namespace {

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The stored name as the file it becomes: "." and empty steps dropped, as the extractor drops
// them, so that "./Bin/x" and ".//Bin/x" are judged as the "Bin/x" they write. Empty when a step
// is "..", which the extractor refuses anyway.
std::string Normalised(const std::string& name) {
    std::string out;
    size_t from = 0;
    while (from <= name.size()) {
        // The last step has no slash after it and ends at the end of the name; from then passes
        // the size and the loop ends. "./Bin//x" comes out as "Bin/x", and "a/" as "a".
        const size_t to = std::min(name.find('/', from), name.size());
        const std::string step = name.substr(from, to - from);
        from = to + 1;
        if (step.empty() || step == ".") {
            continue;
        }
        if (step == "..") {
            return {};
        }
        out += (out.empty() ? "" : "/") + step;
    }
    return out;
}

// Expects a lower-case name. A tail followed by a dot counts too, which catches "libx.so.1";
// "run.sh.txt" is taken for code as well.
bool CodeByName(const std::string& lower) {
    for (const char* tail : {".so", ".sh", ".bat", ".cmd", ".exe", ".dll", ".py", ".pl"}) {
        if (EndsWith(lower, tail) || lower.find(std::string(tail) + ".") != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool CodeByContent(zip_t* zip, zip_uint64_t index) {
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(zip, index, 0), &zip_fclose);
    if (!file) {
        return true;  // unreadable: no proof it is harmless
    }
    unsigned char head[4] = {};
    const zip_int64_t n = zip_fread(file.get(), head, sizeof head);
    // A script mark needs two bytes and the ELF mark four, so the count read is tested before the
    // bytes. An empty file is not code.
    return (n >= 2 && head[0] == '#' && head[1] == '!') ||
           (n == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F');
}

// Both passes take their limits from the plan, so extraction holds the archive to the same bounds
// as planning did.
qvp::ZipLimits Limits(const PackagePlan& plan) {
    qvp::ZipLimits limits;
    limits.max_bytes = plan.max_unpacked;
    limits.max_entries = plan.max_entries;
    return limits;
}

}  // namespace

PackagePlan PlanPackage(const std::string& zip_path, uint64_t max_unpacked, uint64_t max_entries,
                        const std::function<bool()>& stop) {
    PackagePlan plan;
    plan.max_unpacked = max_unpacked;
    plan.max_entries = max_entries;
    // Empties the lists so that a refused plan names no files, and returns a copy of the plan. The
    // stopped flag is left as it is.
    auto refuse = [&plan](std::string why) {
        plan.refused = true;
        plan.reason = std::move(why);
        plan.entries.clear();
        plan.indexes.clear();
        plan.sizes.clear();
        return plan;
    };
    // Names, links, the count and the declared sizes as the extractor will see them.
    qvp::CZipArchive archive;
    if (!archive.Open(zip_path)) {
        return refuse("not a readable zip");
    }
    if (!archive.CheckEntries(Limits(plan))) {
        return refuse(archive.LastError());
    }
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(zip_open(qvp::OsPath(zip_path).c_str(), ZIP_RDONLY, &error),
                                                       &zip_discard);
    // Names come from one reader and attributes and contents from the other, by the same index, so
    // both must count the same entries.
    if (!zip || zip_get_num_entries(zip.get(), 0) < 0 ||
        static_cast<size_t>(zip_get_num_entries(zip.get(), 0)) != archive.GetCount()) {
        return refuse("not a readable zip");
    }
    std::set<std::string> names;  // lower case: the program finds files without regard to case
    for (size_t i = 0; i < archive.GetCount(); ++i) {
        if (stop && stop()) {
            // Set as well as the refusal, so the caller can tell a cancelled check from a bad
            // package.
            plan.stopped = true;
            return refuse("given up");
        }
        const std::string utf8 = Normalised(archive.EntryName(i));
        // "C:/x" has no ".." step but names a drive, so a colon is refused too.
        if (utf8.empty() || utf8.find(':') != std::string::npos) {
            return refuse("entry outside the root: " + archive.EntryName(i));
        }
        // Program paths are GBK: a name GBK cannot hold would land under another name.
        const std::string name = qvp::Utf8ToGbk(utf8);
        std::string back;
        if (!qvp::GbkToUtf8Exact(name, &back) || back != utf8) {
            return refuse("entry name has no GBK form: " + utf8);
        }
        // Folders are skipped after the name checks, so a badly named one still refuses the
        // package. The skip also makes list positions differ from archive positions: with a folder
        // at 0 and a file at 1, entries[0] goes with indexes[0] = 1.
        if (archive.IsFolder(i)) {
            continue;
        }
        const std::string lower = qvp::AsciiLower(name);
        // "Data/A.txt" and "data/a.TXT" count as the same file, and the second would overwrite or
        // hide the first.
        if (!names.insert(lower).second) {
            return refuse("file named twice: " + name);
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(zip.get(), zip_uint64_t(i), 0, &system, &attributes);
        // Unix archivers keep the file mode in the upper 16 bits: 0x81ED0000 gives octal 100755,
        // whose execute bits are set. For other systems the mode is 0 and name and content decide.
        const mode_t mode = system == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) : 0;
        zip_stat_t stat;
        zip_stat_init(&stat);
        const bool sized = zip_stat_index(zip.get(), zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE);
        plan.entries.push_back(name);
        plan.indexes.push_back(i);
        // An unknown size is recorded as the largest value, so it cannot pass for a small file.
        plan.sizes.push_back(sized ? uint64_t(stat.size) : UINT64_MAX);
        const std::string base = lower.substr(lower.rfind('/') == std::string::npos ? 0 : lower.rfind('/') + 1);
        const char* why = nullptr;
        // Tested on the normalised lower-case name, so "./BIN/x" is caught as well.
        if (lower.rfind("bin/", 0) == 0 || lower.rfind("runonce/", 0) == 0) {
            why = "program folder or run-once entry";
        } else if (base == "qvsock.ini" || base == "version.ini") {
            // The content check stands last because it has to open the entry; a match on mode or
            // name spares that.
            why = "network settings";
        } else if ((mode & 0111) != 0 || CodeByName(lower) || CodeByContent(zip.get(), zip_uint64_t(i))) {
            why = "code";
        }
        // The first reason is kept, but the loop goes on, since a later entry may still refuse the
        // package and replace the reason.
        if (why && !plan.needs_signature) {
            plan.needs_signature = true;
            plan.reason = std::string(why) + ": " + name;
        }
    }
    return plan;
}

// Files written before a failure or a stop stay in the folder, so clearing it up is left to the
// caller.
bool ExtractPackage(const std::string& zip_path, const PackagePlan& plan, const std::string& folder,
                    const std::function<bool(int)>& step) {
    if (plan.refused || plan.entries.size() != plan.indexes.size()) {
        return false;
    }
    qvp::CZipArchive archive;
    if (!archive.Open(zip_path) || !archive.CheckEntries(Limits(plan))) {
        return false;
    }
    for (size_t i = 0; i < plan.indexes.size(); ++i) {
        // Called before each file with its number counted from 1; false stops before that file is
        // written.
        if (step && !step(static_cast<int>(i + 1))) {
            return false;
        }
        const size_t index = plan.indexes[i];
        // The archive read now must still be the one planned.
        if (archive.IsFolder(index) || qvp::Utf8ToGbk(Normalised(archive.EntryName(index))) != plan.entries[i] ||
            !archive.ExtractFile(index, folder)) {
            return false;
        }
    }
    // A plan without entries writes nothing and also ends here as a success.
    return true;
}

}  // namespace qvterm
