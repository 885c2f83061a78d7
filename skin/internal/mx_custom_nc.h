// The non-client engine behind one caption object: it replaces a top-level window's procedure,
// removes the window's own caption, and lays out, paints and hit-tests the whole non-client area
// itself; it turns clicks into system commands, shows the system menu, keeps a maximised window
// on the work area and runs the three thread hooks that all engines share. UI thread only: the
// engines and hooks serve the thread that themed the first window.
#pragma once

#include <memory>

#include "platform/controls/tooltip.h"
#include "platform/gfx/types.h"
#include "skin/internal/caption_bk.h"
#include "skin/internal/caption_button_rows.h"
#include "skin/internal/caption_menu_bar.h"
#include "skin/internal/caption_parts.h"

class CWnd;

inline constexpr const char* kCustomNCProperty = "_MXCustomNCPointer";
inline constexpr UINT_PTR kRefreshTimerId = 8140;

class MXCustomNC {
public:
    explicit MXCustomNC(int theme);
    virtual ~MXCustomNC();
    MXCustomNC(const MXCustomNC&) = delete;
    MXCustomNC& operator=(const MXCustomNC&) = delete;

    int SubClassWnd(CWnd* window, int keep_menu, int refresh_timer);
    int IsSubClassed() const { return m_prevProc ? 1 : 0; }
    int RefreshFrame();
    // Recomputes every part's rectangle from the window rectangle.
    void Layout();
    void LayoutFor(int width, int height);
    void ShowTitle(int show);
    int SetMenu(HMENU menu);
    // Repaints the caption within `rect` (window coordinates).
    void RepaintPart(const RECT& rect);
    // Draws the border rings and the caption (within `clip`, window coordinates, when given).
    void Paint(HDC window_dc, const RECT* clip);

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT PassOn(UINT message, WPARAM wparam, LPARAM lparam);

    int ToolRowHeight() const;
    HWND Window() const { return m_hWnd; }
    const RECT& CaptionArea() const { return m_rcCaption; }
    const RECT& WindowArea() const { return m_rcWindow; }
    int HitTest(POINT p) const;
    void ShowSystemMenu(POINT screen, bool keyboard);
    // Process-wide: the engines alive and whether the hooks are installed.
    static size_t EngineCount();
    static bool HooksInstalled();
    static MXCustomNC* EngineOf(HWND hwnd);

    int m_theme;
    int m_captionHeight = 25;
    HWND m_hWnd = nullptr;
    WNDPROC m_prevProc = nullptr;
    std::unique_ptr<CCaptionBkBase> m_pBk;
    CNIcon m_icon;
    CNCustomMenuBar m_menuBar;
    CNQuickBar m_quickBar;
    CNControlBtns m_buttons;
    CNText m_text;
    CNToolBar m_toolBar;
    HWND m_tip = nullptr;
    int m_tipId = -1;
    TOOLINFO m_tipInfo;
    RECT m_rcWindow{0, 0, 0, 0};
    RECT m_rcCaption{0, 0, 0, 0};
    int m_borderX = 3;
    int m_borderY = 3;
    BOOL m_bActive = 0;
    BOOL m_bInActivate = 0;
    UINT_PTR m_refreshTimer = 0;
    bool m_leftCapture = false;
    bool m_rightCapture = false;
    POINT m_press{0, 0};
    int m_pressHit = 0;
    bool m_sysMenuKeyboard = false;
    bool m_captionHidden = false;
    int m_keepMenu = 0;

private:
    void Unsubclass();
    void TipMessage(UINT message, WPARAM wparam, LPARAM lparam);
    void DrawCaption(CDC* dc);
    POINT ScreenToWindowPoint(POINT screen) const;
    POINT ClientToWindowPoint(POINT client) const;
    RECT StripRect() const;
    LRESULT OnNcCalcSize(WPARAM wparam, LPARAM lparam);
    LRESULT OnNcPaint(WPARAM wparam);
    LRESULT OnNcMouseMove(UINT message, WPARAM wparam, LPARAM lparam);
    void OnNcMouseLeave();
    LRESULT OnNcLButtonDown(WPARAM wparam, LPARAM lparam);
    void OnCapturedMove(POINT window_point);
    void OnCapturedRelease(POINT window_point);
    LRESULT OnSysKeyMenu(WPARAM wparam, LPARAM lparam);
    LRESULT OnTimer(WPARAM wparam, LPARAM lparam);
    LRESULT OnGetMinMaxInfo(LPARAM lparam);
    LRESULT OnNotify(WPARAM wparam, LPARAM lparam);
    void Register();
    void Unregister();

    int m_hotButton = -1;
    bool m_leaveTracked = false;
};

// The message a quick or tool button's click is sent with (registered by name at load).
UINT CaptionQuickBarNotify();
// The tip text of a quick or tool button copied into the notification's buffer: at most
// size - 1 bytes cut on a GBK character boundary, then a terminator.
void CopyTipText(const std::string& tip, char* buffer, size_t size);
