#include "terminal/package_plan.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace qvterm {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// A path that stays below the root: relative, no "..", no empty or "." step games.
bool StaysInside(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos) {
        return false;
    }
    size_t from = 0;
    while (from <= name.size()) {
        const size_t to = std::min(name.find('/', from), name.size());
        if (name.compare(from, to - from, "..") == 0) {
            return false;
        }
        from = to + 1;
    }
    return true;
}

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
    return (n >= 2 && head[0] == '#' && head[1] == '!') ||
           (n == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F');
}

}  // namespace

PackagePlan PlanPackage(const std::string& zip_path, uint64_t max_unpacked) {
    PackagePlan plan;
    auto refuse = [&plan](std::string why) {
        plan.refused = true;
        plan.reason = std::move(why);
        return plan;
    };
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(zip_open(zip_path.c_str(), ZIP_RDONLY, &error), &zip_discard);
    if (!zip) {
        return refuse("not a readable zip");
    }
    uint64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE)) {
            return refuse("unreadable entry");
        }
        const std::string name = st.name;
        if (!StaysInside(name)) {
            return refuse("entry outside the root: " + name);
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(zip.get(), zip_uint64_t(i), 0, &system, &attributes);
        const mode_t mode = system == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) : 0;
        if (S_ISLNK(mode)) {
            return refuse("link: " + name);
        }
        total += st.size;
        if (total > max_unpacked) {
            return refuse("unpacks larger than allowed");
        }
        if (EndsWith(name, "/")) {
            continue;  // a folder
        }
        plan.entries.push_back(name);
        const std::string lower = Lower(name);
        const std::string base = lower.substr(lower.rfind('/') == std::string::npos ? 0 : lower.rfind('/') + 1);
        const char* why = nullptr;
        if (lower.rfind("bin/", 0) == 0 || lower.rfind("runonce/", 0) == 0) {
            why = "program folder or run-once entry";
        } else if (base == "qvsock.ini" || base == "version.ini") {
            why = "network settings";
        } else if ((mode & 0111) != 0 || CodeByName(lower) || CodeByContent(zip.get(), zip_uint64_t(i))) {
            why = "code";
        }
        if (why && !plan.needs_signature) {
            plan.needs_signature = true;
            plan.reason = std::string(why) + ": " + name;
        }
    }
    return plan;
}

}  // namespace qvterm
