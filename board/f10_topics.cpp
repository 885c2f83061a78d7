// The company information files and their checks.
#include "board/f10_topics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "util/install_paths.h"

namespace {

const char kF10Section[] = "SETTING";

std::string F10IniPath() {
    return QV_GetSysPath(0) + "/F10.ini";
}

// A value longer than 259 characters is cut to fit the buffer, and a missing key reads as an empty
// string.
std::string F10Text(const std::string& key) {
    char value[260] = {};
    GetPrivateProfileString(kF10Section, key.c_str(), "", value, sizeof value, F10IniPath().c_str());
    return value;
}

// A folder as written in F10.ini ('\' or '/'): relative ones from the program folder.
std::string F10Folder(std::string folder) {
    // Separators are made uniform first, so a leading '\' also counts as an absolute path in the
    // test below.
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    if (folder.empty() || folder.front() == '/')
        return folder;
    return QV_GetBinPath() + "/" + folder;
}

// Little-endian: bytes 10 27 00 00 (hex) read as 10000. The caller must make sure that four bytes
// exist from `at`.
int32_t F10Int32(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return static_cast<int32_t>(v);
}

}  // namespace

tagF10Config tagF10Config::Load() {
    tagF10Config config;
    const std::string ini = F10IniPath();
    config.current = static_cast<int>(GetPrivateProfileInt(kF10Section, "Current", 2, ini.c_str()));
    config.total = static_cast<int>(GetPrivateProfileInt(kF10Section, "TOTAL", 0, ini.c_str()));
    config.localPath = F10Folder(F10Text("LocalPath" + std::to_string(config.current)));
    config.serverPath = F10Text("ServerPath" + std::to_string(config.current));
    return config;
}

void tagF10Config::PrepareFolders() {
    const tagF10Config config = Load();
    qvp::CreateDirs(QV_GetMainPath() + "/Dat/F10");
    // The cap of 64 bounds the loop and the folders made, however large TOTAL is in the ini file.
    for (int n = 1; n <= config.total && n <= 64; ++n) {
        const std::string folder = F10Folder(F10Text("LocalPath" + std::to_string(n)));
        if (folder.empty())
            continue;  // its market folders would land at the root
        for (const char* market : {"001A", "001B", "0008", "000E"})
            qvp::CreateDirs(folder + "/" + market);
    }
}

bool F10IsSafeSymbolId(const std::string& id) {
    if (!qvp::IsPlainComponent(id))
        return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#' || c == '.' ||
              c == '_' || c == '-'))
            return false;
    return true;
}

// Service 26 with id 600000 and ".F10" gives "<folder>/001A/600000.F10". The id is checked before
// it joins the path, so it cannot add a separator of its own.
std::string F10FileName(const std::string& folder, uint8_t service, const std::string& id, const char* ext) {
    if (folder.empty() || !F10IsSafeSymbolId(id))
        return "";
    char market[8];
    std::snprintf(market, sizeof market, "%04X", service);
    return folder + "/" + market + "/" + id + ext;
}

tagF10Topic ParseF10Record(std::string_view record) {
    tagF10Topic topic;
    // A short record gives a topic with an empty title and a zero range, so the fixed offsets
    // below stay inside the record.
    if (record.size() < kF10RecordSize)
        return topic;
    // A title ends at its NUL or at the field's end, whichever comes first.
    const std::string_view field = record.substr(11, kF10TitleSize);
    topic.title = std::string(field.substr(0, field.find('\0')));
    topic.offset = F10Int32(record, 155);
    topic.length = F10Int32(record, 159);
    return topic;
}

std::vector<tagF10Topic> ParseF10Index(std::string_view bytes) {
    std::vector<tagF10Topic> topics;
    if (bytes.size() < kF10HeaderSize)
        return topics;
    // The count is a signed 16-bit value, so header bytes that set the top bit make it negative
    // and the index then has no topics.
    const auto count = static_cast<int16_t>(static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8);
    const size_t held = (bytes.size() - kF10HeaderSize) / kF10RecordSize;
    // With a header count of 20 in 4000 bytes, (4000 - 16) / 256 = 15 whole records are held, so
    // 15 topics come back.
    const size_t n = count > 0 ? std::min(static_cast<size_t>(count), held) : 0;
    topics.reserve(n);
    for (size_t i = 0; i < n; ++i)
        topics.push_back(ParseF10Record(bytes.substr(kF10HeaderSize + i * kF10RecordSize, kF10RecordSize)));
    return topics;
}

bool F10TopicInText(const tagF10Topic& topic, int64_t text_size) {
    // The sum is taken in 64 bits, since two large 32-bit values, such as 2000000000 each, would
    // overflow an int32_t.
    return topic.offset >= 0 && topic.length >= 0 &&
           static_cast<int64_t>(topic.offset) + static_cast<int64_t>(topic.length) <= text_size;
}

bool F10TopicFetchable(const tagF10Topic& topic) {
    return topic.offset >= 0 && topic.length >= 0 && topic.length <= kF10MaxOnlineLength;
}

tagF10TabRows tagF10TabRows::Split(const std::vector<tagF10Topic>& topics) {
    tagF10TabRows rows;
    const size_t half = topics.size() / 2;
    // Seven titled topics give half = 3: 1 to 3 go up and 4 to 7 down. If topic 5 has no title, 4
    // is already down while 6 and 7 go up.
    for (size_t i = 0; i < topics.size(); ++i) {
        if (topics[i].title.empty()) {
            rows.emptyTitle = true;
            continue;
        }
        (i < half || rows.emptyTitle ? rows.upper : rows.lower).push_back(static_cast<unsigned>(i + 1));
    }
    return rows;
}

void CF10TopicCache::Put(unsigned topic, std::string text) {
    // Number 0 marks an empty slot, so it can never be stored as a topic.
    if (topic == 0)
        return;
    // Topic 33 lands in slot 1 and replaces topic 1.
    Slot& slot = m_slots[topic % m_slots.size()];
    slot.topic = topic;
    slot.text = std::move(text);
}

// The pointer leads into the slot, so it holds only until the slot is refilled or the cache
// cleared.
const std::string* CF10TopicCache::Get(unsigned topic) const {
    const Slot& slot = m_slots[topic % m_slots.size()];
    return topic != 0 && slot.topic == topic ? &slot.text : nullptr;
}

void CF10TopicCache::Clear() {
    for (Slot& s : m_slots)
        s = Slot();
}
