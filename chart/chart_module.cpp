// Load and unload of the chart library: the module record, image registration and the
// resource search list.
#include <string>

#include "chart/internal/chart_module.h"
#include "chart/internal/chart_resources.h"
#include "platform/controls/resources.h"

namespace {

// Its address is the library's handle, unique among the loaded libraries.
struct QvChartModuleRecord {
    HINSTANCE handle = nullptr;

    QvChartModuleRecord() {
        handle = reinterpret_cast<HINSTANCE>(this);
        for (int i = 0; i < kQvChartImageCount; ++i) {
            const QvChartImage& image = kQvChartImages[i];
            qvp::RegisterResourceImage(handle, image.kind, image.id,
                                       std::string(reinterpret_cast<const char*>(image.bytes),
                                                   static_cast<size_t>(image.size)));
        }
        RegisterChartResources(handle);
        qvp::AddResourceLibrary(handle);
    }
    ~QvChartModuleRecord() {
        qvp::RemoveResourceLibrary(handle);
        qvp::UnregisterResources(handle);
    }
};

QvChartModuleRecord g_qv_chart_module;

}  // namespace

HINSTANCE QVChartGetModuleHandle() {
    return g_qv_chart_module.handle;
}
