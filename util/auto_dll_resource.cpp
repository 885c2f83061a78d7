// The resource switch on the platform's per-thread current resource library.
#include "util/auto_dll_resource.h"

#include "platform/afx/resource_scope.h"

CQVAutoDllResource::CQVAutoDllResource(HINSTANCE restore, HINSTANCE use) : m_hRestore(restore), m_hUse(use) {
    if (m_hUse) {
        AfxSetResourceHandle(m_hUse);
    }
}

CQVAutoDllResource::~CQVAutoDllResource() {
    if (m_hRestore) {
        AfxSetResourceHandle(m_hRestore);
    }
}
