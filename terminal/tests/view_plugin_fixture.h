// Test host for the view manager and the frame: a throw-away install tree whose program folder
// holds the test view libraries, a settings store with the views' "Sys"/"ViewInfo" keys, and
// the recording library's log and line state read back through its C functions.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "platform/afx/frame_wnd.h"
#include "platform/sys/dynlib.h"
#include "tests/support/install_tree.h"
#include "util/library_cache.h"
#include "util/settings_functions.h"
#include "util/settings_tree.h"
#include "tests/support/checkout_paths.h"

namespace viewplugin {

// A frame object that outlives its window.
class CHostFrame : public CFrameWnd {
protected:
    void PostNcDestroy() override {}
};

class ViewSettings {
public:
    ViewSettings() { QVS_Init(&store_); }
    ~ViewSettings() { QVS_Init(nullptr); }
    ViewSettings(const ViewSettings&) = delete;
    ViewSettings& operator=(const ViewSettings&) = delete;

    // "Sys"/"ViewInfo"/<name> with its library and singleton flag.
    void Add(const std::string& name, const std::string& dll, int singleton = 0) {
        CQVAttrTreeNode* info = QVS_GetKey("Sys", "ViewInfo");
        if (!info)
            info = QVS_CreateKey(QVS_CreateRootKey("Sys"), "ViewInfo");
        CQVAttrTreeNode* key = QVS_GetKey(info, name);
        if (!key)
            key = QVS_CreateKey(info, name);
        QVS_SetStringAttr(key, "DllPath", dll);
        QVS_SetIntAttr(key, "Singleton", singleton);
    }

private:
    CQVSettings store_;
};

// Links the test view libraries into a program folder.
inline void LinkTestLibraries(const std::string& bin) {
    for (const char* lib : {"libQVTestViews.so", "libQVTestNoViews.so"})
        std::filesystem::create_symlink(qvtest::TestPluginDir() + "/" + lib, bin + "/" + lib);
}

// The recording library's log and line state, through its C functions.
class TestViewsLog {
public:
    TestViewsLog() {
        HMODULE lib = QV_LoadLibrary("QVTestViews");
        EXPECT_NE(lib, nullptr) << "the test view library does not load";
        if (!lib)
            return;
        log_ = reinterpret_cast<const char* (*)()>(GetProcAddress(lib, "TestViews_Log"));
        clear_ = reinterpret_cast<void (*)()>(GetProcAddress(lib, "TestViews_ClearLog"));
        setLine_ = reinterpret_cast<void (*)(int, int, int, int)>(GetProcAddress(lib, "TestViews_SetLine"));
        getLine_ = reinterpret_cast<void (*)(int*, int*)>(GetProcAddress(lib, "TestViews_GetLine"));
        ClearLog();
    }
    ~TestViewsLog() { QV_FreeLibrary("QVTestViews"); }
    TestViewsLog(const TestViewsLog&) = delete;
    TestViewsLog& operator=(const TestViewsLog&) = delete;

    // The views' log lines since the last clear.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::istringstream in(log_ ? log_() : "");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void ClearLog() const {
        if (clear_)
            clear_();
    }
    // What every line view answers from now on: chart type, parallel line allowed, tool state.
    void SetLine(int chartType, int parallel, int status, int type) const { setLine_(chartType, parallel, status, type); }
    std::pair<int, int> Line() const {
        int status = -1, type = -1;
        getLine_(&status, &type);
        return {status, type};
    }

private:
    const char* (*log_)() = nullptr;
    void (*clear_)() = nullptr;
    void (*setLine_)(int, int, int, int) = nullptr;
    void (*getLine_)(int*, int*) = nullptr;
};

// Links the test view libraries into an install tree's program folder when made.
struct LinkedTestLibraries {
    explicit LinkedTestLibraries(const qvtest::InstallTree& tree) {
        LinkTestLibraries(tree.path("Bin"));
        std::filesystem::copy_file(qvtest::DistSysDir() + "/fonts.conf", tree.sys("fonts.conf"),
                                   std::filesystem::copy_options::skip_existing);
    }
};

// The install tree with the test libraries linked into its program folder, and their log.
class PluginTree {
public:
    std::vector<std::string> Log() const { return views.Log(); }
    void ClearLog() const { views.ClearLog(); }

    qvtest::InstallTree tree;

private:
    LinkedTestLibraries linked_{tree};

public:
    TestViewsLog views;
};

}  // namespace viewplugin
