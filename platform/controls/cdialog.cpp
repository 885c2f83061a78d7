// The framework's dialog: a CDialog attaches to its window before the controls exist, so it sees
// WM_INITDIALOG; data exchange moves values between controls and members.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <strings.h>
#include <type_traits>

#include "platform/afx/resource_scope.h"
#include "platform/afx/win_app.h"
#include "platform/controls/dialog.h"
#include "platform/controls/dialog_internal.h"
#include "platform/controls/text_cut.h"

// Creates dialogs from templates, runs them modally or modelessly, and moves data between controls
// and members. Create, CreateIndirect and DoModal meet in CreateFrom, which attaches the object to
// the new window. UpdateData calls DoDataExchange with a CDataExchange whose flag sets the
// direction for the DDX_ functions and turns on the DDV_ checks. A failure throws CUserException,
// which UpdateData turns into FALSE. The exchange remembers the last control prepared, so a DDV_
// call has to follow directly after the DDX_ call for its control.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

CDialog::CDialog(UINT template_id, CWnd* parent)
    : m_nIDTemplate(template_id), m_hWndParent(parent ? parent->GetSafeHwnd() : nullptr) {}

// The template pointer is kept, not copied, so it must stay valid until the window is made. The
// parent's handle is read now, so a parent without a window counts as none.
CDialog::CDialog(const qvp::DialogTemplate* dialog, CWnd* parent)
    : m_lpDialogTemplate(dialog), m_hWndParent(parent ? parent->GetSafeHwnd() : nullptr) {}

CDialog::~CDialog() {
    // By now the derived class is already destroyed, so its overrides do not see the messages of
    // this teardown.
    if (m_hWnd)
        DestroyWindow();
}

const qvp::DialogTemplate* CDialog::ResolveTemplate(HINSTANCE* library) const {
    // A template given by pointer wins over the id, and library is then left as the caller set it.
    if (m_lpDialogTemplate)
        return m_lpDialogTemplate;
    *library = AfxFindResourceHandle(MAKEINTRESOURCE(m_nIDTemplate), RT_DIALOG);
    return *library ? qvp::FindDialogTemplate(*library, m_nIDTemplate) : nullptr;
}

bool CDialog::CreateFrom(const qvp::DialogTemplate* dialog, HINSTANCE, CWnd* parent) {
    // An object holds one window at a time; a second create fails until the first is gone.
    if (!dialog || m_hWnd)
        return false;
    if (parent)
        m_hWndParent = parent->GetSafeHwnd();
    HWND owner = m_hWndParent;
    // A non-child dialog without a parent is owned by the main window, if there is one.
    if (!owner && !(dialog->style & WS_CHILD) && AfxGetMainWnd())
        owner = AfxGetMainWnd()->GetSafeHwnd();
    HWND hwnd = qvp::CreateDialogFrame(dialog, owner, nullptr, 0, [this](HWND h) { SubclassWindow(h); });
    return hwnd != nullptr;
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) {
    m_nIDTemplate = template_id;
    // ResolveTemplate prefers the pointer, so an old one would hide the new id.
    m_lpDialogTemplate = nullptr;
    HINSTANCE library = nullptr;
    return CreateFrom(ResolveTemplate(&library), library, parent);
}

BOOL CDialog::CreateIndirect(const qvp::DialogTemplate* dialog, CWnd* parent) {
    m_lpDialogTemplate = dialog;
    return CreateFrom(dialog, nullptr, parent);
}

namespace {

// The top-level window at the end of a window's owners: the application's frame for a dialog
// owned by one of its pop-ups.
HWND TopOfOwners(HWND owner) {
    HWND top = owner ? ::GetAncestor(owner, GA_ROOT) : nullptr;
    // The depth limit ends the walk even if the owners formed a ring. For a pop-up owned by the
    // frame the result is the frame; for the frame itself it is the frame again.
    for (int depth = 0; top && depth < 32; ++depth) {
        HWND up = ::GetWindow(top, GW_OWNER);
        if (!up)
            break;
        top = ::GetAncestor(up, GA_ROOT);
    }
    return top;
}

}  // namespace

