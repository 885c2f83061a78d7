// CQVAutoDllResource: switches the calling thread's current resource library for the length of
// an exported call that shows a dialog or loads a resource, and puts the caller's back after.
#pragma once

#include "platform/gfx/types.h"
#include "util/util_export.h"

class QV_UTIL_API CQVAutoDllResource {
public:
    // Made as CQVAutoDllResource(AfxGetResourceHandle(), <the library's own instance>). A null
    // library leaves the current handle; a null restore handle leaves the library in place.
    CQVAutoDllResource(HINSTANCE restore, HINSTANCE use);
    ~CQVAutoDllResource();
    CQVAutoDllResource(const CQVAutoDllResource&) = delete;
    CQVAutoDllResource& operator=(const CQVAutoDllResource&) = delete;

private:
    HINSTANCE m_hRestore;
    HINSTANCE m_hUse;
};
