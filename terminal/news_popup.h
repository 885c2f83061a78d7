// CPopMsgDialog: the window that shows each new story of news service 1 above the task bar for
// five seconds, fading in and out on timer steps so that events keep flowing meanwhile; its
// "查看详情" link opens the story's web address. One per process, created hidden with the
// desktop as parent when the frame starts and deleted with the frame. UI thread only.
#pragma once

#include <string>

#include "clientdata/session/qv_session.h"
#include "controls/layout/skin_button.h"
#include "platform/controls/dialog.h"
#include "platform/controls/rich_edit.h"
#include "terminal/label.h"

class CFrameWnd;

class CPopMsgDialog : public CDialog, public CQVSession {
public:
    enum : UINT {
        IDD = 143,
        IDB_BACKGROUND = 144,
        IDC_CLOSE = 1003,
        IDC_TITLE = 1009,
        IDC_NO_MORE = 1011,
        IDC_DETAILS = 1012,
        IDC_SUMMARY = 1013,
    };
    // Timers: 1 shows after a story was taken, 2 hides after the time shown, 3 steps a fade.
    enum : UINT_PTR { kShowTimer = 1, kHideTimer = 2, kFadeTimer = 3 };
    static constexpr int kWidth = 284, kHeight = 194;
    static constexpr UINT kShowDelayMs = 1000, kShownMs = 5000, kFadeStepMs = 10;
    static constexpr int kFadeInSteps = 100, kFadeOutSteps = 150;

    explicit CPopMsgDialog(CWnd* parent = nullptr);
    ~CPopMsgDialog() override;

    // Creates the window from template 143 with the desktop as parent, hidden.
    BOOL CreatePopup();

    void vRecvNewStory(const unsigned char& service, const qvb::xdate& date, unsigned sequence) override;

    // What is shown: the title, the summary, the link's address; and the fade's opacity, 0 to 255.
    std::string Title() const;
    std::string Summary() const;
    const std::string& Link() const { return m_details.GetLink(); }
    int Alpha() const { return m_nAlpha; }
    bool Fading() const { return m_nFadeDir != 0; }

    // The link before a story gives one.
    static constexpr const char* kDefaultLink = "https://www.example.com/news/";

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnTimer(UINT_PTR id) override;
    void OnPaint() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void Place();
    void DrawBackground(HDC dc);
    void SetAlpha(int alpha);
    void FadeOut();
    void StopTimer(UINT_PTR id);

    CSkinButton m_btnClose;
    CLabel m_title;
    CRichEditCtrl m_summary;
    CLabel m_noMore;
    CLabel m_details;
    UINT_PTR m_nShowTimer = 0;
    bool m_bHideTimer = false;
    int m_nAlpha = 255;
    int m_nFadeDir = 0;  // 1 fading in, -1 fading out, 0 still
    int m_nFadeStep = 0;
    HBRUSH m_hWhite = nullptr;  // owned
};

namespace qvterm {

// False when none was made.
bool CreateNewsPopup(CFrameWnd* frame);
void DestroyNewsPopup();
// The popup made by CreateNewsPopup, or null.
CPopMsgDialog* NewsPopup();

// The title and summary of a headline text split at its first "<BR>"; both empty without one.
void SplitHeadline(const std::string& text, std::string& title, std::string& summary);

}  // namespace qvterm
