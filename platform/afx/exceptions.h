// The framework's exceptions that the system's classes throw and catch: an invalid argument
// (a call made where its contract does not hold, such as a frame-bound call without a frame).
#pragma once

#include "platform/afx/runtime_class.h"
#include "platform/sys/platform_export.h"

class QV_PLATFORM_API CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    // What a message box would show.
    virtual const char* GetErrorMessage() const { return "unknown error"; }
};

class QV_PLATFORM_API CInvalidArgException : public CException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    const char* GetErrorMessage() const override { return "invalid argument"; }
};

// Throws a CInvalidArgException by value; catch it by reference.
[[noreturn]] QV_PLATFORM_API void AfxThrowInvalidArgException();

// A window class or another resource that could not be made.
class QV_PLATFORM_API CResourceException : public CException {
    DECLARE_DYNAMIC(CResourceException)
public:
    const char* GetErrorMessage() const override { return "resource could not be made"; }
};

[[noreturn]] QV_PLATFORM_API void AfxThrowResourceException();