INT_PTR CDialog::DoModal() {
    HINSTANCE library = nullptr;
    const qvp::DialogTemplate* dialog = ResolveTemplate(&library);
    // Returns -1 both for a missing template and for a window that could not be made.
    if (!dialog)
        return -1;
    modal_ = true;
    if (!CreateFrom(dialog, library, nullptr)) {
        modal_ = false;
        return -1;
    }
    // Kept in a local because m_hWnd can be cleared while the loop runs.
    HWND hwnd = m_hWnd;
    HWND owner = ::GetWindow(hwnd, GW_OWNER);
    // As the framework does, the window at the top of the owners is held off too: a dialog owned
    // by a pop-up (a hidden one, say) would otherwise leave the frame taking the clicks that open
    // the same dialog again over it.
    HWND top = TopOfOwners(owner);
    // A frame that is already disabled is left alone, so a nested dialog does not enable it on
    // closing while an outer dialog still holds it.
    const bool hold_top = top && top != owner && ::IsWindowEnabled(top);
    if (hold_top)
        ::EnableWindow(top, FALSE);
    INT_PTR result = qvp::RunModalDialog(hwnd, owner);
    // Comes before DestroyWindow, so that activation has an enabled window of the program to
    // return to.
    if (hold_top && ::IsWindow(top))
        ::EnableWindow(top, TRUE);
    modal_ = false;
    // The window may be gone already (its owner was destroyed): then m_hWnd is detached.
    if (m_hWnd == hwnd && ::IsWindow(hwnd))
        DestroyWindow();
    return result;
}

void CDialog::EndDialog(int result) {
    // Ends the modal loop with this result; DoModal destroys the window afterwards.
    if (m_hWnd)
        ::EndDialog(m_hWnd, result);
}

BOOL CDialog::UpdateData(BOOL save_and_validate) {
    CDataExchange dx(this, save_and_validate);
    // The exchange stops at the first failure. Fields handled before it keep their new values, so
    // FALSE does not mean that the members are unchanged.
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

// With LPARAM zero, WPARAM is a direction: 0 moves on and 1 moves back.
void CDialog::NextDlgCtrl() const {
    ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0);
}

void CDialog::PrevDlgCtrl() const {
    ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0);
}

// LPARAM 1 tells the dialog that WPARAM is a window handle and not a direction.
void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control)
        ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->GetSafeHwnd()), 1);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    // TRUE lets the system set the first focus; an override that sets it itself returns FALSE.
    return TRUE;
}

void CDialog::OnOK() {
    // On bad input the dialog stays open, with the message already shown by the check.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    // No data exchange takes place, so what was typed since the last one is dropped.
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // The framework's handling goes first. IsDialogMessage then takes the dialog keys such as Tab,
    // Enter and Escape, and TRUE means the message must not be dispatched again.
    if (CWnd::PreTranslateMessage(msg))
        return TRUE;
    return m_hWnd && ::IsDialogMessage(m_hWnd, msg);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    return CWnd::WindowProc(message, wparam, lparam);
}

