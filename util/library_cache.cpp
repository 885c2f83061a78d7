// The library cache: entries in load order, each with its use count; names compare exactly.
#include "util/library_cache.h"

#include <algorithm>
#include <vector>

#include "base/lock.h"

namespace {

// Shares each library loaded by name among its users through a use count. The exported functions
// pass to one LibraryCache, where loading a known name adds a use and freeing takes one away,
// until the last release unloads the library and drops its entry.
struct Entry {
    int32_t uses;
    HMODULE handle;
    std::string name;
};

class LibraryCache {
public:
    ~LibraryCache() { FreeAll(); }

    HMODULE Load(const std::string& name) {
        qvb::ScopedLock hold(m_mutex);
        for (Entry& e : m_entries) {
            if (e.name == name) {
                ++e.uses;
                return e.handle;
            }
        }
        // Loading under the lock keeps two threads that ask for the same new name from adding two
        // entries. A failure is not recorded, so the next call tries again.
        HMODULE handle = LoadLibrary(name.c_str());
        if (handle) {
            m_entries.push_back({1, handle, name});
        }
        return handle;
    }

    int FreeByName(const std::string& name) {
        qvb::ScopedLock hold(m_mutex);
        auto it =
            std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == name; });
        return it == m_entries.end() ? 0 : Release(it);
    }

    int FreeByHandle(HMODULE handle) {
        if (!handle) {
            return 0;
        }
        qvb::ScopedLock hold(m_mutex);
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const Entry& e) { return e.handle == handle; });
        if (it == m_entries.end()) {
            return FreeLibrary(handle) ? 1 : 0;
        }
        return Release(it);
    }

    void FreeAll() {
        qvb::ScopedLock hold(m_mutex);
        for (Entry& e : m_entries) {
            // Use counts are not consulted: an entry with three uses still gets one FreeLibrary,
            // matching the single LoadLibrary that made it.
            FreeLibrary(e.handle);
        }
        m_entries.clear();
    }

private:
    // m_mutex held.
    int Release(std::vector<Entry>::iterator it) {
        // After two loads the count is 2: the first release leaves 1 and answers 1, and the second
        // goes on to unload.
        if (--it->uses > 0) {
            return 1;
        }
        if (!FreeLibrary(it->handle)) {
            // The failed unload leaves the entry cached, and restoring its one use lets a later
            // release try again.
            it->uses = 1;
            return 0;
        }
        m_entries.erase(it);
        return 1;
    }

    qvb::Mutex m_mutex;            // guards m_entries
    std::vector<Entry> m_entries;  // in load order
};

LibraryCache& Cache() {
    // Lives until QVUtil is unloaded, which unloads whatever is still cached.
    static LibraryCache cache;
    return cache;
}

}  // namespace

HMODULE QV_LoadLibrary(const std::string& name) {
    return Cache().Load(name);
}

int QV_FreeLibrary(const std::string& name) {
    return Cache().FreeByName(name);
}

int QV_FreeLibrary(HMODULE handle) {
    return Cache().FreeByHandle(handle);
}

int QV_ForcedFreeAllLibraries() {
    Cache().FreeAll();
    return 1;
}
