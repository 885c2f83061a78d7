// Drawing: device contexts on cairo with pango text, the drawing objects (pens, brushes, fonts,
// bitmaps, regions), image lists, icons and cursors, in the shape the system's views call them.
// A DC belongs to the thread that uses it; drawing objects may be shared between threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/types.h"
#include "platform/sys/platform_export.h"

using LPCSTR = const char*;
using COLOR16 = uint16_t;

// Not constexpr: a reinterpret_cast is not a constant expression (clang refuses it).
inline LPCSTR MAKEINTRESOURCE(uintptr_t id) {
    return reinterpret_cast<LPCSTR>(id);
}
inline bool IS_INTRESOURCE(LPCSTR p) {
    return (reinterpret_cast<uintptr_t>(p) >> 16) == 0;
}

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// Stock objects.
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
              NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
              OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13,
              DEVICE_DEFAULT_FONT = 14, SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17;

// Pen styles.
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
              PS_INSIDEFRAME = 6, PS_USERSTYLE = 7, PS_ALTERNATE = 8, PS_STYLE_MASK = 0xF;
constexpr int PS_ENDCAP_ROUND = 0, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200, PS_ENDCAP_MASK = 0xF00;
constexpr int PS_JOIN_ROUND = 0, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_JOIN_MASK = 0xF000;
constexpr int PS_COSMETIC = 0, PS_GEOMETRIC = 0x10000, PS_TYPE_MASK = 0xF0000;

// Brush styles and hatches.
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3;
constexpr int HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
              HS_DIAGCROSS = 5;

// Background modes, binary raster operations, stretch and fill modes.
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5,
              R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11,
              R2_MERGENOTPEN = 12, R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;
constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
constexpr int ALTERNATE = 1, WINDING = 2;

// Ternary raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
                MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09,
                PATINVERT = 0x005A0049, DSTINVERT = 0x00550009, BLACKNESS = 0x00000042,
                WHITENESS = 0x00FF0062;

// Text alignment (TextOut) and ExtTextOut options.
constexpr UINT TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0,
               TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr UINT ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4;

// DrawText formats.
constexpr UINT DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
               DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_TABSTOP = 0x80,
               DT_NOCLIP = 0x100, DT_EXTERNALLEADING = 0x200, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
               DT_INTERNAL = 0x1000, DT_EDITCONTROL = 0x2000, DT_PATH_ELLIPSIS = 0x4000,
               DT_END_ELLIPSIS = 0x8000, DT_MODIFYSTRING = 0x10000, DT_WORD_ELLIPSIS = 0x40000,
               DT_HIDEPREFIX = 0x100000, DT_PREFIXONLY = 0x200000;

// Font weights, char sets and the LOGFONT face length.
constexpr LONG FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500,
               FW_SEMIBOLD = 600, FW_BOLD = 700, FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, GB2312_CHARSET = 134;
constexpr int LF_FACESIZE = 32;
// Precision, quality and pitch fields of a LOGFONT: stored with the font, the face map decides.
constexpr BYTE OUT_DEFAULT_PRECIS = 0, OUT_STRING_PRECIS = 1, CLIP_DEFAULT_PRECIS = 0, CLIP_STROKE_PRECIS = 2,
               DEFAULT_QUALITY = 0, DRAFT_QUALITY = 1, DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2,
               FF_DONTCARE = 0x00, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30;

// Edges and frame controls.
constexpr UINT BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8,
               EDGE_RAISED = 0x5, EDGE_SUNKEN = 0xA, EDGE_ETCHED = 0x6, EDGE_BUMP = 0x9;
constexpr UINT BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF, BF_MIDDLE = 0x800,
               BF_SOFT = 0x1000, BF_ADJUST = 0x2000, BF_FLAT = 0x4000, BF_MONO = 0x8000;
constexpr UINT DFC_CAPTION = 1, DFC_MENU = 2, DFC_SCROLL = 3, DFC_BUTTON = 4;
constexpr UINT DFCS_CAPTIONCLOSE = 0, DFCS_CAPTIONMIN = 1, DFCS_CAPTIONMAX = 2, DFCS_CAPTIONRESTORE = 3,
               DFCS_SCROLLUP = 0, DFCS_SCROLLDOWN = 1, DFCS_SCROLLLEFT = 2, DFCS_SCROLLRIGHT = 3,
               DFCS_SCROLLSIZEGRIP = 8, DFCS_BUTTONCHECK = 0, DFCS_BUTTONRADIO = 4, DFCS_BUTTONPUSH = 0x10,
               DFCS_INACTIVE = 0x100, DFCS_PUSHED = 0x200, DFCS_CHECKED = 0x400, DFCS_FLAT = 0x4000,
               DFCS_MONO = 0x8000;

// Regions.
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
constexpr int ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;

// Gradients and blending.
constexpr DWORD GRADIENT_FILL_RECT_H = 0, GRADIENT_FILL_RECT_V = 1;
constexpr BYTE AC_SRC_OVER = 0, AC_SRC_ALPHA = 1;

