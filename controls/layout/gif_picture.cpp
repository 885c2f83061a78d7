// The animated picture: the GIF walk, frames decoded one by one, the animation thread.
#include "controls/layout/gif_picture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>

#include "controls/internal/controls_log.h"
#include "controls/layout/library_module_internal.h"
#include "platform/afx/resource_scope.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/resources.h"
#include "platform/sys/path.h"
#include "platform/sys/sync.h"
#include "platform/sys/thread.h"
#include "platform/sys/thread_annotations.h"

namespace {

using GifKind = CSGifPicture::GIFBlockTypes;

// Classifies the block by its first byte, or by its first two for an extension. A position at or
// past the end gives BLOCK_UNKNOWN, so callers may compute size - pos without underflow once they
// have another kind.
GifKind GifKindAt(const BYTE* d, size_t size, size_t pos) {
    if (pos >= size)
        return CSGifPicture::BLOCK_UNKNOWN;
    if (d[pos] == 0x2C)
        return CSGifPicture::BLOCK_IMAGE;
    if (d[pos] == 0x3B)
        return CSGifPicture::BLOCK_TRAILER;
    if (d[pos] == 0x21 && pos + 1 < size) {
        switch (d[pos + 1]) {
        case 0xFF:
            return CSGifPicture::BLOCK_APPEXT;
        case 0xFE:
            return CSGifPicture::BLOCK_COMMEXT;
        case 0xF9:
            return CSGifPicture::BLOCK_CONTROLEXT;
        case 0x01:
            return CSGifPicture::BLOCK_PLAINTEXT;
        default:
            break;
        }
    }
    return CSGifPicture::BLOCK_UNKNOWN;
}

// Bytes of the sub-block run at pos, its zero terminator included; 0 when the run reaches the
// end of the data first.
size_t GifSubBlocksLength(const BYTE* d, size_t size, size_t pos) {
    size_t q = pos;
    while (q < size) {
        // Each sub-block is a length byte followed by that many bytes, and a length of 0 ends the
        // run: 02 AA BB 00 gives 4. A length pointing past the data ends the loop and yields 0.
        const size_t n = d[q];
        ++q;
        if (n == 0)
            return q - pos;
        q += n;
    }
    return 0;
}

// Length of the whole block at pos; 0 when it cannot be skipped inside the data.
size_t GifBlockLength(const BYTE* d, size_t size, size_t pos) {
    // The part before the sub-blocks. For the extensions it covers the introducer, the label and,
    // where there is one, the fixed header with its size byte: 2 + 1 + 11 = 14 for an application
    // extension, 2 + 1 + 12 = 15 for plain text.
    size_t fixed = 0;
    switch (GifKindAt(d, size, pos)) {
    case CSGifPicture::BLOCK_APPEXT:
        fixed = 14;
        break;
    case CSGifPicture::BLOCK_COMMEXT:
        fixed = 2;
        break;
    case CSGifPicture::BLOCK_CONTROLEXT:
        return size - pos >= 8 ? 8 : 0;
    case CSGifPicture::BLOCK_PLAINTEXT:
        fixed = 15;
        break;
    case CSGifPicture::BLOCK_IMAGE: {
        if (size - pos < 10)
            return 0;
        const BYTE packed = d[pos + 9];
        // Descriptor, optional local colour table, then the byte for the LZW code size. With
        // packed = 0x81 the table takes 3 << 2 = 12 bytes (4 colours), so fixed is 10 + 12 + 1 =
        // 23.
        fixed = 10 + ((packed & 0x80) ? 3u << ((packed & 7) + 1) : 0) + 1;
        break;
    }
    case CSGifPicture::BLOCK_TRAILER:
        return 1;
    default:
        return 0;
    }
    // At least one byte must follow the fixed part, since even an empty run has its terminator.
    if (size - pos <= fixed)
        return 0;
    const size_t run = GifSubBlocksLength(d, size, pos + fixed);
    return run ? fixed + run : 0;
}

// Passes application and comment extensions; false when one cannot be skipped.
bool GifSkipExtensions(const BYTE* d, size_t size, size_t* pos) {
    for (;;) {
        // Stopping at another kind counts as success, even at the end of the data; the caller
        // decides whether that block is usable.
        const GifKind k = GifKindAt(d, size, *pos);
        if (k != CSGifPicture::BLOCK_APPEXT && k != CSGifPicture::BLOCK_COMMEXT)
            return true;
        const size_t len = GifBlockLength(d, size, *pos);
        if (!len)
            return false;
        *pos += len;
    }
}

unsigned GifWord(const BYTE* d, size_t at) {
    return d[at] | (static_cast<unsigned>(d[at + 1]) << 8);
}

// The graphic block from *pos: an optional control extension, then an image or a plain text
// extension. False at the trailer, an unrecognised block or one that does not fit.
bool GifNextFrame(const BYTE* d, size_t size, size_t* pos, CSGifPicture::GifFrameBytes* frame) {
    // Works on a copy, so that *pos and *frame stay untouched when the block turns out not to fit.
    size_t p = *pos;
    if (!GifSkipExtensions(d, size, &p))
        return false;
    CSGifPicture::GifFrameBytes f;
    // Extensions passed above are left out of the frame's bytes, while those between its control
    // extension and its image stay in.
    f.begin = p;
    if (GifKindAt(d, size, p) == CSGifPicture::BLOCK_CONTROLEXT) {
        if (!GifBlockLength(d, size, p))
            return false;
        f.has_control = true;
        // The disposal method sits in bits 2 to 4 of the packed byte: 0x09 >> 2 gives 2. The delay
        // that follows is in hundredths of a second, low byte first.
        f.disposal = (d[p + 3] >> 2) & 7;
        f.delay = GifWord(d, p + 4);
        p += 8;
        if (!GifSkipExtensions(d, size, &p))
            return false;
    }
    const GifKind k = GifKindAt(d, size, p);
    if (k != CSGifPicture::BLOCK_IMAGE && k != CSGifPicture::BLOCK_PLAINTEXT)
        return false;
    const size_t len = GifBlockLength(d, size, p);
    if (!len)
        return false;
    if (k == CSGifPicture::BLOCK_IMAGE) {
        f.left = static_cast<int>(GifWord(d, p + 1));
        f.top = static_cast<int>(GifWord(d, p + 3));
        f.width = static_cast<int>(GifWord(d, p + 5));
        f.height = static_cast<int>(GifWord(d, p + 7));
    }
    p += len;
    f.end = p;
    *pos = p;
    *frame = f;
    return true;
}

struct GifPictureFrame {
    HBITMAP bitmap = nullptr;  // the decoded one-frame file, picture-sized, with transparency
    CSGifPicture::GifFrameBytes at;
};

// The caller owns the bitmap and the DC, and returns both through GifPictureFreeSurface together
// with the object stored in *old. When the bitmap cannot be made, *dc and *old are not written.
HBITMAP GifPictureSurface(int width, int height, HDC* dc, HGDIOBJ* old) {
    HBITMAP bitmap = ::CreateBitmap(width, height, 1, 32, nullptr);
    if (!bitmap)
        return nullptr;
    *dc = ::CreateCompatibleDC(nullptr);
    *old = ::SelectObject(*dc, bitmap);
    return bitmap;
}

// The old object goes back first because a bitmap still selected into a DC cannot be deleted. Both
// handles are nulled, so a second call does nothing.
void GifPictureFreeSurface(HDC* dc, HBITMAP* bitmap, HGDIOBJ old) {
    if (*dc) {
        ::SelectObject(*dc, old);
        ::DeleteDC(*dc);
    }
    if (*bitmap)
        ::DeleteObject(*bitmap);
    *dc = nullptr;
    *bitmap = nullptr;
}

void GifPictureFill(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = ::CreateSolidBrush(color);
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
}

// Draws a bitmap's area over dest with its transparency.
bool GifPictureBlend(HDC dest, const RECT& to, HBITMAP bitmap, const RECT& from) {
    // Empty areas are refused before any DC is made. A frame lying wholly outside the picture is
    // clamped to such an area and so counts as not drawn.
    if (to.right <= to.left || to.bottom <= to.top || from.right <= from.left || from.bottom <= from.top)
        return false;
    HDC src = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(src, bitmap);
    BLENDFUNCTION blend;
    blend.BlendOp = AC_SRC_OVER;
    blend.SourceConstantAlpha = 255;
    blend.AlphaFormat = AC_SRC_ALPHA;
    const BOOL ok = ::AlphaBlend(dest, to.left, to.top, to.right - to.left, to.bottom - to.top, src, from.left,
                                 from.top, from.right - from.left, from.bottom - from.top, blend);
    ::SelectObject(src, old);
    ::DeleteDC(src);
    return ok != 0;
}

// Posted by the animation thread when a frame is ready: only the window's thread may invalidate.
UINT GifPictureFrameMessage() {
    // Registered once for the process; the id is known only at run time, so WindowProc compares
    // against it instead of using a case label.
    static const UINT message = RegisterWindowMessage("CSGifPicture_FrameReady");
    return message;
}

SIZE GifPictureBitmapSize(HBITMAP bitmap) {
    BITMAP bm{};
    if (!bitmap || !::GetObject(bitmap, sizeof bm, &bm))
        return SIZE{0, 0};
    return SIZE{bm.bmWidth, bm.bmHeight};
}

}  // namespace

