// The password prompt and the comparison of passwords.
#include "study/dialogs/pass_word_dlg.h"

#include <string.h>

#include <algorithm>

#include "study/dialogs/calc_dialogs_module.h"

// Takes a password from a modal prompt into m_strPassword, which is wiped before each refill and
// on destruction, and offers the wiping and comparing as free functions.
CPassWordDlg::CPassWordDlg(CWnd* parent) : CDialog(IDD_PASSWORD, parent) {}

CPassWordDlg::~CPassWordDlg() {
    WipeSecret(m_strPassword);
}

void CPassWordDlg::OnOK() {
    const HWND edit = ::GetDlgItem(m_hWnd, IDC_PASSWORD_TEXT);
    WipeSecret(m_strPassword);
    // The extra character is for the terminator: "abc" needs 4, GetWindowText returns 3, and the
    // string shrinks to 3.
    m_strPassword.assign(static_cast<size_t>(::GetWindowTextLength(edit)) + 1, '\0');
    m_strPassword.resize(static_cast<size_t>(
        ::GetWindowText(edit, m_strPassword.data(), static_cast<int>(m_strPassword.size()))));
    CDialog::OnOK();
}

void WipeSecret(std::string& secret) {
    // explicit_bzero is not optimized away as a plain memset may be. It must precede clear(),
    // which sets the size to 0.
    if (!secret.empty())
        explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

bool PasswordMatches(const std::string& typed, const std::string& stored) {
    const size_t n = std::max(typed.size(), stored.size());
    // Unequal lengths count as a difference from the start, since zero padding would otherwise
    // match a trailing zero byte. The loop has no early exit, so its length does not depend on
    // where the first mismatch is.
    unsigned char differ = typed.size() == stored.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char a = i < typed.size() ? static_cast<unsigned char>(typed[i]) : 0;
        const unsigned char b = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
        differ |= static_cast<unsigned char>(a ^ b);
    }
    return differ == 0;
}
