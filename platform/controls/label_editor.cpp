// The in-place label editor shared by the list and tree views.
#include "platform/controls/label_editor_internal.h"

#include "platform/controls/control_base.h"

namespace qvp::label_editor {

// Window properties carry the owner and the end callback, because the window procedure is given
// nothing but the editor's handle.
inline constexpr const char* kOwnerProp = "qv.label.owner";
inline constexpr const char* kEndProp = "qv.label.end";

LRESULT EditorProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND owner = reinterpret_cast<HWND>(GetProp(edit, kOwnerProp));
    auto end = reinterpret_cast<LabelEditEnd>(GetProp(edit, kEndProp));
    switch (message) {
        case WM_GETDLGCODE:
            // Asks for all keys, so that a dialog's keyboard handling does not take Return and
            // Escape first.
            return EditProc(edit, message, wparam, lparam) | DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (end && (wparam == VK_RETURN || wparam == VK_ESCAPE)) {
                // Return ends the edit with true, Escape with false.
                end(owner, edit, wparam == VK_RETURN);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wparam == '\r' || wparam == 0x1B)
                return 0;
            break;
        case WM_KILLFOCUS: {
            // The default handling runs first, because the callback may destroy the editor.
            LRESULT r = EditProc(edit, message, wparam, lparam);
            if (end)
                end(owner, edit, true);
            return r;
        }
        case WM_NCDESTROY:
            RemoveProp(edit, kOwnerProp);
            RemoveProp(edit, kEndProp);
            break;
        default:
            break;
    }
    return EditProc(edit, message, wparam, lparam);
}

}  // namespace qvp::label_editor

namespace qvp {

HWND CreateLabelEditor(HWND owner, const RECT& rect, const std::string& text, HFONT font, LabelEditEnd end) {
    HWND edit =
        CreateWindowEx(0, WC_EDIT, text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, rect.left, rect.top,
                       rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, nullptr, nullptr);
    if (!edit)
        return nullptr;
    SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Both properties are set before the procedure is replaced, so EditorProc finds them from its
    // first message. The window is created without WS_VISIBLE, so showing it is up to the caller.
    SetProp(edit, label_editor::kOwnerProp, reinterpret_cast<HANDLE>(owner));
    SetProp(edit, label_editor::kEndProp, reinterpret_cast<HANDLE>(end));
    SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&label_editor::EditorProc));
    SendMessage(edit, EM_SETSEL, 0, -1);
    return edit;
}

void DestroyLabelEditor(HWND owner, UINT_PTR armTimer, HWND& editor) {
    KillTimer(owner, armTimer);
    if (editor) {
        HWND edit = editor;
        // The owner's handle is cleared before the window is destroyed: destroying a focused
        // editor sends WM_KILLFOCUS, which calls the end callback again, and a nested call here
        // then finds nothing left to destroy.
        editor = nullptr;
        DestroyWindow(edit);
    }
}

}  // namespace qvp
