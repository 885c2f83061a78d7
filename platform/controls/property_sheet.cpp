// Property sheets and pages: the sheet builds its dialog around the largest page, keeps one page
// shown over the tab control (or steps through them as a wizard) and tells the pages through
// PSN_ notices, which CPropertyPage turns into its virtual handlers.
#include "platform/controls/property_sheet.h"

#include <algorithm>

#include "platform/controls/resources.h"

// Runs a set of pages inside one dialog, as tabs or as a wizard. BuildTemplate computes the
// sheet's dialog from the page sizes, OnInitDialog adds the tabs and activates the start page, and
// a page's window is created only when it is first activated. A page change goes through
// LeaveActive, where the old page may refuse, and then Activate, where the new one may. The sheet
// talks to its pages by WM_NOTIFY and they answer through the result, while pages reach the sheet
// by PSM_ messages to their parent window. `active_` is -1 while no page is shown.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)

namespace qvp::property_sheet {

constexpr int kSheetTabId = 0x3020;
// The lengths below are dialog units, not pixels; they are used for the template and converted
// where LayOut needs pixels.
constexpr int kMarginDu = 7;
constexpr int kButtonCx = 50, kButtonCy = 14, kButtonGap = 4;
constexpr int kTabHeaderDu = 22;  // the tabs and the page frame around a page

// A template passed in directly wins over a resource id. Answers null when neither leads to a
// template, which callers must check.
const qvp::DialogTemplate* TemplateOf(UINT id, const qvp::DialogTemplate* given) {
    if (given)
        return given;
    HINSTANCE library = AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_DIALOG);
    return library ? qvp::FindDialogTemplate(library, id) : nullptr;
}

// Null when this kind of sheet has no such button: a wizard has no Apply, for example, and a
// tabbed sheet has no Back.
HWND Button(HWND sheet, int id) {
    return GetDlgItem(sheet, id);
}

}  // namespace qvp::property_sheet

// Not a using-directive: this file may share a compilation unit with others.
namespace psheet = qvp::property_sheet;

// --- pages -----------------------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT template_id, UINT caption_id)
    : CDialog(template_id), caption_id_(caption_id) {}

CPropertyPage::CPropertyPage(const qvp::DialogTemplate* dialog, const char* caption)
    : CDialog(dialog), caption_(caption ? caption : "") {}

CPropertyPage::~CPropertyPage() = default;

// Called by Activate the first time a page is shown. Answers false when the page has no template
// or its window could not be made.
bool CPropertyPage::CreatePage(CPropertySheet* sheet) {
    const qvp::DialogTemplate* t = psheet::TemplateOf(m_nIDTemplate, m_lpDialogTemplate);
    if (!t)
        return false;
    // Works on its own copy, because the styles and position are changed below and the source
    // template is const. The copy is a member, so it lasts beyond this call.
    child_template_ = std::make_unique<qvp::DialogTemplate>(*t);
    // Page templates are written disabled; left so, the page and its controls took no click.
    child_template_->style =
        (t->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE | WS_DISABLED)) | WS_CHILD |
        DS_CONTROL;
    // The position is only a placeholder: Activate calls LayOut right after the page is created.
    child_template_->x = child_template_->y = 0;
    first_active_ = true;
    modified_ = false;
    const UINT id = m_nIDTemplate;
    const bool made = CreateIndirect(child_template_.get(), sheet) != FALSE;
    m_nIDTemplate = id;  // kept for wizards that name their next page by it
    return made;
}

CPropertySheet* CPropertyPage::Sheet() const {
    if (!m_hWnd)
        return nullptr;
    // The dynamic cast gives null when the parent window is not a property sheet.
    return dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
}

