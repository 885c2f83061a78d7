// Profile (INI) files: parsed afresh on every call so a write is seen at once; writes are
// serialised within the process and land through an atomic replace.
#include "platform/sys/profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/sys/path_internal.h"

namespace {

std::mutex g_write_mutex;  // guards the read-modify-write of every profile file

// A test's hook on a file's path (on-disk form), run where the reading or writing thread is.
class TestHook {
public:
    void set(std::function<void(const std::string&)> hook) {
        std::lock_guard<std::mutex> hold(mutex_);
        hook_ = std::move(hook);
        hooked_.store(static_cast<bool>(hook_), std::memory_order_release);
    }
    void run(const std::string& path) {
        if (!hooked_.load(std::memory_order_acquire)) {
            return;
        }
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            hook = hook_;
        }
        if (hook) {
            hook(path);
        }
    }

private:
    std::atomic<bool> hooked_{false};  // hook_ is set
    std::mutex mutex_;                 // guards hook_
    std::function<void(const std::string&)> hook_;
};

TestHook g_read_hook;   // before a file is read
TestHook g_write_hook;  // before a file is written, what it held read

constexpr size_t kStopEvery = 4096;  // lines or items between two questions to a stop

// One line of a file as it stands, with what the parser saw in it.
struct Line {
    enum Kind { kOther, kSection, kEntry };
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n", or "\r" or "" for a last line without a LF
    Kind kind = kOther;
    std::string name;   // section name or key, trimmed
    std::string value;  // entry value, trimmed
    bool has_equals = false;
};

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

enum class Loaded { kRead, kMissing, kUnreadable };

// The file at path (on-disk form) whole. Only a regular file is read, opened without waiting: a
// FIFO or device at a profile's name would otherwise hold its reader for good.
Loaded read_bytes(const std::string& path, std::string& bytes) {
    g_read_hook.run(path);
    if (qvp::ReadRegularFile(path, &bytes, nullptr)) {
        return Loaded::kRead;
    }
    bytes.clear();
    struct stat st {};
    return stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR) ? Loaded::kMissing
                                                                                 : Loaded::kUnreadable;
}

// Sets kind, name and value from the line's text.
void classify(Line& line) {
    line.kind = Line::kOther;
    line.name.clear();
    line.value.clear();
    line.has_equals = false;
    const std::string_view t = trim(line.text);
    if (t.empty() || t.front() == ';') {
        return;
    }
    if (t.front() == '[') {
        const auto close = t.find(']');
        line.kind = Line::kSection;
        line.name = trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return;
    }
    line.kind = Line::kEntry;
    const auto eq = t.find('=');
    line.has_equals = eq != std::string_view::npos;
    line.name = trim(t.substr(0, eq));
    line.value = line.has_equals ? trim(t.substr(eq + 1)) : std::string_view();
}

// A parsed file. Lines keep their own text so a write changes only what it must.
class ProfileFile {
public:
    Loaded load(const std::string& path) {
        std::string bytes;
        const Loaded loaded = read_bytes(path, bytes);
        if (loaded == Loaded::kRead) {
            parse(bytes, {});
        }
        return loaded;
    }

    // False when stop answered true (asked every few thousand lines); the lines are then partial.
    bool parse(std::string_view bytes, const qvp::ProfileStop& stop) {
        lines_.clear();
        lines_.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
        size_t pos = 0;
        while (pos < bytes.size()) {
            if (stop && lines_.size() % kStopEvery == 0 && stop()) {
                return false;
            }
            const auto nl = bytes.find('\n', pos);
            Line line;
            if (nl == std::string_view::npos) {
                line.text = bytes.substr(pos);
                pos = bytes.size();
                // A CR ends a last line as it would before a LF; it is kept for the rewrite.
                if (!line.text.empty() && line.text.back() == '\r') {
                    line.text.pop_back();
                    line.end = "\r";
                }
            } else {
                line.text = bytes.substr(pos, nl - pos);
                line.end = "\n";
                pos = nl + 1;
                if (!line.text.empty() && line.text.back() == '\r') {
                    line.text.pop_back();
                    line.end = "\r\n";
                }
            }
            classify(line);
            lines_.push_back(std::move(line));
        }
        return true;
    }

