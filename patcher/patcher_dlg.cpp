/*
 * Builds the captionless install window and mirrors the installer's worker in it. The constructor
 * registers the pictures and texts before it loads the icon, since resources are looked up under
 * the instance handle. OnInitDialog turns the template's controls into skinned ones and starts the
 * timer and then the worker. From then on each kShowTimer tick makes Show copy one snapshot into
 * the labels and the bar, until an outcome other than Running stops the timer. Close and cancel
 * meet in OnCancel, where the installer has the last word.
 */
#include "patcher/patcher_dlg.h"

#include <string>

#include "patcher/internal/patcher_images.h"
#include "platform/afx/resource_scope.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/menu.h"
#include "platform/controls/resources.h"
#include "platform/gfx/gdi.h"

namespace qvpatch {

// The initialiser of the static runs on the first call only, and the language makes concurrent
// first callers wait for it; later calls do nothing.
void RegisterPatcherResources() {
    static const bool done = [] {
        // Only the address counts: it is non-null, unique in the process and valid until exit, so
        // it can serve as the instance handle when none has been set.
        static const char owner = 0;
        HINSTANCE h = AfxGetInstanceHandle();
        if (!h) {
            h = reinterpret_cast<HINSTANCE>(const_cast<char*>(&owner));
            AfxSetInstanceHandle(h);
        }
        // The strings are built with an explicit length because image bytes may contain zeros,
        // which would end a plain C string early.
        for (int i = 0; i < kPatcherImageCount; ++i)
            qvp::RegisterResourceImage(h, kPatcherImages[i].kind, kPatcherImages[i].id,
                                       std::string(reinterpret_cast<const char*>(kPatcherImages[i].bytes),
                                                   static_cast<size_t>(kPatcherImages[i].size)));
        qvp::RegisterResourceString(h, CQVPatcherDlg::IDS_ABOUTBOX, "关于 QVPatcher(&A)...");
        return true;
    }();
    (void)done;
}

}  // namespace qvpatch

namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT kShowPeriod = 100;

// Built on first use and kept in static storage, so the reference handed to CDialog stays valid.
// Positions are in dialog units. OnInitDialog later sets the window's size and the three buttons
// in pixels, while the labels and the progress bar keep the places given here.
const qvp::DialogTemplate& PatcherTemplate() {
    static const qvp::DialogTemplate t = [] {
        qvp::DialogTemplate d;
        d.style = WS_POPUP | WS_SYSMENU;
        d.ex_style = WS_EX_APPWINDOW;
        d.cx = 255;
        d.cy = 101;
        d.font_face = "宋体";
        d.font_points = 9;
        d.items = {
            {PROGRESS_CLASS, "", CQVPatcherDlg::IDC_PROGRESS, PBS_SMOOTH, 0, 7, 57, 246, 8},
            {WC_STATIC, "静态", CQVPatcherDlg::IDC_STATUS, SS_LEFT | SS_NOPREFIX, 0, 11, 39, 232, 9},
            {WC_BUTTON, "最小化", CQVPatcherDlg::IDC_MINIMISE, BS_OWNERDRAW, 0, 148, 3, 29, 14},
            {WC_BUTTON, "关闭", CQVPatcherDlg::IDC_CLOSE, BS_OWNERDRAW, 0, 184, 3, 31, 14},
            {WC_BUTTON, "取消", IDCANCEL, BS_OWNERDRAW, 0, 189, 80, 50, 14},
            {WC_STATIC, "静态", CQVPatcherDlg::IDC_PHASE, SS_LEFT | SS_NOPREFIX, 0, 26, 4, 52, 10},
        };
        return d;
    }();
    return t;
}

const qvp::DialogTemplate& AboutTemplate() {
    static const qvp::DialogTemplate t = [] {
        qvp::DialogTemplate d;
        d.caption = "关于 QVPatcher";
        d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        d.cx = 235;
        d.cy = 55;
        d.font_face = "宋体";
        d.font_points = 9;
        d.items = {
            {WC_STATIC, "", IDC_STATIC, SS_ICON, 0, 11, 17, 20, 20},
            {WC_STATIC, "QVPatcher 1.0 版", IDC_STATIC, SS_LEFT | SS_NOPREFIX, 0, 40, 10, 119, 8},
            {WC_STATIC, "安装终端的升级包，失败时还原原有文件", IDC_STATIC, SS_LEFT, 0, 40, 25, 150, 8},
            {WC_BUTTON, "确定", IDOK, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 178, 7, 50, 14},
        };
        return d;
    }();
    return t;
}

}  // namespace