BOOL CDialog::OnCommand(WPARAM wparam, LPARAM lparam) {
    // Handlers mapped for the command run first, so one that takes IDOK replaces the call to OnOK
    // below.
    if (CWnd::OnCommand(wparam, lparam))
        return TRUE;
    if (HIWORD(wparam) != BN_CLICKED)
        return FALSE;
    if (LOWORD(wparam) == IDOK) {
        OnOK();
        return TRUE;
    }
    if (LOWORD(wparam) == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

// The object does not delete itself, so it may live on the stack or as a member. A modeless dialog
// made with new needs an override that deletes it.
void CDialog::PostNcDestroy() {}

// --- data exchange ---------------------------------------------------------------------------

namespace {

std::string TextOf(HWND hwnd) {
    int n = GetWindowTextLength(hwnd);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    // The text is cut to the count really copied, which may differ from the length asked for
    // first.
    int got = GetWindowText(hwnd, s.data(), n + 1);
    s.resize(static_cast<size_t>(got > 0 ? got : 0));
    return s;
}

bool IsEdit(HWND hwnd) {
    char cls[16];
    return GetClassName(hwnd, cls, sizeof cls) > 0 && strcasecmp(cls, WC_EDIT) == 0;
}

std::string Trimmed(const std::string& s) {
    // Strips spaces and no other blanks: "  42 " has b = 2 and e = 3, giving "42".
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Shared body of the number versions of DDX_Text. A missing control leaves the value alone, and so
// does text that fails to parse, because the parsers write just on success.
template <typename T, typename Parse>
void ExchangeNumber(CDataExchange* dx, int id, T& value, Parse parse, const char* format, const char* complaint) {
    HWND c = dx->PrepareEditCtrl(id);
    if (!c)
        return;
    if (!dx->m_bSaveAndValidate) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        SetWindowText(c, text);
        return;
    }
    std::string text = Trimmed(TextOf(c));
    if (!parse(text, &value)) {
        AfxMessageBox(complaint, MB_ICONEXCLAMATION);
        dx->Fail();
    }
}

template <typename T>
bool ParseInteger(const std::string& text, T* out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // Rejects trailing characters ("12a"), overflow of long long, and values outside T: 4294967296
    // parses but is too large for a 32-bit UINT.
    if (errno || *end || v < static_cast<long long>(std::numeric_limits<T>::min()) ||
        v > static_cast<long long>(std::numeric_limits<T>::max()))
        return false;
    // Negative numbers have already failed the range test, so this catches "-0".
    if (std::is_unsigned_v<T> && text[0] == '-')
        return false;
    *out = static_cast<T>(v);
    return true;
}

bool ParseDouble(const std::string& text, double* out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // Sets aside text with anything left over, and numbers such as 1e999 that overflow a double.
    if (errno || *end)
        return false;
    *out = v;
    return true;
}

void RangeFailure(CDataExchange* dx, const std::string& text) {
    AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION);
    // Fail throws, so control does not come back and the rest of DoDataExchange is skipped.
    dx->Fail();
}

}  // namespace

HWND CDataExchange::PrepareCtrl(int id) {
    HWND c = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), id) : nullptr;
    // Recorded even when null, so a later failure does not point at the previous control.
    m_hWndLastControl = c;
    m_bEditLastControl = false;
    return c;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND c = PrepareCtrl(id);
    m_bEditLastControl = c && IsEdit(c);
    return c;
}

void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_hWndLastControl && IsWindow(m_hWndLastControl)) {
        SetFocus(m_hWndLastControl);
        // Selects the whole text, so typing replaces the bad entry.
        if (m_bEditLastControl)
            SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    throw CUserException{};
}

void DDX_Text(CDataExchange* dx, int id, char* buffer, int max_count) {
    HWND c = dx->PrepareEditCtrl(id);
    if (!c || !buffer || max_count <= 0)
        return;
    if (dx->m_bSaveAndValidate) {
        qvp::CopyGbkText(TextOf(c), buffer, max_count);
    } else {
        // The length search is bounded because the buffer may hold no terminator within max_count.
        size_t n = strnlen(buffer, static_cast<size_t>(max_count));
        std::string text(buffer, qvp::GbkFitLength(std::string_view(buffer, n), static_cast<size_t>(max_count) - 1));
        // max_count includes the terminator: a 16-byte buffer lets the user type 15 bytes.
        if (dx->m_bEditLastControl)
            SendMessage(c, EM_LIMITTEXT, static_cast<WPARAM>(max_count - 1), 0);
        SetWindowText(c, text.c_str());
    }
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    HWND c = dx->PrepareEditCtrl(id);
    if (!c)
        return;
    if (dx->m_bSaveAndValidate)
        value = TextOf(c);
    else
        SetWindowText(c, value.c_str());
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    ExchangeNumber(dx, id, value, ParseInteger<int>, "%d", "请输入一个整数。");
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
    ExchangeNumber(dx, id, value, ParseInteger<UINT>, "%u", "请输入一个正整数。");
}

