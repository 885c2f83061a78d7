// Printing: printer device contexts with their documents and pages, the print dialog and the
// framework's print information. Pages are drawn into the printer DC at the printer's resolution;
// at the end of the document they go to the printer (GTK's print operation), to a PDF file, or,
// headless, to one PNG per page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/controls/common_dialogs.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/platform_export.h"

struct QV_PLATFORM_API DOCINFO {
    int cbSize = sizeof(DOCINFO);
    const char* lpszDocName = nullptr;
    const char* lpszOutput = nullptr;  // a file instead of the printer (.pdf, else PNG pages)
    const char* lpszDatatype = nullptr;
    DWORD fwType = 0;
};
constexpr int SP_ERROR = -1;
constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;

QV_PLATFORM_API int StartDoc(HDC hdc, const DOCINFO* info);
QV_PLATFORM_API int StartPage(HDC hdc);
QV_PLATFORM_API int EndPage(HDC hdc);
QV_PLATFORM_API int EndDoc(HDC hdc);
QV_PLATFORM_API int AbortDoc(HDC hdc);

constexpr DWORD PD_ALLPAGES = 0x0, PD_SELECTION = 0x1, PD_PAGENUMS = 0x2, PD_NOSELECTION = 0x4,
                PD_NOPAGENUMS = 0x8, PD_COLLATE = 0x10, PD_PRINTTOFILE = 0x20, PD_PRINTSETUP = 0x40,
                PD_RETURNDC = 0x100, PD_RETURNDEFAULT = 0x400, PD_USEDEVMODECOPIES = 0x40000,
                PD_DISABLEPRINTTOFILE = 0x80000, PD_HIDEPRINTTOFILE = 0x100000;

struct QV_PLATFORM_API PRINTDLG {
    DWORD lStructSize = sizeof(PRINTDLG);
    HWND hwndOwner = nullptr;
    void* hDevMode = nullptr;   // not used: the printer DC carries its settings
    void* hDevNames = nullptr;  // not used: see qvp::PrinterName
    HDC hDC = nullptr;          // out with PD_RETURNDC; the caller deletes it
    DWORD Flags = 0;
    WORD nFromPage = 0xFFFF, nToPage = 0xFFFF, nMinPage = 0, nMaxPage = 0;
    WORD nCopies = 1;
    HINSTANCE hInstance = nullptr;
    LPARAM lCustData = 0;
};
QV_PLATFORM_API BOOL PrintDlg(PRINTDLG* pd);

// Command ids of the framework's printing.
constexpr UINT ID_FILE_PRINT_SETUP = 0xE106, ID_FILE_PRINT = 0xE107, ID_FILE_PRINT_DIRECT = 0xE108;

namespace qvp {

// A printer's paper and resolution; the printable area lies `margin` pixels inside the paper.
struct QV_PLATFORM_API PrinterSetup {
    std::string name = "Printer";
    int dpi = 150;
    int paper_width = 1240, paper_height = 1754;  // A4 at 150 dpi, device pixels
    int margin = 25;
    int copies = 1;
    std::string to_file;  // GBK path; empty: the printer
    std::shared_ptr<void> native;  // the display's printer settings, when chosen there
};
// The printers the print dialog offers without a display (the first is the default); the
// display's dialog lists the system's own.
QV_PLATFORM_API void SetPrinters(const std::vector<PrinterSetup>& printers);
QV_PLATFORM_API std::vector<PrinterSetup> Printers();
// A printer DC for `setup`; deleted with DeleteDC.
QV_PLATFORM_API HDC CreatePrinterDC(const PrinterSetup& setup);
// The printer's name behind a printer DC, empty for other DCs.
QV_PLATFORM_API std::string PrinterName(HDC hdc);

// What became of a printed document: headless tests read it instead of paper.
struct QV_PLATFORM_API PrintedDocument {
    std::string printer, name;
    int pages = 0, copies = 1;
    bool aborted = false;
    std::vector<std::string> files;  // what was written, in order
};
QV_PLATFORM_API std::vector<PrintedDocument> PrintedDocuments();
QV_PLATFORM_API void ClearPrintedDocuments();

}  // namespace qvp

class QV_PLATFORM_API CPrintDialog : public CCommonDialog {
public:
    explicit CPrintDialog(BOOL print_setup_only,
                          DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                        PD_NOSELECTION,
                          CWnd* parent = nullptr);
    ~CPrintDialog() override;
    INT_PTR DoModal() override;
    // The printer DC the dialog made; whoever asks for it deletes it (CPrintInfo deletes its
    // dialog's), the dialog does not.
    HDC GetPrinterDC() const { return m_pd.hDC; }
    HDC CreatePrinterDC();
    int GetCopies() const { return m_pd.nCopies; }
    BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
    BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
    BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
    int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
    int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }
    std::string GetDeviceName() const { return qvp::PrinterName(m_pd.hDC); }
    PRINTDLG m_pd;
};

// What the framework's print loop knows of a print job.
class QV_PLATFORM_API CPrintInfo {
public:
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;
    void SetMinPage(UINT page) { m_pPD->m_pd.nMinPage = static_cast<WORD>(page); }
    void SetMaxPage(UINT page) { m_pPD->m_pd.nMaxPage = static_cast<WORD>(page); }
    UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
    UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
    UINT GetFromPage() const;
    UINT GetToPage() const;
    UINT GetOffsetPage() const { return 0; }

    CPrintDialog* m_pPD;
    BOOL m_bDocObject = FALSE;
    BOOL m_bDirect = FALSE;  // no dialog: the default printer
    BOOL m_bPreview = FALSE;
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 1;
    std::string m_strPageDesc;
    void* m_lpUserData = nullptr;
    CRect m_rectDraw;  // the page's printable area, logical units
};
