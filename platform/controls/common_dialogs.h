// The common dialogs: file open and save (filters, multiple selection, default extension,
// overwrite prompt), colour and font. With the GTK backend they are GTK's own dialogs; headless
// they wait for the test driver's script to answer them (AnswerCommonDialog). File names come
// back in GBK: a chosen name that GBK cannot hold is refused with a message box and the dialog
// asks again, since any stand-in for it would name another file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/afx/wnd.h"
#include "platform/controls/dialog.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/platform_export.h"

constexpr DWORD OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                OFN_ALLOWMULTISELECT = 0x200, OFN_EXTENSIONDIFFERENT = 0x400, OFN_PATHMUSTEXIST = 0x800,
                OFN_FILEMUSTEXIST = 0x1000, OFN_CREATEPROMPT = 0x2000, OFN_NOREADONLYRETURN = 0x8000,
                OFN_EXPLORER = 0x80000, OFN_ENABLESIZING = 0x800000;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003, CDERR_GENERALCODES = 0;
constexpr DWORD CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_PREVENTFULLOPEN = 0x4, CC_SOLIDCOLOR = 0x80,
                CC_ANYCOLOR = 0x100;
constexpr DWORD CF_SCREENFONTS = 0x1, CF_PRINTERFONTS = 0x2, CF_BOTH = 0x3, CF_INITTOLOGFONTSTRUCT = 0x40,
                CF_EFFECTS = 0x100, CF_FORCEFONTEXIST = 0x10000, CF_NOVERTFONTS = 0x1000000;

struct QV_PLATFORM_API OPENFILENAME {
    DWORD lStructSize = sizeof(OPENFILENAME);
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    // Pairs of "description\0patterns\0", ended by an empty one; patterns split by ';'.
    const char* lpstrFilter = nullptr;
    char* lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 1;  // from 1
    // In: the first name; out: the path, or with several files the folder, each name, then "\0".
    char* lpstrFile = nullptr;
    DWORD nMaxFile = 0;
    char* lpstrFileTitle = nullptr;
    DWORD nMaxFileTitle = 0;
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    const char* lpstrDefExt = nullptr;
    LPARAM lCustData = 0;
};

struct QV_PLATFORM_API CHOOSECOLOR {
    DWORD lStructSize = sizeof(CHOOSECOLOR);
    HWND hwndOwner = nullptr;
    HWND hInstance = nullptr;
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr;  // 16 entries
    DWORD Flags = 0;
    LPARAM lCustData = 0;
};

struct QV_PLATFORM_API CHOOSEFONT {
    DWORD lStructSize = sizeof(CHOOSEFONT);
    HWND hwndOwner = nullptr;
    HDC hDC = nullptr;
    LOGFONTA* lpLogFont = nullptr;
    int iPointSize = 0;  // tenths of a point
    DWORD Flags = 0;
    COLORREF rgbColors = 0;
    LPARAM lCustData = 0;
};

QV_PLATFORM_API BOOL GetOpenFileName(OPENFILENAME* ofn);
QV_PLATFORM_API BOOL GetSaveFileName(OPENFILENAME* ofn);
QV_PLATFORM_API BOOL ChooseColor(CHOOSECOLOR* cc);
QV_PLATFORM_API BOOL ChooseFont(CHOOSEFONT* cf);
// Why the last common dialog failed (0 when it was cancelled).
QV_PLATFORM_API DWORD CommDlgExtendedError();