// What the control shares with its animation thread. The work surface belongs to the thread
// while it plays and to the window's thread otherwise; the shown surface and the background
// colour are guarded by the lock.
struct CSGifPicturePlayback {
    // Held through shared_ptr by the control and by the thread's function. Whichever lets go last
    // frees the surfaces, so a thread left running by Stop never loses what it draws on.
    int width = 0, height = 0;
    HWND hwnd = nullptr;
    UINT frame_message = 0;
    std::vector<GifPictureFrame> frames;  // an animated GIF's
    HBITMAP still = nullptr;              // any other picture

    HDC work_dc = nullptr;
    HBITMAP work_bitmap = nullptr;
    HGDIOBJ work_old = nullptr;
    HDC saved_dc = nullptr;  // the area under a frame of disposal 3
    HBITMAP saved_bitmap = nullptr;
    HGDIOBJ saved_old = nullptr;
    RECT saved_rect{};
    // The frame last shown or about to be shown. It belongs to the thread while that runs, like
    // the work surface.
    UINT current = 0;

    qvp::CheckedMutex lock;
    HDC shown_dc GUARDED_BY(lock) = nullptr;
    HBITMAP shown_bitmap GUARDED_BY(lock) = nullptr;
    HGDIOBJ shown_old GUARDED_BY(lock) = nullptr;
    COLORREF back GUARDED_BY(lock) = 0xFFFFFF;