    std::string bytes() const {
        std::string out;
        for (const Line& line : lines_) {
            out += line.text;
            out += line.end;
        }
        return out;
    }

    // Lines from start to the next section header, as [first, last).
    std::pair<size_t, size_t> body_of(size_t header) const {
        size_t end = header + 1;
        while (end < lines_.size() && lines_[end].kind != Line::kSection) {
            ++end;
        }
        return {header + 1, end};
    }

    // Indices of the headers of every section called name, in file order.
    std::vector<size_t> sections_named(std::string_view name) const {
        std::vector<size_t> out;
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].kind == Line::kSection && qvp::AsciiCompareNoCase(lines_[i].name, name) == 0) {
                out.push_back(i);
            }
        }
        return out;
    }

    // The first entry for key in the sections called section, or npos.
    size_t find_entry(std::string_view section, std::string_view key) const {
        for (size_t header : sections_named(section)) {
            const auto [first, last] = body_of(header);
            for (size_t i = first; i < last; ++i) {
                if (lines_[i].kind == Line::kEntry && qvp::AsciiCompareNoCase(lines_[i].name, key) == 0) {
                    return i;
                }
            }
        }
        return std::string::npos;
    }

    // Distinct section names, in the order they first appear.
    std::vector<std::string_view> section_names() const {
        std::vector<std::string_view> out;
        std::unordered_set<std::string> seen;
        for (const Line& line : lines_) {
            if (line.kind == Line::kSection && seen.insert(qvp::AsciiLower(line.name)).second) {
                out.push_back(line.name);
            }
        }
        return out;
    }

    // Distinct keys of the sections called section, in file order.
    std::vector<std::string_view> keys_of(std::string_view section) const {
        std::vector<std::string_view> out;
        std::unordered_set<std::string> seen;
        for (size_t header : sections_named(section)) {
            const auto [first, last] = body_of(header);
            for (size_t i = first; i < last; ++i) {
                if (lines_[i].kind == Line::kEntry && seen.insert(qvp::AsciiLower(lines_[i].name)).second) {
                    out.push_back(lines_[i].name);
                }
            }
        }
        return out;
    }

    // The entry lines of the sections called section, as "key=value" (or the key alone).
    std::vector<std::string> entries_of(std::string_view section) const {
        std::vector<std::string> out;
        for (size_t header : sections_named(section)) {
            const auto [first, last] = body_of(header);
            for (size_t i = first; i < last; ++i) {
                const Line& line = lines_[i];
                if (line.kind == Line::kEntry) {
                    std::string item(line.name);
                    if (line.has_equals) {
                        item += '=';
                        item += line.value;
                    }
                    out.push_back(std::move(item));
                }
            }
        }
        return out;
    }

    const Line& line(size_t i) const { return lines_[i]; }

    void set(std::string_view section, std::string_view key, std::string_view value) {
        const size_t at = find_entry(section, key);
        if (at != std::string::npos) {
            Line& line = lines_[at];
            line.text = line.name + "=" + std::string(value);
            classify(line);
            return;
        }
        const auto headers = sections_named(section);
        std::string text = std::string(key) + "=" + std::string(value);
        if (headers.empty()) {
            terminate_last_line();
            if (!lines_.empty() && !trim(lines_.back().text).empty()) {
                insert(lines_.size(), "");
            }
            insert(lines_.size(), "[" + std::string(section) + "]");
            insert(lines_.size(), text);
        } else {
            // After the section's last entry, so comments leading into the next section stay there.
            const auto [first, last] = body_of(headers.front());
            size_t after = headers.front();
            for (size_t i = first; i < last; ++i) {
                if (lines_[i].kind == Line::kEntry) {
                    after = i;
                }
            }
            if (after + 1 == lines_.size()) {
                terminate_last_line();
            }
            insert(after + 1, text);
        }
    }

    // Calls f(section name, entry line) once for every key of every section, with the line
    // find_entry would answer: sections in the order they first appear, keys in file order.
    template <typename F>
    void for_each_first_entry(F f) const {
        std::vector<std::string> order;
        std::unordered_map<std::string, std::pair<std::string, std::vector<size_t>>> sections;
        std::unordered_set<std::string> seen;
        const std::string* current = nullptr;
        for (size_t i = 0; i < lines_.size(); ++i) {
            const Line& line = lines_[i];
            if (line.kind == Line::kSection) {
                auto [it, added] = sections.try_emplace(qvp::AsciiLower(line.name), line.name, std::vector<size_t>());
                if (added) {
                    order.push_back(it->first);
                }
                current = &it->first;
            } else if (line.kind == Line::kEntry && current &&
                       seen.insert(*current + '\n' + qvp::AsciiLower(line.name)).second) {
                sections[*current].second.push_back(i);
            }
        }
        for (const std::string& key : order) {
            const auto& [name, entries] = sections[key];
            for (size_t i : entries) {
                f(name, lines_[i]);
            }
        }
    }

    // set() for many keys with one pass over the file: existing keys change in place, new keys
    // go after their section's last entry, new sections at the end, as set() places them.
    // False when stop answered true (asked every few thousand items); the lines are then as they were.
    bool set_many(const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& items,
                  const qvp::ProfileStop& stop = {}) {
        std::unordered_map<std::string, size_t> entry_at;   // section\nkey -> first entry line
        std::unordered_map<std::string, size_t> insert_at;  // section -> line new keys follow
        {
            const std::string* current = nullptr;
            std::string cur;
            bool in_first = false;
            for (size_t i = 0; i < lines_.size(); ++i) {
                const Line& line = lines_[i];
                if (line.kind == Line::kSection) {
                    cur = qvp::AsciiLower(line.name);
                    current = &cur;
                    in_first = insert_at.try_emplace(cur, i).second;
                } else if (line.kind == Line::kEntry && current) {
                    entry_at.try_emplace(cur + '\n' + qvp::AsciiLower(line.name), i);
                    if (in_first) {
                        insert_at[cur] = i;
                    }
                }
            }
        }
        std::map<size_t, std::vector<std::string>> inserts;        // after line -> new entry texts
        std::vector<std::pair<std::string, std::vector<std::string>>> new_sections;
        std::unordered_map<std::string, std::string*> pending;     // section\nkey -> text not yet placed
        std::vector<std::pair<size_t, std::string>> changed;  // entry line -> new text, applied at the end
        for (size_t n = 0; n < items.size(); ++n) {
            if (stop && n % kStopEvery == 0 && stop()) {
                return false;
            }
            const auto& item = items[n];
            const std::string& section = item.first;
            const std::string& key = item.second.first;
            const std::string& value = item.second.second;
            const std::string lower = qvp::AsciiLower(section);
            const std::string id = lower + '\n' + qvp::AsciiLower(key);
            if (auto it = entry_at.find(id); it != entry_at.end()) {
                changed.emplace_back(it->second, value);
                continue;
            }
            if (auto it = pending.find(id); it != pending.end()) {
                *it->second = it->second->substr(0, it->second->find('=') + 1) + value;
                continue;
            }
            std::vector<std::string>* texts = nullptr;
            if (auto at = insert_at.find(lower); at != insert_at.end()) {
                texts = &inserts[at->second];
            } else {
                auto found = std::find_if(new_sections.begin(), new_sections.end(),
                                          [&](const auto& s) { return qvp::AsciiCompareNoCase(s.first, section) == 0; });
                if (found == new_sections.end()) {
                    new_sections.emplace_back(section, std::vector<std::string>());
                    found = new_sections.end() - 1;
                }
                texts = &found->second;
            }
            texts->reserve(items.size());  // pointers into it stay valid
            texts->push_back(key + "=" + value);
            pending[id] = &texts->back();
        }
        for (const auto& [at, value] : changed) {
            Line& line = lines_[at];
            line.text = line.name + "=" + value;
            classify(line);
        }
        const std::string end = line_end();
        if (!inserts.empty()) {
            if (inserts.rbegin()->first + 1 == lines_.size()) {
                terminate_last_line();
            }
            std::vector<Line> out;
            out.reserve(lines_.size() + items.size());
            for (size_t i = 0; i < lines_.size(); ++i) {
                out.push_back(std::move(lines_[i]));
                if (auto it = inserts.find(i); it != inserts.end()) {
                    for (std::string& text : it->second) {
                        out.push_back(made(std::move(text), end));
                    }
                }
            }
            lines_ = std::move(out);
        }
        for (auto& [section, texts] : new_sections) {
            terminate_last_line();
            if (!lines_.empty() && !trim(lines_.back().text).empty()) {
                lines_.push_back(made("", end));
            }
            lines_.push_back(made("[" + section + "]", end));
            for (std::string& text : texts) {
                lines_.push_back(made(std::move(text), end));
            }
        }
        return true;
    }

    // Whether some line before the first section is an entry, which no section holds: its line
    // number (from 1), or 0 when there is none.
    size_t entry_before_sections() const {
        for (size_t i = 0; i < lines_.size() && lines_[i].kind != Line::kSection; ++i) {
            if (lines_[i].kind == Line::kEntry) {
                return i + 1;
            }
        }
        return 0;
    }

    // Removes every entry whose key is in keys (lower case) in the sections called section;
    // false when there was none.
    bool erase_keys(std::string_view section, const std::unordered_set<std::string>& keys) {
        return erase_if([&](const Line& line, bool in_section) {
            return in_section && line.kind == Line::kEntry && keys.count(qvp::AsciiLower(line.name)) != 0;
        }, section);
    }

    // Removes every entry for key in the sections called section; false when there was none.
    bool erase_key(std::string_view section, std::string_view key) {
        return erase_if([&](const Line& line, bool in_section) {
            return in_section && line.kind == Line::kEntry && qvp::AsciiCompareNoCase(line.name, key) == 0;
        }, section);
    }

    // Removes every section called section with all its lines; false when there was none.
    bool erase_section(std::string_view section) {
        return erase_if([](const Line&, bool in_section) { return in_section; }, section);
    }

