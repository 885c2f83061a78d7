// The desktop clipboard and outside drops, routed to the GTK display or the headless stand-in.
#include "platform/ui/internal/desktop_exchange.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/ui/internal/backend.h"

namespace qvp::ui {

namespace {

// The backend's name is compared on every call, so the functions below follow whichever backend is
// current at that moment.
bool DesktopIsGtk() {
    return std::strcmp(CurrentBackend().Name(), "gtk") == 0;
}

std::mutex g_headless_desktop_mutex;
std::string g_headless_desktop;         // guarded by g_headless_desktop_mutex
// True while the text came through PutForeignClipboardHeadless; publishing clears it, so
// ReadForeignClipboard does not hand the program its own text back as foreign.
bool g_headless_desktop_foreign = false;  // guarded by g_headless_desktop_mutex
std::atomic<ForeignDropHandler> g_foreign_drop_handler{nullptr};

}  // namespace

void PublishDesktopClipboard(const std::string& utf8) {
    if (DesktopIsGtk()) {
        GtkPublishClipboard(utf8);
        return;
    }
    // Text and flag change under one lock, or a reader could pair the new text with the old flag.
    std::lock_guard lock(g_headless_desktop_mutex);
    g_headless_desktop = utf8;
    g_headless_desktop_foreign = false;
}

bool ReadForeignClipboard(std::string& utf8) {
    if (DesktopIsGtk())
        return GtkReadForeignClipboard(utf8);
    std::lock_guard lock(g_headless_desktop_mutex);
    if (!g_headless_desktop_foreign)
        return false;
    utf8 = g_headless_desktop;
    return true;
}

void PutForeignClipboardHeadless(const std::string& utf8) {
    std::lock_guard lock(g_headless_desktop_mutex);
    g_headless_desktop = utf8;
    g_headless_desktop_foreign = true;
}

std::string DesktopClipboardHeadless() {
    std::lock_guard lock(g_headless_desktop_mutex);
    return g_headless_desktop;
}

void SetForeignDropHandler(ForeignDropHandler handler) {
    g_foreign_drop_handler.store(handler);
}

bool DeliverForeignDrop(POINT screen, const std::string& utf8) {
    // The handler is loaded once, so the null test and the call use the same pointer even if it is
    // replaced in between. Without a handler the drop counts as not taken.
    ForeignDropHandler handler = g_foreign_drop_handler.load();
    return handler && handler(screen, utf8);
}

}  // namespace qvp::ui
