// The study editor and the formula manager. Typing: 200 characters typed at the end of a 300-line
// formula, each key recoloured by the editor, against the same keys typed into the same kind of
// rich edit without a change handler (target: ratio at most 2); also printed: opening the editor
// on that formula (ms). The manager: its tree of 1,000 studies in 50 groups built from the table
// and the groups file, against inserting the same 1,000 items into a tree control directly
// (target: ratio at most 1.5).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "platform/afx/resource_scope.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/rich_edit.h"
#include "platform/controls/tree_view.h"
#include "study/dialogs/calc_dialogs_module.h"
#include "study/dialogs/formula_manager_dlg.h"
#include "study/dialogs/study_edit_dlg.h"
#include "study/study_info.h"
#include "util/auto_dll_resource.h"

namespace {

// With i % kGroups picking the group, 1,000 studies over 50 groups come to exactly 20 in each.
constexpr int kLines = 300, kTyped = 200, kGroups = 50, kStudies = 1000;

std::string LongFormula() {
    std::string text;
    for (int i = 0; i < kLines; ++i) {
        text += "V" + std::to_string(i) + ":=EMA(C," + std::to_string(i % 60 + 2) + ")-MA(C,5);";
        if (i % 7 == 0)
            text += "{NOTE " + std::to_string(i) + "}";
        text += "\r\n";
    }
    return text;
}

char TypedKey(int i) {
    static const char keys[] = "MA(C,12)+EMA(VOL,5);";
    // sizeof counts the terminating zero, so one is taken off; otherwise each 21st key would be a
    // zero character. The string has 20 characters, which makes 200 keys exactly ten passes over
    // it.
    return keys[i % (sizeof keys - 1)];
}

// SendMessage returns only when the window procedure has handled the key, so whatever the control
// does in answer to a character falls between the caller's two clock readings. Both controls must
// be typed into through this function for the ratio to compare like with like.
void TypeKeys(HWND box) {
    ::SendMessage(box, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    for (int i = 0; i < kTyped; ++i)
        ::SendMessage(box, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(TypedKey(i))), 1);
}

// A popup created without WS_VISIBLE, so it never shows itself; it is the parent of the dialogs
// and plain controls being measured. It has to outlive them, which is why each benchmark declares
// it outside its loop.
struct Host {
    CWnd window;
    Host() {
        window.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, CRect(0, 0, 900, 700), nullptr, 0);
    }
    ~Host() { window.DestroyWindow(); }
};

void BM_EditorTyping(benchmark::State& state) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), CalcModuleHandle());
    qvp::RegisterRichEditClass();
    Host host;
    TAStudyInfo study;
    study.name = "LONG";
    study.flags = STUDY_USER | STUDY_INDICATOR | STUDY_PLACE_SUB;
    study.formula = LongFormula();
    double editor_s = 0, plain_s = 0, open_s = 0;
    for (auto _ : state) {
        // Four intervals follow one another: a to b opens the editor, b to c types into it, c to d
        // is set-up and teardown that enters no sum, and d to e types into the plain box. The time
        // the library itself reports covers all of them, so the counters are the figures to read.
        const double a = qvbench::ThreadSeconds();
        CStudyEditDlg editor(&host.window, &study, false);
        editor.Create(IDD_STUDY_EDIT, &host.window);
        const double b = qvbench::ThreadSeconds();
        TypeKeys(::GetDlgItem(editor.m_hWnd, IDC_STUDY_FORMULA));
        const double c = qvbench::ThreadSeconds();
        editor.DestroyWindow();

        CRichEditCtrl plain;
        plain.Create(WS_CHILD | ES_MULTILINE | ES_WANTRETURN, CRect(0, 0, 600, 200), &host.window, 1);
        // The text is loaded before d is read, so the plain box starts from the same formula
        // without its loading being charged to typing.
        plain.SetWindowText(study.formula.c_str());
        const double d = qvbench::ThreadSeconds();
        TypeKeys(plain.m_hWnd);
        const double e = qvbench::ThreadSeconds();
        plain.DestroyWindow();
        open_s += b - a;
        editor_s += c - b;
        plain_s += e - d;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["open_ms"] = open_s * 1000 / runs;
    state.counters["editor_ms"] = editor_s * 1000 / runs;
    state.counters["plain_ms"] = plain_s * 1000 / runs;
    // Both totals cover the same iterations, so the number of runs cancels out and the ratio needs
    // no division by it.
    state.counters["ratio"] = editor_s / plain_s;
}
BENCHMARK(BM_EditorTyping)->Unit(benchmark::kMillisecond);

