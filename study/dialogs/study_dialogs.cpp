// The exported dialog functions of the formula engine and the editor's text conversions. Each
// function holds the library's resource scope for its length, so that the templates and the
// tree images are found here.
#include "study/study_dialogs.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/afx/resource_scope.h"
#include "platform/afx/wnd.h"
#include "platform/controls/rich_edit.h"
#include "study/dialogs/calc_dialogs_module.h"
#include "study/dialogs/formula_manager_dlg.h"
#include "study/dialogs/pass_word_dlg.h"
#include "study/dialogs/study_edit_dlg.h"
#include "util/auto_dll_resource.h"

namespace {

// A null owner becomes a null parent, so a dialog can open without an owner window.
CWnd* WindowOf(HWND owner) {
    return owner ? CWnd::FromHandle(owner) : nullptr;
}

// The leading decimal number of `piece` (after blanks), 0 when there is none or it does not
// fit a float.
float ReadLine(std::string_view piece) {
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
        piece.remove_prefix(1);
    // std::from_chars accepts no plus sign, so without this step "+1.5" would read as 0.
    if (!piece.empty() && piece.front() == '+')
        piece.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    (void)end;
    // from_chars also reads "inf" and "nan", which are turned into 0 here. Text after the number
    // is ignored: "3.5x" gives 3.5.
    if (error != std::errc() || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return 0;
    return static_cast<float>(value);
}

}  // namespace

// Splits at commas and semicolons. Empty pieces are skipped but unreadable ones count as 0, so
// "1,,2;" gives 1 and 2, while "a,3" gives 0 and 3.
std::vector<float> ParseStudyLines(const std::string& text) {
    std::vector<float> lines;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find_first_of(",;", at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            lines.push_back(ReadLine(std::string_view(text).substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

// Writes the list with commas, one of the separators ParseStudyLines splits at. Two decimals are
// kept, so 1.234 comes back from the edit box as 1.23.
std::string FormatStudyLines(const std::vector<float>& lines) {
    std::string text;
    for (float line : lines) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(line));
        if (!text.empty())
            text += ',';
        text += buffer;
    }
    return text;
}

// Follows ReadLine's rules for blanks and a plus sign. "12abc" gives 12; no digits, or a number
// outside 32 bits, gives 0.
int32_t ParseStudyInt(const std::string& text) {
    std::string_view piece = text;
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
        piece.remove_prefix(1);
    if (!piece.empty() && piece.front() == '+')
        piece.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

bool TAF_DoStudyEdit(HWND owner, TAStudyInfo* record, long fixedName) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), CalcModuleHandle());
    // The editor's template holds a rich edit box, and a dialog cannot be created while the window
    // class of one of its controls is unregistered.
    qvp::RegisterRichEditClass();
    // Only a record with a password prompts. A cancelled prompt and a wrong password both return
    // false, the same answer as a cancelled editor. The prompt's scope ends before the editor
    // opens.
    if (record && !record->password.empty()) {
        CPassWordDlg prompt(WindowOf(owner));
        if (prompt.DoModal() != IDOK || !PasswordMatches(prompt.Text(), record->password))
            return false;
    }
    CStudyEditDlg editor(WindowOf(owner), record, fixedName != 0);
    return editor.DoModal() == IDOK;
}

bool TAF_DoFormulaManager(HWND owner, const char* groupFile, long) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), CalcModuleHandle());
    qvp::RegisterRichEditClass();
    std::string path;
    if (groupFile) {
        path = groupFile;
    } else {
        path = StudyTableFolder();
        // A separator is added only where the folder lacks one; an empty folder leaves the bare
        // file name, relative to the current directory.
        if (!path.empty() && path.back() != '\\' && path.back() != '/')
            path.push_back('/');
        path += "QVCalcGroup.xml";
    }
    CFormulaManagerDlg manager(WindowOf(owner), path);
    // The dialog's result is not passed on: the function returns true however the manager is
    // closed.
    manager.DoModal();
    return true;
}
