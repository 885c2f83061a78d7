// CQVWebDialog and QV_ShowWebDialog.
#include "views/browser/web_dialog.h"

#include <cstdio>

#include "platform/gfx/gdi.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/system_parameters.h"
#include "util/install_paths.h"
#include "util/logon_info.h"
#include "views/browser/qv_browser.h"
#include "views/browser/web_address.h"

namespace {

enum : int { kMaxButton = 6001, kStripHeight = 25, kBorder = 4 };
// A COLORREF holds its bytes as 0x00BBGGRR, so this is a red (red 0xE6, green 0, blue 2).
constexpr COLORREF kFrameColour = 0x0200E6;
constexpr COLORREF kNoTransparentColour = 0xFFFFFFFF;

int g_open = 0;  // web dialogs alive; UI thread only

// Built on first use and kept until the program ends, so the constructor and CreateIndirect can
// both refer to the same template. Its size is only a start: QV_ShowWebDialog sets the real one.
const qvp::DialogTemplate& WebDialogTemplate() {
    static const qvp::DialogTemplate t = [] {
        qvp::DialogTemplate d;
        d.style = WS_POPUP | WS_CLIPCHILDREN;
        d.cx = 302;
        d.cy = 198;
        d.items = {
            {WC_BUTTON, "X", IDCANCEL, BS_OWNERDRAW, 0, 271, 7, 24, 14},
            {WC_BUTTON, "口", kMaxButton, BS_OWNERDRAW, 0, 241, 7, 24, 14},
        };
        return d;
    }();
    return t;
}

}  // namespace

CQVWebDialog::CQVWebDialog(CWnd* parent) : CDialog(&WebDialogTemplate(), parent) {
    // The count follows the object, not its window, so a dialog whose window could not be created
    // is counted until it is deleted.
    ++g_open;
}

CQVWebDialog::~CQVWebDialog() {
    --g_open;
}

int CQVWebDialog::OpenCount() {
    return g_open;
}

BOOL CQVWebDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pView = static_cast<CQVBrowser*>(RUNTIME_CLASS(CQVBrowser)->CreateObject());
    if (!m_pView)
        return FALSE;
    m_pView->SetClassName("CQVBrowser");
    m_pView->ShowCaption(FALSE);  // the dialog's strip is its caption
    CRect client;
    GetClientRect(&client);
    if (!m_pView->Create(nullptr, "", WS_CHILD | WS_VISIBLE, client, this, kBrowserControlId)) {
        m_pView = nullptr;  // a view whose window failed frees itself
        return TRUE;
    }
    m_pView->OnInitialUpdate();
    if (!m_strUrl.empty()) {
        CQVParamSet params;
        params.Add(new TQVParam<std::string, QVPT_URL>(m_strUrl));
        // Any post value other than 0 asks for the form post (mode 2), 0 for a plain GET (mode 1).
        params.Add(new TQVParam<uint8_t, QVPT_MODE>(m_nPost ? 2 : 1));
        m_pView->ChangeParam(nullptr, params);
    }
    m_pView->ShowWindow(SW_SHOW);
    m_btnMax.SubclassWindow(::GetDlgItem(m_hWnd, kMaxButton));
    m_btnExit.SubclassWindow(::GetDlgItem(m_hWnd, IDCANCEL));
    const std::string res = QV_SysFile("res/");
    m_btnMax.SetBitmap((res + "max.bmp").c_str(), 1, 2, 0, 1, 1, kNoTransparentColour);
    m_btnMax.SetToolTipText("最大化");
    m_btnMax.ShowWindow(SW_SHOW);
    m_btnExit.SetBitmap((res + "exit.bmp").c_str(), 1, 2, 0, 1, 1, kNoTransparentColour);
    m_btnExit.SetToolTipText("关闭");
    return TRUE;
}

BOOL CQVWebDialog::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kMaxButton) {
        ShowWindow(IsZoomed() ? SW_RESTORE : SW_MAXIMIZE);
        return TRUE;
    }
    if (LOWORD(wparam) == IDCANCEL) {
        // PostNcDestroy deletes the object during this call, so no member may be touched after it.
        // The stock cancel handling ends in EndDialog, which only hides a modeless dialog.
        DestroyWindow();  // modeless: closing ends it
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

void CQVWebDialog::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // Sizes can arrive before OnInitDialog has made the view or attached the buttons, hence both
    // checks. At 800 by 600 the view gets 792 by 571 at (4, 25), and the buttons sit at x 772 and
    // 750.
    if (m_pView && m_pView->GetSafeHwnd())
        m_pView->MoveWindow(kBorder, kStripHeight, cx - 2 * kBorder, cy - kStripHeight - kBorder);
    if (m_btnExit.GetSafeHwnd()) {
        m_btnExit.MoveWindow(cx - 28, 3, 18, 18);
        m_btnMax.MoveWindow(cx - 28 - 22, 3, 18, 18);
    }
}

void CQVWebDialog::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    CBrush frame(kFrameColour);
    {
        // Only the strip and three borders are painted; the middle belongs to the view, and
        // WS_CLIPCHILDREN keeps this painting off the child windows.
        CRect part(0, 0, r.right, kStripHeight);
        dc.FillRect(&part, &frame);
    }
    {
        CRect part(0, kStripHeight, kBorder, r.bottom);
        dc.FillRect(&part, &frame);
    }
    {
        CRect part(r.right - kBorder, kStripHeight, r.right, r.bottom);
        dc.FillRect(&part, &frame);
    }
    {
        CRect part(0, r.bottom - kBorder, r.right, r.bottom);
        dc.FillRect(&part, &frame);
    }
}

void CQVWebDialog::OnLButtonDown(UINT flags, CPoint pt) {
    // The popup has no system caption, so a press on the frame is passed on as one on a caption,
    // which lets the system drag the dialog.
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
    CDialog::OnLButtonDown(flags, pt);
}

void CQVWebDialog::PostNcDestroy() {
    // The dialog owns itself from here on, so it must be created with new and nobody may keep a
    // pointer past its window's end.
    delete this;
}

void QV_ShowWebDialog(CWnd* parent, const std::string& address, int post, std::string title, int width, int height) {
    if (CQVWebDialog::OpenCount() >= CQVWebDialog::kMaxOpen) {
        std::fprintf(stderr, "browser: %d web dialogs are open, no more opens\n", CQVWebDialog::kMaxOpen);
        return;
    }
    _tag_LogonInfo logon;
    QV_GetLogonInfo(logon);
    auto* dialog = new CQVWebDialog(parent);
    // The address and post flag must be set before CreateIndirect, because OnInitDialog runs
    // inside that call and loads the page from them.
    dialog->m_strUrl = qvweb::FillLogon(address, logon.rememberedUser, qvweb::ConfiguredOrigins());
    dialog->m_nPost = post;
    dialog->m_strTitle = std::move(title);
    if (!dialog->CreateIndirect(&WebDialogTemplate(), parent)) {
        delete dialog;
        return;
    }
    // This resize also brings the OnSize that lays out the view and the buttons, which exist by
    // now.
    dialog->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // Centred on the screen's work area, as a dialog without an owner would be.
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // In a work area 1920 wide starting at 0, a dialog 800 wide goes to x 560. The template is not
    // WS_VISIBLE, so the sizing and moving stay unseen until ShowWindow.
    dialog->SetWindowPos(nullptr, work.left + (work.right - work.left - width) / 2,
                         work.top + (work.bottom - work.top - height) / 2, 0, 0,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    dialog->ShowWindow(SW_SHOW);
}