// A study folder with 1,000 user indicators and a groups file of 50 groups of 20.
struct ManagerData {
    std::string folder;
    std::string groupFile;
    std::vector<std::string> texts;  // the item texts the manager shows, for the direct inserts

    ManagerData() {
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qvbench-study.XXXXXX";
        folder = mkdtemp(pattern);
        std::vector<TAStudyInfo> user;
        StudyGroups groups;
        groups.hasIndicators = groups.hasScreening = true;
        for (int g = 0; g < kGroups; ++g)
            groups.indicators.push_back({false, "1", "G" + std::to_string(g), {}});
        for (int i = 0; i < kStudies; ++i) {
            TAStudyInfo s;
            s.name = "S" + std::to_string(i);
            s.description = "D" + std::to_string(i);
            s.formula = "MA(C,5);";
            s.flags = STUDY_USER | STUDY_INDICATOR | STUDY_PLACE_SUB;
            user.push_back(s);
            // Studies 0, 50, 100 and so on up to 950 land in group 0. The direct inserts in
            // BM_ManagerTree use the same i % kGroups, so both trees get the same shape.
            groups.indicators[static_cast<size_t>(i % kGroups)].children.push_back({true, "0", s.name, {}});
            texts.push_back(s.name + " " + s.description + "(用户)");
        }
        std::string error;
        TAF_WriteTAStudyInfoFile(folder + "/TAStudyUse.dat", user, error);
        TAF_WriteTAStudyInfoFile(folder + "/TAStudySys.dat", {}, error);
        // The table is loaded from the folder, so both study files have to be written before this
        // call.
        TAF_InitTAStudyInfo(folder + "/", true);
        groupFile = folder + "/QVCalcGroup.xml";
        WriteStudyGroups(groupFile, groups, error);
    }
    ~ManagerData() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

void BM_ManagerTree(benchmark::State& state) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), CalcModuleHandle());
    // Static, because the library may call this function several times while it settles on an
    // iteration count; the files are written once and removed when the program exits.
    static ManagerData data;
    Host host;
    CImageList images;
    images.Create(IDB_FORMULA_TREE, 16, 1, RGB(255, 255, 255));
    double manager_s = 0, direct_s = 0;
    for (auto _ : state) {
        const double a = qvbench::ThreadSeconds();
        CFormulaManagerDlg manager(&host.window, data.groupFile);
        manager.Create(IDD_FORMULA_MANAGER, &host.window);
        const double b = qvbench::ThreadSeconds();
        manager.DestroyWindow();

        const double c = qvbench::ThreadSeconds();
        CTreeCtrl tree;
        tree.Create(WS_CHILD | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, CRect(0, 0, 400, 500), &host.window, 2);
        tree.SetImageList(&images, TVSIL_NORMAL);
        std::vector<HTREEITEM> groups;
        // Groups go in first because a child needs its parent's handle; keeping the handles by
        // index spares a search of the tree during the timed part.
        for (int g = 0; g < kGroups; ++g)
            groups.push_back(tree.InsertItem(("G" + std::to_string(g)).c_str(), 0, 0));
        for (int i = 0; i < kStudies; ++i)
            tree.InsertItem(data.texts[static_cast<size_t>(i)].c_str(), 2, 2, groups[static_cast<size_t>(i % kGroups)]);
        const double d = qvbench::ThreadSeconds();
        tree.DestroyWindow();
        manager_s += b - a;
        direct_s += d - c;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["manager_ms"] = manager_s * 1000 / runs;
    state.counters["direct_ms"] = direct_s * 1000 / runs;
    state.counters["ratio"] = manager_s / direct_s;
}
BENCHMARK(BM_ManagerTree)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