// Device capabilities.
constexpr int HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24, LOGPIXELSX = 88,
              LOGPIXELSY = 90;
constexpr int TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111,
              PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113;
constexpr int DT_RASDISPLAY = 1, DT_RASPRINTER = 2;
// Mapping modes: how logical units become device pixels.
constexpr int MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5, MM_TWIPS = 6,
              MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;

// System colours.
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
              COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7,
              COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11,
              COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15,
              COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19,
              COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23,
              COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26, COLOR_GRADIENTACTIVECAPTION = 27,
              COLOR_GRADIENTINACTIVECAPTION = 28, COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30,
              COLOR_3DFACE = COLOR_BTNFACE, COLOR_3DSHADOW = COLOR_BTNSHADOW,
              COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT, COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT,
              COLOR_BTNHILIGHT = COLOR_BTNHIGHLIGHT;

// Images, icons and cursors.
constexpr UINT IMAGE_BITMAP = 0, IMAGE_ICON = 1, IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0, LR_LOADFROMFILE = 0x10, LR_LOADTRANSPARENT = 0x20, LR_DEFAULTSIZE = 0x40,
               LR_CREATEDIBSECTION = 0x2000, LR_SHARED = 0x8000;
constexpr UINT DI_MASK = 1, DI_IMAGE = 2, DI_NORMAL = 3;
constexpr UINT ILC_MASK = 0x1, ILC_COLOR = 0, ILC_COLOR4 = 0x4, ILC_COLOR8 = 0x8, ILC_COLOR16 = 0x10,
               ILC_COLOR24 = 0x18, ILC_COLOR32 = 0x20, ILC_COLORDDB = 0xFE;
constexpr UINT ILD_NORMAL = 0, ILD_TRANSPARENT = 0x1, ILD_MASK = 0x10, ILD_BLEND25 = 0x2, ILD_BLEND50 = 0x4,
               ILD_FOCUS = ILD_BLEND25, ILD_SELECTED = ILD_BLEND50, ILD_BLEND = ILD_BLEND50;
constexpr COLORREF CLR_NONE = 0xFFFFFFFF, CLR_DEFAULT = 0xFF000000;
inline const LPCSTR IDC_ARROW = MAKEINTRESOURCE(32512), IDC_IBEAM = MAKEINTRESOURCE(32513),
                    IDC_WAIT = MAKEINTRESOURCE(32514), IDC_CROSS = MAKEINTRESOURCE(32515),
                    IDC_UPARROW = MAKEINTRESOURCE(32516), IDC_SIZENWSE = MAKEINTRESOURCE(32642),
                    IDC_SIZENESW = MAKEINTRESOURCE(32643), IDC_SIZEWE = MAKEINTRESOURCE(32644),
                    IDC_SIZENS = MAKEINTRESOURCE(32645), IDC_SIZEALL = MAKEINTRESOURCE(32646),
                    IDC_NO = MAKEINTRESOURCE(32648), IDC_HAND = MAKEINTRESOURCE(32649),
                    IDC_APPSTARTING = MAKEINTRESOURCE(32650), IDI_APPLICATION = MAKEINTRESOURCE(32512);

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Same layout as the original (60 bytes): the settings keep fonts in this form.
struct QV_PLATFORM_API LOGFONTA {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};
using LOGFONT = LOGFONTA;
static_assert(sizeof(LOGFONTA) == 60);

struct QV_PLATFORM_API LOGPEN {
    UINT lopnStyle = 0;
    POINT lopnWidth;
    COLORREF lopnColor = 0;
};
struct QV_PLATFORM_API LOGBRUSH {
    UINT lbStyle = 0;
    COLORREF lbColor = 0;
    uintptr_t lbHatch = 0;
};
struct QV_PLATFORM_API BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 0;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;
};
struct QV_PLATFORM_API TEXTMETRIC {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmCharSet = 0;
};
struct QV_PLATFORM_API TRIVERTEX {
    LONG x = 0;
    LONG y = 0;
    COLOR16 Red = 0;
    COLOR16 Green = 0;
    COLOR16 Blue = 0;
    COLOR16 Alpha = 0;
};
struct QV_PLATFORM_API GRADIENT_RECT {
    uint32_t UpperLeft = 0;
    uint32_t LowerRight = 0;
};
struct QV_PLATFORM_API BLENDFUNCTION {
    BYTE BlendOp = AC_SRC_OVER;
    BYTE BlendFlags = 0;
    BYTE SourceConstantAlpha = 255;
    BYTE AlphaFormat = 0;
};
struct QV_PLATFORM_API ICONINFO {
    BOOL fIcon = 1;
    DWORD xHotspot = 0;
    DWORD yHotspot = 0;
    HBITMAP hbmMask = nullptr;
    HBITMAP hbmColor = nullptr;
};
struct _IMAGELIST;
using HIMAGELIST = _IMAGELIST*;

