// CQVFormsLoader: a dialog exported by a library named in the settings, opened through the
// library cache by calling the export with the parent window. UI thread only.
#pragma once

#include <string>

#include "platform/sys/dynlib.h"
#include "platform/gfx/types.h"
#include "util/util_export.h"

class QV_UTIL_API CQVFormsLoader {
public:
    CQVFormsLoader(const std::string& dllName, const std::string& funName);
    // The copy loads the library again through the cache when it is used.
    CQVFormsLoader(const CQVFormsLoader& other);
    CQVFormsLoader& operator=(const CQVFormsLoader& other);
    // The library stays in the cache.
    virtual ~CQVFormsLoader() = default;

    const std::string& GetDllName() const { return m_dllName; }
    std::string& GetDllName() { return m_dllName; }
    const std::string& GetFunName() const { return m_funName; }
    std::string& GetFunName() { return m_funName; }

    // The export's answer; 0 when the library does not load or lacks the export.
    int LoadDialog(HWND parent);

private:
    CQVFormsLoader() = default;

    std::string m_dllName;
    std::string m_funName;
    HMODULE m_handle = nullptr;  // one cache use, taken on the first successful load
};
