// Global memory blocks, the clipboard (CF_TEXT is GBK here and UTF-8 on the desktop), and the
// framework's data source, data object and drop target for drag and drop inside the program and
// text dropped from other programs. Text from outside is converted to GBK with unmappable
// characters replaced and cut to kMaxOutsideTextBytes before any window sees it.
#pragma once

#include <map>
#include <string>

#include "platform/afx/wnd.h"
#include "platform/sys/platform_export.h"

struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;
using CLIPFORMAT = uint16_t;
using DROPEFFECT = DWORD;

constexpr UINT GMEM_FIXED = 0x0, GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40, GMEM_DDESHARE = 0x2000,
               GMEM_SHARE = 0x2000, GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr CLIPFORMAT CF_TEXT = 1, CF_OEMTEXT = 7, CF_UNICODETEXT = 13;
constexpr DROPEFFECT DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4,
                     DROPEFFECT_SCROLL = 0x80000000;
constexpr UINT WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302;

// Blocks are zero-filled; GlobalLock answers the bytes, GlobalFree releases the block (nullptr
// on success, as the original answers).
QV_PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
QV_PLATFORM_API void* GlobalLock(HGLOBAL block);
QV_PLATFORM_API BOOL GlobalUnlock(HGLOBAL block);
QV_PLATFORM_API size_t GlobalSize(HGLOBAL block);
QV_PLATFORM_API HGLOBAL GlobalFree(HGLOBAL block);

// The clipboard of this process, mirrored to the desktop for text.
QV_PLATFORM_API BOOL OpenClipboard(HWND owner);
QV_PLATFORM_API BOOL CloseClipboard();
QV_PLATFORM_API BOOL EmptyClipboard();
// The clipboard takes the block over.
QV_PLATFORM_API HANDLE SetClipboardData(UINT format, HANDLE data);
// The clipboard's block (not the caller's to free); CF_TEXT put there by another program comes
// in mended.
QV_PLATFORM_API HANDLE GetClipboardData(UINT format);
QV_PLATFORM_API BOOL IsClipboardFormatAvailable(UINT format);
QV_PLATFORM_API UINT RegisterClipboardFormat(const char* name);

namespace qvp {

// The most text from outside the program that reaches a window, in GBK bytes.
inline constexpr size_t kMaxOutsideTextBytes = 1 << 20;
// Outside UTF-8 text as the program may take it: GBK, unmappable characters as '?', no NUL
// bytes, at most `max_bytes` (cut on a character boundary).
QV_PLATFORM_API std::string MendOutsideText(std::string_view utf8, size_t max_bytes = kMaxOutsideTextBytes);
// What the desktop clipboard holds as UTF-8, and another program's text put there (headless).
QV_PLATFORM_API std::string DesktopClipboardText();
QV_PLATFORM_API void PutDesktopClipboardText(const std::string& utf8);
// Text another program drops at a screen point (the GTK backend's drops come through here;
// headless tests call it). True when a drop target took it.
QV_PLATFORM_API bool DropTextFromOutside(POINT screen, const std::string& utf8);

}  // namespace qvp

class COleDataObject;

// Data offered to the clipboard or a drag: blocks by format.
class QV_PLATFORM_API COleDataSource : public CCmdTarget {
public:
    COleDataSource() = default;
    ~COleDataSource() override;
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // Takes the block over.
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL data, void* format_etc = nullptr);
    void Empty();
    // Puts the data on the clipboard; the clipboard keeps this source until it changes again.
    void SetClipboard();
    // Runs the drag until the button is released or Escape pressed; the effect of the drop,
    // DROPEFFECT_NONE when it was cancelled or nobody took it.
    DROPEFFECT DoDragDrop(DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          const RECT* start_drag_rect = nullptr, void* drop_source = nullptr);
    // Frees a heap source after a drag.
    void InternalRelease() { delete this; }

private:
    friend class COleDataObject;
    std::map<CLIPFORMAT, HGLOBAL> blocks_;
};

// Data as a drop target or a paste sees it.
class QV_PLATFORM_API COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject();
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    BOOL AttachClipboard();
    void Attach(COleDataSource* source);
    void Release();
    BOOL IsDataAvailable(CLIPFORMAT format, void* format_etc = nullptr);
    // A copy of the block; the caller frees it with GlobalFree.
    HGLOBAL GetGlobalData(CLIPFORMAT format, void* format_etc = nullptr);

    // Outside text already mended (drops from other programs).
    void AttachText(std::string gbk);

private:
    COleDataSource* source_ = nullptr;  // not owned
    bool clipboard_ = false;
    bool has_text_ = false;
    std::string text_;
};

// A window's drop target: the drags that pass over the window ask it what a drop would do.
class QV_PLATFORM_API COleDropTarget : public CCmdTarget {
public:
    COleDropTarget() = default;
    ~COleDropTarget() override;
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    BOOL Register(CWnd* wnd);
    virtual void Revoke();

    // Points are in the window's client coordinates; `keys` the MK_ flags.
    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point);
    virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);
    // -1: not answered, OnDrop is called.
    virtual DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, DROPEFFECT list, CPoint point);
    virtual void OnDragLeave(CWnd* wnd);
    virtual DROPEFFECT OnDragScroll(CWnd* wnd, DWORD keys, CPoint point);

    HWND m_hWnd = nullptr;
};
