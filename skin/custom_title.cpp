// The exported caption object: every operation forwards to the engine it shares with its copies.
#include "skin/custom_title.h"

#include "platform/afx/wnd.h"
#include "platform/controls/menu.h"
#include "platform/gfx/gdi.h"
#include "skin/internal/mx_custom_nc.h"

// Guards the caption's engine behind plain calls: arguments are checked here, and the work goes to
// the engine or to one of its parts. Setters return 0 for a missing or unreadable argument before
// anything in the engine changes. Changes to the quick buttons are followed by a new Layout.
// Several bitmap setters detach the handle from the caller's CBitmap, which is empty after a
// successful call. This default is a constant initializer, so it is already set when constructors
// of global objects run.
WTitleTheme CCustomTitle::m_wThemeDefault = WTitleTheme0;

namespace {

// A copy of the caller's bitmap that stays readable after the caller's object goes; null when
// the bitmap holds no readable picture.
HBITMAP CustomTitleReadBitmap(CBitmap* bitmap) {
    if (!bitmap || !bitmap->m_hObject)
        return nullptr;
    BITMAP info{};
    // A handle that isn't a bitmap and a picture without width or height both end as null, so
    // callers need only one test.
    if (!GetObject(bitmap->m_hObject, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return nullptr;
    return static_cast<HBITMAP>(bitmap->m_hObject);
}

}  // namespace

// The default theme is read once, here; an engine that already exists keeps the theme it was built
// with.
CCustomTitle::CCustomTitle() : m_pEngine(std::make_shared<MXCustomNC>(m_wThemeDefault)) {}

CCustomTitle::CCustomTitle(WTitleTheme theme) : m_pEngine(std::make_shared<MXCustomNC>(theme)) {}

CCustomTitle::CCustomTitle(const CCustomTitle& other) = default;

// Assignment drops this object's hold on its former engine, which is destroyed if no other copy
// shares it.
CCustomTitle& CCustomTitle::operator=(const CCustomTitle& other) = default;

CCustomTitle::~CCustomTitle() = default;

void CCustomTitle::SetDefaultTheme(WTitleTheme theme) {
    m_wThemeDefault = theme;
}

int CCustomTitle::SubClassWnd(CWnd* window, int keepMenu, int refreshTimer) {
    return m_pEngine->SubClassWnd(window, keepMenu, refreshTimer);
}

int CCustomTitle::IsSubClassed() const {
    return m_pEngine->IsSubClassed();
}

int CCustomTitle::RefreshFrame() {
    return m_pEngine->RefreshFrame();
}

int CCustomTitle::SetMenu(CMenu* menu) {
    // Null is refused, so this call can't be used to remove the menu.
    if (!menu)
        return 0;
    return m_pEngine->SetMenu(menu->m_hMenu);
}

CMenu* CCustomTitle::GetMenu() {
    HMENU menu = m_pEngine->m_menuBar.GetMenu();
    // FromHandle can return a temporary wrapper, so callers should use the pointer at once and not
    // store it.
    return menu ? CMenu::FromHandle(menu) : nullptr;
}

int CCustomTitle::GetQuickButtonCount() {
    return m_pEngine->m_quickBar.Count();
}

int CCustomTitle::AddQuickButton(UINT id, const std::string& text, const std::string& tip, const char* imageFile) {
    const int index = m_pEngine->m_quickBar.Add(id, text, tip, imageFile);
    // A negative index means nothing was added, so the layout is left alone.
    if (index >= 0)
        m_pEngine->Layout();
    return index;
}

int CCustomTitle::DeleteQuickButton(int index) {
    // Layout runs only after a real deletion; an index the bar refuses returns 0 with the caption
    // unchanged.
    if (!m_pEngine->m_quickBar.Delete(index))
        return 0;
    m_pEngine->Layout();
    return 1;
}

void CCustomTitle::RemoveAllQuickButtons() {
    m_pEngine->m_quickBar.RemoveAll();
    m_pEngine->Layout();
}

int CCustomTitle::SetControlBtnsBitmap(CBitmap* bitmap) {
    // The new strip is read before the old one goes: an unreadable one changes nothing.
    HBITMAP strip = CustomTitleReadBitmap(bitmap);
    if (!strip)
        return 0;
    return m_pEngine->m_buttons.TakeBitmap(strip);
}

int CCustomTitle::SetSysmenuIcon(HICON icon) {
    // CNIcon::SetIcon would take null as a request to clear the icon; here null is refused and the
    // current image stays.
    if (!icon)
        return 0;
    m_pEngine->m_icon.SetIcon(icon);
    return 1;
}

int CCustomTitle::SetSysmenuBitmap(CBitmap* bitmap) {
    HBITMAP picture = CustomTitleReadBitmap(bitmap);
    if (!picture)
        return 0;
    // Detach keeps the caller's CBitmap from deleting the handle that the icon now uses. It comes
    // after the check, so on failure the caller's object still holds its bitmap.
    m_pEngine->m_icon.SetBitmap(static_cast<HBITMAP>(bitmap->Detach()));
    return 1;
}

int CCustomTitle::SetQuickBarBreakImage(CBitmap* bitmap, COLORREF mask) {
    HBITMAP images = CustomTitleReadBitmap(bitmap);
    return images ? m_pEngine->m_quickBar.SetOverflowImages(images, mask) : 0;
}

int CCustomTitle::SetMenuBarBreakImage(CBitmap* bitmap, COLORREF mask) {
    HBITMAP images = CustomTitleReadBitmap(bitmap);
    return images ? m_pEngine->m_menuBar.SetOverflowImages(images, mask) : 0;
}

int CCustomTitle::SetMenuBarDownBitmap(CBitmap* bitmap) {
    // Only the presence of a handle is tested here, not whether its picture can be read as in the
    // other bitmap setters.
    if (!bitmap || !bitmap->m_hObject)
        return 0;
    m_pEngine->m_menuBar.SetDownBitmap(static_cast<HBITMAP>(bitmap->Detach()), true);
    return 1;
}

int CCustomTitle::SetToolBarBkImage(CBitmap* bitmap, int mode) {
    // The new picture is read before the old one goes: an unreadable one changes nothing.
    if (!CustomTitleReadBitmap(bitmap))
        return 0;
    m_pEngine->m_toolBar.SetBackground(static_cast<HBITMAP>(bitmap->Detach()), mode);
    // Layout and repaint need a themed window; before SubClassWnd the picture is just stored.
    if (m_pEngine->IsSubClassed()) {
        m_pEngine->Layout();
        m_pEngine->RefreshFrame();
    }
    return 1;
}

int CCustomTitle::GetToolButtonCount() {
    return m_pEngine->m_toolBar.Count();
}

int CCustomTitle::AddToolButton(UINT id, const std::string& text, const std::string& tip, const char* imageFile) {
    const int index = m_pEngine->m_toolBar.Add(id, text, tip, imageFile);
    if (index >= 0)
        m_pEngine->Layout();
    return index;
}

void CCustomTitle::RemoveAllToolButtons() {
    m_pEngine->m_toolBar.RemoveAll();
}

int CCustomTitle::IsToolButtonChecked(UINT id) {
    return m_pEngine->m_toolBar.IsChecked(id);
}

void CCustomTitle::CheckToolButton(UINT id) {
    // Repaints the tool row's whole bounding rectangle, and only when Check reports a nonzero
    // result.
    if (m_pEngine->m_toolBar.Check(id))
        m_pEngine->RepaintPart(m_pEngine->m_toolBar.BoundingRect());
}

void CCustomTitle::ShowTitle(int show) {
    m_pEngine->ShowTitle(show);
}
