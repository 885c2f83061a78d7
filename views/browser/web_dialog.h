// The web dialog: a modeless, captionless dialog hosting one web view, opened by
// QV_ShowWebDialog. It deletes itself when its window is destroyed. UI thread only.
#pragma once

#include <string>

#include "controls/layout/skin_button.h"
#include "platform/controls/dialog.h"
#include "views/browser/browser_export.h"

class CQVBrowser;

class QV_BROWSER_API CQVWebDialog : public CDialog {
public:
    enum { IDD = 6000 };
    explicit CQVWebDialog(CWnd* parent);
    ~CQVWebDialog() override;

    CQVBrowser* m_pView = nullptr;  // a child window of the dialog; destroyed with it
    std::string m_strUrl;
    std::string m_strTitle;  // the caller's, kept with the dialog but not shown
    int m_nPost = 0;
    CSkinButton m_btnMax;
    CSkinButton m_btnExit;

    // Web dialogs open now; at most kMaxOpen at once.
    static int OpenCount();
    static constexpr int kMaxOpen = 8;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void PostNcDestroy() override;
};

// Opens a web dialog for parent (may be null) on address; post non-zero sends the remembered logon
// as a form post (only to a configured web address). Nothing opens past the limit of dialogs.
extern "C" QV_BROWSER_API void QV_ShowWebDialog(CWnd* parent, const std::string& address, int post,
                                                std::string title, int width, int height);
