// Load and unload of QVPane: its module record, the caption bitmaps registered under it and the
// layout window's registered message.
#include <string>

#include "pane/internal/pane_images.h"
#include "pane/pane_messages.h"
#include "platform/controls/resources.h"
#include "platform/ui/window.h"

const UINT REG_MSG_ACTIVE_SPLITTER_GRID = RegisterWindowMessage("REG_MSG_ACTIVE_SPLITTER_GRID");

namespace {

// The module record: its address is the library's handle, unique among the loaded libraries.
struct PaneModuleRecord {
    HINSTANCE handle = nullptr;

    PaneModuleRecord() {
        handle = reinterpret_cast<HINSTANCE>(this);
        for (int i = 0; i < kPaneImageCount; ++i) {
            const PaneImage& image = kPaneImages[i];
            qvp::RegisterResourceImage(handle, image.kind, image.id,
                                       std::string(reinterpret_cast<const char*>(image.bytes),
                                                   static_cast<size_t>(image.size)));
        }
    }
    ~PaneModuleRecord() { qvp::UnregisterResources(handle); }
    PaneModuleRecord(const PaneModuleRecord&) = delete;
    PaneModuleRecord& operator=(const PaneModuleRecord&) = delete;
};

const PaneModuleRecord g_pane_module;

}  // namespace

HINSTANCE PaneModuleHandle() {
    return g_pane_module.handle;
}
