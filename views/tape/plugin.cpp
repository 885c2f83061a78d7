// GetBaseViewPointer: the views of QVTape, chosen by the first characters of the class name, so
// that "CQVTickView.TradeView" makes a tick list. Every other name gives a plain base view.
#include <cstring>
#include <string>

#include "views/tape/price_volume_view.h"
#include "views/tape/tape_app.h"
#include "views/tape/tape_export.h"
#include "views/tape/tick_view.h"
#include "views/tape/trade_ment_view.h"

namespace {

struct TapeViewFactory {
    const char* prefix;
    CQVBaseView* (*make)();
};

// In the order the names are tried.
const TapeViewFactory kTapeViews[] = {
    {"CQVTradeMentView", [] { return static_cast<CQVBaseView*>(new CQVTradeMentView); }},
    {"CQVTickView", [] { return static_cast<CQVBaseView*>(new CQVTickView); }},
    {"CQVHistoryTickView", [] { return static_cast<CQVBaseView*>(new CQVHistoryTickView); }},
    {"CQVPriceVolumeView", [] { return static_cast<CQVBaseView*>(new CQVPriceVolumeView); }},
};

}  // namespace

BOOL CQVTapeApp::InitInstance() {
    CWinApp::InitInstance();
    return TRUE;
}

extern "C" QV_TAPE_API CQVBaseView* GetBaseViewPointer(const std::string& className) {
    try {
        for (const TapeViewFactory& v : kTapeViews) {
            if (className.compare(0, std::strlen(v.prefix), v.prefix) != 0)
                continue;
            // The full name stays the view's class name: it chooses the compact list and the
            // panel's settings key.
            CQVBaseView* view = v.make();
            view->SetClassName(className);
            return view;
        }
        return new CQVBaseView;
    } catch (...) {
        return nullptr;  // nothing may cross the export
    }
}