// The first activation after CreatePage skips the transfer. Each later one refills the controls
// from the members, which another page may have changed meanwhile.
BOOL CPropertyPage::OnSetActive() {
    if (first_active_)
        first_active_ = false;
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
    // Moves the controls' values into the members. If validation fails the answer is FALSE, which
    // keeps the sheet on this page.
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset() {
    OnCancel();
}

BOOL CPropertyPage::OnQueryCancel() {
    return TRUE;
}

LRESULT CPropertyPage::OnWizardBack() {
    return 0;
}

LRESULT CPropertyPage::OnWizardNext() {
    return 0;
}

BOOL CPropertyPage::OnWizardFinish() {
    return TRUE;
}

void CPropertyPage::SetModified(BOOL changed) {
    // Set before the message goes out, because the sheet reads this flag of every page while
    // handling it.
    modified_ = changed != FALSE;
    if (m_hWnd && ::GetParent(m_hWnd))
        ::SendMessage(::GetParent(m_hWnd), changed ? PSM_CHANGED : PSM_UNCHANGED,
                      reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// The sheet passes the query to its created pages in order and returns the first non-zero answer;
// zero means that nobody answered.
LRESULT CPropertyPage::QuerySiblings(WPARAM wparam, LPARAM lparam) {
    if (!m_hWnd || !::GetParent(m_hWnd))
        return 0;
    return ::SendMessage(::GetParent(m_hWnd), PSM_QUERYSIBLINGS, wparam, lparam);
}

void CPropertyPage::CancelToClose() {
    if (m_hWnd && ::GetParent(m_hWnd))
        ::SendMessage(::GetParent(m_hWnd), PSM_CANCELTOCLOSE, 0, 0);
}

// Turns the sheet's notices into virtual calls and their answers into notice results. The PSN_
// codes count downwards, so PSN_SETACTIVE is the upper bound of the range test and PSN_QUERYCANCEL
// the lower. Notices from other windows or outside that range go to CDialog.
BOOL CPropertyPage::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* nm = reinterpret_cast<NMHDR*>(lparam);
    if (!nm || nm->hwndFrom != ::GetParent(m_hWnd) || nm->code > PSN_SETACTIVE || nm->code < PSN_QUERYCANCEL)
        return CDialog::OnNotify(wparam, lparam, result);
    switch (nm->code) {
        // A refusal is -1 here, the value Activate tests for.
        case PSN_SETACTIVE:
            *result = OnSetActive() ? 0 : -1;
            break;
        // The sense flips: the handler returns TRUE to agree, while a non-zero notice result
        // refuses. PSN_QUERYCANCEL and PSN_WIZFINISH below work the same way.
        case PSN_KILLACTIVE:
            *result = OnKillActive() ? FALSE : TRUE;
            break;
        case PSN_APPLY:
            *result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
            // The page stays marked as modified when it rejects the apply.
            if (*result == PSNRET_NOERROR)
                modified_ = false;
            break;
        case PSN_RESET:
            OnReset();
            *result = 0;
            break;
        case PSN_QUERYCANCEL:
            *result = OnQueryCancel() ? FALSE : TRUE;
            break;
        // Passed on unchanged, since Wizard reads it as a target: 0 for the neighbour, -1 to stay,
        // otherwise a template id.
        case PSN_WIZBACK:
            *result = OnWizardBack();
            break;
        case PSN_WIZNEXT:
            *result = OnWizardNext();
            break;
        case PSN_WIZFINISH:
            *result = OnWizardFinish() ? FALSE : TRUE;
            break;
        default:
            *result = 0;
            break;
    }
    return TRUE;
}

BOOL CPropertyPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    // Enter and Escape inside a page are the sheet's OK and Cancel.
    const int id = LOWORD(wparam);
    if ((id == IDOK || id == IDCANCEL) && HIWORD(wparam) == BN_CLICKED && ::GetParent(m_hWnd)) {
        ::SendMessage(::GetParent(m_hWnd), WM_COMMAND, wparam, lparam);
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

// --- sheet -----------------------------------------------------------------------------------

CPropertySheet::CPropertySheet(const char* caption, CWnd* parent, UINT select_page)
    : CDialog(static_cast<const qvp::DialogTemplate*>(nullptr), parent), title_(caption ? caption : "") {
    // Not checked here because no pages exist yet; OnInitDialog clamps it to the pages present.
    m_psh.nStartPage = select_page;
}

CPropertySheet::CPropertySheet(UINT caption_id, CWnd* parent, UINT select_page)
    : CDialog(static_cast<const qvp::DialogTemplate*>(nullptr), parent), title_(AfxLoadString(caption_id)) {
    m_psh.nStartPage = select_page;
}

CPropertySheet::~CPropertySheet() {
    // Closes the window while the page list and the template are still alive.
    if (m_hWnd)
        DestroyWindow();
}

// Ignores null and a page that is already in the sheet. Before the window exists the page is only
// listed; its tab follows when OnInitDialog adds the list again.
void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page || GetPageIndex(page) >= 0)
        return;
    pages_.push_back(page);
    if (tab_) {
        const qvp::DialogTemplate* t = psheet::TemplateOf(page->m_nIDTemplate, page->m_lpDialogTemplate);
        // The page's own caption comes first, then its string resource, then the template's
        // caption.
        std::string caption = !page->caption_.empty() ? page->caption_
                              : page->caption_id_     ? AfxLoadString(page->caption_id_)
                              : t                     ? t->caption
                                                      : std::string();
        TCITEM item;
        item.mask = TCIF_TEXT;
        item.pszText = caption.data();
        ::SendMessage(tab_, TCM_INSERTITEM, pages_.size() - 1, reinterpret_cast<LPARAM>(&item));
    }
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
    // A page that is not in the sheet gives index -1, which the other overload ignores.
    RemovePage(GetPageIndex(page));
}

// Takes the page out of the list and destroys its window, but does not delete the page object. The
// removed page gets no PSN_KILLACTIVE and so cannot refuse.
void CPropertySheet::RemovePage(int index) {
    if (index < 0 || index >= GetPageCount())
        return;
    CPropertyPage* page = pages_[static_cast<size_t>(index)];
    pages_.erase(pages_.begin() + index);
    if (tab_)
        ::SendMessage(tab_, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    if (page->m_hWnd)
        page->DestroyWindow();
    if (active_ == index) {
        // Reset first, so that Activate does not treat whatever page moved into this index as the
        // old one and hide it. Removing the last of three pages, index 2, then activates min(2, 1)
        // = 1.
        active_ = -1;
        if (!pages_.empty())
            Activate(std::min(index, GetPageCount() - 1));
    } else if (active_ > index) {
        // Keeps the same page active after the shift: with page 2 active, removing page 0 makes it
        // page 1.
        --active_;
    }
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

// Works out the sheet's size in dialog units. For a largest page of 200 by 120 with tabs and
// Apply, the width is max(208, 158) + 14 = 222, the tab area is 142 high, the buttons start at 156
// and the height is 177.
void CPropertySheet::BuildTemplate() {
    page_size_du_ = SIZE{0, 0};
    for (CPropertyPage* page : pages_)
        if (const qvp::DialogTemplate* t =
                psheet::TemplateOf(page->m_nIDTemplate, page->m_lpDialogTemplate)) {
            // Width and height are taken separately, so the widest and the tallest page may be
            // different ones.
            page_size_du_.cx = std::max<LONG>(page_size_du_.cx, t->cx);
            page_size_du_.cy = std::max<LONG>(page_size_du_.cy, t->cy);
        }
    const bool wizard = IsWizard();
    const bool apply = !wizard && !(m_psh.dwFlags & PSH_NOAPPLYNOW);
    // A wizard counts three although it has four buttons, since Next and Finish share one place.
    const int buttons = wizard ? 3 : (apply ? 3 : 2);
    auto t = std::make_unique<qvp::DialogTemplate>();
    t->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t->caption = title_;
    const int inner_cx = static_cast<int>(page_size_du_.cx) + (wizard ? 0 : 8);
    t->cx = std::max(inner_cx, buttons * psheet::kButtonCx + (buttons - 1) * psheet::kButtonGap) +
            2 * psheet::kMarginDu;
    const int area_cy = static_cast<int>(page_size_du_.cy) + (wizard ? 0 : psheet::kTabHeaderDu);
    const int buttons_y = psheet::kMarginDu + area_cy + psheet::kMarginDu;
    t->cy = buttons_y + psheet::kButtonCy + psheet::kMarginDu;
    // Wizards get the tab control as well, though OnInitDialog hides it; selection and page
    // counting can then work the same way in both kinds.
    t->items.push_back({WC_TABCONTROL, "", psheet::kSheetTabId, WS_TABSTOP | WS_CLIPSIBLINGS, 0,
                        psheet::kMarginDu, psheet::kMarginDu, t->cx - 2 * psheet::kMarginDu, area_cy});
    struct ButtonSpec {
        const char* text;
        int id;
        DWORD style;
    };
    std::vector<ButtonSpec> specs;
    if (wizard)
        specs = {{"< 上一步(&B)", ID_WIZBACK, 0},
                 {"下一步(&N) >", ID_WIZNEXT, BS_DEFPUSHBUTTON},
                 {"取消", IDCANCEL, 0}};
    else if (apply)
        specs = {
            {"确定", IDOK, BS_DEFPUSHBUTTON}, {"取消", IDCANCEL, 0}, {"应用(&A)", ID_APPLY_NOW, WS_DISABLED}};
    else
        specs = {{"确定", IDOK, BS_DEFPUSHBUTTON}, {"取消", IDCANCEL, 0}};
    // Aligns the row to the right margin. In the 222 wide example, 222 - 7 - 3 * 54 + 4 = 57, and
    // three buttons with two gaps end at 215.
    int x = t->cx - psheet::kMarginDu -
            static_cast<int>(specs.size()) * (psheet::kButtonCx + psheet::kButtonGap) + psheet::kButtonGap;
    for (const ButtonSpec& b : specs) {
        t->items.push_back({WC_BUTTON, b.text, b.id, WS_TABSTOP | b.style, 0, x, buttons_y, psheet::kButtonCx,
                            psheet::kButtonCy});
        if (b.id == ID_WIZNEXT)  // Finish takes Next's place when the last page asks for it
            t->items.push_back({WC_BUTTON, finish_text_.empty() ? "完成" : finish_text_, ID_WIZFINISH,
                                WS_TABSTOP, 0, x, buttons_y, psheet::kButtonCx, psheet::kButtonCy});
        x += psheet::kButtonCx + psheet::kButtonGap;
    }
    template_ = std::move(t);
    // The base class holds only a raw pointer, so template_ must keep the object alive for as long
    // as the dialog uses it.
    m_lpDialogTemplate = template_.get();
}

INT_PTR CPropertySheet::DoModal() {
    if (pages_.empty())
        return -1;
    // Built anew for each run, so pages added or removed since the last one are counted.
    BuildTemplate();
    return CDialog::DoModal();
}

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD ex_style) {
    if (pages_.empty())
        return FALSE;
    BuildTemplate();
    // A style of -1 keeps the one from BuildTemplate; any other value replaces it entirely,
    // caption and system menu included.
    if (style != static_cast<DWORD>(-1))
        template_->style = style;
    template_->style |= WS_VISIBLE;
    template_->ex_style |= ex_style;
    return CreateIndirect(template_.get(), parent);
}

// Finds the page area in the sheet's client pixels and moves every created page there. Pages
// without a window are skipped and get their place when Activate creates them.
void CPropertySheet::LayOut() {
    RECT area{};
    if (IsWizard()) {
        area = RECT{psheet::kMarginDu, psheet::kMarginDu, psheet::kMarginDu + page_size_du_.cx,
                    psheet::kMarginDu + page_size_du_.cy};
        // A wizard has no tab frame to measure, so its area comes from dialog units converted with
        // the sheet's font.
        MapDialogRect(m_hWnd, &area);
    } else {
        RECT tab_rect;
        ::GetWindowRect(tab_, &tab_rect);
        POINT corners[2] = {{tab_rect.left, tab_rect.top}, {tab_rect.right, tab_rect.bottom}};
        MapWindowPoints(nullptr, m_hWnd, corners, 2);
        // The rectangle starts as the tab control's own size at 0, 0. TCM_ADJUSTRECT shrinks it to
        // the area below the tabs, and the two lines after shift it to the control's place in the
        // sheet.
        area = RECT{0, 0, corners[1].x - corners[0].x, corners[1].y - corners[0].y};
        ::SendMessage(tab_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
        area.left += corners[0].x, area.right += corners[0].x;
        area.top += corners[0].y, area.bottom += corners[0].y;
    }
    for (CPropertyPage* page : pages_)
        if (page->m_hWnd)
            ::SetWindowPos(page->m_hWnd, nullptr, area.left, area.top, area.right - area.left,
                           area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CPropertySheet::OnInitDialog() {
    CDialog::OnInitDialog();
    tab_ = ::GetDlgItem(m_hWnd, psheet::kSheetTabId);
    active_ = -1;
    std::vector<CPropertyPage*> pages = pages_;
    // AddPage refuses pages it already finds in the list, so the list is emptied before they are
    // added again.
    pages_.clear();
    for (CPropertyPage* page : pages)
        AddPage(page);  // now with their tabs
    if (IsWizard()) {
        ::ShowWindow(tab_, SW_HIDE);
        // Applies flags that may have been set before the buttons existed.
        SetWizardButtons(wizard_buttons_);
    }
    // The upper bound relies on at least one page, which DoModal and Create both check.
    const int start = std::clamp(static_cast<int>(m_psh.nStartPage), 0, GetPageCount() - 1);
    // If the start page refuses, the pages are tried from the first until one accepts.
    if (!Activate(start))
        for (int i = 0; i < GetPageCount() && !Activate(i); ++i) {
        }
    return TRUE;
}

// Sends the notice and waits for the page's answer. A page without a window answers 0, which
// callers read as no objection.
LRESULT CPropertySheet::NotifyPage(CPropertyPage* page, UINT code, LPARAM lparam) {
    if (!page || !page->m_hWnd)
        return 0;
    PSHNOTIFY n;
    n.hdr.hwndFrom = m_hWnd;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lparam;
    return ::SendMessage(page->m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// True when there is no active page or the active one agrees to be left. Activate does not ask
// this itself, so callers must do it first.
bool CPropertySheet::LeaveActive() {
    return active_ < 0 || NotifyPage(GetPage(active_), PSN_KILLACTIVE) == 0;
}

// Shows a page and makes it the active one, or answers false with `active_` unchanged. The page is
// asked before anything visible changes, so after a refusal the old page simply stays.
bool CPropertySheet::Activate(int index) {
    CPropertyPage* page = GetPage(index);
    if (!page || !m_hWnd)
        return false;
    if (!page->m_hWnd) {
        if (!page->CreatePage(this))
            return false;
        LayOut();
    }
    if (NotifyPage(page, PSN_SETACTIVE) == -1)
        return false;
    CPropertyPage* old_page = GetPage(active_);
    // Set before the windows change. The new page is shown first and the old one hidden after it,
    // so the sheet is not empty in between.
    active_ = index;
    ::SetWindowPos(page->m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::BringWindowToTop(page->m_hWnd);
    if (old_page && old_page != page && old_page->m_hWnd)
        ::ShowWindow(old_page->m_hWnd, SW_HIDE);
    if (tab_)
        ::SendMessage(tab_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    return true;
}

BOOL CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount())
        return FALSE;
    if (!m_hWnd) {
        // Without a window the choice is only remembered as the start page.
        m_psh.nStartPage = static_cast<UINT>(index);
        return TRUE;
    }
    // Selecting the current page sends no notices at all.
    if (index == active_)
        return TRUE;
    return LeaveActive() && Activate(index);
}

// Validates the active page, then asks each created page to apply, in order, and stops at the
// first that objects. Pages before it have already applied by then. `closing` tells the pages
// whether OK or Apply was pressed.
bool CPropertySheet::ApplyAll(bool closing) {
    if (!LeaveActive())
        return false;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = pages_[static_cast<size_t>(i)];
        // A page that was never shown has no window and so nothing the user could have changed.
        if (!page->m_hWnd)
            continue;
        const LRESULT r = NotifyPage(page, PSN_APPLY, closing ? TRUE : FALSE);
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
            // PSNRET_INVALID brings the objecting page forward, while PSNRET_INVALID_NOCHANGEPAGE
            // leaves the current page in view.
            if (r == PSNRET_INVALID && i != active_)
                Activate(i);
            return false;
        }
    }
    if (HWND apply = psheet::Button(m_hWnd, ID_APPLY_NOW))
        ::EnableWindow(apply, FALSE);
    return true;
}

void CPropertySheet::PageChanged(CPropertyPage* page, bool changed) {
    (void)page;
    // Apply stays enabled as long as one page is modified: if pages 1 and 2 were changed and page
    // 1 takes its change back, page 2 still keeps it on.
    bool any = changed;
    for (CPropertyPage* p : pages_)
        any = any || p->modified_;
    if (HWND apply = psheet::Button(m_hWnd, ID_APPLY_NOW))
        ::EnableWindow(apply, any);
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
    // Kept even without a window, so that OnInitDialog can apply it later.
    wizard_buttons_ = flags;
    if (!m_hWnd)
        return;
    HWND back = psheet::Button(m_hWnd, ID_WIZBACK), next = psheet::Button(m_hWnd, ID_WIZNEXT),
         finish = psheet::Button(m_hWnd, ID_WIZFINISH);
    if (back)
        ::EnableWindow(back, (flags & PSWIZB_BACK) != 0);
    // A disabled Finish still takes Next's place; it is shown but cannot be pressed.
    const bool finishing = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    if (next) {
        ::ShowWindow(next, finishing ? SW_HIDE : SW_SHOW);
        ::EnableWindow(next, (flags & PSWIZB_NEXT) != 0);
    }
    if (finish) {
        ::ShowWindow(finish, finishing ? SW_SHOW : SW_HIDE);
        ::EnableWindow(finish, (flags & PSWIZB_FINISH) != 0);
    }
}

void CPropertySheet::SetFinishText(const char* text) {
    finish_text_ = text ? text : "";
    if (m_hWnd)
        if (HWND finish = psheet::Button(m_hWnd, ID_WIZFINISH))
            ::SetWindowText(finish, finish_text_.c_str());
}

BOOL CPropertySheet::PressButton(int button) {
    // The order follows the PSBTN_ numbers, which index this table, so entries must not be moved.
    static constexpr int kIds[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDOK, ID_APPLY_NOW, IDCANCEL};
    if (button < 0 || button >= static_cast<int>(std::size(kIds)) || !m_hWnd)
        return FALSE;
    HWND b = psheet::Button(m_hWnd, kIds[button]);
    // A disabled button cannot be pressed from code either.
    if (b && !::IsWindowEnabled(b))
        return FALSE;
    SendMessage(WM_COMMAND, MAKEWPARAM(kIds[button], BN_CLICKED), reinterpret_cast<LPARAM>(b));
    return TRUE;
}

// Asks the active page where to go: -1 stays, 0 takes the neighbour in `direction`, and any other
// value names the template id of the target page.
void CPropertySheet::Wizard(int direction) {
    const LRESULT r = NotifyPage(GetPage(active_), direction > 0 ? PSN_WIZNEXT : PSN_WIZBACK);
    if (r == -1)
        return;
    int target = active_ + direction;
    if (r != 0) {
        // An id that no page has leaves -1, which SetActivePage refuses, so the wizard stays where
        // it is.
        target = -1;
        for (int i = 0; i < GetPageCount(); ++i)
            if (static_cast<LRESULT>(pages_[static_cast<size_t>(i)]->m_nIDTemplate) == r)
                target = i;
    }
    // Next on the last of three pages gives target 3, which is refused by the range check. A valid
    // target still has to pass the PSN_KILLACTIVE question.
    SetActivePage(target);
}

void CPropertySheet::Finish() {
    // A non-zero answer keeps the wizard open.
    if (NotifyPage(GetPage(active_), PSN_WIZFINISH) != 0)
        return;
    EndDialog(ID_WIZFINISH);
}

void CPropertySheet::Cancel() {
    // Only the active page can veto the cancel; after that every created page is told to reset
    // before the dialog ends.
    if (NotifyPage(GetPage(active_), PSN_QUERYCANCEL) != 0)
        return;
    for (CPropertyPage* page : pages_)
        NotifyPage(page, PSN_RESET);
    EndDialog(IDCANCEL);
}

BOOL CPropertySheet::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (HIWORD(wparam) != BN_CLICKED)
        return CDialog::OnCommand(wparam, lparam);
    switch (LOWORD(wparam)) {
        case IDOK:
            // The sheet stays open when a page rejects its data.
            if (ApplyAll(true))
                EndDialog(IDOK);
            return TRUE;
        case IDCANCEL:
            Cancel();
            return TRUE;
        case ID_APPLY_NOW:
            ApplyAll(false);
            return TRUE;
        case ID_WIZNEXT:
            Wizard(1);
            return TRUE;
        case ID_WIZBACK:
            Wizard(-1);
            return TRUE;
        case ID_WIZFINISH:
            Finish();
            return TRUE;
        default:
            return CDialog::OnCommand(wparam, lparam);
    }
}

BOOL CPropertySheet::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* nm = reinterpret_cast<NMHDR*>(lparam);
    if (nm && nm->hwndFrom == tab_) {
        // Comes before the tab switches, so a TRUE result stops the change while the old page is
        // still selected.
        if (nm->code == TCN_SELCHANGING) {
            *result = LeaveActive() ? FALSE : TRUE;
            return TRUE;
        }
        if (nm->code == TCN_SELCHANGE) {
            const int index = static_cast<int>(::SendMessage(tab_, TCM_GETCURSEL, 0, 0));
            // The old page has already agreed in TCN_SELCHANGING, so it is not asked again. The
            // tab has switched by now; if the new page refuses, the selection is put back to the
            // page still shown.
            if (!Activate(index))
                ::SendMessage(tab_, TCM_SETCURSEL, static_cast<WPARAM>(active_), 0);
            *result = 0;
            return TRUE;
        }
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

// Serves the PSM_ messages that pages and other code send to the sheet's window; everything else
// goes on to CDialog.
LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case PSM_CHANGED:
        case PSM_UNCHANGED: {
            auto* page =
                dynamic_cast<CPropertyPage*>(CWnd::FromHandlePermanent(reinterpret_cast<HWND>(wparam)));
            PageChanged(page, message == PSM_CHANGED);
            return 0;
        }
        case PSM_SETWIZBUTTONS:
            SetWizardButtons(static_cast<DWORD>(lparam));
            return 0;
        case PSM_PRESSBUTTON:
            return PressButton(static_cast<int>(wparam));
        case PSM_SETCURSEL:
            return SetActivePage(static_cast<int>(wparam));
        case PSM_GETTABCONTROL:
            return reinterpret_cast<LRESULT>(tab_);
        case PSM_GETCURRENTPAGEHWND:
            return reinterpret_cast<LRESULT>(GetActivePage() ? GetActivePage()->m_hWnd : nullptr);
        case PSM_APPLY:
            return ApplyAll(false);
        case PSM_SETFINISHTEXT:
            SetFinishText(reinterpret_cast<const char*>(lparam));
            return 0;
        // Used once a page has made a change that cannot be undone: Cancel is relabelled as close
        // and OK is disabled.
        case PSM_CANCELTOCLOSE:
            if (HWND cancel = psheet::Button(m_hWnd, IDCANCEL))
                ::SetWindowText(cancel, "关闭");
            if (HWND ok = psheet::Button(m_hWnd, IDOK))
                ::EnableWindow(ok, FALSE);
            return 0;
        case PSM_QUERYSIBLINGS:
            // Stops at the first page that answers non-zero. Pages without a window are not asked.
            for (CPropertyPage* page : pages_)
                if (page->m_hWnd)
                    if (LRESULT r = ::SendMessage(page->m_hWnd, PSM_QUERYSIBLINGS, wparam, lparam))
                        return r;
            return 0;
        case WM_NCDESTROY:
            // Forgets the tab's handle along with the window, so a later AddPage only lists the
            // page and the sheet can be created again. The message still continues to the base
            // class.
            tab_ = nullptr;
            active_ = -1;
            break;
        default:
            break;
    }
    return CDialog::WindowProc(message, wparam, lparam);
}
