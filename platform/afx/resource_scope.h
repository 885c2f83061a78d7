// Which library's resources are current on this thread, and a scope that switches to one
// library for the calls made inside it (each library's exported UI functions open one).
#pragma once

#include "platform/gfx/types.h"

HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
// The program's own module handle (set by the application object).
HINSTANCE AfxGetInstanceHandle();
void AfxSetInstanceHandle(HINSTANCE instance);

namespace qvp {

class ResourceScope {
public:
    explicit ResourceScope(HINSTANCE library);
    ~ResourceScope();
    ResourceScope(const ResourceScope&) = delete;
    ResourceScope& operator=(const ResourceScope&) = delete;

private:
    HINSTANCE previous_;
};

}  // namespace qvp
