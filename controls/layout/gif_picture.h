// CSGifPicture: a static control showing a picture file. An animated GIF plays frame by frame on
// a thread of its own with the frames' delays and disposal methods; any other picture the
// platform's image decoder reads (BMP, JPEG, PNG, a one-frame GIF, icons) is shown still.
// Metafiles are refused.
//
// Threads and ownership: the animation thread draws into a surface of its own and hands each
// finished frame to the window's surface under a lock; WM_PAINT copies from the window's
// surface under the same lock. Frames and surfaces live in a block shared with the thread, so
// they are freed only after it has ended. Every public call belongs to the window's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/controls_export.h"
#include "platform/controls/afx_controls.h"
#include "platform/controls/clipboard.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/thread.h"

struct CSGifPicturePlayback;

class QV_CONTROLS_API CSGifPicture : public CStatic {
public:
    // The block kinds the walk tells apart by the bytes at its position.
    enum GIFBlockTypes {
        BLOCK_UNKNOWN,
        BLOCK_APPEXT,      // 0x21 0xFF
        BLOCK_COMMEXT,     // 0x21 0xFE
        BLOCK_CONTROLEXT,  // 0x21 0xF9
        BLOCK_PLAINTEXT,   // 0x21 0x01
        BLOCK_IMAGE,       // 0x2C
        BLOCK_TRAILER,     // 0x3B
    };
    // Delay of a frame without a graphic control extension.
    static constexpr UINT kNoControlDelay = 0xFFFFFFFFu;
    // Wait of a frame whose delay is under 5 hundredths or that has no control extension.
    static constexpr UINT kDefaultFrameWaitMs = 100;
    static constexpr UINT kStopWaitMs = 5000;

    // One frame as the walk finds it: its bytes [begin, end) of the file, from its graphic
    // control extension (or its first block) through the end of its image data.
    struct GifFrameBytes {
        size_t begin = 0;
        size_t end = 0;
        bool has_control = false;
        UINT delay = kNoControlDelay;  // hundredths of a second
        UINT disposal = 0;             // 0 to 7
        int left = 0, top = 0, width = 0, height = 0;
    };
    struct GifLayout {
        int width = 0, height = 0;
        size_t header_size = 0;  // 13 + the global colour table
        std::vector<GifFrameBytes> frames;
    };

    CSGifPicture();
    ~CSGifPicture() override;

    // A relative path is taken from the program folder.
    BOOL Load(const char* path);
    // A resource of the current resource search (RegisterResourceImage under that type).
    BOOL Load(const char* name, const char* type);
    // The block stays the caller's.
    BOOL Load(HGLOBAL block, DWORD size);
    void UnLoad();
    // Starts the animation (FALSE) or shows the still picture (TRUE when it could).
    BOOL Draw();
    // Ends the animation thread and waits for it; the current frame index is kept.
    void Stop();

    SIZE GetSize() const { return SIZE{m_nWidth, m_nHeight}; }
    BOOL IsGIF() const { return m_bIsGIF; }
    BOOL IsAnimatedGIF() const;
    int GetFrameCount() const;
    BOOL IsPlaying() const;
    COLORREF GetBkColor() const { return m_crBack; }
    // Only after a load: stores the colour and fills the whole picture with it (no repaint).
    void SetBkColor(COLORREF color);
    void SetPaintRect(const RECT* rect);
    BOOL GetPaintRect(RECT* rect) const;

    // The GIF walk: false when the data is no GIF, its header or colour table does not fit, or
    // no graphic block is found. Never reads outside [data, data + size).
    static bool WalkGif(const BYTE* data, size_t size, GifLayout* layout);
    // A standalone GIF of one frame: the file's header and colour table, the frame, a trailer.
    static std::string FrameFile(const BYTE* data, const GifLayout& layout, const GifFrameBytes& frame);
    // How long the thread shows a frame of this delay, in milliseconds.
    static UINT FrameWaitMs(UINT delay);
    // Whether the bytes are a Windows metafile (placeable or plain) or an enhanced metafile.
    static bool IsMetafile(const BYTE* data, size_t size);

protected:
    void OnPaint() override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    BOOL LoadBytes(const BYTE* data, size_t size);
    BOOL PrepareDC(int width, int height);

    // The thread's steps, callable on the window's thread while no thread plays (tests drive
    // them one by one): dispose of the frame at the current index (and show the result), show
    // it, go to the next.
    void DisposeCurrentFrame();
    BOOL ShowCurrentFrame();
    void NextFrame();
    UINT GetCurrentFrame() const;

    RECT m_PaintRect{};
    int m_nWidth = 0;
    int m_nHeight = 0;
    COLORREF m_crBack = 0xFFFFFF;
    BOOL m_bIsGIF = FALSE;
    std::shared_ptr<CSGifPicturePlayback> m_play;  // shared with the animation thread
    std::unique_ptr<qvp::Thread> m_thread;         // while it plays
};
