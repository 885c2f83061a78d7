// Shared by the caption theme's tests: a top-level window whose procedure records what reaches
// it (the messages the theme passes on), pixel reads of a window's backing store and of bitmaps.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/ui/window.h"

namespace skintest {

struct Received {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// The messages the window's own (previous) procedure received, oldest first.
std::vector<Received>& Log();
int Count(UINT message);
// Registers "SkinTestWnd" once; its procedure logs and calls DefWindowProc.
HWND MakeFrame(DWORD style, const RECT& screen_rect, const char* title = "Trade - Shanghai - Level 2",
               DWORD ex_style = 0);
// A child window standing for a view: it logs the keys, characters and clicks it receives
// (ViewLog) and shows what came last: white before any, green after a character, blue after a
// click. ResetView forgets them and paints it white again.
HWND MakeView(HWND parent, const RECT& client_rect);
std::vector<Received>& ViewLog();
void ResetView(HWND view);
constexpr COLORREF kViewFresh = RGB(255, 255, 255), kViewTyped = RGB(0, 160, 0), kViewClicked = RGB(0, 0, 200);
COLORREF WindowPixel(HWND hwnd, int x, int y);  // window coordinates
COLORREF BitmapPixel(HBITMAP bitmap, int x, int y);
std::string SavePng(HWND hwnd, const std::string& name);
// A temporary folder name of this process and test (ctest runs tests of one program at once).
std::string UniqueTempDir(const std::string& name);
void WriteBmp(const std::string& path, int width, int height, COLORREF fill, COLORREF corner);

}  // namespace skintest