// ---------------------------------------------------------------------------------------------
// Device contexts
// ---------------------------------------------------------------------------------------------

namespace qvp {

// Writes a DC's or bitmap's pixels to a PNG file (tests and review).
QV_PLATFORM_API bool SaveBitmapPng(HBITMAP bitmap, const std::string& path);

// Reads the bytes of a resource of a library (type is "BITMAP", "ICON", "CURSOR"...). The
// resource layer installs it; without one, resource loads fail.
using ResourceReader = bool (*)(HINSTANCE module, const char* type, LPCSTR name, std::string* bytes);
QV_PLATFORM_API void SetResourceReader(ResourceReader reader);

// Bitmap decoded from image bytes (BMP, PNG, JPEG, GIF, ICO): nullptr when they don't decode.
QV_PLATFORM_API HBITMAP CreateBitmapFromImageData(std::string_view bytes);
// The same keeping the picture's transparency (draw it with AlphaBlend and AC_SRC_ALPHA).
QV_PLATFORM_API HBITMAP CreateAlphaBitmapFromImageData(std::string_view bytes);

// Frames of an animated picture, fully composed, with the delay before the next frame.
struct QV_PLATFORM_API AnimationFrame {
    HBITMAP bitmap = nullptr;  // owned by the caller (DeleteObject)
    int delay_ms = 0;
};
QV_PLATFORM_API bool LoadAnimationFrames(const std::string& path, std::vector<AnimationFrame>* frames);

// The stock cursor id (IDC_ARROW ...) behind a cursor handle, 0 for a cursor loaded from a file.
QV_PLATFORM_API uintptr_t GetCursorStockId(HCURSOR cursor);
QV_PLATFORM_API POINT GetCursorHotspot(HCURSOR cursor);

// Frees the temporary wrappers that CDC::SelectObject and the FromHandle functions of this
// thread handed out; the window layer's idle time calls it.
QV_PLATFORM_API void DeleteTempGdiWrappers();

// The drawing objects alive now, by kind, as a desktop system reports its GDI object count:
// made and not yet freed (a bitmap whose owner went while a DC held it counts until the DC lets
// it go), stock objects aside. Tests compare it across a view's life.
struct QV_PLATFORM_API GdiObjectCounts {
    long bitmaps = 0, dcs = 0, fonts = 0, brushes = 0, pens = 0, regions = 0;
    bool operator==(const GdiObjectCounts&) const = default;
};
QV_PLATFORM_API GdiObjectCounts CountGdiObjects();
QV_PLATFORM_API std::string DescribeGdiObjects(const GdiObjectCounts& counts);

// Faults in the use of drawing objects since the process began, the first of each kind logged
// (platform/sys/fault_log.h): deletes refused because the bitmap was selected into a memory DC
// (the bitmap stays, for a delete once the DC let it go), and selects of a handle that is no live
// drawing object, or into a DC that is gone.
struct QV_PLATFORM_API GdiFaultCounts {
    long refused_deletes = 0;
    long dead_selects = 0;
    bool operator==(const GdiFaultCounts&) const = default;
};
QV_PLATFORM_API GdiFaultCounts CountGdiFaults();

}  // namespace qvp

QV_PLATFORM_API HDC CreateCompatibleDC(HDC hdc);
QV_PLATFORM_API BOOL DeleteDC(HDC hdc);
QV_PLATFORM_API int SaveDC(HDC hdc);
QV_PLATFORM_API BOOL RestoreDC(HDC hdc, int saved);
QV_PLATFORM_API int GetDeviceCaps(HDC hdc, int index);

QV_PLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
QV_PLATFORM_API BOOL DeleteObject(HGDIOBJ obj);
QV_PLATFORM_API HGDIOBJ GetStockObject(int index);
QV_PLATFORM_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
constexpr UINT OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_FONT = 6, OBJ_BITMAP = 7, OBJ_REGION = 8;
QV_PLATFORM_API DWORD GetObjectType(HGDIOBJ obj);
// Fills a LOGPEN, LOGBRUSH, LOGFONTA or BITMAP by the object's kind; answers the bytes written.
QV_PLATFORM_API int GetObject(HGDIOBJ obj, int size, void* out);

