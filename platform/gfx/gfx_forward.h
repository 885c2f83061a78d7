// The drawing layer's classes by name only, for headers that pass them by pointer or reference
// (window and view classes) without pulling in all of gdi.h.
#pragma once

#include "platform/gfx/types.h"

class CDC;
class CMemDC;
class CGdiObject;
class CPen;
class CBrush;
class CFont;
class CBitmap;
class CRgn;
class CImageList;
struct LOGFONTA;
struct TEXTMETRIC;
