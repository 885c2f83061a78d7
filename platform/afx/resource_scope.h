// Which library's resources are current on this thread, and a scope that switches to one
// library for the calls made inside it (each library's exported UI functions open one).
#pragma once

#include "platform/gfx/types.h"
#include "platform/sys/platform_export.h"

QV_PLATFORM_API HINSTANCE AfxGetResourceHandle();
QV_PLATFORM_API void AfxSetResourceHandle(HINSTANCE instance);
// The program's own module handle (set by the application object).
QV_PLATFORM_API HINSTANCE AfxGetInstanceHandle();
QV_PLATFORM_API void AfxSetInstanceHandle(HINSTANCE instance);

namespace qvp {

class QV_PLATFORM_API ResourceScope {
public:
    explicit ResourceScope(HINSTANCE library);
    ~ResourceScope();
    ResourceScope(const ResourceScope&) = delete;
    ResourceScope& operator=(const ResourceScope&) = delete;

private:
    HINSTANCE previous_;
};

}  // namespace qvp
