// Page view configuration: views, pages, page parameters, tab strips and scroll bars.
#include "prefs/tabs_config.h"

#include <vector>

#include "prefs/internal/xml_read.h"
#include "util/install_paths.h"

namespace {

// Chooses both the reading and the storing call in ReadTabStrip: a number as an int, the text as
// written, or a number stored as a colour.
enum class TabsAttr { kInt, kText, kColor };

struct TabsAttrSpec {
    const char* name;
    TabsAttr type;
};

// The tab strip's parts, each read from the first element of its name, every attribute set.
struct TabsPart {
    const char* element;
    std::vector<TabsAttrSpec> attrs;
};

// Each element name here is also the name of the key made for it below TabbedPanel, and each
// attribute keeps its name in the store. A new row is enough to read another part; a renamed one
// no longer matches the file.
const TabsPart kTabsParts[] = {
    {"ButtonBitmap",
     {{"File", TabsAttr::kText}, {"LeftOverlap", TabsAttr::kInt}, {"RightOverlap", TabsAttr::kInt},
      {"MaskColor", TabsAttr::kColor}}},
    {"ArrowBitmap", {{"File", TabsAttr::kText}, {"MaskColor", TabsAttr::kColor}}},
    {"PopFlagBitmap", {{"File", TabsAttr::kText}, {"MaskColor", TabsAttr::kColor}}},
    {"BkBitmap", {{"File", TabsAttr::kText}, {"MaskColor", TabsAttr::kColor}}},
    {"IconImage",
     {{"File", TabsAttr::kText}, {"Cx", TabsAttr::kInt}, {"Cy", TabsAttr::kInt}, {"MaskColor", TabsAttr::kColor}}},
};

// Unlike the parts above, these are attributes of the single Color element and are set only when
// present, so a colour left out of the file stays absent from the store.
const char* const kTabsColors[] = {"BkGround",        "Border",           "ActiveText",       "HotActiveText",
                                   "ActiveTextShadow", "InactiveText",     "HotInactiveText",  "InactiveTextShadow",
                                   "DownBkGround",     "ActiveBk",         "ArrowTag",         "HotArrowTag",
                                   "DisabledArrowTag"};

}  // namespace

std::string CQVTabsConfig::Describe() const {
    return "CQVTabsConfig (PageView.xml)";
}

// The file is opened and its root element checked before the root key is made, so a missing or
// foreign file creates no PageView key. The helpers only answer 0; the error text is set here.
int CQVTabsConfig::Load() {
    CQVMLDom dom;
    if (!dom.bOpen(QV_GetSysPath(0) + "/PageView.xml")) {
        SetLastError("打开配置文件PageView.xml错误！");
        return 0;
    }
    pugi::xml_node root = qvprefs::RootElement(dom, "PageViewInfo_v1");
    if (!root) {
        SetLastError("配置文件PageView.xml已经损坏或者版本错误！");
        return 0;
    }
    CQVAttrTreeNode* pageView = CreateRootKey("PageView");
    if (!pageView) {
        SetLastError("创建配置信息错误！");
        return 0;
    }
    for (pugi::xml_node view : root.children()) {
        if (!qvprefs::IsElement(view, "View")) {
            continue;
        }
        const std::string className = qvprefs::AttrText(view, "ClassName");
        // A view without a class name has nothing to be keyed by and is skipped, as is one whose
        // key cannot be made. Neither fails the load, whereas a 0 from ReadView does.
        CQVAttrTreeNode* viewKey = className.empty() ? nullptr : CreateKey(pageView, className);
        if (!viewKey) {
            continue;
        }
        if (!ReadView(dom, view, viewKey)) {
            SetLastError("配置文件PageView.xml已经损坏！");
            return 0;
        }
    }
    return 1;
}

// Takes the view's children in file order and passes over elements it does not know. The two sizes
// are set only when the file gives them, so a missing height can be told from a height of 0.
int CQVTabsConfig::ReadView(CQVMLDom& dom, pugi::xml_node view, CQVAttrTreeNode* viewKey) {
    for (const char* name : {"TabHeight", "VScrollWidth"}) {
        if (qvprefs::HasAttr(view, name)) {
            SetIntAttr(viewKey, name, qvprefs::AttrNumber(view, name));
        }
    }
    for (pugi::xml_node child : view.children()) {
        if (qvprefs::IsElement(child, "Pages")) {
            if (!ReadPages(dom, child, viewKey)) {
                return 0;
            }
        } else if (qvprefs::IsElement(child, "TabbedPanel")) {
            if (!ReadTabStrip(child, viewKey)) {
                return 0;
            }
        } else if (qvprefs::IsElement(child, "HScroll") || qvprefs::IsElement(child, "VScroll")) {
            // The element's name, HScroll or VScroll, serves as the key name. The key is made even
            // when no bitmap is given, so its presence alone says that the view has such a scroll
            // bar element.
            CQVAttrTreeNode* bar = CreateKey(viewKey, child.name());
            if (bar && qvprefs::HasAttr(child, "BitmapFile")) {
                SetStringAttr(bar, "BitmapFile", qvprefs::AttrText(child, "BitmapFile"));
            }
        }
    }
    return 1;
}

