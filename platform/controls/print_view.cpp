// The view's print loop: the print dialog, the document, and each page of the chosen range drawn
// through OnPrepareDC and OnPrint.
#include <cstdlib>

#include "platform/afx/frame_wnd.h"
#include "platform/afx/view.h"
#include "platform/afx/win_app.h"
#include "platform/controls/dialog.h"
#include "platform/controls/print.h"

namespace {

// Whether the page's printable area has room for one line of the DC's font. A view that fills
// pages line by line would otherwise never finish a document on such paper.
bool PrintPageHoldsALine(CDC* dc, const CRect& page) {
    TEXTMETRIC tm{};
    if (!GetTextMetrics(dc->m_hDC, &tm) || tm.tmHeight <= 0)
        return true;
    return std::abs(page.Height()) >= tm.tmHeight && std::abs(page.Width()) > 0;
}

// The document's name: the application's title, else the first window text up the parents.
std::string PrintDocumentName(CWnd* view) {
    if (CWinApp* app = AfxGetApp(); app && app->m_pszAppName && *app->m_pszAppName)
        return app->m_pszAppName;
    for (CWnd* w = view; w; w = w->GetParent()) {
        char text[256] = {};
        GetWindowText(w->m_hWnd, text, sizeof text);
        if (*text)
            return text;
    }
    return std::string();
}

}  // namespace

void CView::OnPrepareDC(CDC*, CPrintInfo* info) {
    // Without a page count only the first page prints, unless a view says more.
    if (info)
        info->m_bContinuePrinting = info->GetMaxPage() != 0xFFFF || info->m_nCurPage == 1;
}

BOOL CView::OnPreparePrinting(CPrintInfo* info) {
    return DoPreparePrinting(info);
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

void CView::OnPrint(CDC* dc, CPrintInfo*) {
    OnDraw(dc);
}

BOOL CView::DoPreparePrinting(CPrintInfo* info) {
    CPrintDialog* pd = info->m_pPD;
    pd->m_hWndParent = m_hWnd;
    pd->m_pd.nMinPage = static_cast<WORD>(info->GetMinPage());
    pd->m_pd.nMaxPage = static_cast<WORD>(info->GetMaxPage());
    if (info->m_bDirect) {
        pd->m_pd.Flags |= PD_RETURNDEFAULT;
        pd->m_pd.hwndOwner = m_hWnd;
        return PrintDlg(&pd->m_pd) && pd->m_pd.hDC != nullptr;
    }
    return pd->DoModal() == IDOK && pd->m_pd.hDC != nullptr;
}

void CView::OnFilePrint() {
    CPrintInfo info;
    if (!OnPreparePrinting(&info) || !info.m_pPD->m_pd.hDC)
        return;
    HDC hdc = info.m_pPD->m_pd.hDC;
    CDC dc;
    dc.Attach(hdc);
    const std::string name = PrintDocumentName(this);
    DOCINFO doc;
    doc.lpszDocName = name.c_str();
    OnBeginPrinting(&dc, &info);
    bool failed = StartDoc(hdc, &doc) <= 0;
    const UINT from = info.GetFromPage(), to = info.GetToPage();
    for (info.m_nCurPage = from; !failed && info.m_nCurPage <= to; ++info.m_nCurPage) {
        OnPrepareDC(&dc, &info);
        if (!info.m_bContinuePrinting)
            break;
        info.m_rectDraw = CRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
        dc.DPtoLP(&info.m_rectDraw);
        if (!PrintPageHoldsALine(&dc, info.m_rectDraw)) {
            AfxMessageBox("纸张太小，一页放不下一行文字，打印已取消。", MB_OK | MB_ICONEXCLAMATION);
            failed = true;
            break;
        }
        if (StartPage(hdc) <= 0) {
            failed = true;
            break;
        }
        OnPrint(&dc, &info);
        failed = EndPage(hdc) <= 0;
        if (info.m_nCurPage == 0xFFFF)
            break;
    }
    OnEndPrinting(&dc, &info);
    if (failed)
        AbortDoc(hdc);
    else
        EndDoc(hdc);
    dc.Detach();
}