QV_PLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF color);
QV_PLATFORM_API COLORREF GetTextColor(HDC hdc);
QV_PLATFORM_API COLORREF SetBkColor(HDC hdc, COLORREF color);
QV_PLATFORM_API COLORREF GetBkColor(HDC hdc);
QV_PLATFORM_API int SetBkMode(HDC hdc, int mode);
QV_PLATFORM_API int GetBkMode(HDC hdc);
QV_PLATFORM_API int SetROP2(HDC hdc, int rop2);
QV_PLATFORM_API int GetROP2(HDC hdc);
QV_PLATFORM_API int SetStretchBltMode(HDC hdc, int mode);
QV_PLATFORM_API int SetPolyFillMode(HDC hdc, int mode);
QV_PLATFORM_API UINT SetTextAlign(HDC hdc, UINT align);
QV_PLATFORM_API UINT GetTextAlign(HDC hdc);
QV_PLATFORM_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
QV_PLATFORM_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
QV_PLATFORM_API BOOL GetWindowOrgEx(HDC hdc, POINT* out);
QV_PLATFORM_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
QV_PLATFORM_API BOOL GetViewportOrgEx(HDC hdc, POINT* out);
QV_PLATFORM_API BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old);
QV_PLATFORM_API BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old);
QV_PLATFORM_API BOOL LPtoDP(HDC hdc, POINT* points, int count);
QV_PLATFORM_API BOOL DPtoLP(HDC hdc, POINT* points, int count);
QV_PLATFORM_API int SetMapMode(HDC hdc, int mode);
QV_PLATFORM_API int GetMapMode(HDC hdc);
QV_PLATFORM_API BOOL SetWindowExtEx(HDC hdc, int cx, int cy, SIZE* old);
QV_PLATFORM_API BOOL GetWindowExtEx(HDC hdc, SIZE* out);
QV_PLATFORM_API BOOL SetViewportExtEx(HDC hdc, int cx, int cy, SIZE* old);
QV_PLATFORM_API BOOL GetViewportExtEx(HDC hdc, SIZE* out);

// Objects.
QV_PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
QV_PLATFORM_API HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD style_count,
                  const DWORD* style_bits);
QV_PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
QV_PLATFORM_API HBRUSH CreateHatchBrush(int hatch, COLORREF color);
QV_PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
QV_PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
QV_PLATFORM_API HFONT CreateFontIndirect(const LOGFONTA* font);
QV_PLATFORM_API HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision, DWORD clip_precision,
                 DWORD quality, DWORD pitch_and_family, LPCSTR face);
QV_PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// Planes 1 and 1 bit per pixel make a monochrome bitmap, else 32-bit colour; `bits` (may be
// null) holds word-aligned rows, 1 or 32 bits per pixel.
QV_PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
QV_PLATFORM_API BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size);

// Colours of the interface theme.
QV_PLATFORM_API COLORREF GetSysColor(int index);
QV_PLATFORM_API HBRUSH GetSysColorBrush(int index);

// Regions.
QV_PLATFORM_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
QV_PLATFORM_API HRGN CreateRectRgnIndirect(const RECT* rect);
QV_PLATFORM_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
QV_PLATFORM_API HRGN CreatePolygonRgn(const POINT* points, int count, int fill_mode);
QV_PLATFORM_API BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
QV_PLATFORM_API int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
QV_PLATFORM_API int OffsetRgn(HRGN rgn, int dx, int dy);
QV_PLATFORM_API int GetRgnBox(HRGN rgn, RECT* box);
QV_PLATFORM_API BOOL PtInRegion(HRGN rgn, int x, int y);
QV_PLATFORM_API BOOL RectInRegion(HRGN rgn, const RECT* rect);
QV_PLATFORM_API BOOL EqualRgn(HRGN a, HRGN b);
QV_PLATFORM_API BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
// Clipping (regions in device co-ordinates, rectangles in logical ones).
QV_PLATFORM_API int SelectClipRgn(HDC hdc, HRGN rgn);
QV_PLATFORM_API int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
QV_PLATFORM_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
QV_PLATFORM_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
QV_PLATFORM_API int GetClipBox(HDC hdc, RECT* box);
QV_PLATFORM_API int GetClipRgn(HDC hdc, HRGN rgn);
QV_PLATFORM_API BOOL PtVisible(HDC hdc, int x, int y);
QV_PLATFORM_API BOOL RectVisible(HDC hdc, const RECT* rect);

// Text.
QV_PLATFORM_API BOOL TextOut(HDC hdc, int x, int y, const char* text, int length);
QV_PLATFORM_API BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, UINT length,
                const int* dx);
// length -1: up to the terminating NUL. Answers the text height (with DT_VCENTER/DT_BOTTOM
// the offset from the rectangle's top to the text's bottom), 0 on failure.
QV_PLATFORM_API int DrawText(HDC hdc, const char* text, int length, RECT* rect, UINT format);
// As above; with DT_MODIFYSTRING and an ellipsis flag the displayed single line is written back
// into `text`, cut to the text's own length (and NUL-terminated when there is room or when
// `length` is -1).
QV_PLATFORM_API int DrawText(HDC hdc, char* text, int length, RECT* rect, UINT format);
QV_PLATFORM_API BOOL GetTextExtentPoint32(HDC hdc, const char* text, int length, SIZE* size);
QV_PLATFORM_API BOOL GetTextExtentExPoint(HDC hdc, const char* text, int length, int max_extent, int* fit, int* dx,
                          SIZE* size);