CPatcherAboutDlg::CPatcherAboutDlg(CWnd* parent) : CDialog(&AboutTemplate(), parent) {}

CQVPatcherDlg::CQVPatcherDlg(qvpatch::InstallSetup setup, CWnd* parent)
    : CDialog(&PatcherTemplate(), parent), m_installer(std::make_unique<qvpatch::CInstaller>(std::move(setup))) {
    qvpatch::RegisterPatcherResources();
    m_hIcon = ::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
}

CQVPatcherDlg::~CQVPatcherDlg() {
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
}

BOOL CQVPatcherDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    char about[64] = {};
    // FALSE asks for this window's own copy of the system menu, which may be changed. Without a
    // menu or the about text nothing is appended, so no lone separator appears.
    if (HMENU menu = ::GetSystemMenu(m_hWnd, FALSE);
        menu && ::LoadString(AfxGetInstanceHandle(), IDS_ABOUTBOX, about, sizeof about) > 0) {
        ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenu(menu, MF_STRING, IDM_ABOUTBOX, about);
    }

    ::SetWindowPos(m_hWnd, nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    struct Place {
        CSkinButton& button;
        int id, x, y, w, h;
        UINT bitmap;
        int cells, normal, lit;
    };
    // Places are client pixels. Both caption buttons share one four-cell picture: minimise shows
    // cell 0 and lights up with 2, close uses 1 and 3. Cancel has its own three cells and uses 0
    // and 2.
    const Place places[] = {
        {m_btnMinimise, IDC_MINIMISE, 325, 2, 32, 24, IDB_CAPTION, 4, 0, 2},
        {m_btnClose, IDC_CLOSE, 357, 2, 32, 24, IDB_CAPTION, 4, 1, 3},
        {m_btnCancel, IDCANCEL, 310, 128, 68, 22, IDB_CANCEL, 3, 0, 2},
    };
    for (const Place& p : places) {
        p.button.SubclassWindow(::GetDlgItem(m_hWnd, p.id));
        p.button.MoveWindow(p.x, p.y, p.w, p.h);
        // Two images: the highlighted cell also stands for the selected one.
        p.button.SetBitmap(p.bitmap, 1, p.cells, p.normal, p.lit, p.lit, CSkinButton::kOpaque);
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    m_status.SubclassWindow(::GetDlgItem(m_hWnd, IDC_STATUS));
    // A COLORREF is ordered 0x00BBGGRR, so this is blue, not red.
    m_status.SetTextColor(0xFF0000);
    m_status.SetWindowText("文件:");
    m_phase.SubclassWindow(::GetDlgItem(m_hWnd, IDC_PHASE));
    m_phase.SetTextColor(0x505050);
    m_phase.SetFont(-12, FW_BOLD);
    m_phase.SetWindowText(qvpatch::PhaseName(qvpatch::Phase::List));
    m_progress.SubclassWindow(::GetDlgItem(m_hWnd, IDC_PROGRESS));
    // The number of entries is not known yet; Show sets the real upper end once a snapshot carries
    // it.
    m_progress.SetRange32(0, 0);

    m_timer = SetTimer(kShowTimer, kShowPeriod, nullptr);
    m_installer->Start();
    return TRUE;
}

// The labels have no background of their own: the picture under the old text is drawn again.
void CQVPatcherDlg::SetLabelText(CLabel& label, const std::string& text) {
    char shown[512] = {};
    ::GetWindowText(label.m_hWnd, shown, sizeof shown);
    // Show calls this on every tick, so unchanged text must leave here or the labels would be
    // redrawn ten times a second.
    if (text == shown)
        return;
    label.SetWindowText(text.c_str());
    // The label's rectangle comes in screen coordinates; both corners are mapped to the dialog's
    // client area before that part is invalidated.
    RECT area{};
    ::GetWindowRect(label.m_hWnd, &area);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
    ::InvalidateRect(m_hWnd, &area, TRUE);
    label.Invalidate(TRUE);
}

void CQVPatcherDlg::Show() {
    // One snapshot serves the whole tick, so the phase, status, bar and outcome shown all come
    // from the same copy.
    const qvpatch::Progress p = m_installer->Snapshot();
    SetLabelText(m_phase, qvpatch::PhaseName(p.phase));
    // An empty status leaves the previous line standing.
    if (!p.status.empty())
        SetLabelText(m_status, p.status);
    int low = 0, high = 0;
    m_progress.GetRange(low, high);
    // The range is set only when the count changes: a package of 7 entries gives 0 to 7 once, and
    // then only the position moves.
    if (high != static_cast<int>(p.count))
        m_progress.SetRange32(0, static_cast<int>(p.count));
    m_progress.SetPos(static_cast<int>(p.position));
    if (p.outcome == qvpatch::Outcome::Installed) {
        KillTimer(kShowTimer);
        m_timer = 0;
        // The result 1 tells a finished install from IDCANCEL, which is 2.
        EndDialog(1);
    } else if (p.outcome != qvpatch::Outcome::Running) {
        // The message stays until the user leaves.
        KillTimer(kShowTimer);
        m_timer = 0;
    }
}

void CQVPatcherDlg::OnTimer(UINT_PTR id) {
    if (id == kShowTimer)
        Show();
    else
        CDialog::OnTimer(id);
}

void CQVPatcherDlg::OnCancel() {
    // When the installer refuses, the window stays open and the timer goes on showing progress.
    if (m_installer->Cancel())
        EndDialog(IDCANCEL);
}

BOOL CQVPatcherDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
    case IDC_CLOSE:
        OnCancel();
        return TRUE;
    case IDC_MINIMISE:
        ShowWindow(SW_MINIMIZE);
        return TRUE;
    default:
        return CDialog::OnCommand(wparam, lparam);
    }
}

