// QVTicker as a plug-in: its module record with the built-in bitmaps, its log and
// GetBaseViewPointer.
#include <functional>
#include <string>
#include <string_view>

#include "base/log.h"
#include "platform/controls/resources.h"
#include "views/ticker/internal/ticker_images.h"
#include "views/ticker/internal/ticker_module.h"
#include "views/ticker/navigate_view.h"

namespace {

// The module record: its address is the library's handle, unique among the loaded libraries.
struct TickerModuleRecord {
    HINSTANCE handle = nullptr;

    TickerModuleRecord() {
        handle = reinterpret_cast<HINSTANCE>(this);
        for (int i = 0; i < kTickerImageCount; ++i) {
            const TickerImage& image = kTickerImages[i];
            qvp::RegisterResourceImage(handle, image.kind, image.id,
                                       std::string(reinterpret_cast<const char*>(image.bytes),
                                                   static_cast<size_t>(image.size)));
        }
    }
    ~TickerModuleRecord() { qvp::UnregisterResources(handle); }
    TickerModuleRecord(const TickerModuleRecord&) = delete;
    TickerModuleRecord& operator=(const TickerModuleRecord&) = delete;
};

const TickerModuleRecord g_ticker_module;

struct ViewKind {
    std::string_view name;
    std::function<CQVBaseView*()> make;
};

// Class names matched exactly; any other name gives a plain base view.
const ViewKind kViewKinds[] = {
    {"CNavigateView", [] { return static_cast<CQVBaseView*>(new CNavigateView); }},
};

}  // namespace

HINSTANCE TickerModuleHandle() {
    return g_ticker_module.handle;
}

CLog& QVTickerLog() {
    static CLog* log = new CLog("QVTicker", false);  // never destroyed: objects may log at unload
    return *log;
}

extern "C" QV_TICKER_API CQVBaseView* GetBaseViewPointer(const std::string& className) {
    try {
        for (const ViewKind& kind : kViewKinds) {
            if (kind.name == className)
                return kind.make();
        }
        return new CQVBaseView;
    } catch (...) {
        return nullptr;
    }
}