private:
    // One pass that drops the lines for which drop(line, inside a section called section) holds;
    // a header counts as inside its own section. False when nothing was dropped.
    template <typename Drop>
    bool erase_if(Drop drop, std::string_view section) {
        std::vector<Line> kept;
        kept.reserve(lines_.size());
        bool in_section = false;
        for (Line& line : lines_) {
            if (line.kind == Line::kSection) {
                in_section = qvp::AsciiCompareNoCase(line.name, section) == 0;
            }
            if (!drop(line, in_section)) {
                kept.push_back(std::move(line));
            }
        }
        const bool any = kept.size() != lines_.size();
        lines_ = std::move(kept);
        return any;
    }

    // New lines follow the file's own line ends; a new file gets the original platform's CRLF.
    std::string line_end() const {
        for (const Line& line : lines_) {
            if (!line.end.empty() && line.end != "\r") {
                return line.end;
            }
        }
        return "\r\n";
    }

    // A last line ended by a bare CR keeps it and gains a LF: with a LF alone the reader would
    // take the CR now before it as the line end, and a text ending in CR ("k=1\r\r") would lose
    // its own.
    void terminate_last_line() {
        if (!lines_.empty() && lines_.back().end.empty()) {
            lines_.back().end = line_end();
        } else if (!lines_.empty() && lines_.back().end == "\r") {
            lines_.back().end = "\r\n";
        }
    }

    static Line made(std::string text, const std::string& end) {
        Line line;
        line.text = std::move(text);
        line.end = end;
        classify(line);
        return line;
    }

    void insert(size_t at, std::string text) {
        Line line;
        line.text = std::move(text);
        line.end = line_end();
        classify(line);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    }

    std::vector<Line> lines_;
};