QV_PLATFORM_API BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics);
QV_PLATFORM_API int GetTextFace(HDC hdc, int size, char* face);

// Lines and shapes.
QV_PLATFORM_API BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
QV_PLATFORM_API BOOL LineTo(HDC hdc, int x, int y);
QV_PLATFORM_API BOOL GetCurrentPositionEx(HDC hdc, POINT* out);
QV_PLATFORM_API BOOL Polyline(HDC hdc, const POINT* points, int count);
QV_PLATFORM_API BOOL PolylineTo(HDC hdc, const POINT* points, int count);
QV_PLATFORM_API BOOL Polygon(HDC hdc, const POINT* points, int count);
QV_PLATFORM_API BOOL PolyPolygon(HDC hdc, const POINT* points, const int* counts, int polygons);
QV_PLATFORM_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
QV_PLATFORM_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
QV_PLATFORM_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
QV_PLATFORM_API BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
QV_PLATFORM_API BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
QV_PLATFORM_API BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
QV_PLATFORM_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
QV_PLATFORM_API int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
QV_PLATFORM_API BOOL InvertRect(HDC hdc, const RECT* rect);
QV_PLATFORM_API BOOL DrawFocusRect(HDC hdc, const RECT* rect);
QV_PLATFORM_API BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags);
QV_PLATFORM_API BOOL DrawFrameControl(HDC hdc, RECT* rect, UINT type, UINT state);
QV_PLATFORM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
QV_PLATFORM_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
QV_PLATFORM_API COLORREF GetPixel(HDC hdc, int x, int y);
QV_PLATFORM_API BOOL GradientFill(HDC hdc, const TRIVERTEX* vertices, UINT vertex_count, const void* mesh, UINT mesh_count,
                  DWORD mode);

// Paths.
QV_PLATFORM_API BOOL BeginPath(HDC hdc);
QV_PLATFORM_API BOOL EndPath(HDC hdc);
QV_PLATFORM_API BOOL AbortPath(HDC hdc);
QV_PLATFORM_API BOOL FillPath(HDC hdc);
QV_PLATFORM_API BOOL StrokePath(HDC hdc);
QV_PLATFORM_API BOOL StrokeAndFillPath(HDC hdc);
QV_PLATFORM_API BOOL SelectClipPath(HDC hdc, int mode);

// Blits.
QV_PLATFORM_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop);
QV_PLATFORM_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, DWORD rop);
QV_PLATFORM_API BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
QV_PLATFORM_API BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, BLENDFUNCTION blend);
QV_PLATFORM_API BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                    int src_width, int src_height, UINT transparent);

// Bitmaps, icons and cursors.
QV_PLATFORM_API HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name);
// IMAGE_BITMAP answers an HBITMAP, IMAGE_ICON/IMAGE_CURSOR an HICON, cast to a void pointer.
QV_PLATFORM_API void* LoadImage(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags);
QV_PLATFORM_API HICON LoadIcon(HINSTANCE module, LPCSTR name);
QV_PLATFORM_API HCURSOR LoadCursor(HINSTANCE module, LPCSTR name);
QV_PLATFORM_API HICON CreateIconIndirect(const ICONINFO* info);
QV_PLATFORM_API BOOL GetIconInfo(HICON icon, ICONINFO* info);
QV_PLATFORM_API BOOL DestroyIcon(HICON icon);
QV_PLATFORM_API BOOL DestroyCursor(HCURSOR cursor);
QV_PLATFORM_API BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
QV_PLATFORM_API BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker_free,
                UINT flags);

// Image lists.
QV_PLATFORM_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
QV_PLATFORM_API BOOL ImageList_Destroy(HIMAGELIST list);
QV_PLATFORM_API int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
QV_PLATFORM_API int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
QV_PLATFORM_API int ImageList_AddIcon(HIMAGELIST list, HICON icon);
QV_PLATFORM_API int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
QV_PLATFORM_API BOOL ImageList_Remove(HIMAGELIST list, int index);
QV_PLATFORM_API int ImageList_GetImageCount(HIMAGELIST list);
QV_PLATFORM_API BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
QV_PLATFORM_API COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
QV_PLATFORM_API BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style);
QV_PLATFORM_API BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC hdc, int x, int y, int dx, int dy, COLORREF bk,
                      COLORREF fg, UINT style);
QV_PLATFORM_API HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);

// ---------------------------------------------------------------------------------------------
// Framework wrappers
// ---------------------------------------------------------------------------------------------

class CDC;

class QV_PLATFORM_API CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;

    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // Takes the handle; one still held whose delete is refused is let go as the destructor does.
    BOOL Attach(HGDIOBJ obj);
    HGDIOBJ Detach();
    // A refused delete (a bitmap selected into a DC) keeps the handle here. The destructor, which
    // cannot keep it, has such a bitmap freed when its DC lets it go.
    BOOL DeleteObject();
    int GetObject(int size, void* out) const { return ::GetObject(m_hObject, size, out); }
    BOOL CreateStockObject(int index);
    // A wrapper of this thread that does not own the handle (see qvp::DeleteTempGdiWrappers).
    static CGdiObject* FromHandle(HGDIOBJ obj);

