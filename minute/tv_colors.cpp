// The module-wide colour table and big-trade threshold of the intraday charts.
#include "minute/tv_colors.h"

#include <cstdlib>
#include <string>

#include "util/settings_functions.h"

namespace {

// Holds the colours and the big-trade threshold in process-wide variables behind a few accessor
// functions. Static initialisation fills them with defaults, TV_LoadColors lays the settings over
// them, and TV_ResetColors brings the defaults back. A row's position in kEntries is its index in
// g_colors and the argument of TV_GetColor, so the order of the rows must not change.
struct ColorEntry {
    const char* key;  // null: not read from the settings
    COLORREF initial;
};

// Values are COLORREF, 0x00BBGGRR: 0x0000C0 is red and 0xFFFF00 is cyan.
constexpr ColorEntry kEntries[kTVColorCount] = {
    {nullptr, 0},               {"Cursor", 0xC0C0C0},     {"boder", 0x0000C0},     {"grid", 0x000080},
    {"StudyName", 0xC0C0C0},    {"SymbolName", 0xC0C0C0}, {"Coord", 0x0000C0},     {nullptr, 0},
    {"UP", 0x0000C0},           {"DN", 0x00FF00},         {"EQ", 0xFFFFFF},        {nullptr, 0x00C0C0},
    {nullptr, 0x00C0C0},        {nullptr, 0xC0C0C0},      {nullptr, 0xC0C0C0},     {nullptr, 0xC00000},
    {nullptr, 0xC0C0C0},        {"K_UP", 0x0000C0},       {"K_DN", 0xFFFF00},      {"K_EQ", 0xFFFFFF},
    {"Line1", 0xFFFFFF},        {"Line2", 0x00FFFF},      {"OverLapLine1", 0xC0C000}, {"OverLapLine2", 0x969696},
    {"OverLapLine3", 0x0040A8}, {"Button1", 0xC0C0C0},    {"Button2", 0xC0C000},
};

// Entries 11 to 16 of colour mode 1.
constexpr COLORREF kMode1Entries[6] = {0x0A50E6, 0x00C0C0, 0x0000C0, 0xC0C0C0, 0xC00000, 0};

COLORREF g_colors[kTVColorCount];
int g_bigLimit = 500;

// The table is ready before any painter of the library exists.
const bool g_initialised = [] {
    TV_ResetColors();
    return true;
}();

}  // namespace

COLORREF TV_GetColor(int index) {
    return index >= 0 && index < kTVColorCount ? g_colors[index] : g_colors[0];
}

void TV_ResetColors() {
    for (int i = 0; i < kTVColorCount; ++i)
        g_colors[i] = kEntries[i].initial;
    g_bigLimit = 500;
}

void TV_LoadColors() {
    if (CQVAttrTreeNode* timeview = QVS_GetKey("TV", "timeview")) {
        g_bigLimit = std::atoi(QVS_GetStringAttr(timeview, "biglimit", "500").c_str());
        const int mode = QV_GetSysColorMode();
        if (mode == 1) {
            for (int i = 0; i < 6; ++i)
                g_colors[11 + i] = kMode1Entries[i];
        }
        CQVAttrTreeNode* colors = QVS_GetKey("TV", "colors_v" + std::to_string(mode));
        // Entries 11 to 16 have no key, so this loop leaves the values mode 1 has just set.
        for (int i = 0; i < kTVColorCount; ++i) {
            if (kEntries[i].key != nullptr)
                g_colors[i] = QVS_GetColorAttr(colors, kEntries[i].key, kEntries[i].initial);
        }
    }
    // Outside the condition, so the background follows the system colour even without the timeview
    // key.
    g_colors[0] = QV_GetSysColor("ViewBk", 0);
}

int TV_GetBigLimit() {
    return g_bigLimit;
}

void TV_SetBigLimit(int limit) {
    g_bigLimit = limit;
}
