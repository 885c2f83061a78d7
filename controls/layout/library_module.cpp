// Load and unload of the control library: the module record, image registration and the
// resource search list.
#include "controls/layout/library_module.h"

#include <cstdio>
#include <string>

#include "controls/layout/library_module_internal.h"
#include "platform/afx/exceptions.h"
#include "platform/controls/resources.h"
#include "platform/sys/path.h"
#include "platform/ui/window.h"

namespace {

// The module record: its address is the library's handle, unique among the loaded libraries.
struct QvControlsModuleRecord {
    HINSTANCE handle = nullptr;
    bool initialised = false;

    QvControlsModuleRecord() {
        handle = reinterpret_cast<HINSTANCE>(this);
        // The byte count is passed along with the pointer, so an image containing zero bytes is
        // registered whole and not cut at the first one.
        for (int i = 0; i < kQvControlsImageCount; ++i) {
            const QvControlsImage& image = kQvControlsImages[i];
            qvp::RegisterResourceImage(handle, image.kind, image.id,
                                       std::string(reinterpret_cast<const char*>(image.bytes),
                                                   static_cast<size_t>(image.size)));
        }
        qvp::AddResourceLibrary(handle);
        initialised = true;
    }
    ~QvControlsModuleRecord() {
        // The same handle that keyed the registrations withdraws them, so the record must stay at
        // one address; a copy would carry the first record's handle.
        if (initialised)
            qvp::UnregisterResources(handle);
    }
};

// Constructed when the library loads and destroyed when it unloads. Static objects in other source
// files may be constructed earlier, and they would still read a null handle here.
QvControlsModuleRecord g_qv_controls_module;

}  // namespace

HINSTANCE QVControlsGetModuleHandle() {
    return g_qv_controls_module.handle;
}

std::string QvControlsResolveFile(const char* path) {
    // Null is treated as empty, and an empty path comes back empty instead of turning into the
    // program folder itself.
    std::string p = path ? path : "";
    if (p.empty() || p[0] == '/' || p[0] == '\\')
        return p;
    return qvp::ProgramDir() + "/" + p;
}

size_t QvControlsCharLength(std::string_view text, size_t i) {
    // Requires i < text.size(). A lead byte that ends the text counts as one byte, so a loop
    // adding these lengths never steps past the end.
    return (static_cast<unsigned char>(text[i]) & 0x80) != 0 && i + 1 < text.size() ? 2 : 1;
}

size_t QvControlsWholeCharPrefix(std::string_view text, size_t max_bytes) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + QvControlsCharLength(text, end);
        // For the bytes 41 B0 A1 and a limit of 2, the first character ends at 1 and the second
        // would end at 3, so the result is 1.
        if (next > max_bytes)
            break;
        end = next;
    }
    return end;
}

void QvControlsRegisterClass(const char* name, UINT style, HCURSOR cursor, HBRUSH background) {
    WNDCLASS existing;
    // The first registration of a name wins: a later call with another style, cursor or brush
    // changes nothing.
    if (GetClassInfo(QVControlsGetModuleHandle(), name, &existing))
        return;
    WNDCLASS wc;
    wc.style = style;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hInstance = QVControlsGetModuleHandle();
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    if (!RegisterClass(&wc))
        AfxThrowResourceException();
}

void QvControlsRegisterButtonFaceClass(const char* name) {
    // A class background given as a system colour is the colour index plus one, so that index 0 is
    // not taken for a null brush.
    QvControlsRegisterClass(name, 0, LoadCursor(nullptr, IDC_ARROW),
                            reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
}

LOGFONTA QvControlsSmallSongFont() {
    LOGFONTA lf{};
    // A positive height asks for the cell height, not the character height.
    lf.lfHeight = 12;
    lf.lfWidth = 6;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = GB2312_CHARSET;
    lf.lfOutPrecision = 3;  // stroke precision
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_SWISS;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "宋体");
    return lf;
}

bool QvControlsTrackMouseLeave(HWND wnd) {
    TRACKMOUSEEVENT tme;
    tme.cbSize = sizeof tme;
    // The request is good for one WM_MOUSELEAVE, so callers have to ask again after each one.
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = wnd;
    return ::TrackMouseEvent(&tme) != 0;
}

QvControlsMouseForward QvControlsMouseFor(HWND beneath, UINT client_message, UINT nonclient_message,
                                          WPARAM wparam, POINT screen) {
    // The hit test takes screen co-ordinates, so the point is converted only once the answer is
    // known to be the client area.
    const LRESULT hit = ::SendMessage(beneath, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (hit == HTCLIENT) {
        POINT at = screen;
        ::ScreenToClient(beneath, &at);
        return {client_message, wparam, MAKELPARAM(at.x, at.y)};
    }
    return {nonclient_message, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y)};
}

UINT QvControlsNonClientPress(UINT press) {
    return press == WM_LBUTTONDOWN   ? WM_NCLBUTTONDOWN
           : press == WM_RBUTTONDOWN ? WM_NCRBUTTONDOWN
                                     : WM_NCMBUTTONDOWN;
}
