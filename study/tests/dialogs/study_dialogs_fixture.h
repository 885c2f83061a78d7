// Helpers of the dialog tests: a host window that records what reaches it, the headless driver
// that answers the dialogs, a scratch study folder with system, user, protected and deleted
// studies, and readers of what the dialogs show.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/tests/theme_holder.h"
#include "controls/tests/widget_host.h"
#include "platform/controls/clipboard.h"
#include "platform/controls/dialog.h"
#include "platform/controls/rich_edit.h"
#include "platform/controls/tree_view.h"
#include "platform/ui/headless_driver.h"
#include "study/dialogs/x_search.h"
#include "study/study_dialogs.h"
#include "study/study_info.h"
#include "study/tests/study_files_util.h"
#include "tests/support/modal_watch.h"
#include "util/message_records.h"
#include "util/view_messages.h"

namespace studydlg {

inline std::string Text(HWND dialog, int id) {
    char text[4096] = {};
    ::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

inline std::string Caption(HWND window) {
    char text[512] = {};
    ::GetWindowText(window, text, sizeof text);
    return text;
}

// The colour of [start, end) of a rich edit, or -1 when it is mixed; automatic colour reads 0.
inline long ColourOf(HWND box, long start, long end) {
    CHARRANGE range{static_cast<LONG>(start), static_cast<LONG>(end)};
    ::SendMessage(box, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT cf;
    const DWORD mask = static_cast<DWORD>(::SendMessage(box, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
    if (!(mask & CFM_COLOR))
        return -1;
    return (cf.dwEffects & CFE_AUTOCOLOR) ? 0 : static_cast<long>(cf.crTextColor);
}

// The clipboard's text, empty when it holds none.
inline std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr))
        return text;
    if (auto block = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
        text = static_cast<const char*>(GlobalLock(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

inline void SetClipboardText(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
}

// One line per tree item, indented two spaces a level: "text [image]".
inline void DumpTree(HWND tree, HTREEITEM first, int depth, std::vector<std::string>& out) {
    for (HTREEITEM item = first; item;
         item = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        char text[512] = {};
        TVITEM tv;
        tv.mask = TVIF_TEXT | TVIF_IMAGE;
        tv.hItem = item;
        tv.pszText = text;
        tv.cchTextMax = sizeof text;
        ::SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
        out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + text + " [" + std::to_string(tv.iImage) + "]");
        DumpTree(tree,
                 reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
                 depth + 1, out);
    }
}

inline std::vector<std::string> TreeLines(HWND dialog) {
    HWND tree = ::GetDlgItem(dialog, 4000);
    std::vector<std::string> out;
    DumpTree(tree, reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0, out);
    return out;
}

// The item whose text starts with `prefix`, depth first; null when none does.
inline HTREEITEM FindItem(HWND tree, HTREEITEM first, const std::string& prefix) {
    for (HTREEITEM item = first; item;
         item = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        char text[512] = {};
        TVITEM tv;
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = text;
        tv.cchTextMax = sizeof text;
        ::SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
        if (std::string(text).rfind(prefix, 0) == 0)
            return item;
        if (HTREEITEM inner = FindItem(
                tree, reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
                prefix))
            return inner;
    }
    return nullptr;
}

inline bool SelectTreeItem(HWND dialog, const std::string& prefix) {
    HWND tree = ::GetDlgItem(dialog, 4000);
    HTREEITEM item = FindItem(tree, reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), prefix);
    if (!item)
        return false;
    ::SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    return true;
}

inline TAStudyInfo Study(const std::string& name, const std::string& description, int32_t flags,
                         const std::string& formula = "MA(C,5);") {
    TAStudyInfo s;
    s.name = name;
    s.description = description;
    s.flags = flags;
    s.formula = formula;
    return s;
}

// The host window (a top-level the manager announces to), the driver and a scratch study
// folder; the table is initialised from it by InstallStudies.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.CreateHost(800, 600));
        host_.watched = {QVRWM_CHANGE_KEYWIZZARD};
    }
    void TearDown() override {
        driver_.ClearScript();
        for (const qvctest::Logged& l : host_.Of(QVRWM_CHANGE_KEYWIZZARD))
            delete reinterpret_cast<tagQVKeyWizzardStr*>(l.lparam);
        host_.DestroyWindow();
        driver_.RunUntilIdle();
        TAF_InitTAStudyInfo(folder_.Path() + "/none/", true);
    }

    // Writes both study files of the scratch folder and loads the table from them.
    void InstallStudies(const std::vector<TAStudyInfo>& system, const std::vector<TAStudyInfo>& user) {
        std::string error;
        ASSERT_TRUE(TAF_WriteTAStudyInfoFile(folder_.File("TAStudySys.dat"), system, error)) << error;
        ASSERT_TRUE(TAF_WriteTAStudyInfoFile(folder_.File("TAStudyUse.dat"), user, error)) << error;
        ASSERT_TRUE(TAF_InitTAStudyInfo(folder_.Path() + "/", true));
    }

    void Step(std::function<void(HWND)> step) {
        driver_.Script([step] {
            HWND shown = qvp::ActiveModalDialog();
            ASSERT_NE(shown, nullptr);
            step(shown);
        });
    }
    // Notes the texts of the next message box and answers it with OK.
    void AnswerBox(std::string& texts) {
        Step([&texts](HWND box) {
            texts += qvctest::ChildTexts(box);
            qvp::AnswerDialog(box, IDOK);
        });
    }

    qvctest::CRecordingHost host_;
    qvp::HeadlessDriver driver_;
    // A modal dialog or menu whose script failed, or ran out with it still open, is ended.
    qvtest::ModalWatch watch_{driver_};
    ScratchFolder folder_;
};

}  // namespace studydlg
