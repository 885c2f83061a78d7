// For the themed-caption tests: a window of another thread that holds the caption theme (while
// it does, the theme serves that thread only and refuses windows of this one), and the texts of
// a dialog's children (a message box's message among them).
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "controls/tests/widget_host.h"
#include "skin/custom_title.h"

namespace qvctest {

class ForeignThemedWindow {
public:
    ForeignThemedWindow() {
        thread_ = std::thread([this] {
            CRecordingHost own;
            own.CreateHost(200, 100, 500, 400);
            CCustomTitle title;
            const int themed = title.SubClassWnd(&own, 1, 1);
            {
                std::unique_lock lock(mutex_);
                themed_ = themed;
                ready_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            }
            own.DestroyWindow();
            CWnd::DeleteTempMap();
        });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ready_; });
    }
    ~ForeignThemedWindow() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
            changed_.notify_all();
        }
        thread_.join();
    }
    ForeignThemedWindow(const ForeignThemedWindow&) = delete;
    ForeignThemedWindow& operator=(const ForeignThemedWindow&) = delete;
    // 1 when the other thread's window was themed.
    int themed() const { return themed_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false, released_ = false;
    int themed_ = 0;
    std::thread thread_;
};

inline std::string ChildTexts(HWND w) {
    std::string out;
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char text[512] = {};
        GetWindowText(c, text, sizeof text);
        out += text;
        out += '|';
    }
    return out;
}

}  // namespace qvctest
