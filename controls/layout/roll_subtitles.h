// CSRollSubtitlesWnd: a strip that rolls a row of items from right to left like a news ticker.
// Hovering pauses it and lights the item under the mouse; a click on an item with an id of 0 or
// more is reported to the parent (WM_NOTIFY, code = the item's id) and to the click callback.
// Items are texts with optional coloured stretches, or rows of text and bitmap pieces.
//
// Threads: the item list (and the total width) is guarded by the roll's lock, so AddItem and
// ClearAllItems may be called from any thread; everything else runs on the window's thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "controls/controls_export.h"
#include "platform/afx/runtime_class.h"
#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/thread_annotations.h"

// What an item's Draw gets: the DC, the item's (or piece's) rectangle, and bit 0 of flags set
// when the item is the hot one.
struct tagSSubtitlesItemDrawStr {
    CDC* pDC = nullptr;
    RECT rect{};
    BYTE flags = 0;
};

class QV_CONTROLS_API CSBaseSubtitlesItem {
public:
    CSBaseSubtitlesItem() = default;
    virtual ~CSBaseSubtitlesItem();
    CSBaseSubtitlesItem(const CSBaseSubtitlesItem&) = delete;
    CSBaseSubtitlesItem& operator=(const CSBaseSubtitlesItem&) = delete;

    virtual void Draw(tagSSubtitlesItemDrawStr* draw);
    virtual void CalcSize(CDC* dc);

    int GetItemID() const { return m_nItemID; }
    void SetItemID(int id) { m_nItemID = id; }
    CSize GetSize() const { return CSize(m_cx, m_cy); }

protected:
    int m_cx = 0;
    int m_cy = 0;
    int m_nItemID = -1;  // -1: not clickable
};

class QV_CONTROLS_API CSTextSubtitlesItem : public CSBaseSubtitlesItem {
public:
    // A run of the text (start and length in bytes) with its own colours.
    struct ColorStretch {
        COLORREF normal;
        COLORREF hot;
        int start;
        int length;
    };
    // One piece the drawing puts down, in order from the left.
    struct Piece {
        int start;
        int length;
        COLORREF normal;
        COLORREF hot;
    };

    CSTextSubtitlesItem() = default;
    CSTextSubtitlesItem(const std::string& text, COLORREF normal, COLORREF hot, int id);

    // Replaces the text and colours and drops every stretch.
    void SetString(const std::string& text, COLORREF normal, COLORREF hot);
    void SetTextColor(int start, int length, COLORREF normal, COLORREF hot);

    void CalcSize(CDC* dc) override;
    void Draw(tagSSubtitlesItemDrawStr* draw) override;

    const std::string& GetString() const { return m_strText; }
    // The pieces in drawing order: plain text in the item's colours between the stretches, a
    // stretch that starts inside an earlier one skipped, empty pieces left out.
    std::vector<Piece> GetPieces() const;

protected:
    std::string m_strText;
    COLORREF m_crNormal = 0;
    COLORREF m_crHot = 0;
    std::vector<ColorStretch> m_stretches;
};

class QV_CONTROLS_API CSCollSubtitlesItem : public CSBaseSubtitlesItem {
public:
    class QV_CONTROLS_API _CSIBaseItem {
    public:
        virtual ~_CSIBaseItem();
        virtual SIZE Measure(CDC* dc) = 0;
        virtual void Draw(tagSSubtitlesItemDrawStr* draw) = 0;
    };
    class QV_CONTROLS_API _CSIStringItem : public _CSIBaseItem {
    public:
        _CSIStringItem(const std::string& text, COLORREF normal, COLORREF hot);
        SIZE Measure(CDC* dc) override;
        void Draw(tagSSubtitlesItemDrawStr* draw) override;

        COLORREF m_crNormal;
        COLORREF m_crHot;
        std::string m_strText;
    };
    // Owns both bitmaps; the hot one may be missing. The value rides along unused.
    class QV_CONTROLS_API _CSIBitmapItem : public _CSIBaseItem {
    public:
        _CSIBitmapItem(CBitmap* normal, CBitmap* hot, DWORD value);
        ~_CSIBitmapItem() override;
        SIZE Measure(CDC* dc) override;
        void Draw(tagSSubtitlesItemDrawStr* draw) override;

        CBitmap* m_pNormal;
        CBitmap* m_pHot;
        DWORD m_dwValue;
    };

    CSCollSubtitlesItem() = default;
    explicit CSCollSubtitlesItem(int id);
    ~CSCollSubtitlesItem() override;

