// CQVConditionSelDlg ("条件选股", template 27000): the user composes a screening (formulas with
// parameter values and periods, AND or OR, an optional history stage, the range) and runs it.
// The run's workers (CQVBaseSelStock) test the symbols and post their outcomes; the dialog, on
// the UI thread, commits them in symbol order to the log, the progress bar, the counters and
// the result block, and at the end switches the main window to the block.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/xdate.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/afx_controls.h"
#include "platform/controls/dialog.h"
#include "platform/controls/rich_edit.h"
#include "qv_block_info.h"
#include "screener/base_sel_stock.h"
#include "screener/condition_test.h"
#include "screener/formula_ex.h"
#include "screener/screener_export.h"
#include "screener/set_param_dlg.h"
#include "screener/study_scheme.h"
#include "screener/symbol_coverage_dlg.h"
#include "study/study_info.h"
#include "ta_base_data.h"

// Messages of the dialog: the end of a run (wParam the run's id) and a batch of outcomes
// (wParam the run's id, lParam an owned SelOutcomeBatch).
inline constexpr UINT WM_SEL_FINISHED = WM_USER + 1;
inline constexpr UINT WM_SEL_OUTCOMES = WM_USER + 2;

class QV_SCREENER_API CQVConditionSelDlg : public CDialog, public CQVBaseSelStock {
public:
    explicit CQVConditionSelDlg(CWnd* parent = nullptr);
    ~CQVConditionSelDlg() override;

    INT_PTR DoModal() override;
    // The dialog without its own loop, for a caller that runs the loop itself.
    BOOL Create(CWnd* parent);
    // The start of a run (the run button); false with the user told why when it does not start.
    bool StartScreening();

    const CBlockInfo& ResultBlock() const { return m_ResultBlock; }
    CQVSetParamDlg& ParamPanel() { return m_ParamDlg; }
    CQVSymbolCoverageDlg& RangePanel() { return m_CoverageDlg; }
    // The run log as shown.
    std::string LogText() const;
    bool RunActive() const { return m_bRunActive; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnOK() override;
    void OnCancel() override;

    // CQVBaseSelStock, on the workers.
    void OnFinished() override;
    int TestSymbol(int worker, const CSymbolInfo& symbol, std::string& log) override;
    void OnOutcomes(std::unique_ptr<SelOutcomeBatch> batch) override;

private:
    bool InitTradeDays();
    void InitFormulaList();
    void ShowFormulaParams();
    void OnAddCondition();
    void OnSelectBlock();
    void OnRunButton();
    void OnStageCheck();

    bool PrepareResultBlock();
    void CompleteHistory(const std::vector<qvb::xdate>& days, bool& refresh);
    void RefreshQuotes();
    bool BuildConditions();
    void SetRunControls(bool running);
    void AppendLog(const std::string& text);

    void CommitBatch(int run, std::unique_ptr<SelOutcomeBatch> batch);
    void CommitOutcome(const SelOutcome& outcome, std::string& log);
    // Joins the workers and takes the outcomes still queued; the run then ends (end_step: the
    // buttons come back and the main window shows the block) or is dropped (closing).
    void EndRun(int run, bool end_step);
    void SendResultToMainWindow();

    CQVSetParamDlg m_ParamDlg;
    CQVSymbolCoverageDlg m_CoverageDlg;
    CComboBox m_FormulaCombo;
    CComboBox m_PeriodCombo;
    CListBox m_ConditionList;
    CRichEditCtrl m_Log;
    CProgressCtrl m_Progress;
    CDateTimeCtrl m_StartPicker;
    CDateTimeCtrl m_EndPicker;
    std::vector<TAStudyName> m_vecStudy;

    // The run state. UI thread, except that the workers read the conditions, the AND flag, the
    // mode, the dates and the run id, which the UI thread leaves alone while a run is active.
    CBlockInfo m_ResultBlock;
    SelRunSetup m_Setup;  // the AND flag, the dividend mode and the dates
    std::vector<std::unique_ptr<CQVFormulaEx>> m_vecFormula;
    // One list of schemes per worker, each touched only by its worker while the run is active.
    std::vector<std::vector<std::unique_ptr<CQVStudyScheme>>> m_vecScheme;
    int m_iRun = 0;
    bool m_bRunActive = false;
    bool m_bEnding = false;       // EndRun is joining the workers (messages are dispatched meanwhile)
    bool m_bDropOutcomes = false;  // closing: what the workers still send is not committed
    CSelOutcomeOrder m_Order;  // UI thread
};