void CQVPatcherDlg::DrawBackground(HDC dc) {
    HBITMAP background = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDB_BACKGROUND));
    if (!background)
        return;
    HDC memory = ::CreateCompatibleDC(dc);
    // The previous bitmap is kept so that it can be selected back: a bitmap still selected into a
    // device context cannot be deleted.
    HGDIOBJ old = ::SelectObject(memory, background);
    ::BitBlt(dc, 0, 0, kWidth, kHeight, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(background);
}

void CQVPatcherDlg::OnPaint() {
    // Constructed before the iconic check because it validates the update region; without it
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (IsIconic()) {
        CRect client;
        GetClientRect(&client);
        // Centres a 32-pixel icon, rounding up: a client width of 37 gives (37 - 32 + 1) / 2 = 3.
        dc.DrawIcon((client.Width() - 32 + 1) / 2, (client.Height() - 32 + 1) / 2, m_hIcon);
        return;
    }
    DrawBackground(dc.m_hDC);
}

BOOL CQVPatcherDlg::OnEraseBkgnd(CDC* dc) {
    DrawBackground(dc->m_hDC);
    // TRUE reports the background as erased, so no default brush paints over the picture.
    return TRUE;
}

void CQVPatcherDlg::OnLButtonDown(UINT flags, CPoint pt) {
    // The window has no caption: a press anywhere drags it.
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
    CDialog::OnLButtonDown(flags, pt);
}

void CQVPatcherDlg::OnSysCommand(UINT id, LPARAM lparam) {
    // The system uses the low four bits of a system command itself, so they are masked off: 0x12
    // still matches IDM_ABOUTBOX, 0x10.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CPatcherAboutDlg about(this);
        about.DoModal();
        return;
    }
    CDialog::OnSysCommand(id, lparam);
}

void CQVPatcherDlg::OnDestroy() {
    // Show has already zeroed m_timer if the install ended, so the timer is not killed twice.
    if (m_timer)
        KillTimer(kShowTimer);
    m_timer = 0;
    CDialog::OnDestroy();
}