bool load(const char* file, ProfileFile& profile) {
    return file != nullptr && profile.load(qvp::OsPath(file)) == Loaded::kRead;
}

// For a write: a missing file starts empty; one standing there that could not be read (no
// regular file, no read permission) is not written over, as what it holds would be lost.
bool load_to_write(const char* file, ProfileFile& profile) {
    if (profile.load(qvp::OsPath(file)) != Loaded::kUnreadable) {
        return true;
    }
    std::fprintf(stderr, "profile write to %s refused: the file there cannot be read\n", file);
    return false;
}

std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Copies text cut to size-1 bytes and NUL-terminates it; answers the bytes copied.
uint32_t copy_text(std::string_view text, char* buf, uint32_t size) {
    if (buf == nullptr || size == 0) {
        return 0;
    }
    const auto n = static_cast<uint32_t>(std::min<size_t>(text.size(), size - 1));
    if (n > 0) {
        std::memcpy(buf, text.data(), n);
    }
    buf[n] = '\0';
    return n;
}

// Writes items each NUL-terminated plus a final NUL. When they do not fit, the last item is
// cut so that two NULs end the buffer, and the answer is size-2.
template <typename Items>
uint32_t copy_list(const Items& items, char* buf, uint32_t size) {
    if (buf == nullptr || size == 0) {
        return 0;
    }
    std::string all;
    for (const auto& item : items) {
        all.append(item.data(), item.size());
        all += '\0';
    }
    if (all.size() + 1 <= size) {
        std::copy(all.begin(), all.end(), buf);
        buf[all.size()] = '\0';
        if (all.empty() && size >= 2) {
            buf[1] = '\0';
        }
        return static_cast<uint32_t>(all.size());
    }
    if (size < 2) {
        buf[0] = '\0';
        return 0;
    }
    std::copy_n(all.begin(), size - 2, buf);
    buf[size - 2] = '\0';
    buf[size - 1] = '\0';
    return size - 2;
}