    std::atomic<bool> exit{false};
    std::atomic<bool> playing{false};
    qvp::Event stop_event{true, false};

    ~CSGifPicturePlayback() {
        for (GifPictureFrame& f : frames)
            ::DeleteObject(f.bitmap);
        if (still)
            ::DeleteObject(still);
        GifPictureFreeSurface(&saved_dc, &saved_bitmap, saved_old);
        GifPictureFreeSurface(&work_dc, &work_bitmap, work_old);
        qvp::ScopedLock guard(lock);
        GifPictureFreeSurface(&shown_dc, &shown_bitmap, shown_old);
    }

    COLORREF Back() {
        // Copies the colour out, so the lock is not held during the fill that uses it.
        qvp::ScopedLock guard(lock);
        return back;
    }

    RECT FrameRect(const GifPictureFrame& f) const {
        RECT r{f.at.left, f.at.top, f.at.left + f.at.width, f.at.top + f.at.height};
        // Clamps the frame to the picture, each far edge no lower than its near edge. In a picture
        // 100 wide, left 90 and width 30 give 90 to 100; left 120 gives 100 to 100, an empty area.
        r.left = std::clamp(static_cast<int>(r.left), 0, width);
        r.top = std::clamp(static_cast<int>(r.top), 0, height);
        r.right = std::clamp(static_cast<int>(r.right), static_cast<int>(r.left), width);
        r.bottom = std::clamp(static_cast<int>(r.bottom), static_cast<int>(r.top), height);
        return r;
    }

    void FreeSaved() { GifPictureFreeSurface(&saved_dc, &saved_bitmap, saved_old); }

    void SaveArea(const GifPictureFrame& f) {
        // An earlier save is dropped first, also when the new area is empty, so that Dispose
        // cannot restore the pixels of another frame.
        FreeSaved();
        const RECT r = FrameRect(f);
        if (r.right <= r.left || r.bottom <= r.top)
            return;
        saved_bitmap = GifPictureSurface(r.right - r.left, r.bottom - r.top, &saved_dc, &saved_old);
        if (!saved_bitmap)
            return;
        saved_rect = r;
        ::BitBlt(saved_dc, 0, 0, r.right - r.left, r.bottom - r.top, work_dc, r.left, r.top, SRCCOPY);
    }

