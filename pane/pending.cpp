// The seam to the view framework's callees in other libraries.
#include "pane/pending.h"

#include <map>

#include "forms/forms_functions.h"

namespace pane_pending {
namespace {

std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
}

}  // namespace

int ShowKeyWizzardDialog(HWND target) {
    ++Counts()["ShowKeyWizzardDialog"];
    return ::ShowKeyWizzardDialog(target);
}

int Calls(const std::string& name) {
    auto it = Counts().find(name);
    return it == Counts().end() ? 0 : it->second;
}

}  // namespace pane_pending
