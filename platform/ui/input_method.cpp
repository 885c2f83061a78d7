// The input contexts: one per window, holding its composition and candidate forms. The place
// goes to the backend in the top-level's backing-store coordinates, as the native window shows
// that store whole.
#include "platform/ui/input_method.h"

#include "platform/ui/internal/backend.h"
#include "platform/ui/internal/window_impl.h"

namespace qvp::ui {

namespace {

Window* InputMethodWindowOf(HIMC context) {
    return context ? Own(reinterpret_cast<HWND>(context)) : nullptr;
}

// The area the candidates keep clear of, in client coordinates: the candidate form's, else the
// composition's position; false when neither was set.
bool InputMethodArea(const Window& w, RECT& area) {
    const CANDIDATEFORM& c = w.ime_candidate;
    if (c.dwStyle == CFS_EXCLUDE) {
        area = c.rcArea;
        return true;
    }
    const POINT* at = nullptr;
    if (c.dwStyle == CFS_CANDIDATEPOS)
        at = &c.ptCurrentPos;
    else if (w.ime_composition.dwStyle & (CFS_POINT | CFS_FORCE_POSITION | CFS_RECT))
        at = &w.ime_composition.ptCurrentPos;
    if (!at)
        return false;
    area = RECT{at->x, at->y, at->x, at->y};
    return true;
}

}  // namespace

void TellInputMethodPlace(HWND hwnd) {
    Window* w = hwnd ? Own(hwnd) : nullptr;
    RECT area;
    if (!w || GetFocus() != hwnd || !InputMethodArea(*w, area))
        return;
    Window* root = RootOf(w);
    CPoint origin = StoreOrigin(*w) + w->client.TopLeft();
    RECT in_store{area.left + origin.x, area.top + origin.y, area.right + origin.x, area.bottom + origin.y};
    CurrentBackend().InputMethodPlace(root->handle, in_store);
}

}  // namespace qvp::ui

HIMC ImmGetContext(HWND hwnd) {
    return hwnd && qvp::ui::Own(hwnd) ? reinterpret_cast<HIMC>(hwnd) : nullptr;
}

BOOL ImmReleaseContext(HWND hwnd, HIMC context) {
    return hwnd && reinterpret_cast<HWND>(context) == hwnd;
}

BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form) {
    qvp::ui::Window* w = qvp::ui::InputMethodWindowOf(context);
    if (!w || !form)
        return FALSE;
    w->ime_composition = *form;
    qvp::ui::TellInputMethodPlace(w->handle);
    return TRUE;
}

BOOL ImmGetCompositionWindow(HIMC context, COMPOSITIONFORM* form) {
    qvp::ui::Window* w = qvp::ui::InputMethodWindowOf(context);
    if (!w || !form)
        return FALSE;
    *form = w->ime_composition;
    return TRUE;
}

BOOL ImmSetCandidateWindow(HIMC context, const CANDIDATEFORM* form) {
    qvp::ui::Window* w = qvp::ui::InputMethodWindowOf(context);
    if (!w || !form || form->dwIndex != 0)
        return FALSE;
    w->ime_candidate = *form;
    qvp::ui::TellInputMethodPlace(w->handle);
    return TRUE;
}

BOOL ImmGetCandidateWindow(HIMC context, DWORD index, CANDIDATEFORM* form) {
    qvp::ui::Window* w = qvp::ui::InputMethodWindowOf(context);
    if (!w || !form || index != 0)
        return FALSE;
    *form = w->ime_candidate;
    return TRUE;
}
