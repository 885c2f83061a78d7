// Fuzz target for the profile (INI) functions. The input is "section NUL key NUL value NUL file":
// the file is written, then one write is made (the first byte of the value picks a plain write,
// a key delete or a section delete). An accepted write reads back as the reading rules give it
// and changes no other value; a refused write leaves the file's bytes alone.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/profile.h"
#include "tests/fuzz/memory_file.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

constexpr uint32_t kBuffer = 1u << 17;  // larger than any input: nothing is cut

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> split_list(const std::vector<char>& buf, uint32_t n) {
    std::vector<std::string> out;
    for (std::string_view rest(buf.data(), n); !rest.empty();) {
        const std::string_view item = rest.substr(0, rest.find('\0'));
        out.emplace_back(item);
        rest.remove_prefix(std::min(rest.size(), item.size() + 1));
    }
    return out;
}

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

std::string read_value(const std::string& section, const std::string& key, const std::string& file) {
    std::vector<char> buf(kBuffer);
    const uint32_t n = GetPrivateProfileString(section.c_str(), key.c_str(), "\x01missing", buf.data(), kBuffer,
                                               file.c_str());
    return std::string(buf.data(), n);
}

struct Section {
    std::string name;
    std::vector<std::string> entries;  // "key=value" lines as the section listing gives them
};

// Every section with its lines.
std::vector<Section> all_sections(const std::string& file) {
    std::vector<Section> out;
    std::vector<char> buf(kBuffer);
    const uint32_t n = GetPrivateProfileSectionNames(buf.data(), kBuffer, file.c_str());
    for (const std::string& name : split_list(buf, n)) {
        std::vector<char> lines(kBuffer);
        const uint32_t m = GetPrivateProfileSection(name.c_str(), lines.data(), kBuffer, file.c_str());
        out.push_back({name, split_list(lines, m)});
    }
    return out;
}

bool same_name(const std::string& a, const std::string& b) {
    return qvp::AsciiCompareNoCase(trimmed(a), trimmed(b)) == 0;
}

std::string unquoted(std::string v) {
    v = trimmed(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 10)) {
        return 0;
    }
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string parts[3];
    for (std::string& part : parts) {
        const auto nul = rest.find('\0');
        if (nul == std::string_view::npos) {
            return 0;
        }
        part = rest.substr(0, nul);
        rest.remove_prefix(nul + 1);
    }
    const std::string& section = parts[0];
    const std::string& key = parts[1];
    std::string value = parts[2];
    enum { kSet, kDeleteKey, kDeleteSection } op = kSet;
    if (!value.empty() && value[0] == '\x7F') {
        op = value.size() > 1 && value[1] == '\x7F' ? kDeleteSection : kDeleteKey;
    }

    // A NUL inside the file would split the listings' items: none is written.
    std::string content(rest);
    std::replace(content.begin(), content.end(), '\0', ' ');
    // A real file in a private folder: every input writes one, and a write renames a new one over it.
    const std::string& file = qvfuzz::ScratchFilePath();
    write_file(file, content);
    const std::vector<Section> before = all_sections(file);
    const bool ok = WritePrivateProfileString(section.c_str(), op == kDeleteSection ? nullptr : key.c_str(),
                                              op == kSet ? value.c_str() : nullptr, file.c_str());
    if (!ok) {
        check(read_file(file) == content);
        return 0;
    }
    if (op == kSet) {
        check(read_value(section, key, file) == unquoted(value));
    } else if (op == kDeleteKey) {
        check(read_value(section, key, file) == "\x01missing");
    }
    // Every other line reads as before: other sections whole, the written one but for its key.
    auto other_lines = [&](const std::vector<std::string>& entries) {
        std::vector<std::string> out;
        for (const std::string& e : entries) {
            if (!same_name(e.substr(0, e.find('=')), key)) {
                out.push_back(e);
            }
        }
        return out;
    };
    for (const Section& s : before) {
        std::vector<char> lines(kBuffer);
        const uint32_t m = GetPrivateProfileSection(s.name.c_str(), lines.data(), kBuffer, file.c_str());
        const std::vector<std::string> after = split_list(lines, m);
        if (!same_name(s.name, section)) {
            check(after == s.entries);
        } else if (op == kDeleteSection) {
            check(after.empty());
        } else {
            check(other_lines(after) == other_lines(s.entries));
        }
    }
    return 0;
}