    void Dispose(const GifPictureFrame& f) {
        // Applied before moving on: method 2 clears the frame's area to the background, method 3
        // puts back what SaveArea kept. With other values the frame stays and the next one is
        // drawn over it.
        if (f.at.disposal == 2) {
            GifPictureFill(work_dc, FrameRect(f), Back());
        } else if (f.at.disposal == 3 && saved_dc) {
            ::BitBlt(work_dc, saved_rect.left, saved_rect.top, saved_rect.right - saved_rect.left,
                     saved_rect.bottom - saved_rect.top, saved_dc, 0, 0, SRCCOPY);
            FreeSaved();
        }
    }

    bool Render(const GifPictureFrame& f) {
        // The target rectangle also serves as the source one when the image has the picture's
        // size, because the frame then sits at its own offset inside that image.
        const RECT to = FrameRect(f);
        const SIZE size = GifPictureBitmapSize(f.bitmap);
        // The decoder gives the frame inside a picture-sized image; anything else is stretched.
        if (size.cx == width && size.cy == height)
            return GifPictureBlend(work_dc, to, f.bitmap, to);
        return GifPictureBlend(work_dc, to, f.bitmap, RECT{0, 0, size.cx, size.cy});
    }

    void Publish() {
        qvp::ScopedLock guard(lock);
        ::BitBlt(shown_dc, 0, 0, width, height, work_dc, 0, 0, SRCCOPY);
    }

    void Next() {
        // With 3 frames the index runs 0, 1, 2, 0. The wrap clears the work surface, so the last
        // frame of one round does not show through the first of the next.
        if (++current >= frames.size()) {
            current = 0;
            GifPictureFill(work_dc, RECT{0, 0, width, height}, Back());
        }
    }

    bool Show() {
        const GifPictureFrame& f = frames[current];
        // Must come before Render, as it keeps the pixels the frame is about to cover.
        if (f.at.disposal == 3)
            SaveArea(f);
        if (!Render(f))
            return false;
        // The surface is copied before the message is posted; a paint triggered by it then finds
        // the new frame.
        Publish();
        if (hwnd)
            ::PostMessage(hwnd, frame_message, 0, 0);
        return true;
    }

    void Run() {
        // Playing can resume after Stop with the current frame still on the work surface. Its
        // disposal is done first, then the loop draws the same frame again.
        Dispose(frames[current]);
        while (!exit) {
            // The result is ignored: a frame that cannot be drawn still takes its delay, and the
            // animation goes on.
            Show();
            if (exit)
                break;
            // Waiting on the event rather than sleeping lets Stop end a long delay at once.
            stop_event.wait(CSGifPicture::FrameWaitMs(frames[current].at.delay));
            // Leaving before Dispose and Next keeps current and the saved area matched to the
            // frame on the surface, which a later Run relies on.
            if (exit)
                break;
            Dispose(frames[current]);
            Next();
        }
        playing = false;
    }
};

// ---------------------------------------------------------------------------------------------
// The walk
// ---------------------------------------------------------------------------------------------

bool CSGifPicture::WalkGif(const BYTE* data, size_t size, GifLayout* layout) {
    *layout = GifLayout{};
    // The header and the colour table are checked against the data before they are read.
    if (!data || size < 13 || std::memcmp(data, "GIF", 3) != 0)
        return false;
    layout->width = static_cast<int>(GifWord(data, 6));
    layout->height = static_cast<int>(GifWord(data, 8));
    // Bit 7 announces a global colour table of 3 << (n + 1) bytes, n being the low three bits. For
    // n = 7 that is 768, which makes the header 781 bytes.
    const size_t table = (data[10] & 0x80) ? 3u << ((data[10] & 7) + 1) : 0;
    if (13 + table > size)
        return false;
    layout->header_size = 13 + table;
    size_t pos = layout->header_size;
    GifFrameBytes frame;
    // The walk ends at the trailer or at the first block that does not fit. Frames found before it
    // are kept, so a truncated file can still show its beginning.
    while (GifNextFrame(data, size, &pos, &frame))
        layout->frames.push_back(frame);
    return !layout->frames.empty();
}

