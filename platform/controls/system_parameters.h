// System parameters the system's code reads: the work area, the non-client metrics with their
// fonts, the wheel's scroll lines and whether windows drag with their content. Like the
// metrics, fixed values: the layout does not depend on the desktop it runs on.
#pragma once

#include "platform/gfx/gdi.h"
#include "platform/sys/platform_export.h"

constexpr UINT SPI_GETDRAGFULLWINDOWS = 0x0026, SPI_GETNONCLIENTMETRICS = 0x0029, SPI_GETWORKAREA = 0x0030,
               SPI_GETWHEELSCROLLLINES = 0x0068, SPI_SETWHEELSCROLLLINES = 0x0069;
constexpr UINT SPIF_UPDATEINIFILE = 0x1, SPIF_SENDCHANGE = 0x2;
// The wheel scrolls a page per notch when SPI_GETWHEELSCROLLLINES answers this.
constexpr UINT WHEEL_PAGESCROLL = 0xFFFFFFFF;

// Callers set cbSize: the full size, or the older size without iPaddedBorderWidth (340 bytes),
// of which only that many bytes are written.
struct QV_PLATFORM_API NONCLIENTMETRICS {
    UINT cbSize = sizeof(NONCLIENTMETRICS);
    int iBorderWidth = 0;
    int iScrollWidth = 0;
    int iScrollHeight = 0;
    int iCaptionWidth = 0;
    int iCaptionHeight = 0;
    LOGFONTA lfCaptionFont;
    int iSmCaptionWidth = 0;
    int iSmCaptionHeight = 0;
    LOGFONTA lfSmCaptionFont;
    int iMenuWidth = 0;
    int iMenuHeight = 0;
    LOGFONTA lfMenuFont;
    LOGFONTA lfStatusFont;
    LOGFONTA lfMessageFont;
    int iPaddedBorderWidth = 0;
};

// Reads one parameter into `param` (`ui_param` as the action defines it); only the reading
// actions above are known, anything else answers FALSE and writes nothing.
QV_PLATFORM_API BOOL SystemParametersInfo(UINT action, UINT ui_param, void* param, UINT win_ini);
