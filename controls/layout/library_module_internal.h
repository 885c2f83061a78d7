// The images embedded into the library by the build (res/resources.txt).
#pragma once

struct QvControlsImage {
    unsigned id;
    const char* kind;  // "BITMAP" or "ICON"
    const unsigned char* bytes;
    int size;
};

extern const QvControlsImage kQvControlsImages[];
extern const int kQvControlsImageCount;

#include <string>
#include <string_view>

#include "platform/gfx/gdi.h"
#include "platform/gfx/types.h"

// A file named by the configuration: relative paths are taken from the program folder.
std::string QvControlsResolveFile(const char* path);

// Registers, once per library, a window class of ours on the default window procedure; throws
// the resource exception when the class cannot be registered.
void QvControlsRegisterClass(const char* name, UINT style, HCURSOR cursor, HBRUSH background);

// Registers, once per library, a window class of ours drawn on the button face with the arrow
// cursor; throws the resource exception when the class cannot be registered.
void QvControlsRegisterButtonFaceClass(const char* name);

// Asks for WM_MOUSELEAVE when the mouse leaves `wnd`; true when the request was taken.
bool QvControlsTrackMouseLeave(HWND wnd);

// A mouse message that met a tip window, as the window beneath the tip would have received it
// at the screen point: the client message in its client co-ordinates, or the non-client one with
// the hit code and the screen point.
struct QvControlsMouseForward {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};
QvControlsMouseForward QvControlsMouseFor(HWND beneath, UINT client_message, UINT nonclient_message,
                                          WPARAM wparam, POINT screen);
// The non-client form of a button press (WM_LBUTTONDOWN, WM_RBUTTONDOWN or WM_MBUTTONDOWN).
UINT QvControlsNonClientPress(UINT press);

// Byte length of the character starting at `i`: a lead byte takes its trail byte along.
size_t QvControlsCharLength(std::string_view text, size_t i);

// Byte length of the longest head of `text` within `max_bytes` that splits no double-byte character.
size_t QvControlsWholeCharPrefix(std::string_view text, size_t max_bytes);

// The small font the library's windows start with: 12 pixels of 宋体 in GB2312, drawn for speed.
LOGFONTA QvControlsSmallSongFont();