// Builds a complete one-frame GIF: the header with the global colour table, the frame's own bytes
// and a trailer. The header keeps the full picture size, so the frame's offset still holds inside
// it.
std::string CSGifPicture::FrameFile(const BYTE* data, const GifLayout& layout, const GifFrameBytes& frame) {
    std::string out(reinterpret_cast<const char*>(data), layout.header_size);
    out.append(reinterpret_cast<const char*>(data) + frame.begin, frame.end - frame.begin);
    out.push_back('\x3B');
    return out;
}

UINT CSGifPicture::FrameWaitMs(UINT delay) {
    // A frame without a control extension has no delay of its own: it gets the default, not
    // the all-ones delay times ten.
    if (delay == kNoControlDelay || delay < 5)
        return kDefaultFrameWaitMs;
    // From hundredths of a second to milliseconds: 5 gives 50, the shortest delay taken from the
    // file, while 4 gets the default.
    return delay * 10;
}

// Checks the size before each signature, so short data is simply not a metafile. LoadBytes uses
// this to refuse such pictures before decoding.
bool CSGifPicture::IsMetafile(const BYTE* data, size_t size) {
    if (!data)
        return false;
    // Placeable metafile key.
    if (size >= 4 && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 && data[3] == 0x9A)
        return true;
    // Plain metafile: type 1 (memory) or 2 (disk), header of 9 words.
    if (size >= 4 && (data[0] == 1 || data[0] == 2) && data[1] == 0 && data[2] == 9 && data[3] == 0)
        return true;
    // Enhanced metafile: header record 1 with " EMF" at offset 40.
    return size >= 44 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0 &&
           std::memcmp(data + 40, " EMF", 4) == 0;
}

// ---------------------------------------------------------------------------------------------
// The control
// ---------------------------------------------------------------------------------------------

CSGifPicture::CSGifPicture() = default;

