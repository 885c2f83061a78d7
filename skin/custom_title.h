// The caption theme's exported object: a window handed to SubClassWnd gets the system's own
// non-client area (border, caption strip, system-menu icon, menu bar, quick buttons, caption
// buttons, title and tool row). UI thread only: the object, its window and its calls belong to
// the thread that subclasses the first themed window.
#pragma once

#include <memory>
#include <string>

#include "platform/gfx/types.h"
#include "skin/skin_export.h"

class CWnd;
class CMenu;
class CBitmap;
class MXCustomNC;

enum WTitleTheme : int { WTitleTheme0 = 0, WTitleTheme1 = 1, WTitleTheme2 = 2, WTitleTheme3 = 3 };

class QV_SKIN_API CCustomTitle {
public:
    CCustomTitle();
    explicit CCustomTitle(WTitleTheme theme);
    // Copies share one engine; the last owner deletes it.
    CCustomTitle(const CCustomTitle& other);
    CCustomTitle& operator=(const CCustomTitle& other);
    virtual ~CCustomTitle();

    // The theme of objects constructed afterwards.
    static void SetDefaultTheme(WTitleTheme theme);
    static WTitleTheme m_wThemeDefault;

    // 1 when the window is themed; 0 for no window, a missing part, or a call from a thread other
    // than the one whose windows are themed (the window is then left as it was).
    int SubClassWnd(CWnd* window, int keepMenu, int refreshTimer);
    int IsSubClassed() const;
    int RefreshFrame();

    int SetMenu(CMenu* menu);
    CMenu* GetMenu();

    int GetQuickButtonCount();
    int AddQuickButton(UINT id, const std::string& text, const std::string& tip, const char* imageFile);
    int DeleteQuickButton(int index);
    void RemoveAllQuickButtons();

    int SetControlBtnsBitmap(CBitmap* bitmap);
    int SetSysmenuIcon(HICON icon);
    int SetSysmenuBitmap(CBitmap* bitmap);
    int SetQuickBarBreakImage(CBitmap* bitmap, COLORREF mask);
    int SetMenuBarBreakImage(CBitmap* bitmap, COLORREF mask);
    int SetMenuBarDownBitmap(CBitmap* bitmap);
    int SetToolBarBkImage(CBitmap* bitmap, int mode);

    int GetToolButtonCount();
    int AddToolButton(UINT id, const std::string& text, const std::string& tip, const char* imageFile);
    void RemoveAllToolButtons();
    int IsToolButtonChecked(UINT id);
    void CheckToolButton(UINT id);

    void ShowTitle(int show);

    // The engine behind this object (the caption parts, for the library's own callers).
    MXCustomNC* Engine() const { return m_pEngine.get(); }

private:
    std::shared_ptr<MXCustomNC> m_pEngine;
};