bool has_line_break(const char* text) {
    return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

// The caller's section or key as the file's own names are read: without outer blanks.
std::string name_arg(const char* name) {
    return std::string(trim(name));
}

// Names that a file line cannot carry: they would read back as something else.
const char* unreadable_name(std::string_view section, const char* key) {
    if (section.find(']') != std::string_view::npos) {
        return "']' in a section name";
    }
    if (key == nullptr) {
        return nullptr;
    }
    const std::string_view k = trim(key);
    if (!k.empty() && (k.front() == '[' || k.front() == ';')) {
        return "a key starting with '[' or ';'";
    }
    if (k.find('=') != std::string_view::npos) {
        return "'=' in a key";
    }
    return nullptr;
}

bool save(const char* file, const ProfileFile& profile) {
    g_write_hook.run(qvp::OsPath(file));
    return qvp::ReplaceFileAtomic(qvp::ResolvePath(file), profile.bytes());
}

const char* kHex = "0123456789ABCDEF";

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                                 uint32_t size, const char* file) {
    ProfileFile profile;
    const bool loaded = load(file, profile);
    if (section == nullptr) {
        return copy_list(loaded ? profile.section_names() : std::vector<std::string_view>(), buf, size);
    }
    if (key == nullptr) {
        return copy_list(loaded ? profile.keys_of(name_arg(section)) : std::vector<std::string_view>(), buf,
                         size);
    }
    const size_t at = loaded ? profile.find_entry(name_arg(section), name_arg(key)) : std::string::npos;
    if (at != std::string::npos) {
        return copy_text(unquote(profile.line(at).value), buf, size);
    }
    // The original drops trailing blanks of the default.
    std::string_view fallback = def != nullptr ? def : "";
    fallback = fallback.substr(0, fallback.find_last_not_of(' ') + 1);
    return copy_text(fallback, buf, size);
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
    ProfileFile profile;
    if (section == nullptr || key == nullptr || !load(file, profile)) {
        return static_cast<uint32_t>(def);
    }
    const size_t at = profile.find_entry(name_arg(section), name_arg(key));
    if (at == std::string::npos) {
        return static_cast<uint32_t>(def);
    }
    const std::string_view value = trim(unquote(profile.line(at).value));
    if (value.empty()) {
        return static_cast<uint32_t>(def);
    }
    size_t i = 0;
    const bool negative = value[0] == '-';
    if (value[0] == '-' || value[0] == '+') {
        i = 1;
    }
    uint32_t n = 0;  // wraps like the original's 32-bit conversion
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + static_cast<uint32_t>(value[i] - '0');
    }
    return negative ? 0u - n : n;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (file == nullptr || section == nullptr) {
        // All null only asks the original to flush its cache; there is none.
        return file != nullptr && key == nullptr && value == nullptr;
    }
    if (has_line_break(section) || has_line_break(key) || has_line_break(value)) {
        std::fprintf(stderr, "profile write to %s refused: line break in section, key or value\n", file);
        return false;
    }
    const std::string name = name_arg(section);
    if (const char* why = unreadable_name(name, key)) {
        std::fprintf(stderr, "profile write to %s refused: %s\n", file, why);
        return false;
    }
    std::lock_guard<std::mutex> hold(g_write_mutex);
    ProfileFile profile;
    if (!load_to_write(file, profile)) {
        return false;
    }
    if (key == nullptr) {
        return !profile.erase_section(name) || save(file, profile);
    }
    if (value == nullptr) {
        return !profile.erase_key(name, name_arg(key)) || save(file, profile);
    }
    profile.set(name, name_arg(key), value);
    return save(file, profile);
}

