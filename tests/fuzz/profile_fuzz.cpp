// Fuzz target for the profile (INI) functions. The input is "section NUL key NUL value NUL file":
// the file is written, then one write is made (the first byte of the value picks a plain write,
// a key delete or a section delete). An accepted write reads back as the reading rules give it
// and changes no other value; a refused write leaves the file's bytes alone.
#include <unistd.h>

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

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

constexpr uint32_t kBuffer = 1u << 17;  // larger than any input: nothing is cut

// A private folder on a memory file system when there is one: every input writes a file.
const std::string& scratch_file() {
    static const std::string path = [] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string dir = std::string(base) + "/qv-profile-fuzz-XXXXXX";
        check(mkdtemp(dir.data()) != nullptr);
        return dir + "/t.ini";
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            std::remove(path.c_str());
            ::rmdir(path.substr(0, path.rfind('/')).c_str());
        });
        return true;
    }();
    (void)cleanup;
    return path;
}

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

struct Value {
    std::string section;
    std::string key;
    std::string value;
};

// Every value the listings reach.
std::vector<Value> all_values(const std::string& file) {
    std::vector<Value> out;
    std::vector<char> buf(kBuffer);
    for (const std::string& section : split_list(buf, GetPrivateProfileSectionNames(buf.data(), kBuffer, file.c_str()))) {
        std::vector<char> keys(kBuffer);
        const uint32_t n = GetPrivateProfileString(section.c_str(), nullptr, "", keys.data(), kBuffer, file.c_str());
        for (const std::string& key : split_list(keys, n)) {
            out.push_back({section, key, read_value(section, key, file)});
        }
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

    const std::string& file = scratch_file();
    write_file(file, rest);
    const std::vector<Value> before = all_values(file);
    const bool ok = WritePrivateProfileString(section.c_str(), op == kDeleteSection ? nullptr : key.c_str(),
                                              op == kSet ? value.c_str() : nullptr, file.c_str());
    if (!ok) {
        check(read_file(file) == rest);
        return 0;
    }
    if (op == kSet) {
        check(read_value(section, key, file) == unquoted(value));
    } else if (op == kDeleteKey) {
        check(read_value(section, key, file) == "\x01missing");
    }
    for (const Value& v : before) {
        const bool written = same_name(v.section, section) && (op == kDeleteSection || same_name(v.key, key));
        if (!written) {
            check(read_value(v.section, v.key, file) == v.value);
        }
    }
    if (op == kDeleteSection) {
        std::vector<char> keys(kBuffer);
        check(GetPrivateProfileString(section.c_str(), nullptr, "", keys.data(), kBuffer, file.c_str()) == 0);
    }
    return 0;
}
