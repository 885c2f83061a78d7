// Fuzz target for the logon packages' plan and unpacking: the input is a package, planned and,
// when the plan allows it, unpacked into a folder of a private scratch place. Whatever it holds,
// a refused plan names no file; the files planned stay inside, are named once, have no "." or
// empty step, and any of them for the program folder makes the package need a signature; the
// unpacking writes nothing beside its folder, no link, no more than the bounds allow, and only
// files the plan names.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/sys/codepage.h"
#include "terminal/package_plan.h"
#include "tests/fuzz/memory_file.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMaxBytes = 1 << 20;
constexpr uint64_t kMaxEntries = 64;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// <scratch folder>/out: the package unpacks into out; the folder holds nothing else.
const std::string& RootPath() {
    return qvfuzz::ScratchFolder();
}

bool SoundStep(const std::string& step) {
    return !step.empty() && step != "." && step != "..";
}

// Checked in UTF-8: a GBK character may end in the byte of '\\'.
void CheckPlanned(const std::string& gbk) {
    const std::string name = qvp::GbkToUtf8(gbk);
    check(!name.empty() && name.find('\\') == std::string::npos && name.find(':') == std::string::npos);
    size_t from = 0;
    while (from <= name.size()) {
        const size_t to = std::min(name.find('/', from), name.size());
        check(SoundStep(name.substr(from, to - from)));
        from = to + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = RootPath();
    const std::string out = qvfuzz::FreshOutFolder();
    std::error_code ec;
    if (!qvfuzz::LoadMemoryFile(data, size)) {
        std::abort();
    }
    const qvterm::PackagePlan plan = qvterm::PlanPackage(qvfuzz::MemoryFilePath(), kMaxBytes, kMaxEntries);
    check(plan.entries.size() == plan.indexes.size());
    std::set<std::string> planned;  // lower case, GBK
    if (plan.refused) {
        check(plan.entries.empty() && !plan.reason.empty());
    } else {
        check(plan.entries.size() <= kMaxEntries);
        for (const std::string& name : plan.entries) {
            CheckPlanned(name);
            const std::string lower = qvp::AsciiLower(name);
            check(planned.insert(lower).second);
            if (lower.rfind("bin/", 0) == 0 || lower.rfind("runonce/", 0) == 0) {
                check(plan.needs_signature);
            }
        }
        qvterm::ExtractPackage(qvfuzz::MemoryFilePath(), plan, out);
    }
    // Only the folder itself beside it.
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        check(entry.path().filename() == "out");
    }
    check(!ec);
    uint64_t bytes = 0;
    for (fs::recursive_directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        check(::lstat(it->path().c_str(), &st) == 0);
        check(!S_ISLNK(st.st_mode));
        if (S_ISREG(st.st_mode)) {
            check((st.st_mode & 0111) == 0);
            bytes += static_cast<uint64_t>(st.st_size);
            // On disk the names are UTF-8; the plan's are the program's GBK.
            const std::string relative = fs::path(it->path()).lexically_relative(out).string();
            check(planned.count(qvp::AsciiLower(qvp::Utf8ToGbk(relative))) == 1);
        }
    }
    check(!ec);
    check(bytes <= kMaxBytes);
    return 0;
}
