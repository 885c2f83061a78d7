// g_TASettings with its colour table, the "TA" settings reader and writer, and the per-layout
// chart state of Guest.ini.
#include "chart/ta_settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "chart/ta_state.h"
#include "platform/sys/profile.h"
#include "util/install_paths.h"
#include "util/settings_functions.h"

namespace {

// Keeps the process-wide chart settings and carries them, and each layout's chart state, between
// memory and storage. LoadTASettings fills g_TASettings once, and SaveTASettings writes it back
// into nodes that already exist. ReadLayoutState and WriteLayoutState form their keys from the
// same TALayoutKey prefix plus a suffix, so a suffix or separator changed in one must change in
// the other. Numbers read from storage pass through CheckedInt, which swaps an out-of-range value
// for a fallback. This table gives every colour a value before any settings are read.
constexpr COLORREF kInitialColors[kTAColorCount] = {
    0x000000, 0xC0C0C0, 0x0000C0, 0x000080, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0x0000C0, 0x0000C0,
    0xFFFF00, 0xFFFFFF, 0x0000FF, 0x0000FF, 0x00C000, 0xFFFFFF, 0x00FFFF, 0xFF00FF, 0x00FF00,
    0xC0C0C0, 0xFF0000, 0xC0C000, 0x969696, 0x0040A8, 0x000000, 0x0000C0, 0x00FF00, 0xFFFFFF,
    0x00FFFF, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC00000, 0xC0C0C0,
};

// The colours the settings may set, with the default taken when the attribute is missing.
struct ColorKey {
    // Position in TASettings::colors. The loader writes there unchecked, so it must stay below
    // kTAColorCount.
    int index;
    const char* name;
    // A COLORREF is 0x00BBGGRR, so 0x0000C0 is a red. This default replaces the initial colour
    // when the key exists without the attribute: colour 1 starts as 0xC0C0C0 but then becomes
    // 0x0000C0.
    COLORREF readDefault;
};
constexpr ColorKey kColorKeys[] = {
    {1, "Cursor", 0x0000C0},     {3, "grid", 0x000080},       {5, "StudyName", 0xC0C0C0},
    {6, "SymbolName", 0xC0C0C0}, {8, "K_UP", 0x0000C0},       {9, "K_DN", 0xFFFF00},
    {10, "K_EQ", 0xFFFFFF},      {14, "Line1", 0xFFFFFF},     {15, "Line2", 0x00FFFF},
    {16, "Line3", 0xFF00FF},     {17, "Line4", 0x00FF00},     {18, "Line5", 0xC0C0C0},
    {19, "Line6", 0xFF0000},
};

const char kGuestSection[] = "QVCHART";

// atoi of a setting, kept when within [low, high], else the fallback.
int CheckedInt(const std::string& text, int low, int high, int fallback) {
    // Text without leading digits parses as 0, so an empty text passes when low is 0 and takes the
    // fallback when low is 1. An overflowing number saturates to the limits of long and fails the
    // range test.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= low && value <= high ? static_cast<int>(value) : fallback;
}

// The pieces of a text between the separators, empty pieces in their places; none for an
// empty text.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    // Without this test an empty text would yield one empty piece.
    if (text.empty()) {
        return pieces;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        // "A,,B" gives "A", "" and "B", and "A," gives "A" and "". Positions matter because the
        // index of a piece is its pane number.
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return pieces;
        }
        start = at + 1;
    }
}

std::string GuestFile() {
    return QV_SysFile("Guest.ini");
}

