// Registered dialog templates and strings by library, and the search list of libraries.
#include "platform/controls/resources.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/afx/resource_scope.h"
#include "platform/controls/text_cut.h"

namespace qvp {

namespace {

// One module handle's resources, in separate maps per kind, so a dialog and a string may share an
// id. Entries appear on first registration, since the Register functions index g_libraries with
// [].
struct Library {
    std::map<UINT, std::unique_ptr<DialogTemplate>> dialogs;
    std::map<UINT, std::string> strings;
    std::map<std::pair<std::string, UINT>, std::string> images;  // (type, id) -> file bytes
};

std::mutex g_mutex;  // guards g_libraries and g_search
std::map<HINSTANCE, Library> g_libraries;
// Position is priority: earlier entries win when several libraries hold the same id.
std::vector<HINSTANCE> g_search;

// The caller must already hold g_mutex. Lookups use find, so asking about an unknown library
// doesn't create an empty entry for it.
bool Holds(HINSTANCE library, UINT id, LPCSTR type) {
    auto it = g_libraries.find(library);
    if (it == g_libraries.end())
        return false;
    if (type == RT_DIALOG)
        return it->second.dialogs.count(id) != 0;
    if (type == RT_STRING)
        return it->second.strings.count(id) != 0;
    // RT_DIALOG and RT_STRING are integers packed in a pointer and were compared as such above;
    // only a real text pointer may become the std::string of the key.
    if (!IS_INTRESOURCE(type))
        return it->second.images.count({type, id}) != 0;
    return false;
}

// Libraries searched for a resource asked for without a handle.
std::vector<HINSTANCE> SearchOrder() {
    // Duplicates are harmless here: a handle listed twice is just checked again after failing
    // once.
    std::vector<HINSTANCE> order{AfxGetResourceHandle()};
    {
        std::lock_guard lock(g_mutex);
        order.insert(order.end(), g_search.begin(), g_search.end());
    }
    order.push_back(AfxGetInstanceHandle());
    return order;
}

// On failure *bytes is left as it was. On success it gets a copy made under the lock, so it stays
// valid after the library unregisters.
bool ReadRegisteredImage(HINSTANCE module, const char* type, LPCSTR name, std::string* bytes) {
    if (!type || !IS_INTRESOURCE(name) || !bytes)
        return false;
    const std::pair<std::string, UINT> key{type, static_cast<UINT>(reinterpret_cast<uintptr_t>(name))};
    // Must come before the lock below: SearchOrder takes g_mutex itself, and std::mutex can't be
    // locked twice by one thread. A non-null module is searched alone, with no fallback.
    std::vector<HINSTANCE> order = module ? std::vector<HINSTANCE>{module} : SearchOrder();
    std::lock_guard lock(g_mutex);
    for (HINSTANCE library : order) {
        auto it = g_libraries.find(library);
        if (it == g_libraries.end())
            continue;
        auto image = it->second.images.find(key);
        if (image != it->second.images.end()) {
            *bytes = image->second;
            return true;
        }
    }
    return false;
}

}  // namespace

void RegisterResourceImage(HINSTANCE library, const char* type, UINT id, std::string bytes) {
    SetResourceReader(&ReadRegisteredImage);
    std::lock_guard lock(g_mutex);
    g_libraries[library].images[{type ? type : "", id}] = std::move(bytes);
}

bool ReadResourceBytes(HINSTANCE library, const char* type, LPCSTR name, std::string* bytes) {
    return ReadRegisteredImage(library, type, name, bytes);
}

// Registering an id again destroys the earlier template, and with it the object that
// FindDialogTemplate's pointers for that id refer to.
void RegisterDialogTemplate(HINSTANCE library, UINT id, DialogTemplate dialog) {
    std::lock_guard lock(g_mutex);
    g_libraries[library].dialogs[id] = std::make_unique<DialogTemplate>(std::move(dialog));
}

void RegisterResourceString(HINSTANCE library, UINT id, std::string text) {
    std::lock_guard lock(g_mutex);
    g_libraries[library].strings[id] = std::move(text);
}

// Frees the library's templates too, so pointers from FindDialogTemplate must no longer be in use.
void UnregisterResources(HINSTANCE library) {
    std::lock_guard lock(g_mutex);
    g_libraries.erase(library);
    g_search.erase(std::remove(g_search.begin(), g_search.end(), library), g_search.end());
}

const DialogTemplate* FindDialogTemplate(HINSTANCE library, UINT id) {
    std::lock_guard lock(g_mutex);
    auto it = g_libraries.find(library);
    if (it == g_libraries.end())
        return nullptr;
    auto d = it->second.dialogs.find(id);
    return d == it->second.dialogs.end() ? nullptr : d->second.get();
}

void AddResourceLibrary(HINSTANCE library) {
    std::lock_guard lock(g_mutex);
    // Adding a listed library again keeps its place: adding A, B, A leaves A, B.
    if (std::find(g_search.begin(), g_search.end(), library) == g_search.end())
        g_search.push_back(library);
}

// Only ends the implicit search; the library's resources stay registered and can still be found by
// its handle.
void RemoveResourceLibrary(HINSTANCE library) {
    std::lock_guard lock(g_mutex);
    g_search.erase(std::remove(g_search.begin(), g_search.end(), library), g_search.end());
}

}  // namespace qvp

HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type) {
    if (!IS_INTRESOURCE(name))
        return nullptr;
    auto id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    std::vector<HINSTANCE> order{AfxGetResourceHandle()};
    {
        // This guard needs its own scope: the lock taken before the loop would otherwise deadlock
        // on the same mutex.
        std::lock_guard lock(qvp::g_mutex);
        order.insert(order.end(), qvp::g_search.begin(), qvp::g_search.end());
    }
    order.push_back(AfxGetInstanceHandle());
    std::lock_guard lock(qvp::g_mutex);
    for (HINSTANCE library : order)
        if (qvp::Holds(library, id, type))
            return library;
    return nullptr;
}

int LoadString(HINSTANCE library, UINT id, char* buffer, int max_count) {
    if (!buffer || max_count <= 0)
        return 0;
    std::string text;
    {
        std::lock_guard lock(qvp::g_mutex);
        auto it = qvp::g_libraries.find(library);
        if (it == qvp::g_libraries.end() || !it->second.strings.count(id)) {
            // A missing string still leaves a terminated, empty buffer.
            buffer[0] = 0;
            return 0;
        }
        // Copied so that the cutting to size runs after the lock is released.
        text = it->second.strings[id];
    }
    return qvp::CopyGbkText(text, buffer, max_count);
}

std::string AfxLoadString(UINT id) {
    HINSTANCE library = AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_STRING);
    if (!library)
        return {};
    // Locked only now because AfxFindResourceHandle takes g_mutex itself.
    std::lock_guard lock(qvp::g_mutex);
    return qvp::g_libraries[library].strings[id];
}