namespace qvp {

enum class CommonDialogKind { None, Open, Save, Color, Font, Print };

// How a person (or the test script) answers a common dialog.
struct QV_PLATFORM_API CommonDialogAnswer {
    bool ok = true;
    std::vector<std::string> paths;  // GBK; several only where multiple selection is allowed
    // The names as the file system spells them (UTF-8), as the display's dialog answers; taken
    // before `paths` when present, each only if GBK can hold it.
    std::vector<std::string> native_paths;
    int filter_index = 0;            // from 1; 0 keeps the dialog's
    COLORREF color = 0;
    LOGFONTA font;
    int point_size10 = 0;
    // Print dialog: the printer (empty: the default), copies, the page range from 1 (0 and 0:
    // all pages), the selection only, and a file the pages go to instead of the printer.
    std::string printer;
    int copies = 1;
    int from_page = 0, to_page = 0;
    bool selection = false;
    std::string print_to_file;
    std::shared_ptr<void> native_print_settings;  // the display's settings of the chosen printer
};

// The common dialog waiting on this thread: its kind, title and filter patterns in order.
struct QV_PLATFORM_API CommonDialogQuestion {
    CommonDialogKind kind = CommonDialogKind::None;
    std::string title;
    std::vector<std::string> filters;
    std::string initial;
    bool multiple = false;
    // Print dialog: the pages the document has, whether a range or the selection may be asked for.
    int min_page = 0, max_page = 0;
    bool page_numbers = false, selection = false, print_to_file = false;
};
QV_PLATFORM_API CommonDialogQuestion ActiveCommonDialog();
// Answers the waiting dialog; false when none waits.
QV_PLATFORM_API bool AnswerCommonDialog(const CommonDialogAnswer& answer);
// The display's dialog widget (GtkWidget*) while one is shown with the GTK backend, else null.
QV_PLATFORM_API void* ActiveCommonDialogWidget();

}  // namespace qvp

class QV_PLATFORM_API CCommonDialog : public CWnd {
public:
    explicit CCommonDialog(CWnd* parent) : m_hWndParent(parent ? parent->GetSafeHwnd() : nullptr) {}
    virtual INT_PTR DoModal() = 0;
    // A handle, as CDialog keeps its parent: a wrapper FromHandle made goes at idle time.
    HWND m_hWndParent;
};

// While DoModal runs the dialog has a window of its own, owned by the parent: its caption shows
// the title and its face the folder, the name and the file type asked about. Headless it is
// shown; on the display it stays hidden behind the display's own chooser. OnInitDialog runs
// once the window exists, before the question is asked; closing the window cancels.
class QV_PLATFORM_API CFileDialog : public CCommonDialog {
public:
    // `filter` is "description|patterns|...||".
    CFileDialog(BOOL open, const char* default_ext = nullptr, const char* file_name = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);
    ~CFileDialog() override;
    INT_PTR DoModal() override;
    // TRUE: the default focus handling applies.
    virtual BOOL OnInitDialog();
    std::string GetPathName() const;
    std::string GetFileName() const;
    std::string GetFileExt() const;
    std::string GetFileTitle() const;
    std::string GetFolderPath() const;
    // The chosen files, each a full path.
    std::vector<std::string> GetPathNames() const;

    OPENFILENAME m_ofn;

protected:
    void OnPaint() override;
    void OnClose() override;

private:
    BOOL open_;
    std::string filter_, default_ext_, title_;
    std::vector<char> file_buffer_;
};

class QV_PLATFORM_API CColorDialog : public CCommonDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    CHOOSECOLOR m_cc;

private:
    COLORREF custom_[16] = {};
};

class QV_PLATFORM_API CFontDialog : public CCommonDialog {
public:
    explicit CFontDialog(const LOGFONTA* initial = nullptr, DWORD flags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC* printer = nullptr, CWnd* parent = nullptr);
    INT_PTR DoModal() override;
    void GetCurrentFont(LOGFONTA* font) const { *font = m_lf; }
    std::string GetFaceName() const { return m_lf.lfFaceName; }
    int GetSize() const { return m_cf.iPointSize; }
    COLORREF GetColor() const { return m_cf.rgbColors; }
    BOOL IsBold() const { return m_lf.lfWeight >= FW_BOLD; }
    BOOL IsItalic() const { return m_lf.lfItalic; }
    CHOOSEFONT m_cf;
    LOGFONTA m_lf;
};
