// CInPlaceEdit: the single-line editor a grid cell opens over itself. It grows with its text,
// lets arrow keys end the edit when typing opened it, and reports the result to its owner (the
// grid) with the end-of-edit notification. The object deletes itself once its window is
// destroyed. UI thread only.
#pragma once

#include <string>

#include "controls/controls_export.h"
#include "platform/controls/afx_controls.h"

class QV_CONTROLS_API CInPlaceEdit : public CEdit {
public:
    // The editor's control id on the grid.
    static constexpr UINT kControlId = 8;

    // Creates the window at once over `rect` (grid client co-ordinates) with `style` (the
    // alignment) and the first character that started the edit (VK_LBUTTON for a click).
    // Without a window the object stays windowless: use Open, which never leaves one behind.
    CInPlaceEdit(CWnd* parent, const CRect& rect, DWORD style, UINT control_id, int row, int col,
                 std::string initial_text, UINT first_char);

    // The editor, or null when its window could not be made (the object is then deleted).
    static CInPlaceEdit* Open(CWnd* parent, const CRect& rect, DWORD style, UINT control_id, int row, int col,
                              std::string initial_text, UINT first_char);

    // What a cell's Edit does: with `open` an editor still open, the character goes to it and
    // it stays in charge; otherwise a new editor over `rect`, aligned as `format` (DT_RIGHT,
    // DT_CENTER, else left). The editor in charge, or null when none could be made.
    static CInPlaceEdit* OpenOrForward(CWnd* grid, CWnd* open, DWORD format, const CRect& rect, UINT control_id,
                                       int row, int col, const char* text, UINT first_char);

    // Whether `wnd` is an editor whose window is still open. A cell keeps its editor's pointer
    // until the grid tells it the edit ended; this answers without touching a deleted editor.
    static bool IsOpen(const CWnd* wnd);

    // Sends the end-of-edit notification with the text and the closing key, then closes the
    // window, which deletes the object. A nested call (from the notification's handler) does
    // nothing.
    void EndEdit();

    BOOL PreTranslateMessage(MSG* msg) override;

    int GetRow() const { return m_nRow; }
    int GetColumn() const { return m_nColumn; }
    UINT GetLastChar() const { return m_nLastChar; }
    const CRect& GetEditRect() const { return m_Rect; }

protected:
    ~CInPlaceEdit() override = default;

    void PostNcDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnKillFocus(CWnd* next) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;

private:
    // Leaves the edit by giving the focus back to the grid, which ends it through the focus loss.
    void LeaveWith(UINT key);
    void GrowToText();
    void SendEndNotification(const std::string& text);

    std::string m_sInitText;
    int m_nRow;
    int m_nColumn;
    UINT m_nLastChar = 0;  // the key that ended the edit; 0 for a focus loss
    BOOL m_bExitOnArrows;  // FALSE when a click opened the edit
    CRect m_Rect;          // grid client co-ordinates, widened as the text grows
};