// The whole value of a key, however long: a result that may have been cut (to the buffer, or
// short of it at a character boundary) is read again with twice the room.
std::string ReadWholeString(const std::string& key, const std::string& file) {
    std::string buffer(256, '\0');
    for (;;) {
        const uint32_t n = GetPrivateProfileString(kGuestSection, key.c_str(), "", buffer.data(),
                                                   static_cast<uint32_t>(buffer.size()), file.c_str());
        // A cut value returns about the buffer size less one. With 256 bytes, lengths up to 253
        // are accepted, while 254 and 255 are read again with 512.
        if (n + 2 < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

TASettings g_TASettings;

// The colors array has no initializer of its own, so it is filled here.
TASettings::TASettings() {
    for (int i = 0; i < kTAColorCount; ++i) {
        colors[i] = kInitialColors[i];
    }
}

void TASettings::RememberStudy(int pane, const std::string& name) {
    // Tested before the cast, since a negative pane would become a huge size. Storing pane 3 in an
    // empty list makes four entries, the first three empty.
    if (pane < 0) {
        return;
    }
    if (studies.size() <= static_cast<size_t>(pane)) {
        studies.resize(static_cast<size_t>(pane) + 1);
    }
    studies[static_cast<size_t>(pane)] = name;
}

void LoadTASettings() {
    TASettings& s = g_TASettings;
    // A later call returns at once, so changes made in memory since the first load are kept.
    if (s.loaded == 1) {
        return;
    }
    if (CQVAttrTreeNode* window = QVS_GetKey("TA", "tawindow")) {
        s.cycle = CheckedInt(QVS_GetStringAttr(window, "cycle", "0"), 0, kTAMaxCycle, 0);
        s.dividend = static_cast<uint8_t>(CheckedInt(QVS_GetStringAttr(window, "dividend", "0"), 0, kTAMaxDividend, 0));
        s.paneCount = CheckedInt(QVS_GetStringAttr(window, "shownum", "3"), 1, kTAMaxPanes, 3);
    }
    s.studies.clear();
    if (CQVAttrTreeNode* study = QVS_GetKey("TA", "study")) {
        for (CQVAttrTreeNode* child = QVS_GetKeyFirstChild(study); child != nullptr; child = QVS_GetKeySibling(child)) {
            // A child without a name still takes its place, because SaveTASettings pairs studies
            // and children by position.
            s.studies.push_back(QVS_GetStringAttr(child, "name", ""));
        }
    }
    // kColorKeys has no entry for the background, so the loop below does not overwrite it.
    s.colors[TACLR_BK] = QV_GetSysColor("ViewBk", 0);
    char name[32];
    std::snprintf(name, sizeof name, "colors_v%d", QV_GetSysColorMode());
    if (CQVAttrTreeNode* colours = QVS_GetKey("TA", name)) {
        for (const ColorKey& key : kColorKeys) {
            s.colors[key.index] = QVS_GetColorAttr(colours, key.name, key.readDefault);
        }
    }
    // Set even when keys were absent; the defaults then stand and no later call looks again.
    s.loaded = 1;
}

void SaveTASettings() {
    const TASettings& s = g_TASettings;
    if (CQVAttrTreeNode* window = QVS_GetKey("TA", "tawindow")) {
        QVS_SetStringAttr(window, "shownum", std::to_string(s.paneCount));
        QVS_SetStringAttr(window, "cycle", std::to_string(s.cycle));
        // The uint8_t is promoted to int here, so it is written as digits and not as a character.
        QVS_SetStringAttr(window, "dividend", std::to_string(s.dividend));
    }
    if (CQVAttrTreeNode* study = QVS_GetKey("TA", "study")) {
        size_t i = 0;
        // Stops at the shorter list: with two children and four studies only the first two are
        // written, and surplus children keep their old names.
        for (CQVAttrTreeNode* child = QVS_GetKeyFirstChild(study); child != nullptr && i < s.studies.size();
             child = QVS_GetKeySibling(child), ++i) {
            QVS_SetStringAttr(child, "name", s.studies[i]);
        }
    }
}

std::string TALayoutKey(const std::string& layout) {
    static const std::string intraday = "系统分时图";
    static const std::string period = "系统技术分析";
    std::string key = layout;
    // Each search resumes behind the inserted text, so replaced parts are not scanned again.
    for (size_t at = key.find(intraday); at != std::string::npos; at = key.find(intraday, at + period.size())) {
        key.replace(at, intraday.size(), period);
    }
    return key;
}

TALayoutState ReadLayoutState(const std::string& layout) {
    const std::string key = TALayoutKey(layout);
    const std::string file = GuestFile();
    TALayoutState state;
    state.paneCount = CheckedInt(ReadWholeString(key + "_WIN", file), 0, kTAMaxPanes, 0);
    // A missing, malformed or zero count ends here with a default state, and the other keys are
    // not read.
    if (state.paneCount == 0) {
        return state;
    }
    state.dividend = CheckedInt(ReadWholeString(key + "_DIV", file), 0, kTAMaxDividend, 0);
    state.cycle = CheckedInt(ReadWholeString(key + "_CLE", file), 0, kTAMaxCycle, 0);
    state.studies = SplitAt(ReadWholeString(key + "_IND", file), ',');
    // Only lengthens the list; names beyond the pane count are kept.
    if (state.studies.size() < static_cast<size_t>(state.paneCount)) {
        state.studies.resize(static_cast<size_t>(state.paneCount));
    }
    const std::string typeText = ReadWholeString(key + "_TYP", file);
    // An empty text is told apart first, because CheckedInt would read it as 0, which is a valid
    // chart type.
    const int type = typeText.empty() ? -1 : CheckedInt(typeText, 0, 7, -1);
    state.chartType = type == 1 ? -1 : type;
    const int coord = CheckedInt(ReadWholeString(key + "_CRD", file), TA_COORD_NORMAL, TA_COORD_GOLD, 0);
    state.coordCommand = coord == TA_COORD_NONE ? 0 : coord;
    for (const std::string& piece : SplitAt(ReadWholeString(key + "_OVL", file), ',')) {
        const size_t colon = piece.find(':');
        // The limit counts accepted overlays, so a bad piece uses up no place: "x,1:A,0:B,2:C"
        // yields 1:A and 2:C.
        if (state.overlays.size() >= static_cast<size_t>(kTAMaxOverlays) || colon == std::string::npos) {
            continue;
        }
        // The 1 to 255 range makes the later cast to uint8_t lossless; 0 marks a piece to drop.
        const int service = CheckedInt(piece.substr(0, colon), 1, 255, 0);
        const std::string code = piece.substr(colon + 1);
        if (service != 0 && !code.empty()) {
            state.overlays.emplace_back(static_cast<uint8_t>(service), code);
        }
    }
    state.indexOverlay = ReadWholeString(key + "_IDX", file) == "1";
    return state;
}

bool WriteLayoutState(const std::string& layout, const TALayoutState& state) {
    const std::string key = TALayoutKey(layout);
    const std::string file = GuestFile();
    std::string names;
    for (size_t i = 0; i < state.studies.size(); ++i) {
        // The reverse of SplitAt, so a name must not contain a comma. A single empty name is
        // written as an empty text, which splits into no pieces; the padding by pane count brings
        // it back.
        names += (i == 0 ? "" : ",") + state.studies[i];
    }
    bool ok = WritePrivateProfileString(kGuestSection, (key + "_WIN").c_str(), std::to_string(state.paneCount).c_str(),
                                        file.c_str());
    // The call stands before "&& ok" so that it runs even after an earlier failure; the other way
    // round, one failed write would skip the rest.
    ok = WritePrivateProfileString(kGuestSection, (key + "_DIV").c_str(), std::to_string(state.dividend).c_str(),
                                   file.c_str()) && ok;
    ok = WritePrivateProfileString(kGuestSection, (key + "_CLE").c_str(), std::to_string(state.cycle).c_str(),
                                   file.c_str()) && ok;
    ok = WritePrivateProfileString(kGuestSection, (key + "_IND").c_str(), names.c_str(), file.c_str()) && ok;
    std::string overlays;
    for (size_t i = 0; i < state.overlays.size(); ++i) {
        overlays += (i == 0 ? "" : ",") + std::to_string(state.overlays[i].service_id) + ":" + state.overlays[i].symbol_id;
    }
    // Unset values survive the round trip: a chart type of -1 is written as such, fails the 0 to 7
    // range on reading and comes back as -1.
    const std::pair<const char*, std::string> look[] = {{"_TYP", std::to_string(state.chartType)},
                                                        {"_CRD", std::to_string(state.coordCommand)},
                                                        {"_OVL", overlays},
                                                        {"_IDX", state.indexOverlay ? "1" : "0"}};
    for (const auto& [suffix, value] : look) {
        ok = WritePrivateProfileString(kGuestSection, (key + suffix).c_str(), value.c_str(), file.c_str()) && ok;
    }
    return ok;
}
