// CQVProgress: the progress sink on a dialog's text control and progress bar. Every call goes
// to the controls at once, through window messages, so worker threads may report to it.
#pragma once

#include <string>

#include "platform/controls/afx_controls.h"
#include "util/progress.h"
#include "util/util_export.h"

class QV_UTIL_API CQVProgress : public CQVBaseProgress {
public:
    // Neither control is owned; both outlive the sink.
    CQVProgress(CStatic& text, CProgressCtrl& bar) : m_pText(&text), m_pBar(&bar) {}
    ~CQVProgress() override;

    // The bar's range becomes 0 .. upper (16-bit: at most 65535) and its position 0.
    void SetRange(int upper) override;
    void SetMessage(const std::string& text) override;
    void SetPos(int pos) override;
    // Forward by step only when the result stays within the range.
    void Forward(int step) override;
    // Back by one only when the result stays at 0 or above.
    void Backward() override;
    int GetRange() override;
    int GetPos() override;

private:
    CStatic* m_pText;
    CProgressCtrl* m_pBar;
};
