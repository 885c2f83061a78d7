// GetBaseViewPointer: the views of QVBoard by class name. Names of views not built yet, and every
// other name, give a plain base view.
#include <new>
#include <string>

#include "board/board_export.h"
#include "board/qv_board.h"
#include "board/rank_quote_view.h"

namespace {

struct BoardViewFactory {
    const char* className;
    CQVBaseView* (*make)();
};

const BoardViewFactory kBoardViews[] = {
    {"CQVBoard", [] { return static_cast<CQVBaseView*>(new CQVBoard); }},
    {"CQVRankQuoteView", [] { return static_cast<CQVBaseView*>(new CQVRankQuoteView); }},
};

}  // namespace

extern "C" QV_BOARD_API CQVBaseView* GetBaseViewPointer(const std::string& className) {
    try {
        for (const BoardViewFactory& v : kBoardViews) {
            if (className == v.className)
                return v.make();
        }
        return new CQVBaseView;
    } catch (...) {
        return nullptr;  // nothing may cross the export
    }
}
