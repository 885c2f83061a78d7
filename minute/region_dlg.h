// CRegionDlg: the modal range statistics of one intraday chart: the ticks of a range read once and
// shared by three pages (summary figures with a pie, big trades, volume by price), which recompute
// on the registered update message. The figures come from region_stats. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/xdate.h"
#include "minute/minute_export.h"
#include "minute/region_stats.h"
#include "minute/tv_data.h"
#include "platform/controls/afx_controls.h"
#include "platform/controls/dialog.h"
#include "platform/gfx/gdi.h"

class CSPieWnd;

// "QvMinute_RWM_RegionUpdateTick": the pages recompute from the shared ticks.
QV_MINUTE_API UINT RegionUpdateTickMessage();

// One page: the shared model, ticks and range, and its recomputation on the update message.
class QV_MINUTE_API CRegionPage : public CDialog {
public:
    CRegionPage(UINT id, const CTVData* model, const std::vector<TVTickData>* ticks);
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    virtual void Recompute() = 0;
    UINT TemplateId() const { return m_nIDTemplate; }

    const CTVData* model;                   // borrowed
    const std::vector<TVTickData>* ticks;   // borrowed: the dialog's
    qvb::xdate fromDate, toDate;
    qvb::xtime fromTime, toTime;
};

// The summary page: sixteen figures and the pie of big and small buying and selling.
class QV_MINUTE_API CRegionStateDlg : public CRegionPage {
public:
    CRegionStateDlg(const CTVData* model, const std::vector<TVTickData>* ticks);
    ~CRegionStateDlg() override;
    BOOL OnInitDialog() override;
    void Recompute() override;
    TVRegionSummary summary;
    std::unique_ptr<CSPieWnd> pie;
};

// The big trades, sorted by a clicked column.
class QV_MINUTE_API CRegionBigDlg : public CRegionPage {
public:
    CRegionBigDlg(const CTVData* model, const std::vector<TVTickData>* ticks);
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    void Recompute() override;
    void SortBy(int column);
    std::vector<size_t> rows;
    int sortColumn = -1;
    bool descending = false;
    // Bitmaps 7006 (ascending) and 7007 (descending), which the header borrows.
    CBitmap sortArrows[2];

private:
    void Fill();
};

// The volume by price, painted as bars either side of a split.
class QV_MINUTE_API CRegionPVDlg : public CRegionPage {
public:
    CRegionPVDlg(const CTVData* model, const std::vector<TVTickData>* ticks);
    void Recompute() override;
    void OnPaint() override;
    void Paint(CDC& dc, const CRect& client);
    std::vector<TVPriceLevel> levels;
    float largestBuy = 0;
    float largestSell = 0;
};

// An edit whose text stands in the middle of its height: the client area shrinks to one line of
// its font, centred. margin is -1 until the first frame calculation, then minus the margin.
class QV_MINUTE_API CVSEdit : public CEdit {
public:
    int margin = -1;

protected:
    void OnNcCalcSize(BOOL valid, NCCALCSIZE_PARAMS* params) override;
    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
};

class QV_MINUTE_API CRegionDlg : public CDialog {
public:
    explicit CRegionDlg(CWnd* parent = nullptr);
    ~CRegionDlg() override;

    void SetRange(const qvb::xdate& fromDate, const qvb::xtime& fromTime, const qvb::xdate& toDate,
                  const qvb::xtime& toTime);
    // Reads the ticks again and tells every page.
    void LoadTicks();
    void UpdatePages();
    void ShowPage(int index);

    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

    const CTVData* model = nullptr;  // borrowed
    qvb::xdate fromDate, toDate;
    qvb::xtime fromTime, toTime;
    std::vector<TVTickData> ticks;
    std::vector<std::unique_ptr<CRegionPage>> pages;
    CVSEdit startEdit, endEdit;
};
