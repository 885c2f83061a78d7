// Value types held by settings attributes and how owned values are replaced and released.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/gfx/types.h"
#include "util/util_export.h"

class CFont;

// A byte block owned by a binary attribute (allocated with new[]).
struct QV_UTIL_API QVByteBlock {
    unsigned char* data = nullptr;
    int32_t len = 0;
};

// Deletes the font's drawing object and the font itself.
QV_UTIL_API void QVAttrRelease(CFont*& font);
QV_UTIL_API void QVAttrRelease(QVByteBlock& block);

template <class T>
void QVAttrReplace(T& held, T value) {
    held = std::move(value);
}
// Setting the very pointer an attribute holds keeps it; anything else frees the old value.
inline void QVAttrReplace(CFont*& held, CFont* value) {
    if (held != value) {
        QVAttrRelease(held);
        held = value;
    }
}
inline void QVAttrReplace(QVByteBlock& held, QVByteBlock value) {
    if (held.data != value.data) {
        QVAttrRelease(held);
    }
    held = value;
}
