// CPromptDialog: the small borderless popup that lists the headlines of one minute while the
// mouse rests on a headline mark of an intraday chart; a double click on a headline opens its
// story, at once when it is on disk or when it arrives. The chart painter owns it and rebuilds
// its list on every paint. UI thread only.
#pragma once

#include <map>
#include <vector>

#include "base/xdate.h"
#include "clientdata/session/qv_session.h"
#include "minute/minute_export.h"
#include "minute/tv_data.h"
#include "platform/controls/dialog.h"

class QV_MINUTE_API CPromptDialog : public CDialog, public CQVSession {
public:
    static constexpr UINT kTemplate = 32843;
    static constexpr UINT_PTR kHideTimer = 1;
    static constexpr COLORREF kBackground = 0xE1FFFF;
    static constexpr COLORREF kCaptionBand = 0x78E6E6;
    static constexpr const char* kCaption = "实时资讯(双击进入查看)";

    explicit CPromptDialog(CWnd* parent);
    ~CPromptDialog() override;

    BOOL Create(CWnd* parent);
    void ClearHeadlines();
    void AddHeadline(int minute, const TVHeadlineMark& headline);
    // Selects the minute and gives the window's size for its lines; 0 x 0 for a minute without
    // headlines.
    void Prepare(int minute, int& width, int& height);
    // Hides the window a second later; a running count is not restarted, so a mouse moving on
    // beside the marks does not keep the popup up.
    void StartHideTimer();
    void CancelHide();

    void vRecvStoryRecovery(const unsigned char& service, const qvb::xdate& date, unsigned number) override;

    unsigned char service = 0;
    qvb::xdate date;
    std::map<int, std::vector<TVHeadlineMark>> minuteMap;
    int shownMinute = -1;
    TVHeadlineMark pending;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void OnTimer(UINT_PTR id) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;

private:
    // The height of one line, "00" in the popup's font.
    int LineHeight();
    const std::vector<TVHeadlineMark>* Shown() const;

    CWnd* parentView;  // borrowed: the chart's view
    bool hiding = false;
};
