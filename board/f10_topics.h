// The company information files: F10.ini, the names of a symbol's topic index and text files,
// the topic index (fixed 256-byte records behind a 16-byte header, read from outside input, so
// every count, title, offset and length is bounded), the split of topics over two tab rows and
// the topic cache. No window; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>


struct tagF10Config {
    int current = 2;
    int total = 0;
    std::string localPath;   // of configuration `current`, resolved against the program folder
    std::string serverPath;  // as written: a name on the download server

    // Sys/F10.ini of the install root.
    static tagF10Config Load();
    // Makes Dat, Dat/F10 and, for n = 1 .. total, LocalPath<n> with its market folders; an empty
    // LocalPath<n> makes nothing.
    static void PrepareFolders();
    // Configurations 1 to 3 fetch the files when the market-data module is online.
    bool Downloads() const { return current >= 1 && current <= 3; }
};

// True for an id that may name a file: letters, digits, '#', '.', '_' and '-', one plain path
// component.
bool F10IsSafeSymbolId(const std::string& id);
// "<folder>/<service as %04X>/<id><ext>"; empty for an unsafe id or an empty folder.
std::string F10FileName(const std::string& folder, uint8_t service, const std::string& id,
                                     const char* ext);

struct tagF10Topic {
    std::string title;  // empty: a topic without a tab
    int32_t offset = 0;
    int32_t length = 0;
};

constexpr size_t kF10HeaderSize = 16, kF10RecordSize = 256, kF10TitleSize = 144;
constexpr int32_t kF10MaxOnlineLength = 4 * 1024 * 1024;

// The topics of an index file: the header's count, bounded by the records the bytes hold.
std::vector<tagF10Topic> ParseF10Index(std::string_view bytes);
// One 256-byte record.
tagF10Topic ParseF10Record(std::string_view record);
// The topic's bytes lie inside a text file of text_size bytes.
bool F10TopicInText(const tagF10Topic& topic, int64_t text_size);
// A range the server may be asked for: not negative, at most 4 MB.
bool F10TopicFetchable(const tagF10Topic& topic);

// Topic numbers (1-based) by tab row: the first half of the count goes up, the rest down, and
// after an empty title everything goes up (the lower row is hidden then).
struct tagF10TabRows {
    std::vector<unsigned> upper, lower;
    bool emptyTitle = false;
    static tagF10TabRows Split(const std::vector<tagF10Topic>& topics);
};

// Up to 32 topic texts, slot = topic % 32; a slot knows its topic, so it never answers for
// another one 32 apart.
class CF10TopicCache {
public:
    void Put(unsigned topic, std::string text);
    // Null when the topic is not held.
    const std::string* Get(unsigned topic) const;
    void Clear();

private:
    struct Slot {
        unsigned topic = 0;  // 0: empty
        std::string text;
    };
    std::array<Slot, 32> m_slots;
};