    void AddString(const std::string& text, COLORREF normal, COLORREF hot);
    // Bitmaps from the library that holds them; a null hot name or a hot id of 0: no hot bitmap.
    void AddBitmap(const char* normal_name, const char* hot_name, DWORD value);
    void AddBitmap(UINT normal_id, UINT hot_id, DWORD value);

    void CalcSize(CDC* dc) override;
    void Draw(tagSSubtitlesItemDrawStr* draw) override;

    size_t GetPieceCount() const { return m_pieces.size(); }

protected:
    std::vector<std::unique_ptr<_CSIBaseItem>> m_pieces;
};

class QV_CONTROLS_API CSRollSubtitlesWnd : public CWnd {
    DECLARE_DYNAMIC(CSRollSubtitlesWnd)
public:
    static constexpr UINT_PTR kRollTimer = 1;
    static constexpr WORD kStyleFrame = 0x0001;
    using ClickCallback = void (*)(int item_id, CObject* user_data);

    explicit CSRollSubtitlesWnd(CObject* user_data = nullptr);
    ~CSRollSubtitlesWnd() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Takes ownership; measures the item on a memory DC of the calling thread with the roll's font.
    void AddItem(CSBaseSubtitlesItem* item);
    void ClearAllItems();

    void Start();
    void Restart();
    void Pause();
    void Stop();

    // Setters store only; a new time span applies at the next start.
    void SetOption(int time_span, int step, int separator);
    void SetStep(int step) { m_nStep = step; }
    int GetStep() const { return m_nStep; }
    void SetTimeSpan(int ms) { m_nTimeSpan = ms; }
    int GetTimeSpan() const { return m_nTimeSpan; }
    void SetSeparator(int separator) { m_nSeparator = separator; }
    int GetSeparator() const { return m_nSeparator; }
    void SetBkColor(COLORREF color) { m_crBack = color; }
    void SetBorderColor(COLORREF color) { m_crBorder = color; }
    // Set before items are added from another thread: AddItem measures with it.
    void SetFont(CFont* font) { m_pFont = font; }
    void SetStyleEx(WORD style) { m_wStyleEx = style; }
    // Stores the margins and lays the strip out again.
    void SetSpace(int left, int top, int right, int bottom);

    bool IsRunning() const { return m_bRunning; }
    int GetOffset() const { return m_nOffset; }
    int GetTotalWidth() const;
    size_t GetItemCount() const;
    CSBaseSubtitlesItem* GetHotItem() const;
    CRect GetStripRect() const { return m_rcStrip; }

    ClickCallback m_pfnClick = nullptr;  // set by the owner directly

protected:
    // Paints the strip (background and the placed items) into dc.
    virtual void Draw(CDC* dc);

    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnTimer(UINT_PTR id) override;
    void OnMouseMove(UINT flags, CPoint pt) override;
    void OnMouseLeave() override;
    void OnLButtonUp(UINT flags, CPoint pt) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;

    void ReCalcLayout();
    // Lets go of the strip's memory DC and bitmap.
    void FreeMemDC();
    void StartTimer();
    // The placed item under a client point, or nullptr.
    CSBaseSubtitlesItem* PtInItem(CPoint pt) REQUIRES(m_lock);

    WORD m_wStyleEx = 0;
    std::vector<CSBaseSubtitlesItem*> m_items GUARDED_BY(m_lock);  // owned
    std::atomic<int> m_nOffset{0};  // also rewound by ClearAllItems from another thread
    int m_nTotalWidth GUARDED_BY(m_lock) = 0;  // the items' widths, separators not counted
    int m_nStep = 2;
    int m_nTimeSpan = 50;
    int m_nSeparator = 50;
    int m_nLeftSpace = 0, m_nTopSpace = 0, m_nRightSpace = 0, m_nBottomSpace = 0;
    COLORREF m_crBack;
    COLORREF m_crBorder;
    CDC* m_pMemDC = nullptr;
    CBitmap* m_pMemBitmap = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
    CFont* m_pFont = nullptr;  // not owned
    CRect m_rcStrip;           // (0, 0, width, height)
    CRect m_rcStripOnScreen;   // in client coordinates
    bool m_bTracking = false;
    bool m_bRunning = false;
    CSBaseSubtitlesItem* m_pHotItem GUARDED_BY(m_lock) = nullptr;  // one of m_items
    mutable qvp::CheckedMutex m_lock;
    CObject* m_pUserData;
};
