// A settings store for the chart tests, bound while the object lives: the theme's colour mode
// and fonts (key "Sys") and the chart's key "TA" in the shape the settings manager mirrors
// TAConfig.xml into (element names in lower case, colour elements as colour attributes).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "chart/ta_settings.h"
#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"

namespace charttest {

class SettingsStore {
public:
    SettingsStore() {
        QVS_Init(&store_);
        g_TASettings = TASettings();
    }
    ~SettingsStore() {
        QVS_Init(nullptr);
        g_TASettings = TASettings();
    }
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    CQVAttrTreeNode* Sys(const std::string& name) { return Child(Root("Sys"), name); }
    CQVAttrTreeNode* TA(const std::string& name) { return Child(Root("TA"), name); }

    void ColorMode(int mode, COLORREF viewBk) {
        QVS_SetIntAttr(Sys("Color"), "ColorMode", mode);
        QVS_SetColorAttr(Sys("Color"), "ViewBk", viewBk);
    }
    // A font of the theme by name, height in pixels as the settings give it (negative).
    void Font(const std::string& name, int height, const char* face = "宋体") {
        LOGFONTA lf{};
        lf.lfHeight = height;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = GB2312_CHARSET;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
        auto* font = new CFont;
        font->CreateFontIndirect(&lf);
        if (QVS_SetFontAttr(Sys("Font"), name, font) != 1) {
            delete font;
        }
    }
    // The fonts the panes name, all of 12 pixels.
    void ChartFonts() {
        for (const char* name : {"Song12_N", "TATITLE", "TACOORD", "TADRAW", "TATRADEDRAW", "TVCOORD"}) {
            Font(name, -12);
        }
        QVS_SetStringAttr(Sys("Font"), "_def_sysfont", "Song12_N");
    }
    void Window(const std::string& cycle, const std::string& dividend, const std::string& shownum) {
        QVS_SetStringAttr(TA("tawindow"), "cycle", cycle);
        QVS_SetStringAttr(TA("tawindow"), "dividend", dividend);
        QVS_SetStringAttr(TA("tawindow"), "shownum", shownum);
    }
    void Studies(const std::vector<std::string>& names) {
        CQVAttrTreeNode* study = TA("study");
        for (size_t i = 0; i < names.size(); ++i) {
            QVS_SetStringAttr(Child(study, "study" + std::to_string(i + 1)), "name", names[i]);
        }
    }
    void Colors(int mode, const std::vector<std::pair<std::string, COLORREF>>& colours) {
        CQVAttrTreeNode* key = TA("colors_v" + std::to_string(mode));
        for (const auto& [name, value] : colours) {
            QVS_SetColorAttr(key, name, value);
        }
    }

private:
    CQVAttrTreeNode* Root(const std::string& name) {
        CQVAttrTreeNode* root = QVS_GetRootKey(name);
        return root != nullptr ? root : QVS_CreateRootKey(name);
    }
    static CQVAttrTreeNode* Child(CQVAttrTreeNode* parent, const std::string& name) {
        CQVAttrTreeNode* key = QVS_GetKey(parent, name);
        return key != nullptr ? key : QVS_CreateKey(parent, name);
    }

    CQVSettings store_;
};

}  // namespace charttest
