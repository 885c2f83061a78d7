// The keyboard wizard's popup: placement over the target's window, the query on every change of
// the edit box, the keys and the execution of the chosen entry.
#include "forms/internal/key_wizzard_dlg.h"

#include "forms/internal/forms_module.h"
#include "forms/internal/key_wizzard_entries.h"

namespace {

constexpr int kWizardEditId = 1011;
constexpr int kWizardListId = 1010;
constexpr UINT kMaxTyped = 10;

}  // namespace

CQVKeyWizzardDlg::CQVKeyWizzardDlg(CWnd* target, UINT firstKey)
    : CDialog(IDD_KEY_WIZZARD, target), m_hTarget(target ? target->GetSafeHwnd() : nullptr), m_nFirstKey(firstKey) {}

BOOL CQVKeyWizzardDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_edit.SubclassWindow(::GetDlgItem(m_hWnd, kWizardEditId));
    m_list.SubclassWindow(::GetDlgItem(m_hWnd, kWizardListId));
    m_edit.SetLimitText(kMaxTyped);
    MoveToOwnerCorner();
    GotoDlgCtrl(&m_edit);
    if (m_nFirstKey != 0)
        ::PostMessage(m_edit.m_hWnd, WM_KEYDOWN, m_nFirstKey, 0);
    return FALSE;  // the focus is set
}

// Into the lower right corner of the client area of the window the target lies in, when the
// wizard fits there.
void CQVKeyWizzardDlg::MoveToOwnerCorner() {
    HWND owner = m_hTarget ? ::GetAncestor(m_hTarget, GA_ROOT) : nullptr;
    if (!owner)
        return;
    RECT client, mine;
    ::GetClientRect(owner, &client);
    GetWindowRect(&mine);
    const int width = mine.right - mine.left, height = mine.bottom - mine.top;
    if (width >= client.right - client.left || height >= client.bottom - client.top)
        return;
    POINT corner{client.right, client.bottom};
    ::ClientToScreen(owner, &corner);
    ::SetWindowPos(m_hWnd, HWND_TOP, corner.x - width, corner.y - height, 0, 0, SWP_NOSIZE);
}

BOOL CQVKeyWizzardDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
            case VK_RETURN:
                ExecuteSelection();
                return TRUE;
            case VK_PRIOR:
            case VK_NEXT:
            case VK_UP:
            case VK_DOWN:
                msg->hwnd = m_list.m_hWnd;
                break;
            case VK_ESCAPE:
                break;  // the dialog's own Cancel
            default:
                msg->hwnd = m_edit.m_hWnd;
                break;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

BOOL CQVKeyWizzardDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    if (id == kWizardEditId && code == EN_CHANGE) {
        OnQuery();
        return TRUE;
    }
    if (id == kWizardListId && code == LBN_DBLCLK) {
        ExecuteSelection();
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

void CQVKeyWizzardDlg::OnQuery() {
    char typed[kMaxTyped * 2 + 2] = {};
    ::GetWindowText(m_edit.m_hWnd, typed, sizeof typed);
    // Rows go in without a repaint each; the list is painted once when they are all in.
    m_list.ModifyStyle(0, LBS_NOREDRAW);
    m_list.ResetContent();
    m_listed.clear();
    if (typed[0] != '\0') {
        m_query.Search(GetKeyWizzardTree(), typed, m_listed);
        // Row i shows m_listed[i]: the list box does not sort.
        for (const CQVBaseKeyWizzardNodeData* entry : m_listed)
            m_list.AddString(entry->GetDisplayText().c_str());
        if (!m_listed.empty())
            m_list.SetCurSel(0);
    }
    m_list.ModifyStyle(LBS_NOREDRAW, 0);
    ::RedrawWindow(m_list.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
    if (typed[0] == '\0')
        EndDialog(IDCANCEL);
}

void CQVKeyWizzardDlg::ExecuteSelection() {
    const int row = m_list.GetCurSel();
    if (row < 0 || static_cast<size_t>(row) >= m_listed.size()) {
        EndDialog(IDCANCEL);
        return;
    }
    const CQVBaseKeyWizzardNodeData* entry = m_listed[static_cast<size_t>(row)];
    if (::IsWindow(m_hTarget))
        entry->Execute(CWnd::FromHandle(m_hTarget));
    EndDialog(IDOK);
}