CSGifPicture::~CSGifPicture() {
    // Ends the animation thread before the window goes, as it posts to that window.
    UnLoad();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSGifPicture::Load(const char* path) {
    // The old picture is dropped before the path is looked at, so a failed load leaves the control
    // empty.
    UnLoad();
    if (!path || !*path)
        return FALSE;
    std::ifstream file(qvp::ResolvePath(QvControlsResolveFile(path)), std::ios::binary);
    if (!file)
        return FALSE;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return FALSE;
    return LoadBytes(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
}

BOOL CSGifPicture::Load(const char* name, const char* type) {
    UnLoad();
    std::string bytes;
    // The current resource module only; without one set, the program's resources are searched.
    if (!type || !qvp::ReadResourceBytes(AfxGetResourceHandle(), type, name, &bytes))
        return FALSE;
    return LoadBytes(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
}

BOOL CSGifPicture::Load(HGLOBAL block, DWORD size) {
    UnLoad();
    // The block remains the caller's: it is locked for the time of decoding and not freed here.
    const void* data = block ? ::GlobalLock(block) : nullptr;
    if (!data)
        return FALSE;
    // Never more than the block holds.
    const BOOL ok = LoadBytes(static_cast<const BYTE*>(data), std::min<size_t>(size, ::GlobalSize(block)));
    ::GlobalUnlock(block);
    return ok;
}

BOOL CSGifPicture::LoadBytes(const BYTE* data, size_t size) {
    UnLoad();
    // Local until the picture is known to be usable; the early returns below release it with the
    // bitmaps decoded so far.
    auto play = std::make_shared<CSGifPicturePlayback>();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    int width = 0, height = 0;
    bool is_gif = false;
    if (size >= 3 && std::memcmp(data, "GIF", 3) == 0) {
        GifLayout layout;
        if (!WalkGif(data, size, &layout))
            return FALSE;
        is_gif = true;
        width = layout.width;
        height = layout.height;
        // A GIF with a single frame is decoded as a whole and treated as a still picture, so Draw
        // needs no thread for it.
        if (layout.frames.size() == 1) {
            play->still = qvp::CreateAlphaBitmapFromImageData(bytes);
            if (!play->still)
                return FALSE;
        } else {
            for (const GifFrameBytes& at : layout.frames) {
                HBITMAP bitmap = qvp::CreateAlphaBitmapFromImageData(FrameFile(data, layout, at));
                if (bitmap)  // a frame that does not decode is dropped
                    play->frames.push_back({bitmap, at});
            }
            if (play->frames.empty())
                return FALSE;
        }
    } else {
        if (IsMetafile(data, size))
            return FALSE;
        play->still = qvp::CreateAlphaBitmapFromImageData(bytes);
        if (!play->still)
            return FALSE;
        const SIZE s = GifPictureBitmapSize(play->still);
        width = s.cx;
        height = s.cy;
    }
    if (width <= 0 || height <= 0)
        return FALSE;
    play->width = width;
    play->height = height;
    // PrepareDC works on m_play, so the picture is handed over first, and UnLoad takes it back if
    // a surface cannot be made.
    m_play = std::move(play);
    m_nWidth = width;
    m_nHeight = height;
    m_bIsGIF = is_gif;
    if (!PrepareDC(width, height)) {
        UnLoad();
        return FALSE;
    }
    return TRUE;
}

BOOL CSGifPicture::PrepareDC(int width, int height) {
    CSGifPicturePlayback& p = *m_play;
    // A window that exists takes the picture's size. One created after loading is not resized
    // here.
    if (m_hWnd)
        SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    p.work_bitmap = GifPictureSurface(width, height, &p.work_dc, &p.work_old);
    if (!p.work_bitmap)
        return FALSE;
    const RECT all{0, 0, width, height};
    GifPictureFill(p.work_dc, all, GetSysColor(COLOR_MENU));
    m_crBack = GetSysColor(COLOR_BTNFACE);
    {
        qvp::ScopedLock guard(p.lock);
        p.shown_bitmap = GifPictureSurface(width, height, &p.shown_dc, &p.shown_old);
        if (!p.shown_bitmap)
            return FALSE;
        p.back = m_crBack;
    }
    // Publish takes the lock itself, so the scope above has to end first.
    p.Publish();
    return TRUE;
}

void CSGifPicture::UnLoad() {
    // Comes first because the thread must be finished with the surfaces before they are released.
    // Stop may already have let go of m_play, in which case the reset has nothing to do.
    Stop();
    m_play.reset();
    m_PaintRect = RECT{};
    m_nWidth = 0;
    m_nHeight = 0;
    m_crBack = 0xFFFFFF;
    m_bIsGIF = FALSE;
}

BOOL CSGifPicture::IsAnimatedGIF() const {
    // Counts decoded frames, not those in the file.
    return m_bIsGIF && m_play && m_play->frames.size() > 1;
}

int CSGifPicture::GetFrameCount() const {
    return IsAnimatedGIF() ? static_cast<int>(m_play->frames.size()) : 0;
}

BOOL CSGifPicture::IsPlaying() const {
    return m_play && m_play->playing;
}

UINT CSGifPicture::GetCurrentFrame() const {
    // While a thread exists the index is its own and unguarded, so 0 is returned instead of
    // reading it.
    return m_play && !m_thread ? m_play->current : 0;
}

BOOL CSGifPicture::Draw() {
    if (!m_play)
        return FALSE;
    if (m_play->frames.size() > 1) {
        if (!m_thread) {
            // Set at each start, since ShowCurrentFrame clears it and the window may have been
            // created after loading.
            m_play->hwnd = m_hWnd;
            m_play->frame_message = GifPictureFrameMessage();
            // Both flags are set before the thread starts. Run clears playing when it ends, and a
            // store made after the start could overwrite that.
            m_play->exit = false;
            m_play->playing = true;
            auto thread = std::make_unique<qvp::Thread>();
            // A separate shared_ptr for the thread, which must not touch the control itself: the
            // control may be gone if Stop had to leave the thread running.
            std::shared_ptr<CSGifPicturePlayback> play = m_play;
            if (thread->start([play] {
                    play->Run();
                    return 0u;
                }))
                m_thread = std::move(thread);
            else
                m_play->playing = false;
        }
        // An animated picture gives FALSE whether or not the thread started; IsPlaying tells the
        // two apart.
        return FALSE;
    }
    CSGifPicturePlayback& p = *m_play;
    const SIZE size = GifPictureBitmapSize(p.still);
    if (!GifPictureBlend(p.work_dc, RECT{0, 0, p.width, p.height}, p.still, RECT{0, 0, size.cx, size.cy}))
        return FALSE;
    p.Publish();
    if (m_hWnd)
        Invalidate(FALSE);
    return TRUE;
}

void CSGifPicture::Stop() {
    if (!m_play)
        return;
    m_play->playing = false;
    // Set before the event, so that a thread woken from its wait sees it and leaves.
    m_play->exit = true;
    m_play->stop_event.set();
    if (m_thread) {
        if (!m_thread->join(kStopWaitMs)) {
            // Never killed: the thread keeps the frames and surfaces it shares, and the control
            // lets go of them so that nothing here touches them again.
            QVControlsLog().Error("CSGifPicture: the animation thread did not end within %u ms; left running",
                                  kStopWaitMs);
            m_thread->detach();
            m_thread.reset();
            m_play.reset();
            return;
        }
        m_thread.reset();
    }
    // Reached when no thread is left. Clearing the event and the flag makes a later Draw possible;
    // a set event would cut its frame delays short.
    m_play->stop_event.reset();
    m_play->exit = false;
}

void CSGifPicture::SetBkColor(COLORREF color) {
    if (!m_play)
        return;
    m_crBack = color;
    CSGifPicturePlayback& p = *m_play;
    const RECT all{0, 0, p.width, p.height};
    // The work surface may be touched only while no thread draws on it. A running animation takes
    // the new colour at its next clearing instead.
    if (!m_thread)
        GifPictureFill(p.work_dc, all, color);
    qvp::ScopedLock guard(p.lock);
    p.back = color;
    // Covers the shown picture as well, until the next frame or Draw publishes again. No repaint
    // is requested.
    GifPictureFill(p.shown_dc, all, color);
}

void CSGifPicture::SetPaintRect(const RECT* rect) {
    // UnLoad, and so each Load, resets this rectangle; it has to be set after loading. A null
    // pointer leaves it as it is.
    if (rect)
        m_PaintRect = *rect;
}

BOOL CSGifPicture::GetPaintRect(RECT* rect) const {
    if (!rect)
        return FALSE;
    *rect = m_PaintRect;
    return TRUE;
}

void CSGifPicture::DisposeCurrentFrame() {
    // The three stepping methods work only without a thread. The order is that of Run: show,
    // dispose, then next.
    if (!m_play || m_thread || m_play->frames.empty())
        return;
    m_play->Dispose(m_play->frames[m_play->current]);
    m_play->Publish();
}

BOOL CSGifPicture::ShowCurrentFrame() {
    if (!m_play || m_thread || m_play->frames.empty())
        return FALSE;
    m_play->hwnd = nullptr;  // invalidated here, on the window's thread
    const bool ok = m_play->Show();
    if (ok && m_hWnd)
        Invalidate(FALSE);
    return ok;
}

void CSGifPicture::NextFrame() {
    // On a wrap this clears the work surface without publishing, so the change becomes visible
    // with the next ShowCurrentFrame.
    if (m_play && !m_thread && !m_play->frames.empty())
        m_play->Next();
}

void CSGifPicture::OnPaint() {
    CPaintDC dc(this);
    if (!m_play)
        return;
    CSGifPicturePlayback& p = *m_play;
    // Held during the copy, so that Publish on the animation thread cannot change the surface
    // halfway.
    qvp::ScopedLock guard(p.lock);
    if (!p.shown_dc)
        return;
    // A rectangle with a width selects a part of the picture, drawn at the window's origin: {10,
    // 20, 60, 50} copies 50 by 30 pixels from (10, 20).
    if (m_PaintRect.right - m_PaintRect.left > 0)
        ::BitBlt(dc.GetSafeHdc(), 0, 0, m_PaintRect.right - m_PaintRect.left, m_PaintRect.bottom - m_PaintRect.top,
                 p.shown_dc, m_PaintRect.left, m_PaintRect.top, SRCCOPY);
    else
        ::BitBlt(dc.GetSafeHdc(), 0, 0, p.width, p.height, p.shown_dc, 0, 0, SRCCOPY);
}

void CSGifPicture::OnDestroy() {
    // The thread is stopped while the handle is still valid. The picture stays loaded, as Stop
    // does not unload it unless the thread fails to end.
    Stop();
    CStatic::OnDestroy();
}

LRESULT CSGifPicture::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == GifPictureFrameMessage()) {
        // Runs on the window's thread. Several frame messages may merge into one paint, which then
        // shows the latest published frame.
        Invalidate(FALSE);
        return 0;
    }
    return CStatic::WindowProc(message, wparam, lparam);
}
