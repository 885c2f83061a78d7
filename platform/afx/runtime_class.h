// Run-time class information: the object base of the framework, kind tests, and creation of
// a class by its name (views and grid cells are made this way). Registration happens at load.
#pragma once

#include "platform/sys/platform_export.h"

#include <cstddef>

struct CRuntimeClass;

class QV_PLATFORM_API CObject {
public:
    virtual ~CObject() = default;
    virtual CRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass* cls) const;
    static CRuntimeClass classCObject;
};

struct QV_PLATFORM_API CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    CObject* (*m_pfnCreateObject)();
    CRuntimeClass* m_pBaseClass;

    // A new object, or null for a class that is not dynamically creatable.
    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // The registered class with that exact name, or null.
    static CRuntimeClass* FromName(const char* name);
    static CObject* CreateObject(const char* name);
};

namespace qvp {
// Adds a class to the by-name registry (done by IMPLEMENT_DYNAMIC at load time).
struct QV_PLATFORM_API RuntimeClassRegistrar {
    explicit RuntimeClassRegistrar(CRuntimeClass* cls);
};
}  // namespace qvp

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)         \
public:                                     \
    static CRuntimeClass class##class_name; \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define QV_IMPLEMENT_RUNTIMECLASS(class_name, base_name, create)                                      \
    CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                   create, RUNTIME_CLASS(base_name)};                 \
    static const qvp::RuntimeClassRegistrar qv_register_##class_name(RUNTIME_CLASS(class_name));      \
    CRuntimeClass* class_name::GetRuntimeClass() const {                                              \
        return RUNTIME_CLASS(class_name);                                                             \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_name) QV_IMPLEMENT_RUNTIMECLASS(class_name, base_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_name) \
    CObject* class_name::CreateObject() {          \
        return new class_name;                     \
    }                                              \
    QV_IMPLEMENT_RUNTIMECLASS(class_name, base_name, class_name::CreateObject)
