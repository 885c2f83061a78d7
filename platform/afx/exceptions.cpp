// The framework's exception classes.
#include "platform/afx/exceptions.h"

// Registers the exception classes under their bases and throws them by value, so a handler for
// CException& catches both.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)

void AfxThrowInvalidArgException() {
    throw CInvalidArgException();
}

IMPLEMENT_DYNAMIC(CResourceException, CException)

void AfxThrowResourceException() {
    throw CResourceException();
}