private:
    void LetGo();
};

class QV_PLATFORM_API CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    CPen(int style, int width, const LOGBRUSH* brush, int style_count = 0, const DWORD* style_bits = nullptr);
    BOOL CreatePen(int style, int width, COLORREF color);
    BOOL CreatePen(int style, int width, const LOGBRUSH* brush, int style_count = 0,
                   const DWORD* style_bits = nullptr);
    BOOL CreatePenIndirect(const LOGPEN* pen);
    int GetLogPen(LOGPEN* out) const { return GetObject(sizeof(LOGPEN), out); }
    operator HPEN() const { return m_hObject; }
    static CPen* FromHandle(HPEN pen);
};

class CBitmap;

class QV_PLATFORM_API CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
    explicit CBrush(CBitmap* bitmap);
    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreateHatchBrush(int hatch, COLORREF color);
    BOOL CreatePatternBrush(CBitmap* bitmap);
    BOOL CreateBrushIndirect(const LOGBRUSH* brush);
    BOOL CreateSysColorBrush(int index);
    int GetLogBrush(LOGBRUSH* out) const { return GetObject(sizeof(LOGBRUSH), out); }
    operator HBRUSH() const { return m_hObject; }
    static CBrush* FromHandle(HBRUSH brush);
};

class QV_PLATFORM_API CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONTA* font);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strike_out, BYTE char_set, BYTE out_precision, BYTE clip_precision,
                    BYTE quality, BYTE pitch_and_family, LPCSTR face);
    // Size in tenths of a point, at 96 pixels per inch unless `dc` says otherwise.
    BOOL CreatePointFont(int point_size, LPCSTR face, CDC* dc = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONTA* font, CDC* dc = nullptr);
    int GetLogFont(LOGFONTA* out) const { return GetObject(sizeof(LOGFONTA), out); }
    operator HFONT() const { return m_hObject; }
    static CFont* FromHandle(HFONT font);
};

class QV_PLATFORM_API CBitmap : public CGdiObject {
public:
    BOOL LoadBitmap(LPCSTR name);
    BOOL LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(id)); }
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
    int GetBitmap(BITMAP* out) const { return GetObject(sizeof(BITMAP), out); }
    CSize GetBitmapDimension() const;
    operator HBITMAP() const { return m_hObject; }
    static CBitmap* FromHandle(HBITMAP bitmap);
};

class QV_PLATFORM_API CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int left, int top, int right, int bottom);
    BOOL CreateRectRgnIndirect(const RECT* rect);
    BOOL CreateEllipticRgn(int left, int top, int right, int bottom);
    BOOL CreatePolygonRgn(const POINT* points, int count, int fill_mode);
    void SetRectRgn(int left, int top, int right, int bottom) {
        ::SetRectRgn(m_hObject, left, top, right, bottom);
    }
    void SetRectRgn(const RECT* r) { SetRectRgn(r->left, r->top, r->right, r->bottom); }
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    int CopyRgn(const CRgn* src);
    int OffsetRgn(int dx, int dy) { return ::OffsetRgn(m_hObject, dx, dy); }
    int GetRgnBox(RECT* box) const { return ::GetRgnBox(m_hObject, box); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(m_hObject, x, y); }
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    BOOL RectInRegion(const RECT* r) const { return ::RectInRegion(m_hObject, r); }
    BOOL EqualRgn(const CRgn* other) const { return ::EqualRgn(m_hObject, other->m_hObject); }
    operator HRGN() const { return m_hObject; }
    static CRgn* FromHandle(HRGN rgn);
};

