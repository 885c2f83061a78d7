// Finding a control inside a box whatever holds it (a property sheet's page, a group's frame).
#pragma once

#include "platform/ui/window.h"

namespace qvtest {

// The first window of this control id at any depth below `parent`, or null.
inline HWND DescendantWithId(HWND parent, int id) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == id)
            return child;
        if (HWND inner = DescendantWithId(child, id))
            return inner;
    }
    return nullptr;
}

}  // namespace qvtest
