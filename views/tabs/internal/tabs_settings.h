// Reading the container's settings keys: a text attribute of a possibly missing key, and a walk
// over a key's children in order.
#pragma once

#include <string>

#include "util/settings_functions.h"

namespace qvtabs {

inline std::string Text(CQVAttrTreeNode* key, const char* name) {
    return key ? QVS_GetStringAttr(key, name, "") : std::string();
}

template <class F>
void ForEachChild(CQVAttrTreeNode* key, F f) {
    for (CQVAttrTreeNode* c = key ? QVS_GetKeyFirstChild(key) : nullptr; c; c = QVS_GetKeySibling(c))
        f(c);
}

}  // namespace qvtabs
