// The Sys root: menus and tool bars through their own loaders, then views, fonts, colours and
// the layout face, stopping at the first file that fails.
#include "prefs/sys_config.h"

#include <cstring>

#include "base/fstr.h"
#include "platform/gfx/gdi.h"
#include "prefs/internal/code_names.h"
#include "prefs/internal/prefs_log.h"
#include "prefs/internal/xml_read.h"
#include "prefs/menu_config.h"
#include "util/install_paths.h"

namespace {

// Fills the root key Sys from six XML files in the install root's Sys folder. Load makes Sys
// first, because the later steps look it up again through MakeSysChild, then runs the menu and
// tool-bar loaders, and after them views, fonts, colours and layout. Colours must come before
// layout, which picks its variant by the stored ColorMode. A file that does not open or has the
// wrong root element ends the load with 0, while an unusable single entry is skipped.
std::string SysFilePath(const char* name) {
    return QV_GetSysPath(0) + "/" + name;
}

// A colour component: the number rule, low 8 bits.
uint32_t ColorByte(pugi::xml_node n, const char* name) {
    return static_cast<uint32_t>(qvprefs::AttrNumber(n, name)) & 0xFF;
}

// The LOGFONT fields a "Font" element may give.
struct FontLongField {
    const char* attribute;
    // A pointer to member lets one loop in LoadFonts fill different fields of the structure.
    LONG LOGFONTA::*field;
};
// Kept apart from the LONG table because the member types differ and these values are cut to one
// byte.
struct FontByteField {
    const char* attribute;
    BYTE LOGFONTA::*field;
};

constexpr FontLongField kFontLongFields[] = {
    {"Height", &LOGFONTA::lfHeight},         {"Width", &LOGFONTA::lfWidth},
    {"Escapement", &LOGFONTA::lfEscapement}, {"Orientation", &LOGFONTA::lfOrientation},
    {"Weight", &LOGFONTA::lfWeight},
};
constexpr FontByteField kFontByteFields[] = {
    {"Italic", &LOGFONTA::lfItalic},
    {"Underline", &LOGFONTA::lfUnderline},
    {"StrikeOut", &LOGFONTA::lfStrikeOut},
    {"CharSet", &LOGFONTA::lfCharSet},
    {"OutPrecision", &LOGFONTA::lfOutPrecision},
    {"ClipPrecision", &LOGFONTA::lfClipPrecision},
    {"Quality", &LOGFONTA::lfQuality},
    {"PitchAndFamily", &LOGFONTA::lfPitchAndFamily},
};

}  // namespace

std::string CQVSysConfig::Describe() const {
    return "CQVSysConfig (MainMenu.xml, ToolBar.xml, ViewInfo.xml, SysFonts.xml, SysColors.xml, Layout.xml)";
}

std::string CQVSysConfig::FitFaceName(const std::string& face) {
    // One byte of the LF_FACESIZE array is left for the terminating zero, so 31 bytes remain.
    constexpr size_t kMax = LF_FACESIZE - 1;
    size_t end = 0;
    while (end < face.size()) {
        const auto lead = static_cast<unsigned char>(face[end]);
        // A byte from 0x81 to 0xFE opens a two-byte character, which must be kept or dropped
        // whole. Sixteen such characters take 32 bytes: after fifteen, end is 30, the next would
        // reach 32, and the result is 30 bytes long. A lead byte at the very end of the text
        // counts as a single byte.
        const size_t width = lead >= 0x81 && lead <= 0xFE && end + 1 < face.size() ? 2 : 1;
        if (end + width > kMax) {
            break;
        }
        end += width;
    }
    return face.substr(0, end);
}

int CQVSysConfig::Load() {
    CQVAttrTreeNode* sys = CreateRootKey("Sys");
    if (!sys) {
        // No text is set here; the manager then names this loader by its Describe.
        return 0;
    }
    CQVAttrTreeNode* menu = CreateKey(sys, "Menu");
    if (!menu) {
        return 0;
    }
    // The temporary loader is gone after this statement, but the keys it made stay in the store.
    // MainMenu goes below Menu, whereas ToolBar goes directly below Sys.
    if (!CQVMenuConfig(m_store, menu, SysFilePath("MainMenu.xml"), "MainMenu").Load()) {
        return 0;
    }
    if (!CQVToolBarConfig(m_store, sys, SysFilePath("ToolBar.xml"), "ToolBar").Load()) {
        return 0;
    }
    // The && chain runs left to right and stops at the first 0, so this order is also the order of
    // dependence.
    return LoadViews() && LoadFonts() && LoadColors() && LoadLayout() ? 1 : 0;
}

