// Fuzz target for the information bar's settings: the input is the whole InfoBar.xml. The settings
// manager's loader reads it into a store of its own, and a bar made over a headless frame loads
// its grid and objects from that store, is resized, painted and clicked in every object's cell,
// and destroyed. Nothing may crash, leak or touch freed memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/folders.h"
#include "platform/afx/frame_wnd.h"
#include "platform/sys/path.h"
#include "platform/ui/headless_driver.h"
#include "prefs/ticker_config.h"
#include "tests/fuzz/install_root.h"
#include "util/message_records.h"
#include "util/settings_functions.h"
#include "util/settings_tree.h"
#include "util/view_messages.h"
#include "views/ticker/base_ib_obj.h"
#include "views/ticker/info_status_bar.h"

void QV_ResetPathsForTests();

namespace {

// Frees the view messages a double-click on an index posts to it, as the main frame does.
class CRecordFreeingFrame : public CFrameWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == QVRWM_CHANGE_LAYOUT || message == QVRWM_CHANGE_SYMBOL) {
            TakeOwned<tagQVMessageStr>(lparam);
            return 0;
        }
        return CFrameWnd::WindowProc(message, wparam, lparam);
    }
};

const std::string& Root() {
    return qvfuzz::HeadlessInstallRoot();
}

// Picture files are the picture fuzz target's concern; here a logo names none, so that an input
// cannot point the bar at a device or a huge file.
void ForgetPictures(CQVAttrTreeNode* key) {
    for (CQVAttrTreeNode* child = QVS_GetKeyFirstChild(key); child; child = QVS_GetKeySibling(child)) {
        if (QVS_GetKeyName(child) == "Logo" || QVS_GetKeyName(child) == "AlertFlag")
            QVS_SetStringAttr(child, "BitmapFile", "");
        ForgetPictures(child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Root() + "/Sys/InfoBar.xml";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    CQVSettings store;
    CQVTickerConfig loader(&store);
    if (loader.Load() != 1)
        return 0;
    QVS_Init(&store);
    ForgetPictures(QVS_GetRootKey("InfoBar"));
    {
        qvp::HeadlessDriver driver;
        auto* frame = new CRecordFreeingFrame;  // frees itself with its window
        if (frame->Create(nullptr, "bar host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1024, 200))) {
            CQVInfoStatusBar bar;
            if (bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 0xE800)) {
                for (const int width : {1024, 300, 1600}) {
                    frame->MoveWindow(0, 0, width, 200);
                    frame->RecalcLayout();
                    driver.RunUntilIdle();
                    bar.Invalidate(FALSE);
                    bar.UpdateWindow();
                    for (const auto& object : bar.Objects()) {
                        const CPoint at = object->GetCellRect().CenterPoint();
                        bar.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(at.x, at.y));
                        bar.SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(at.x, at.y));
                    }
                    driver.RunUntilIdle();
                }
                bar.DestroyWindow();
            }
            frame->DestroyWindow();
            driver.RunUntilIdle();
        }
    }
    QVS_Init(nullptr);
    return 0;
}

// The headless windows load fontconfig, whose caches live to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