// Makes one key per named page below Pages. Pages that cannot be keyed are passed over and the
// answer is 1 in every case, so a bad page does not fail the load.
int CQVTabsConfig::ReadPages(CQVMLDom& dom, pugi::xml_node pages, CQVAttrTreeNode* viewKey) {
    CQVAttrTreeNode* pagesKey = nullptr;
    bool pagesKeyTried = false;
    for (pugi::xml_node page : pages.children()) {
        if (!qvprefs::IsElement(page, "Page")) {
            continue;
        }
        // The Pages key is made at the first Page element, so an empty Pages element leaves no key
        // behind. The flag, not the pointer, records the attempt, so a failed one is not repeated
        // for each page.
        if (!pagesKeyTried) {
            pagesKey = CreateKey(viewKey, "Pages");
            pagesKeyTried = true;
        }
        const std::string name = qvprefs::AttrText(page, "Key");
        CQVAttrTreeNode* pageKey = name.empty() ? nullptr : CreateKey(pagesKey, name);
        if (!pageKey) {
            continue;
        }
        // An empty or missing caption leaves the attribute unset, and so does an empty Default.
        // ClassName and Type are set for every page, if need be to an empty text.
        const std::string caption = qvprefs::AttrText(page, "Caption");
        if (!caption.empty()) {
            SetStringAttr(pageKey, "Caption", caption);
        }
        SetStringAttr(pageKey, "ClassName", qvprefs::AttrText(page, "ClassName"));
        SetStringAttr(pageKey, "Type", qvprefs::AttrText(page, "Type"));
        const std::string def = qvprefs::AttrText(page, "Default");
        if (!def.empty()) {
            SetIntAttr(pageKey, "Default", qvprefs::NumberRule(def));
        }
        // Parameters are direct children of the Page element and become keys beside the attributes
        // set above.
        ReadParam(&dom, CQVMLNode(dom.ptrGetXMLDomDoc(), page), pageKey);
    }
    return 1;
}

// Only Param elements are counted, starting at 1: Param, some other element, Param gives P1 and
// P2. The number moves on even when a key cannot be made, so a later parameter keeps the number
// its place in the file gives it.
int CQVTabsConfig::ReadParam(CQVMLDom* document, const CQVMLNode& node, CQVAttrTreeNode* key) {
    (void)document;
    int counter = 1;
    for (pugi::xml_node param : node.Raw().children()) {
        if (!qvprefs::IsElement(param, "Param")) {
            continue;
        }
        CQVAttrTreeNode* paramKey = CreateKey(key, "P" + std::to_string(counter));
        ++counter;
        if (!paramKey) {
            continue;
        }
        // These three are stored as ints and the two below as texts. Readers of the store must ask
        // for the matching type, and must expect any of the five to be absent.
        for (const char* name : {"Type", "Service", "Section"}) {
            if (qvprefs::HasAttr(param, name)) {
                SetIntAttr(paramKey, name, qvprefs::AttrNumber(param, name));
            }
        }
        for (const char* name : {"BlockType", "BlockName"}) {
            if (qvprefs::HasAttr(param, name)) {
                SetStringAttr(paramKey, name, qvprefs::AttrText(param, name));
            }
        }
    }
    return 1;
}

// Answers 0 only when the TabbedPanel key cannot be made, which fails the whole load. Missing
// parts and colours are accepted.
int CQVTabsConfig::ReadTabStrip(pugi::xml_node panel, CQVAttrTreeNode* viewKey) {
    CQVAttrTreeNode* key = CreateKey(viewKey, "TabbedPanel");
    if (!key) {
        return 0;
    }
    auto intIfPresent = [&](const char* name) {
        if (qvprefs::HasAttr(panel, name)) {
            SetIntAttr(key, name, qvprefs::AttrNumber(panel, name));
        }
    };
    // Only the exact text "true" sets the switch, to 1. "True", "1" and "false" all leave it
    // unset, so no switch is ever stored as 0 here.
    auto switchIfTrue = [&](const char* name) {
        if (qvprefs::AttrText(panel, name) == "true") {
            SetIntAttr(key, name, 1);
        }
    };
    intIfPresent("BorderWidth");
    intIfPresent("DividerWidth");
    intIfPresent("Style");
    switchIfTrue("Fixed");
    intIfPresent("LeftMargin");
    switchIfTrue("EnableActiveTextShadow");
    switchIfTrue("EnableInactiveTextShadow");
    intIfPresent("TextLeftPad");
    intIfPresent("TextRightPad");
    // A part whose element is missing gets no key. Once the element exists, every listed attribute
    // is set without asking whether the file has it, so readers find the full set on each part
    // key.
    for (const TabsPart& part : kTabsParts) {
        pugi::xml_node element = qvprefs::ChildElement(panel, part.element);
        CQVAttrTreeNode* partKey = element ? CreateKey(key, part.element) : nullptr;
        if (!partKey) {
            continue;
        }
        for (const TabsAttrSpec& a : part.attrs) {
            switch (a.type) {
                case TabsAttr::kInt: SetIntAttr(partKey, a.name, qvprefs::AttrNumber(element, a.name)); break;
                case TabsAttr::kText: SetStringAttr(partKey, a.name, qvprefs::AttrText(element, a.name)); break;
                case TabsAttr::kColor:
                    SetColorAttr(partKey, a.name, static_cast<COLORREF>(qvprefs::AttrNumber(element, a.name)));
                    break;
            }
        }
    }
    pugi::xml_node color = qvprefs::ChildElement(panel, "Color");
    CQVAttrTreeNode* colorKey = color ? CreateKey(key, "Color") : nullptr;
    if (colorKey) {
        // The number goes into the store as it stands; no colour bytes are swapped on the way.
        for (const char* name : kTabsColors) {
            if (qvprefs::HasAttr(color, name)) {
                SetColorAttr(colorKey, name, static_cast<COLORREF>(qvprefs::AttrNumber(color, name)));
            }
        }
    }
    return 1;
}