void DDX_Text(CDataExchange* dx, int id, long& value) {
    ExchangeNumber(dx, id, value, ParseInteger<long>, "%ld", "请输入一个整数。");
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
    ExchangeNumber(dx, id, value, ParseDouble, "%g", "请输入一个数。");
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    HWND c = dx->PrepareCtrl(id);
    if (!c)
        return;
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(SendMessage(c, BM_GETCHECK, 0, 0));
    else
        SendMessage(c, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    HWND first = dx->PrepareCtrl(id);
    if (!first)
        return;
    // Stays -1 when no button of the group is checked. On loading, -1 matches no index and clears
    // them all.
    if (dx->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    for (HWND c = first; c; c = GetWindow(c, GW_HWNDNEXT)) {
        // The first button normally carries WS_GROUP itself, so the test skips it.
        if (c != first && (GetWindowLongPtr(c, GWL_STYLE) & WS_GROUP))
            break;
        // Other controls are passed over without being counted: radio, label, radio gives indexes
        // 0 and 1.
        if (!(SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            continue;
        if (dx->m_bSaveAndValidate) {
            if (SendMessage(c, BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = index;
        } else {
            SendMessage(c, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // Attaches once; later exchanges in either direction find the handle and leave.
    if (control.GetSafeHwnd())
        return;
    HWND c = dx->PrepareCtrl(id);
    if (c)
        control.SubclassWindow(c);
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int max_chars) {
    if (!dx->m_bSaveAndValidate) {
        // When loading, the check becomes a typing limit on the edit that was just prepared.
        if (dx->m_hWndLastControl && dx->m_bEditLastControl)
            SendMessage(dx->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(max_chars), 0);
        return;
    }
    // Counts bytes, so a two-byte character uses up two.
    if (static_cast<int>(value.size()) > max_chars) {
        char text[96];
        std::snprintf(text, sizeof text, "请输入不超过 %d 个字符。", max_chars);
        RangeFailure(dx, text);
    }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int min_value, int max_value) {
    // Both ends are allowed: 1 to 10 accepts 1 and 10. Loading does not check, so a member out of
    // range is still shown.
    if (dx->m_bSaveAndValidate && (value < min_value || value > max_value)) {
        char text[96];
        std::snprintf(text, sizeof text, "请输入 %d 到 %d 之间的整数。", min_value, max_value);
        RangeFailure(dx, text);
    }
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min_value, UINT max_value) {
    if (dx->m_bSaveAndValidate && (value < min_value || value > max_value)) {
        char text[96];
        std::snprintf(text, sizeof text, "请输入 %u 到 %u 之间的整数。", min_value, max_value);
        RangeFailure(dx, text);
    }
}

void DDV_MinMaxLong(CDataExchange* dx, long value, long min_value, long max_value) {
    if (dx->m_bSaveAndValidate && (value < min_value || value > max_value)) {
        char text[96];
        std::snprintf(text, sizeof text, "请输入 %ld 到 %ld 之间的整数。", min_value, max_value);
        RangeFailure(dx, text);
    }
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double min_value, double max_value) {
    // Runs on the value DDX_Text has just stored, so after a failure the member already holds the
    // rejected number.
    if (dx->m_bSaveAndValidate && (value < min_value || value > max_value)) {
        char text[96];
        std::snprintf(text, sizeof text, "请输入 %g 到 %g 之间的数。", min_value, max_value);
        RangeFailure(dx, text);
    }
}
