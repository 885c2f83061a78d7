// Release of the font values that settings attributes own.
#include "util/attr_values.h"

#include "platform/gfx/gdi.h"

void QVAttrRelease(CFont*& font) {
    if (font) {
        font->DeleteObject();
        delete font;
        font = nullptr;
    }
}
