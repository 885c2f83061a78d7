// Resource libraries: each library (the program or an extension library) registers its dialog
// templates and strings once under its own module handle; lookups search the current resource
// library, then the registered libraries in order, then the program. Ids may collide between
// libraries: the first library in that order that holds the id wins.
#pragma once

#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/platform_export.h"

namespace qvp {

// One control of a template, in dialog units.
struct QV_PLATFORM_API DialogItem {
    std::string class_name;  // WC_BUTTON, WC_EDIT, ... or any registered class
    std::string text;        // GBK
    int id = IDC_STATIC;
    DWORD style = 0;  // WS_CHILD | WS_VISIBLE are always added
    DWORD ex_style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

// A dialog in dialog units of its font: x units are a quarter of the font's average character
// width, y units an eighth of its height.
struct QV_PLATFORM_API DialogTemplate {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DWORD ex_style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;  // GBK
    std::string font_face;  // empty: the dialog font
    int font_points = 9;
    std::vector<DialogItem> items;
};

QV_PLATFORM_API void RegisterDialogTemplate(HINSTANCE library, UINT id, DialogTemplate dialog);
QV_PLATFORM_API void RegisterResourceString(HINSTANCE library, UINT id, std::string text);
// An image of a library under a numeric id, as the bytes of its file (BMP, PNG, ICO...); type is
// "BITMAP", "ICON" or "CURSOR". LoadBitmap, LoadIcon and LoadImage find it by the library's
// handle, or with a null handle in the order AfxFindResourceHandle searches.
QV_PLATFORM_API void RegisterResourceImage(HINSTANCE library, const char* type, UINT id, std::string bytes);
// The bytes of an image or other file resource registered under a type name ("GIF"...): of
// exactly this library, or with a null handle searched in AfxFindResourceHandle's order.
QV_PLATFORM_API bool ReadResourceBytes(HINSTANCE library, const char* type, LPCSTR name, std::string* bytes);
// Drops everything the library registered (when it unloads).
QV_PLATFORM_API void UnregisterResources(HINSTANCE library);

// The template of exactly this library, or nullptr. The pointer stays valid until the library
// unregisters.
QV_PLATFORM_API const DialogTemplate* FindDialogTemplate(HINSTANCE library, UINT id);

// The extension library list searched by AfxFindResourceHandle (the program itself is always
// searched last and needs no entry).
QV_PLATFORM_API void AddResourceLibrary(HINSTANCE library);
QV_PLATFORM_API void RemoveResourceLibrary(HINSTANCE library);

}  // namespace qvp

// Resource types for AfxFindResourceHandle.
inline const LPCSTR RT_DIALOG = MAKEINTRESOURCE(5);
inline const LPCSTR RT_STRING = MAKEINTRESOURCE(6);

// The library that holds the resource: the current resource library, the registered ones in
// order, then the program; nullptr when none does.
QV_PLATFORM_API HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);
// The string of exactly this library, copied and cut at a GBK character boundary to fit;
// the length copied, 0 when the string is missing.
QV_PLATFORM_API int LoadString(HINSTANCE library, UINT id, char* buffer, int max_count);
// Searches the libraries as AfxFindResourceHandle does.
QV_PLATFORM_API std::string AfxLoadString(UINT id);
