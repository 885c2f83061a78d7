// The small objects of the information bar: the logo picture, the clock, the connection flag, the
// alert button and the name of the current layout. UI thread of the bar.
#pragma once

#include <string>

#include "controls/layout/bitmap_button.h"
#include "views/ticker/base_ib_obj.h"

// The bitmap of the alert button in the library's resources.
constexpr UINT IDB_TICKER_ALERT = 24000;

class QV_TICKER_API CQVLogoIBObj : public CQVBaseWndIBObj {
    DECLARE_DYNAMIC(CQVLogoIBObj)
public:
    CQVLogoIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell);
    ~CQVLogoIBObj() override;
    bool Loaded() const { return m_bLoaded; }

private:
    bool m_bLoaded = false;
};

class QV_TICKER_API CQVTimeIBObj : public CQVBaseWndIBObj {
    DECLARE_DYNAMIC(CQVTimeIBObj)
public:
    CQVTimeIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell);
};

class QV_TICKER_API CSConnectFlagIBObj : public CQVBaseWndIBObj {
    DECLARE_DYNAMIC(CSConnectFlagIBObj)
public:
    CSConnectFlagIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell);
    ~CSConnectFlagIBObj() override;
    // How often the flag looks at the session between its events: a session dropped while
    // online is re-established without any event, and the user is not to see it as connected.
    static constexpr UINT kCheckMs = 1000;

    void vDisconectToServer(int code, const std::string& text) override;
    void vRecvLogonRecovery(int value) override;
    void vReConnectServer() override;
    void OnTimer(UINT_PTR id) override;
    int Status() const;

private:
    void Show(bool online);
    UINT_PTR m_nTimer = 0;
};

// The alert button: a press shows the alert window.
class QV_TICKER_API CQVAlertFlagButton : public CSBitmapButton {
public:
    void OnLButtonDown(UINT flags, CPoint point) override;
};

class QV_TICKER_API CQVAlertFlagIBObj : public CQVBaseWndIBObj {
    DECLARE_DYNAMIC(CQVAlertFlagIBObj)
public:
    CQVAlertFlagIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell);
    bool HasBitmap() const { return m_bBitmap; }

private:
    bool m_bBitmap = false;
};

class QV_TICKER_API CQVLayoutIBObj : public CQVBaseIBObj {
    DECLARE_DYNAMIC(CQVLayoutIBObj)
public:
    CQVLayoutIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell);
    ~CQVLayoutIBObj() override;
    void vChangeScheme(const std::string& schemeName) override;
    void DrawContent(CDC* dc, const CRect& rect) override;
    const std::string& Text() const { return m_strText; }

private:
    std::string m_strText;
};
