// The shared dialogs against the real market-data module: an install root with two small markets
// (0x1A with sections 1, 2 and 9; 0x1B with sections 7 and 9), block tables of four system
// types and both user types, and a small study table; the keyboard wizard's tree emptied, so that
// each test fills it from these. FormsPeer also logs the module on to the quote-server peer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "feed/tests/dbf_fixture.h"
#include "platform/afx/wnd.h"
#include "platform/controls/dialog.h"
#include "platform/ui/headless_driver.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"
#include "tests/support/list_view_rows.h"
#include "tests/support/modal_watch.h"

class CView;

namespace formstest {

inline constexpr uint8_t kShenzhen = 0x1A;
inline constexpr uint8_t kShanghai = 0x1B;

// A window that receives the view messages, notes what each carried ("symbol 1B:600000",
// "layout 系统分类报价", "block 行业板块/银行", "study MACD", "layout" for an empty record) and frees
// the records.
class CRecordingTarget : public CWnd {
public:
    bool Make(int width = 800, int height = 600);
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    std::vector<std::string> received;
    std::vector<const CView*> senders;  // one a record
};

// The next step of the script: the texts of the message box then in front are added to `texts`
// and the box is answered with OK (the themed caption's failure is told so).
void AnswerMessageBox(qvp::HeadlessDriver& driver, std::string& texts);

using qvtest::ListViewRows;

class FormsMarkets : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The dialog running now (modal), as its object.
    template <class Dialog>
    static Dialog* Running() {
        return dynamic_cast<Dialog*>(CWnd::FromHandlePermanent(qvp::ActiveModalDialog()));
    }

    qvtest::InstallTree tree_;
    qvp::HeadlessDriver driver_;
    // A dialog whose script failed, or ran out with the dialog still open, is ended.
    qvtest::ModalWatch watch_{driver_, 10000};
};

class FormsPeer : public FormsMarkets {
protected:
    void SetUp() override;
    void TearDown() override;

    qvtest::QuoteSim sim_;
};

}  // namespace formstest