CQVAttrTreeNode* CQVSysConfig::MakeSysChild(const char* name) {
    // Null when Load has not yet made Sys; callers take that as failure.
    CQVAttrTreeNode* sys = FindRootKey("Sys");
    return sys ? CreateKey(sys, name) : nullptr;
}

int CQVSysConfig::LoadViews() {
    CQVAttrTreeNode* views = MakeSysChild("ViewInfo");
    if (!views) {
        return 0;
    }
    CQVMLDom dom;
    if (!dom.bOpen(SysFilePath("ViewInfo.xml"))) {
        SetLastError("打开窗体配置文件ViewInfo.xml错误！");
        return 0;
    }
    pugi::xml_node root = qvprefs::RootElement(dom, "ViewInfo_v1");
    if (!root) {
        SetLastError("窗体配置文件ViewInfo.xml已经损坏或者版本错误！");
        return 0;
    }
    for (pugi::xml_node view : root.children()) {
        if (!qvprefs::IsElement(view, "View")) {
            continue;
        }
        const std::string className = qvprefs::AttrText(view, "ClassName");
        // A view without a class name has no key to live under and is skipped, like one whose key
        // cannot be made.
        CQVAttrTreeNode* key = className.empty() ? nullptr : CreateKey(views, className);
        if (!key) {
            continue;
        }
        // The view manager loads the library named here: only a bare name is kept.
        const std::string dll = qvprefs::AttrText(view, "DllPath");
        // An empty name is stored as it is. A refused one leaves DllPath unset here, yet the view
        // keeps its Caption and Singleton.
        if (dll.empty() || qvprefs::IsBareLibraryName(dll)) {
            SetStringAttr(key, "DllPath", dll);
        } else {
            QVPrefsLog().Warn("ViewInfo.xml: library [%s] of view [%s] refused: not a bare library name",
                              dll.c_str(), className.c_str());
        }
        SetStringAttr(key, "Caption", qvprefs::AttrText(view, "Caption"));
        SetIntAttr(key, "Singleton", qvprefs::AttrNumber(view, "Singleton"));
    }
    return 1;
}

int CQVSysConfig::LoadFonts() {
    CQVAttrTreeNode* fonts = MakeSysChild("Font");
    if (!fonts) {
        return 0;
    }
    CQVMLDom dom;
    if (!dom.bOpen(SysFilePath("SysFonts.xml"))) {
        SetLastError("打开字体配置文件SysFonts.xml错误！");
        return 0;
    }
    pugi::xml_node root = qvprefs::RootElement(dom, "Fonts");
    if (!root) {
        SetLastError("字体配置文件SysFonts.xml已经损坏！");
        return 0;
    }
    if (qvprefs::HasAttr(root, "Default")) {
        // Stored as plain text, without a check that a Font element of that name follows.
        SetStringAttr(fonts, "_def_sysfont", qvprefs::AttrText(root, "Default"));
    }
    for (pugi::xml_node f : root.children()) {
        if (!qvprefs::IsElement(f, "Font")) {
            continue;
        }
        const std::string name = qvprefs::AttrText(f, "Name");
        if (name.empty()) {
            continue;
        }
        LOGFONTA lf;
        // Set before the loops, so that a CharSet attribute in the file can still replace it.
        lf.lfCharSet = DEFAULT_CHARSET;
        for (const FontLongField& field : kFontLongFields) {
            if (qvprefs::HasAttr(f, field.attribute)) {
                lf.*field.field = qvprefs::AttrNumber(f, field.attribute);
            }
        }
        for (const FontByteField& field : kFontByteFields) {
            if (qvprefs::HasAttr(f, field.attribute)) {
                // Only the low 8 bits are kept: 256 becomes 0 and -1 becomes 255.
                lf.*field.field = static_cast<BYTE>(qvprefs::AttrNumber(f, field.attribute) & 0xFF);
            }
        }
        const std::string face = qvprefs::AttrText(f, "FaceName");
        const std::string fitted = FitFaceName(face);
        // The fitted name is a prefix of the full one, so comparing lengths is enough to detect a
        // cut.
        if (fitted.size() != face.size()) {
            QVPrefsLog().Warn("SysFonts.xml: face name of font [%s] cut to %zu bytes", name.c_str(), fitted.size());
        }
        std::memcpy(lf.lfFaceName, fitted.data(), fitted.size());
        // Without a face name no font is made; leaving before the allocation means there is
        // nothing to free.
        if (fitted.empty()) {
            continue;
        }
        // On failure the object is deleted here. On success it passes to the store, which frees
        // its fonts when it is destroyed.
        auto* font = new CFont;
        if (!font->CreateFontIndirect(&lf)) {
            delete font;
            QVPrefsLog().Warn("SysFonts.xml: font [%s] could not be made", name.c_str());
            continue;
        }
        SetFontAttr(fonts, name, font);
    }
    return 1;
}