// An image list owns its images; Draw paints one cell.
class QV_PLATFORM_API CImageList {
public:
    CImageList() = default;
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;

    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // Cells `cx` wide cut from a bitmap resource, `mask` transparent (CLR_NONE: none).
    BOOL Create(UINT bitmap_id, int cx, int grow, COLORREF mask);
    BOOL Create(LPCSTR bitmap_name, int cx, int grow, COLORREF mask);
    BOOL DeleteImageList();
    BOOL Attach(HIMAGELIST list);
    HIMAGELIST Detach();
    int Add(CBitmap* image, CBitmap* mask);
    int Add(CBitmap* image, COLORREF mask);
    int Add(HICON icon);
    int Replace(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
    BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    COLORREF SetBkColor(COLORREF color) { return ImageList_SetBkColor(m_hImageList, color); }
    BOOL Draw(CDC* dc, int image, POINT pt, UINT style);
    BOOL DrawEx(CDC* dc, int image, POINT pt, SIZE size, COLORREF bk, COLORREF fg, UINT style);
    HICON ExtractIcon(int image) { return ImageList_GetIcon(m_hImageList, image, ILD_NORMAL); }
};

// A device context. The destructor of a plain CDC deletes the memory DC it created; DCs of the
// window layer are released by their own classes (CPaintDC, CClientDC, CWindowDC).
class QV_PLATFORM_API CDC {
public:
    CDC() = default;
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;

    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL Attach(HDC hdc);
    HDC Detach();
    static CDC* FromHandle(HDC hdc);

    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    int SelectObject(CRgn* rgn);
    HGDIOBJ SelectObject(HGDIOBJ obj) { return ::SelectObject(m_hDC, obj); }
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    int SetROP2(int rop2) { return ::SetROP2(m_hDC, rop2); }
    int GetROP2() const { return ::GetROP2(m_hDC); }
    int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
    int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
    UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
    CPoint SetBrushOrg(int x, int y);
    CPoint SetBrushOrg(POINT p) { return SetBrushOrg(p.x, p.y); }
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint GetWindowOrg() const;
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint GetViewportOrg() const;
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint OffsetWindowOrg(int dx, int dy);
    void LPtoDP(POINT* p, int count = 1) const { ::LPtoDP(m_hDC, p, count); }
    void LPtoDP(RECT* r) const { LPtoDP(reinterpret_cast<POINT*>(r), 2); }
    void DPtoLP(POINT* p, int count = 1) const { ::DPtoLP(m_hDC, p, count); }
    void DPtoLP(RECT* r) const { DPtoLP(reinterpret_cast<POINT*>(r), 2); }
    void LPtoDP(SIZE* s) const;
    void DPtoLP(SIZE* s) const;
    int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
    int GetMapMode() const { return ::GetMapMode(m_hDC); }
    CSize SetWindowExt(int cx, int cy);
    CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
    CSize GetWindowExt() const;
    CSize SetViewportExt(int cx, int cy);
    CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
    CSize GetViewportExt() const;

    // Clipping.
    int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? rgn->m_hObject : nullptr); }
    int SelectClipRgn(CRgn* rgn, int mode) {
        return ::ExtSelectClipRgn(m_hDC, rgn ? rgn->m_hObject : nullptr, mode);
    }
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(const RECT* r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    int ExcludeClipRect(const RECT* r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
    int GetClipBox(RECT* box) const { return ::GetClipBox(m_hDC, box); }
    BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
    BOOL RectVisible(const RECT* r) const { return ::RectVisible(m_hDC, r); }

    // Text.
    int DrawText(const char* text, int length, RECT* rect, UINT format) {
        return ::DrawText(m_hDC, text, length, rect, format);
    }
    int DrawText(char* text, int length, RECT* rect, UINT format) {
        return ::DrawText(m_hDC, text, length, rect, format);
    }
    int DrawText(const std::string& text, RECT* rect, UINT format) {
        return ::DrawText(m_hDC, text.data(), static_cast<int>(text.size()), rect, format);
    }
    BOOL TextOut(int x, int y, const char* text, int length) { return ::TextOut(m_hDC, x, y, text, length); }
    BOOL TextOut(int x, int y, const std::string& text) {
        return ::TextOut(m_hDC, x, y, text.data(), static_cast<int>(text.size()));
    }
    BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, const char* text, UINT length,
                    const int* dx = nullptr) {
        return ::ExtTextOut(m_hDC, x, y, options, rect, text, length, dx);
    }
    BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, const std::string& text,
                    const int* dx = nullptr) {
        return ::ExtTextOut(m_hDC, x, y, options, rect, text.data(), static_cast<UINT>(text.size()), dx);
    }
    CSize GetTextExtent(const char* text, int length) const;
    CSize GetTextExtent(const std::string& text) const {
        return GetTextExtent(text.data(), static_cast<int>(text.size()));
    }
    CSize GetOutputTextExtent(const std::string& text) const { return GetTextExtent(text); }
    BOOL GetTextMetrics(TEXTMETRIC* tm) const { return ::GetTextMetrics(m_hDC, tm); }
    int GetTextFace(int size, char* face) const { return ::GetTextFace(m_hDC, size, face); }

    // Lines and shapes.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const;
    BOOL Polyline(const POINT* p, int n) { return ::Polyline(m_hDC, p, n); }
    BOOL Polygon(const POINT* p, int n) { return ::Polygon(m_hDC, p, n); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(const RECT* r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    BOOL RoundRect(const RECT* r, POINT p) {
        return RoundRect(r->left, r->top, r->right, r->bottom, p.x, p.y);
    }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(const RECT* r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    BOOL Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
        return ::Pie(m_hDC, l, t, r, b, x1, y1, x2, y2);
    }
    BOOL Pie(const RECT* r, POINT a, POINT b) {
        return Pie(r->left, r->top, r->right, r->bottom, a.x, a.y, b.x, b.y);
    }
    BOOL Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
        return ::Chord(m_hDC, l, t, r, b, x1, y1, x2, y2);
    }
    BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
        return ::Arc(m_hDC, l, t, r, b, x1, y1, x2, y2);
    }
    BOOL Arc(const RECT* r, POINT a, POINT b) {
        return Arc(r->left, r->top, r->right, r->bottom, a.x, a.y, b.x, b.y);
    }
    void FillRect(const RECT* r, CBrush* brush) { ::FillRect(m_hDC, r, brush ? brush->m_hObject : nullptr); }
    void FrameRect(const RECT* r, CBrush* brush) {
        ::FrameRect(m_hDC, r, brush ? brush->m_hObject : nullptr);
    }
    void InvertRect(const RECT* r) { ::InvertRect(m_hDC, r); }
    void DrawFocusRect(const RECT* r) { ::DrawFocusRect(m_hDC, r); }
    BOOL FillRgn(CRgn* rgn, CBrush* brush) { return ::FillRgn(m_hDC, rgn->m_hObject, brush->m_hObject); }
    // Like the original, leaves the background colour set to `color`.
    void FillSolidRect(const RECT* r, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void Draw3dRect(const RECT* r, COLORREF top_left, COLORREF bottom_right);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF top_left, COLORREF bottom_right);
    BOOL DrawEdge(RECT* r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
    BOOL DrawFrameControl(RECT* r, UINT type, UINT state) {
        return ::DrawFrameControl(m_hDC, r, type, state);
    }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF SetPixel(POINT p, COLORREF c) { return SetPixel(p.x, p.y, c); }
    BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
    BOOL GradientFill(const TRIVERTEX* v, UINT nv, const void* mesh, UINT nm, DWORD mode) {
        return ::GradientFill(m_hDC, v, nv, mesh, nm, mode);
    }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }

    // Paths.
    BOOL BeginPath() { return ::BeginPath(m_hDC); }
    BOOL EndPath() { return ::EndPath(m_hDC); }
    BOOL AbortPath() { return ::AbortPath(m_hDC); }
    BOOL FillPath() { return ::FillPath(m_hDC); }
    BOOL StrokePath() { return ::StrokePath(m_hDC); }
    BOOL StrokeAndFillPath() { return ::StrokeAndFillPath(m_hDC); }
    BOOL SelectClipPath(int mode) { return ::SelectClipPath(m_hDC, mode); }

    // Blits.
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
    }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, BLENDFUNCTION bf) {
        return ::AlphaBlend(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, bf);
    }

