// Fuzz target for the grid's text files and pasted text. The first byte picks the separator
// and whether the rest is loaded as a file or pasted into an editable grid. A loaded grid saved
// and loaded again saves to the same bytes; a paste never changes the grid's shape.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "controls/grid/grid_ctrl.h"
#include "platform/controls/clipboard.h"

namespace {

void GridFuzzCheck(bool ok) {
    if (!ok)
        std::abort();
}

void GridFuzzLoad(const std::string& text, char separator) {
    CGridCtrl first;
    GridFuzzCheck(first.LoadGridText(text, separator));
    const std::string saved = first.FormatGridText(separator);
    CGridCtrl second;
    GridFuzzCheck(second.LoadGridText(saved, separator));
    GridFuzzCheck(second.FormatGridText(separator) == saved);
    GridFuzzCheck(second.GetRowCount() == first.GetRowCount() && second.GetColumnCount() == first.GetColumnCount());
}

void GridFuzzPaste(const std::string& text, int row, int col) {
    CGridCtrl grid(6, 5, 1, 1);
    grid.SetRowHeight(3, 0);
    grid.SetColumnWidth(2, 0);
    grid.SetItemState(2, 3, grid.GetItemState(2, 3) | GVIS_READONLY);
    COleDataSource source;
    HGLOBAL block = GlobalAlloc(GHND, text.size() + 1);
    std::memcpy(GlobalLock(block), text.data(), text.size());
    GlobalUnlock(block);
    source.CacheGlobalData(CF_TEXT, block);
    COleDataObject data;
    data.Attach(&source);
    grid.PasteTextToGrid(CCellID(row, col), &data, TRUE);
    GridFuzzCheck(grid.GetRowCount() == 6 && grid.GetColumnCount() == 5);
    GridFuzzCheck(grid.GetItemState(2, 3) & GVIS_READONLY);
}

}  // namespace

// Fontconfig keeps parts of its parsed configuration for the life of the process (the grid
// measures its texts), which the leak checker would report at exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char separators[] = {',', '\t', '|', ';'};
    const char separator = separators[data[0] & 3];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // A paste of any size goes into the same small grid. Every loaded line is a row measured for
    // auto-sizing: a few thousand bytes cover the file parser.
    if (data[0] & 4)
        GridFuzzPaste(text, 1 + ((data[0] >> 3) & 3), 1 + ((data[0] >> 5) & 3));
    else if (size <= 4096)
        GridFuzzLoad(text, separator);
    return 0;
}