uint32_t GetPrivateProfileSectionNames(char* buf, uint32_t size, const char* file) {
    return GetPrivateProfileString(nullptr, nullptr, nullptr, buf, size, file);
}

uint32_t GetPrivateProfileSection(const char* section, char* buf, uint32_t size, const char* file) {
    ProfileFile profile;
    if (section == nullptr || !load(file, profile)) {
        return copy_list(std::vector<std::string>(), buf, size);
    }
    return copy_list(profile.entries_of(name_arg(section)), buf, size);
}

bool GetPrivateProfileStruct(const char* section, const char* key, void* data, uint32_t size,
                             const char* file) {
    ProfileFile profile;
    if (section == nullptr || key == nullptr || data == nullptr || !load(file, profile)) {
        return false;
    }
    const size_t at = profile.find_entry(name_arg(section), name_arg(key));
    if (at == std::string::npos) {
        return false;
    }
    const std::string_view hex = profile.line(at).value;
    if (hex.size() != 2 * static_cast<size_t>(size) + 2) {
        return false;
    }
    std::vector<uint8_t> bytes(size + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = hex_value(hex[2 * i]);
        const int lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    uint8_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    if (sum != bytes[size]) {
        return false;
    }
    std::memcpy(data, bytes.data(), size);
    return true;
}

bool WritePrivateProfileStruct(const char* section, const char* key, const void* data, uint32_t size,
                               const char* file) {
    if (data == nullptr) {
        return WritePrivateProfileString(section, key, nullptr, file);
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string hex;
    uint8_t sum = 0;
    for (uint32_t i = 0; i <= size; ++i) {
        const uint8_t b = i < size ? bytes[i] : sum;
        hex += kHex[b >> 4];
        hex += kHex[b & 0x0F];
        sum = static_cast<uint8_t>(sum + b);
    }
    return WritePrivateProfileString(section, key, hex.c_str(), file);
}

namespace qvp {

namespace {

using Items = std::vector<std::pair<std::string, std::pair<std::string, std::string>>>;

// The entries as set_many takes them, leaving out (with a message naming file) those that
// WritePrivateProfileString would refuse; false when any was.
bool writable_items(const char* file, const std::vector<ProfileEntry>& entries, Items& items) {
    items.reserve(entries.size());
    bool all = true;
    for (const ProfileEntry& e : entries) {
        const std::string section = name_arg(e.section.c_str());
        const char* why = has_line_break(e.section.c_str()) || has_line_break(e.key.c_str()) ||
                                  has_line_break(e.value.c_str()) || e.value.find('\0') != std::string::npos
                              ? "line break in section, key or value"
                              : unreadable_name(section, e.key.c_str());
        if (why) {
            std::fprintf(stderr, "profile write to %s refused: %s\n", file, why);
            all = false;
            continue;
        }
        items.push_back({section, {name_arg(e.key.c_str()), e.value}});
    }
    return all;
}

}  // namespace

bool ReadProfileEntries(const char* file, std::vector<ProfileEntry>& out, const ProfileStop& stop) {
    std::string bytes;
    if (file == nullptr || read_bytes(OsPath(file), bytes) != Loaded::kRead) {
        return false;
    }
    return ParseProfileEntries(bytes, out, stop);
}

bool ParseProfileEntries(std::string_view bytes, std::vector<ProfileEntry>& out, const ProfileStop& stop) {
    ProfileFile profile;
    if (!profile.parse(bytes, stop)) {
        return false;
    }
    size_t n = 0;
    bool stopped = false;
    profile.for_each_first_entry([&](const std::string& section, const auto& line) {
        if (stopped || (stop && ++n % kStopEvery == 0 && stop())) {
            stopped = true;
            return;
        }
        out.push_back({section, line.name, std::string(unquote(line.value))});
    });
    return !stopped;
}

std::string UnreadProfileText(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return "a byte-order mark before the first section";
    }
    size_t line = 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            ++line;
        } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] != '\n') {
            return "a CR inside line " + std::to_string(line);
        } else if (c == 0) {
            return "a NUL byte in line " + std::to_string(line);
        } else if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            return std::string("a control byte ") + hex + " in line " + std::to_string(line);
        }
    }
    ProfileFile profile;
    profile.parse(bytes, {});
    if (const size_t at = profile.entry_before_sections(); at != 0) {
        return "line " + std::to_string(at) + " before the first section";
    }
    return {};
}

