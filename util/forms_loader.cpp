// CQVFormsLoader: loads lazily and retries while the library does not load.
#include "util/forms_loader.h"

#include "util/library_cache.h"

// Opens a dialog by finding a named export in a library and calling it. The first successful load
// keeps its handle for later calls; a failed one is tried again.
CQVFormsLoader::CQVFormsLoader(const std::string& dllName, const std::string& funName)
    : m_dllName(dllName), m_funName(funName) {}

CQVFormsLoader::CQVFormsLoader(const CQVFormsLoader& other)
    : m_dllName(other.m_dllName), m_funName(other.m_funName) {}

CQVFormsLoader& CQVFormsLoader::operator=(const CQVFormsLoader& other) {
    m_dllName = other.m_dllName;
    m_funName = other.m_funName;
    m_handle = other.m_handle;
    return *this;
}

int CQVFormsLoader::LoadDialog(HWND parent) {
    if (!m_handle) {
        m_handle = QV_LoadLibrary(m_dllName);
    }
    if (!m_handle) {
        return 0;
    }
    using DialogFn = int (*)(HWND);
    // Looked up on each call, so a name changed through GetFunName takes effect.
    auto fn = reinterpret_cast<DialogFn>(GetProcAddress(m_handle, m_funName.c_str()));
    return fn ? fn(parent) : 0;
}
