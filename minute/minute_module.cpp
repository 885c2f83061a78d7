// Load and unload of the intraday library: the module record, image and menu registration and the
// resource search list.
#include <string>

#include "minute/internal/minute_module.h"
#include "platform/controls/resources.h"

namespace {

// Its address is the library's handle, unique among the loaded libraries.
struct QvMinuteModuleRecord {
    HINSTANCE handle = nullptr;
    QvMinuteModuleRecord() {
        handle = reinterpret_cast<HINSTANCE>(this);
        for (int i = 0; i < kQvMinuteImageCount; ++i) {
            const QvMinuteImage& image = kQvMinuteImages[i];
            qvp::RegisterResourceImage(handle, image.kind, image.id,
                                       std::string(reinterpret_cast<const char*>(image.bytes),
                                                   static_cast<size_t>(image.size)));
        }
        RegisterMinuteResources(handle);
        qvp::AddResourceLibrary(handle);
    }
    ~QvMinuteModuleRecord() {
        qvp::RemoveResourceLibrary(handle);
        qvp::UnregisterResources(handle);
    }
};

QvMinuteModuleRecord g_qv_minute_module;

}  // namespace

HINSTANCE QVMinuteGetModuleHandle() {
    return g_qv_minute_module.handle;
}