bool RemoveProfileKeys(const char* file, const char* section, const std::vector<std::string>& keys) {
    if (file == nullptr || section == nullptr) {
        return false;
    }
    std::unordered_set<std::string> lower;
    for (const std::string& key : keys) {
        lower.insert(AsciiLower(name_arg(key.c_str())));
    }
    std::lock_guard<std::mutex> hold(g_write_mutex);
    ProfileFile profile;
    if (!load(file, profile) || !profile.erase_keys(name_arg(section), lower)) {
        return true;
    }
    return save(file, profile);
}

bool WriteProfileEntries(const char* file, const std::vector<ProfileEntry>& entries) {
    if (file == nullptr) {
        return false;
    }
    Items items;
    const bool all = writable_items(file, entries, items);
    std::lock_guard<std::mutex> hold(g_write_mutex);
    ProfileFile profile;
    if (!load_to_write(file, profile)) {
        return false;
    }
    profile.set_many(items);
    return save(file, profile) && all;
}

void SetProfileReadHookForTests(std::function<void(const std::string& os_path)> hook) {
    g_read_hook.set(std::move(hook));
}

void SetProfileWriteHookForTests(std::function<void(const std::string& os_path)> hook) {
    g_write_hook.set(std::move(hook));
}

MergeOutcome MergeProfileText(std::string& bytes, const std::vector<ProfileEntry>& entries, const ProfileStop& stop) {
    Items items;
    const bool all = writable_items("a merged file", entries, items);
    ProfileFile profile;
    if (!profile.parse(bytes, stop) || !profile.set_many(items, stop)) {
        return MergeOutcome::Stopped;
    }
    bytes = profile.bytes();
    return all ? MergeOutcome::Merged : MergeOutcome::SomeRefused;
}

}  // namespace qvp
