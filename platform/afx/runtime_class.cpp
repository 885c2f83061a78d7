// The by-name registry of run-time classes; filled while libraries load, read by any thread.
#include "platform/afx/runtime_class.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Class records are linked to their bases, which kind tests follow, and listed in a registry that
// name lookups search under the mutex. Both the mutex and the list are function-local statics, so
// they exist before the first registrar runs, whatever the order of static initialisation.
std::mutex& RegistryMutex() {
    static std::mutex m;  // guards Registry()
    return m;
}

std::vector<CRuntimeClass*>& Registry() {
    static std::vector<CRuntimeClass*> classes;
    return classes;
}

}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), nullptr, nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

bool CObject::IsKindOf(const CRuntimeClass* cls) const {
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
        // Compares addresses, not names; a class counts as derived from itself, and a null base
        // gives false.
        if (c == base)
            return true;
    }
    return false;
}

CRuntimeClass* CRuntimeClass::FromName(const char* name) {
    if (!name)
        return nullptr;
    std::lock_guard lock(RegistryMutex());
    for (CRuntimeClass* c : Registry()) {
        if (std::strcmp(c->m_lpszClassName, name) == 0)
            return c;
    }
    return nullptr;
}

CObject* CRuntimeClass::CreateObject(const char* name) {
    // The lock is released before the object is made, so its constructor may look up classes too.
    CRuntimeClass* c = FromName(name);
    return c ? c->CreateObject() : nullptr;
}

namespace qvp {

RuntimeClassRegistrar::RuntimeClassRegistrar(CRuntimeClass* cls) {
    std::lock_guard lock(RegistryMutex());
    Registry().push_back(cls);
}

}  // namespace qvp
