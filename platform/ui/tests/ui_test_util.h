// Test helpers: a window class whose procedure records the messages it receives, per window,
// and can be given a handler for any message.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace uitest {

struct Log {
    std::vector<std::string> lines;
    void add(const std::string& s) { lines.push_back(s); }
    // Lines that start with one of the prefixes, in order.
    std::vector<std::string> only(const std::vector<std::string>& prefixes) const;
};

// Names the messages the tests look at; others as hex.
std::string MessageName(UINT m);

// The shared log; handlers by window. Reset between tests.
Log& TheLog();
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
void SetHandler(HWND hwnd, Handler h);
void Reset();

// Registers (once) "RecWnd" (with CS_DBLCLKS) whose procedure logs "<name>:<message>" for
// the messages in the watched set and otherwise calls DefWindowProc unless a handler answers.
const char* RecorderClass();
HWND MakeWindow(const std::string& name, DWORD style, CRect rect, HWND parent = nullptr, int id = 0);
std::string NameOf(HWND hwnd);

// Answers WM_PAINT by filling the window's whole backing store with one colour (0 to 1 each).
void PaintSolid(HWND hwnd, double red, double green, double blue);

// The colour at a window's client point in its backing store (0x00RRGGBB); 0xDEAD without one.
uint32_t PixelAt(HWND hwnd, int x, int y);

}  // namespace uitest

// Screen point of a client point.
inline POINT HeadlessPoint(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
}
