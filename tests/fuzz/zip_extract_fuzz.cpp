// Fuzz target for the confined ZIP extractor: the input is a package, checked and unpacked as
// the download tools do into a folder of a private scratch place. Whatever the package holds,
// nothing may appear beside that folder, no link and no executable file inside it, no more bytes
// than the limit, and a refused package writes nothing at all.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/zip/zip_archive.h"
#include "tests/fuzz/memory_file.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// <scratch folder>/out: the package unpacks into out; the folder holds nothing else, so an escape by one
// level shows there.
const std::string& RootPath() {
    return qvfuzz::ScratchFolder();
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

struct Written {
    uint64_t bytes = 0;
    size_t entries = 0;
};

// What the folder holds; aborts on a link or an executable file.
Written Walk(const std::string& folder) {
    Written w;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        check(::lstat(it->path().c_str(), &st) == 0);
        check(!S_ISLNK(st.st_mode));
        ++w.entries;
        if (S_ISREG(st.st_mode)) {
            check((st.st_mode & 0111) == 0);
            w.bytes += static_cast<uint64_t>(st.st_size);
        }
    }
    check(!ec);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = RootPath();
    const std::string out = qvfuzz::FreshOutFolder();
    std::error_code ec;
    if (!qvfuzz::LoadMemoryFile(data, size)) {
        std::abort();
    }
    qvp::ZipLimits limits;
    limits.max_entries = 64;
    limits.max_bytes = 1 << 20;
    qvp::CZipArchive zip;
    bool checked = false;
    std::set<std::string> names;  // every part of the entries' names (files and folders), lower case
    if (zip.Open(qvfuzz::MemoryFilePath())) {
        checked = zip.CheckEntries(limits);
        check(checked || !zip.LastError().empty());
        for (size_t i = 0; checked && i < zip.GetCount(); ++i) {
            // The folders an entry needs bear its name's parts, whatever they look like.
            const std::string name = zip.EntryName(i);
            for (size_t start = 0; start < name.size();) {
                const size_t end = std::min(name.find('/', start), name.size());
                names.insert(Lower(name.substr(start, end - start)));
                start = end + 1;
            }
            if (!zip.ExtractFile(i, out)) {
                check(!zip.LastError().empty());
            }
        }
        zip.Close();
    }
    // Only the folder itself beside it, and no part file of an entry that failed.
    size_t beside = 0;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        check(entry.path().filename() == "out");
        ++beside;
    }
    check(!ec && beside == 1);
    const Written w = Walk(out);
    check(w.bytes <= limits.max_bytes);
    check(checked || w.entries == 0);
    // A file or folder named like a temporary is one of the entries' own; no temporary is left.
    for (const auto& entry : fs::recursive_directory_iterator(out, ec)) {
        const std::string name = entry.path().filename().string();
        check(name.rfind(".unzip.", 0) != 0 || names.count(Lower(name)) != 0);
    }
    return 0;
}