int CQVSysConfig::LoadColors() {
    CQVAttrTreeNode* colors = MakeSysChild("Color");
    if (!colors) {
        return 0;
    }
    CQVMLDom dom;
    if (!dom.bOpen(SysFilePath("SysColors.xml"))) {
        SetLastError("打开颜色配置文件SysColors.xml错误！");
        return 0;
    }
    pugi::xml_node root = qvprefs::RootElement(dom, "SysColor");
    if (!root) {
        SetLastError("颜色配置文件SysColors.xml已经损坏！");
        return 0;
    }
    const int32_t mode = qvprefs::AttrNumber(root, "ColorMode");
    // Stored before the scheme is looked up; LoadLayout reads it back from this key.
    SetIntAttr(colors, "ColorMode", mode);
    // The mode selects one child element: 2 reads "Colors_v2". If the file lacks that element, the
    // whole load fails.
    pugi::xml_node scheme = qvprefs::ChildElement(root, qvb::fstr_format("Colors_v%d", mode).c_str());
    if (!scheme) {
        SetLastError("颜色配置文件SysColors.xml已经损坏！");
        return 0;
    }
    for (pugi::xml_node c : scheme.children()) {
        if (!qvprefs::IsElement(c, "Color")) {
            continue;
        }
        const std::string name = qvprefs::AttrText(c, "Name");
        if (name.empty()) {
            continue;
        }
        // Red takes the lowest byte, as COLORREF expects: R 255, G 128, B 0 gives 0x000080FF.
        SetColorAttr(colors, name, ColorByte(c, "R") | ColorByte(c, "G") << 8 | ColorByte(c, "B") << 16);
    }
    return 1;
}

int CQVSysConfig::LoadLayout() {
    CQVAttrTreeNode* layout = MakeSysChild("Layout");
    if (!layout) {
        return 0;
    }
    CQVMLDom dom;
    if (!dom.bOpen(SysFilePath("Layout.xml"))) {
        SetLastError("打开框架配置文件Layout.xml错误！");
        return 0;
    }
    pugi::xml_node root = qvprefs::RootElement(dom, "Layout");
    if (!root) {
        SetLastError("框架配置文件Layout.xml已经损坏！");
        return 0;
    }
    // Taken from the store and not from the file, so the layout follows the same mode as the
    // colours loaded just before.
    const int32_t mode = GetIntAttr(GetKey(FindRootKey("Sys"), "Color"), "ColorMode");
    pugi::xml_node chosen = qvprefs::ChildElement(root, qvb::fstr_format("Layout_v%d", mode).c_str());
    if (!chosen) {
        SetLastError("框架配置文件Layout.xml已经损坏！");
        return 0;
    }
    for (pugi::xml_node face : chosen.children()) {
        if (!qvprefs::IsElement(face, "Face")) {
            continue;
        }
        CQVAttrTreeNode* key = CreateKey(layout, "Face");
        if (!key) {
            continue;
        }
        // Unlike SysColors.xml, each colour here is one whole COLORREF number, so 255 is full red.
        // An absent attribute sets nothing.
        for (const char* colour : {"BkColor", "BorderColor", "SelBorderColor"}) {
            if (qvprefs::HasAttr(face, colour)) {
                SetColorAttr(key, colour, static_cast<COLORREF>(qvprefs::AttrNumber(face, colour)));
            }
        }
        if (qvprefs::HasAttr(face, "Space")) {
            SetIntAttr(key, "Space", qvprefs::AttrNumber(face, "Space"));
        }
    }
    return 1;
}
