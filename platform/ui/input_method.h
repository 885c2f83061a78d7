// Where the input method shows its composition and candidate list for a window: the window's
// input context keeps the forms, and while the window has the focus the place goes to the
// display's input method (headless: recorded for the test driver).
#pragma once

#include "platform/ui/messages.h"
#include "platform/sys/platform_export.h"

struct QvInputContext;
// A window's input context; ImmGetContext hands out the window's own, valid while it lives.
using HIMC = QvInputContext*;

constexpr DWORD CFS_DEFAULT = 0x0, CFS_RECT = 0x1, CFS_POINT = 0x2, CFS_FORCE_POSITION = 0x20,
                CFS_CANDIDATEPOS = 0x40, CFS_EXCLUDE = 0x80;

// Positions in the window's client coordinates.
struct COMPOSITIONFORM {
    DWORD dwStyle = CFS_DEFAULT;
    POINT ptCurrentPos{};
    RECT rcArea{};
};

struct CANDIDATEFORM {
    DWORD dwIndex = 0;
    DWORD dwStyle = CFS_DEFAULT;
    POINT ptCurrentPos{};
    RECT rcArea{};
};

QV_PLATFORM_API HIMC ImmGetContext(HWND hwnd);
QV_PLATFORM_API BOOL ImmReleaseContext(HWND hwnd, HIMC context);
QV_PLATFORM_API BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form);
QV_PLATFORM_API BOOL ImmGetCompositionWindow(HIMC context, COMPOSITIONFORM* form);
// Only list 0 is kept: the input methods on the desktop show one candidate list.
QV_PLATFORM_API BOOL ImmSetCandidateWindow(HIMC context, const CANDIDATEFORM* form);
QV_PLATFORM_API BOOL ImmGetCandidateWindow(HIMC context, DWORD index, CANDIDATEFORM* form);