protected:
    bool owns_memory_dc_ = false;  // made by CreateCompatibleDC: deleted with the object
};

// Double buffering over a DC: drawing goes to an off-screen bitmap covering `rect` (the DC's
// clip box by default), in the same logical co-ordinates, which starts filled with the DC's
// background colour and is copied back to the DC when the object goes away.
class QV_PLATFORM_API CMemDC : public CDC {
public:
    explicit CMemDC(CDC* dc, const CRect* rect = nullptr);
    ~CMemDC() override;
    CMemDC* operator->() { return this; }
    operator CMemDC*() { return this; }

private:
    CDC* target_ = nullptr;
    CBitmap bitmap_;
    HGDIOBJ old_bitmap_ = nullptr;  // a handle: a wrapper from SelectObject goes at idle time
    CRect rect_;
    bool valid_ = false;
};

// ---------------------------------------------------------------------------------------------
// Scope helpers: what a drawing function changes on a DC is put back when the scope ends, so
// view code never pairs SelectObject or SaveDC/RestoreDC by hand.
// ---------------------------------------------------------------------------------------------

// Selects a pen, brush, font or bitmap for the scope and selects the previous one back on exit
// (not regions: selecting a region answers a kind of region, not an object to put back).
class ScopedSelectObject {
public:
    ScopedSelectObject(HDC dc, HGDIOBJ obj) : dc_(dc), previous_(obj ? ::SelectObject(dc, obj) : nullptr) {}
    ScopedSelectObject(CDC& dc, CGdiObject& obj) : ScopedSelectObject(dc.GetSafeHdc(), obj.GetSafeHandle()) {}
    ~ScopedSelectObject() {
        if (previous_) {
            ::SelectObject(dc_, previous_);
        }
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

    // The object that was selected before (null when the selection failed).
    HGDIOBJ previous() const { return previous_; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// Saves the DC's whole state (objects, colours, modes, clip, origin) and restores it on exit.
class ScopedSaveDC {
public:
    explicit ScopedSaveDC(HDC dc) : dc_(dc), saved_(::SaveDC(dc)) {}
    explicit ScopedSaveDC(CDC& dc) : ScopedSaveDC(dc.GetSafeHdc()) {}
    ~ScopedSaveDC() {
        if (saved_ != 0) {
            ::RestoreDC(dc_, saved_);
        }
    }
    ScopedSaveDC(const ScopedSaveDC&) = delete;
    ScopedSaveDC& operator=(const ScopedSaveDC&) = delete;

private:
    HDC dc_;
    int saved_;
};
