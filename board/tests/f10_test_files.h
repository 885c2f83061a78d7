// Company information files for the view's tests: topic records and an index over texts laid end
// to end in their text file.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "board/f10_topics.h"

// One 256-byte topic record: the title's bytes as given, offset and length.
inline std::string F10RecordBytes(const std::string& title, int32_t offset, int32_t length) {
    std::string r(kF10RecordSize, '\0');
    std::memcpy(&r[11], title.data(), std::min(title.size(), kF10TitleSize));
    std::memcpy(&r[155], &offset, 4);
    std::memcpy(&r[159], &length, 4);
    return r;
}

// The index (with the count given, or the topics') and the text file of (title, text) topics.
inline std::pair<std::string, std::string> F10IndexAndText(
    const std::vector<std::pair<std::string, std::string>>& topics, int16_t count = -1) {
    std::string index(kF10HeaderSize, '\0'), text;
    const int16_t n = count >= 0 ? count : static_cast<int16_t>(topics.size());
    std::memcpy(&index[10], &n, 2);
    for (const auto& [title, body] : topics) {
        index += F10RecordBytes(title, static_cast<int32_t>(text.size()), static_cast<int32_t>(body.size()));
        text += body;
    }
    return {index, text};
}
