// Property sheets: pages of settings under tabs with OK, Cancel and Apply, or stepped through as
// a wizard with Back, Next and Finish. Pages hear PSN_ notices through their virtual handlers.
// UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/controls/dialog.h"
#include "platform/controls/tab_control.h"
#include "platform/sys/platform_export.h"

constexpr UINT PSN_FIRST = 0U - 200U;
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0, PSN_KILLACTIVE = PSN_FIRST - 1, PSN_APPLY = PSN_FIRST - 2,
               PSN_RESET = PSN_FIRST - 3, PSN_HELP = PSN_FIRST - 5, PSN_WIZBACK = PSN_FIRST - 6,
               PSN_WIZNEXT = PSN_FIRST - 7, PSN_WIZFINISH = PSN_FIRST - 8, PSN_QUERYCANCEL = PSN_FIRST - 9;
constexpr LRESULT PSNRET_NOERROR = 0, PSNRET_INVALID = 1, PSNRET_INVALID_NOCHANGEPAGE = 2;
constexpr UINT PSM_SETCURSEL = WM_USER + 101, PSM_REMOVEPAGE = WM_USER + 102, PSM_ADDPAGE = WM_USER + 103,
               PSM_CHANGED = WM_USER + 104, PSM_CANCELTOCLOSE = WM_USER + 107,
               PSM_QUERYSIBLINGS = WM_USER + 108, PSM_UNCHANGED = WM_USER + 109, PSM_APPLY = WM_USER + 110,
               PSM_SETWIZBUTTONS = WM_USER + 112, PSM_PRESSBUTTON = WM_USER + 113,
               PSM_SETFINISHTEXT = WM_USER + 115, PSM_GETTABCONTROL = WM_USER + 116,
               PSM_GETCURRENTPAGEHWND = WM_USER + 118;
constexpr DWORD PSWIZB_BACK = 0x1, PSWIZB_NEXT = 0x2, PSWIZB_FINISH = 0x4, PSWIZB_DISABLEDFINISH = 0x8;
constexpr int PSBTN_BACK = 0, PSBTN_NEXT = 1, PSBTN_FINISH = 2, PSBTN_OK = 3, PSBTN_APPLYNOW = 4,
              PSBTN_CANCEL = 5;
constexpr int ID_APPLY_NOW = 0x3021, ID_WIZBACK = 0x3023, ID_WIZNEXT = 0x3024, ID_WIZFINISH = 0x3025;
constexpr DWORD PSH_NOAPPLYNOW = 0x80, PSH_WIZARD = 0x20;

struct QV_PLATFORM_API PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam = 0;
};

// What the sheet keeps of the program's wishes (the flags of the original header record).
struct QV_PLATFORM_API PROPSHEETHEADER {
    DWORD dwFlags = 0;
    UINT nStartPage = 0;
};

class CPropertySheet;

class QV_PLATFORM_API CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    CPropertyPage() = default;
    // The tab shows `caption_id`'s string, or else the template's caption.
    explicit CPropertyPage(UINT template_id, UINT caption_id = 0);
    explicit CPropertyPage(const qvp::DialogTemplate* dialog, const char* caption = nullptr);
    ~CPropertyPage() override;

    // TRUE to show the page; the default refreshes the controls from the members after the first time.
    virtual BOOL OnSetActive();
    // TRUE lets the page go; the default saves and validates the controls into the members.
    virtual BOOL OnKillActive();
    // TRUE when the page's settings took; the default calls OnOK.
    virtual BOOL OnApply();
    virtual void OnReset();
    // TRUE lets Cancel close the sheet.
    virtual BOOL OnQueryCancel();
    // 0 goes to the neighbouring page, -1 stays, another value is the template id of the page to go to.
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    // TRUE lets the wizard finish.
    virtual BOOL OnWizardFinish();
    void OnOK() override {}
    void OnCancel() override {}

    // Marks the page changed (the sheet's Apply lights up) or unchanged.
    void SetModified(BOOL changed = TRUE);
    BOOL IsModified() const { return modified_; }
    // Sends PSM_QUERYSIBLINGS to the other pages; the first non-zero answer.
    LRESULT QuerySiblings(WPARAM wparam, LPARAM lparam);
    void CancelToClose();

    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

    const std::string& Caption() const { return caption_; }
    UINT TemplateId() const { return m_nIDTemplate; }

private:
    friend class CPropertySheet;
    // Makes the page's window, a child of `sheet`, from a child copy of its template.
    bool CreatePage(CPropertySheet* sheet);
    CPropertySheet* Sheet() const;

    std::string caption_;
    UINT caption_id_ = 0;
    std::unique_ptr<qvp::DialogTemplate> child_template_;
    bool first_active_ = true;
    bool modified_ = false;
};

// The sheet is a dialog whose pages are child dialogs over a tab control; modal or modeless.
class QV_PLATFORM_API CPropertySheet : public CDialog {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    CPropertySheet() = default;
    explicit CPropertySheet(const char* caption, CWnd* parent = nullptr, UINT select_page = 0);
    explicit CPropertySheet(UINT caption_id, CWnd* parent = nullptr, UINT select_page = 0);
    ~CPropertySheet() override;

    // The pages are borrowed: they must outlive the sheet's window.
    void AddPage(CPropertyPage* page);
    void RemovePage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const { return GetPage(active_); }
    int GetActiveIndex() const { return active_; }
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
    void SetTitle(const char* title) { title_ = title ? title : ""; }
    HWND GetTabControl() const { return tab_; }

    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
    BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
    void SetWizardButtons(DWORD flags);
    void SetFinishText(const char* text);
    // Acts as a click on one of the sheet's buttons (PSBTN_...).
    BOOL PressButton(int button);

    // IDOK or IDCANCEL, ID_WIZFINISH for a finished wizard, -1 when it could not be shown.
    INT_PTR DoModal() override;
    // A modeless sheet.
    BOOL Create(CWnd* parent = nullptr, DWORD style = static_cast<DWORD>(-1), DWORD ex_style = 0);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    PROPSHEETHEADER m_psh;

private:
    friend class CPropertyPage;
    void BuildTemplate();
    void LayOut();
    LRESULT NotifyPage(CPropertyPage* page, UINT code, LPARAM lparam = 0);
    bool LeaveActive();
    bool Activate(int index);
    bool ApplyAll(bool closing);
    void PageChanged(CPropertyPage* page, bool changed);
    void Wizard(int direction);
    void Finish();
    void Cancel();

    std::vector<CPropertyPage*> pages_;  // borrowed
    std::string title_;
    std::unique_ptr<qvp::DialogTemplate> template_;
    HWND tab_ = nullptr;
    int active_ = -1;
    SIZE page_size_du_{0, 0};
    DWORD wizard_buttons_ = PSWIZB_BACK | PSWIZB_NEXT;
    std::string finish_text_;
};
