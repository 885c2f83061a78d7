// Fuzz target for the layout scheme file: the input is the whole VSptScheme.xml. A layout window
// without a window of its own opens it and loads every scheme it names (message boxes and name
// prompts answered with Cancel). Tables must stay within their bounds, every scheme must save
// back, and nothing may crash or hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/folders.h"
#include "pane/base_view_man.h"
#include "pane/pane_spt_wnd.h"
#include "platform/controls/dialog.h"
#include "platform/sys/path.h"
#include "platform/ui/headless_driver.h"
#include "tests/fuzz/install_root.h"

void QV_ResetPathsForTests();

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "pane_scheme_file check failed: %s\n", what);
        std::abort();
    }
}

int Depth(CSSplitter* table) {
    check(table->GetRows() <= kSchemeMaxCells && table->GetColumns() <= kSchemeMaxCells, "table within bounds");
    int deepest = 0;
    for (int i = 0; i < table->GetRows(); ++i)
        for (int j = 0; j < table->GetColumns(); ++j)
            if (CSBaseTableGrid* cell = table->GetGrid(i, j); cell && cell->IsChildTable())
                deepest = std::max(deepest, Depth(static_cast<CSSplitter*>(cell->GetChildTable())));
    return deepest + 1;
}

const std::string& Root() {
    return qvfuzz::HeadlessInstallRoot();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Root() + "/Sys/VSptScheme.xml";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    qvp::HeadlessDriver driver;
    CQVBaseViewMan man;
    {
        CQVPaneSptWnd layout(&man);
        layout.LoadAllSchemes();
        std::vector<std::string> names;
        layout.GetSchemeNameList(names);
        if (names.size() > 8)
            names.resize(8);
        for (const std::string& name : names) {
            driver.ClearScript();
            for (int i = 0; i < 4; ++i)
                driver.Script([] { qvp::AnswerDialog(qvp::ActiveModalDialog(), IDCANCEL); });
            check(layout.LoadScheme(name), "a listed scheme loads");
            check(Depth(layout.GetRootTable()) <= kSchemeMaxDepth + 1, "nesting within bounds");
            if (layout.GetRootTable()->IsValide())
                check(layout.SaveScheme(), "a loaded scheme saves back");
        }
        driver.ClearScript();
    }
    return 0;
}

// The headless windows load fontconfig, whose caches live to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
