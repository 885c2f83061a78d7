// GetBaseViewPointer: the views of QVBoard by class name; a name it does not serve gets a plain base
// view, so that a layout naming such a view still shows its cell. Also the module record with the
// built-in bitmaps.
#include <new>
#include <string>

#include "board/internal/board_images.h"
#include "board/vornak_trade_view.h"
#include "platform/controls/resources.h"

#include "board/block_trace_view.h"
#include "board/board_export.h"
#include "board/f10_view.h"
#include "board/qv_board.h"
#include "board/rank_quote_view.h"
#include "board/star_air_view.h"

namespace {

// The module record: its address is the library's handle, unique among the loaded libraries.
struct BoardModuleRecord {
    HINSTANCE handle = nullptr;

    BoardModuleRecord() {
        handle = reinterpret_cast<HINSTANCE>(this);
        for (int i = 0; i < kBoardImageCount; ++i) {
            const BoardImage& image = kBoardImages[i];
            qvp::RegisterResourceImage(handle, image.kind, image.id,
                                       std::string(reinterpret_cast<const char*>(image.bytes),
                                                   static_cast<size_t>(image.size)));
        }
    }
    ~BoardModuleRecord() { qvp::UnregisterResources(handle); }
    BoardModuleRecord(const BoardModuleRecord&) = delete;
    BoardModuleRecord& operator=(const BoardModuleRecord&) = delete;
};

const BoardModuleRecord g_board_module;

struct BoardViewFactory {
    const char* className;
    CQVBaseView* (*make)();
};

const BoardViewFactory kBoardViews[] = {
    {"CQVBoard", [] { return static_cast<CQVBaseView*>(new CQVBoard); }},
    {"CQVRankQuoteView", [] { return static_cast<CQVBaseView*>(new CQVRankQuoteView); }},
    {"CVornakTradeView", [] { return static_cast<CQVBaseView*>(new CVornakTradeView); }},
    {"CQVBlockTraceView", [] { return static_cast<CQVBaseView*>(new CQVBlockTraceView); }},
    {"CQVStarAirView", [] { return static_cast<CQVBaseView*>(new CQVStarAirView); }},
    {"CQVF10View", [] { return static_cast<CQVBaseView*>(new CQVF10View); }},
};

}  // namespace

HINSTANCE BoardModuleHandle() {
    return g_board_module.handle;
}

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
