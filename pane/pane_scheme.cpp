// The layout window's schemes: VSptScheme.xml read into a tree of tables and views and written
// back, and the scheme operations of the layout menu.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>

#include "include/qv_param.h"
#include "pane/base_view.h"
#include "pane/base_view_man.h"
#include "pane/internal/pane_log.h"
#include "pane/layout_dialogs.h"
#include "pane/pane_spt_wnd.h"
#include "platform/controls/dialog.h"
#include "platform/sys/path.h"
#include "util/message_records.h"
#include "util/view_messages.h"

namespace {

// Keeps the layout schemes in one XML document held in m_dom and turns a scheme into live tables
// and back. LoadAllSchemes opens the document or starts an empty one; LoadScheme then finds a
// Scheme element by name and LoadSplitter builds its tables recursively. The way back has two
// steps: SaveScheme rewrites the element in memory and WriteDocument puts the document on disk,
// with Save running both. m_strSchemeName names the layout shown and m_bChanged tells whether Save
// has work, so LoadScheme and CreateScheme call PreChangeScheme before they change either.
constexpr const char* kRootName = "ViewSplitterScheme_V1";
constexpr const char* kSaveFailed = "保存窗口布局方案失败！";

// "0x" or "0X" reads as hexadecimal, anything else as decimal; no digits read as 0.
long ReadNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // strtol skips the blanks itself; they are skipped here just to find the prefix. "010" is
    // decimal 10, not octal, and " 0x1F" is 31.
    const bool hex = text.size() >= i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, hex ? 16 : 10);
    return value;
}

int ReadInt(CQVMLDom& dom, const CQVMLNode& node, const char* name) {
    // Text out of range sticks at the limits: "3000000000" gives 2147483647, whether long has 32
    // or 64 bits.
    const long v = ReadNumber(dom.cszGetNodeAttribute(node, name));
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

int ReadPixels(CQVMLDom& dom, const CQVMLNode& node, const char* name) {
    return std::clamp(ReadInt(dom, node, name), 0, kSchemeMaxPixels);
}

std::vector<CQVMLNode> ChildElements(CQVMLDom& dom, const CQVMLNode& node) {
    std::vector<CQVMLNode> out;
    CQVMLNodeList list = dom.ptrGetNodeChildren(node);
    for (long i = 0; i < list.GetLength(); ++i) {
        CQVMLNode child = list.GetItem(i);
        if (child.GetNodeType() == CQVMLNode::kElement)
            out.push_back(child);
    }
    return out;
}

CQVMLNode FirstChild(CQVMLDom& dom, const CQVMLNode& node, std::string_view name) {
    for (const CQVMLNode& child : ChildElements(dom, node))
        if (dom.cszGetName(child) == name)
            return child;
    return CQVMLNode{};
}

}  // namespace

// The null node stands for an empty document as well as for a root of another name; callers take
// both as having no schemes. LoadAllSchemes uses it as the test of the file format.
CQVMLNode CQVPaneSptWnd::RootElement() {
    if (m_dom.bIsEmpty())
        return CQVMLNode{};
    auto& doc = m_dom.ptrGetXMLDomDoc();
    CQVMLNode root(doc, doc->document_element());
    if (!root || m_dom.cszGetName(root) != kRootName)
        return CQVMLNode{};
    return root;
}

// True also when the file was missing or unreadable and an empty document took its place; false,
// with a message box, when not even that could be made.
bool CQVPaneSptWnd::LoadAllSchemes() {
    m_dom.vClose();
    m_bKeepUnreadable = false;
    bool opened = false;
    try {
        opened = m_dom.bOpen(m_strSchemePath) && RootElement();
    } catch (const std::exception& e) {
        // A folder or an unreadable file at the scheme path is an unreadable scheme file.
        QVPaneLog().Error("%s could not be read: %s", m_strSchemePath.c_str(), e.what());
        m_dom.vClose();
    }
    if (opened)
        return true;
    if (CQVMLDom::bIsFileExist(m_strSchemePath)) {
        // A later version's file or a damaged one: kept beside itself before anything replaces it.
        m_bKeepUnreadable = true;
        QVPaneLog().Warn("%s is not a layout scheme file this version reads; it is kept as .bak at the next save",
                         m_strSchemePath.c_str());
    }
    if (!ReCreateXML(m_strSchemePath)) {
        AfxMessageBox("打开窗口布局配置文件错误！");
        return false;
    }
    return true;
}

bool CQVPaneSptWnd::ReCreateXML(const std::string& path) {
    m_dom.vClose();
    try {
        if (m_dom.bCreate(path) && m_dom.bCreateProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\"") &&
            m_dom.ptrCreateRootNode(kRootName))
            return true;
    } catch (const std::exception& e) {
        QVPaneLog().Error("a new layout scheme document could not be made: %s", e.what());
    }
    m_dom.vClose();
    return false;
}

// Writes m_dom to disk. When the file found at loading was unreadable, a copy of it must succeed
// first; if it does not, the flag stays set, nothing is overwritten and the next save tries the
// copy again.
bool CQVPaneSptWnd::WriteDocument() {
    if (m_bKeepUnreadable) {
        std::string kept;
        const bool gone = !qvp::FileExists(m_strSchemePath) && !qvp::DirExists(m_strSchemePath);
        if (!gone && !qvp::KeepFileCopy(m_strSchemePath, &kept)) {
            QVPaneLog().Error("%s could not be kept as .bak: not overwritten", m_strSchemePath.c_str());
            return false;
        }
        if (!gone)
            QVPaneLog().Warn("%s kept as %s", m_strSchemePath.c_str(), kept.c_str());
        m_bKeepUnreadable = false;
    }
    if (m_dom.bIsEmpty() || !m_dom.Save()) {
        QVPaneLog().Error("%s could not be written", m_strSchemePath.c_str());
        return false;
    }
    return true;
}

void CQVPaneSptWnd::GetSchemeNameList(std::vector<std::string>& names) {
    names.clear();
    CQVMLNode root = RootElement();
    if (!root)
        return;
    for (const CQVMLNode& child : ChildElements(m_dom, root))
        if (m_dom.cszGetName(child) == "Scheme")
            names.push_back(m_dom.cszGetNodeAttribute(child, "Name"));
}

// The first scheme of exactly that name, or the null node. Later ones of the same name are out of
// reach of loading and saving.
CQVMLNode CQVPaneSptWnd::GetSchemeSettingNode(const std::string& name) {
    CQVMLNode root = RootElement();
    if (!root)
        return CQVMLNode{};
    for (const CQVMLNode& child : ChildElements(m_dom, root))
        if (m_dom.cszGetName(child) == "Scheme" && m_dom.cszGetNodeAttribute(child, "Name") == name)
            return child;
    return CQVMLNode{};
}

// Lists the View names depth first in document order, one entry per View, so a class used twice
// appears twice. An unknown scheme leaves the list empty.
void CQVPaneSptWnd::GetSchemeViewNames(const std::string& name, std::vector<std::string>& classes) {
    classes.clear();
    // A table nests in a Grid of a Splitter: two elements a level, as deep as a scheme may go.
    const std::function<void(const CQVMLNode&, int)> walk = [&](const CQVMLNode& node, int depth) {
        for (const CQVMLNode& child : ChildElements(m_dom, node)) {
            if (m_dom.cszGetName(child) == "View")
                classes.push_back(m_dom.cszGetNodeAttribute(child, "Name"));
            else if (depth < 2 * kSchemeMaxDepth)
                walk(child, depth + 1);
        }
    };
    if (CQVMLNode scheme = GetSchemeSettingNode(name))
        walk(scheme, 0);
}

// For A, B, C the scheme after B is C and after C it is A. An empty name gives the first scheme; a
// name not in the list, or a list of fewer than two, gives an empty string.
std::string CQVPaneSptWnd::GetNextScheme(const std::string& name) {
    std::vector<std::string> names;
    GetSchemeNameList(names);
    if (name.empty())
        return names.empty() ? std::string() : names.front();
    if (names.size() < 2)
        return {};
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        return {};
    ++it;
    return it == names.end() ? names.front() : *it;
}

// Settles unsaved changes before the layout is replaced. A scheme whose name matches system in its
// first four bytes is saved only after a question; others are saved at once, and Save asks for a
// name if there is none. The result is true on all paths, so a cancel or a failed save does not
// hold up the change.
bool CQVPaneSptWnd::PreChangeScheme() {
    if (!m_bChanged)
        return true;
    const std::string question = m_strSchemeName.empty()
                                     ? std::string("有方案发生改变，想保存方案吗？")
                                     : "方案\"" + m_strSchemeName + "\"已经改变，想保存方案吗？";
    const std::string_view system = "系统";
    if (m_strSchemeName.size() >= 4 && strncasecmp(m_strSchemeName.c_str(), system.data(), 4) == 0) {
        if (AfxMessageBox(question.c_str(), MB_OKCANCEL) == IDOK)
            Save();
    } else {
        Save();
    }
    return true;
}

// Replaces the layout shown with the named scheme. An unknown name returns false before anything
// is touched; after that the result is true even if the scheme could not be read, in which case
// the user gets a message and CreateScheme runs.
bool CQVPaneSptWnd::LoadScheme(const std::string& name) {
    CQVMLNode scheme = GetSchemeSettingNode(name);
    if (!scheme)
        return false;
    PreChangeScheme();
    // PreChangeScheme may have written the document; the node handle stays valid in memory.
    if (auto* frame = dynamic_cast<CFrameWnd*>(GetParentFrame()))
        frame->SetActiveView(nullptr, TRUE);
    // In full screen the real layout sits in the spare table. Swapping makes m_pRoot the real one
    // again, ready to be filled below, and both are emptied.
    if (IsFullScreen())
        std::swap(m_pRoot, m_pSpare);
    if (m_pSpare)
        m_pSpare->RemoveAll();
    m_pRoot->RemoveAll();

    bool failed = true;
    if (CQVMLNode splitter = FirstChild(m_dom, scheme, "Splitter")) {
        // One counter runs through all nested tables, so view ids start at 1 and do not repeat
        // within a layout.
        int counter = 1;
        failed = !LoadSplitter(nullptr, nullptr, splitter, counter, 0);
    }
    if (failed) {
        AfxMessageBox("读取窗口布局方案失败！");
        CreateScheme();
    }
    if (m_hWnd) {
        m_pRoot->SetRect(GetSplitterRect());
        m_pRoot->RecalcLayout();
    }
    CView* first = m_pRoot->GetFirstView();
    if (first && GetParentFrame())
        SetActivePane(first);
    if (m_hWnd)
        DrawSplitter(nullptr, m_pRoot);
    m_strSchemeName = name;
    m_bChanged = failed;
    m_paramSet.Clear();
    if (first)
        first->SetFocus();
    return true;
}

// Fills one table from a Splitter element and calls itself for a cell that holds another. Without
// a parent cell it fills m_pRoot. A null element is accepted; nesting too deep or a bad cell count
// at any level fails the whole scheme, since the false is passed up.
bool CQVPaneSptWnd::LoadSplitter(CSSplitter* parentTable, CSSplitterGrid* parentCell, const CQVMLNode& element,
                                 int& viewCounter, int depth) {
    if (!element)
        return true;
    if (depth >= kSchemeMaxDepth) {
        QVPaneLog().Error("layout scheme nested deeper than %d tables", kSchemeMaxDepth);
        return false;
    }
    CSSplitter* table = m_pRoot;
    if (parentCell) {
        table = new CSLayoutSpt(this, parentTable);
        parentCell->SetChildTable(table);
    }
    const int rows = ReadInt(m_dom, element, "Rows");
    const int cols = ReadInt(m_dom, element, "Cols");
    // Text without digits reads as 0 and is refused here, before Split would make the cells.
    if (rows < 1 || cols < 1 || rows > kSchemeMaxCells || cols > kSchemeMaxCells)
        return false;
    const CRect rect(ReadPixels(m_dom, element, "L"), ReadPixels(m_dom, element, "T"),
                     ReadPixels(m_dom, element, "R"), ReadPixels(m_dom, element, "B"));
    // Split comes first: the Grid, Heights and Widths elements address rows and columns that must
    // exist by then. AdjustLayout waits until all of them are read.
    table->Split(rows, cols);
    table->SetRect(rect);
    for (const CQVMLNode& child : ChildElements(m_dom, element)) {
        const std::string name = m_dom.cszGetName(child);
        if (name == "Grid") {
            const int row = ReadInt(m_dom, child, "Row");
            const int col = ReadInt(m_dom, child, "Col");
            auto* cell = dynamic_cast<CSSplitterGrid*>(table->GetGrid(row, col));
            if (!cell)
                continue;
            cell->SetMinSize(CSize(ReadPixels(m_dom, child, "MinWidth"), ReadPixels(m_dom, child, "MinHeight")));
            cell->SetFixedSize(
                CSize(ReadPixels(m_dom, child, "FixedWidth"), ReadPixels(m_dom, child, "FixedHeight")));
            if (CQVMLNode view = FirstChild(m_dom, child, "View")) {
                if (cell->GetView() || cell->IsChildTable())
                    continue;  // a second Grid for the same cell
                CView* made = m_pViewMan ? m_pViewMan->CreateView(m_dom.cszGetNodeAttribute(view, "Name"), this,
                                                                  nullptr)
                                         : nullptr;
                if (auto* base = dynamic_cast<CQVBaseView*>(made))
                    base->SetViewId(viewCounter);
                // Counted even when no view was made, so the ids of the views after it do not
                // depend on that.
                ++viewCounter;
                cell->SetView(made);
            } else if (CQVMLNode nested = FirstChild(m_dom, child, "Splitter")) {
                if (cell->GetView() || cell->IsChildTable())
                    continue;
                if (!LoadSplitter(table, cell, nested, viewCounter, depth + 1))
                    return false;
            }
        } else if (name == "Heights") {
            LoadSplitterRowsHeight(table, child);
        } else if (name == "Widths") {
            LoadSplitterColsWidth(table, child);
        }
    }
    table->AdjustLayout();
    return true;
}

// Rows outside the table are ignored, and rows not listed get no height here. The table must have
// been split already.
void CQVPaneSptWnd::LoadSplitterRowsHeight(CSSplitter* table, const CQVMLNode& element) {
    for (const CQVMLNode& child : ChildElements(m_dom, element)) {
        if (m_dom.cszGetName(child) != "Height")
            continue;
        const int row = ReadInt(m_dom, child, "Row");
        if (row >= 0 && row < table->GetRows())
            table->SetRowHeight(row, ReadPixels(m_dom, child, "Height"));
    }
}

void CQVPaneSptWnd::LoadSplitterColsWidth(CSSplitter* table, const CQVMLNode& element) {
    for (const CQVMLNode& child : ChildElements(m_dom, element)) {
        if (m_dom.cszGetName(child) != "Width")
            continue;
        const int col = ReadInt(m_dom, child, "Col");
        if (col >= 0 && col < table->GetColumns())
            table->SetColumnWidth(col, ReadPixels(m_dom, child, "Width"));
    }
}

// Stores the current layout in the document under m_strSchemeName, not on disk. An existing Scheme
// element is reused, so it keeps its place in the list. On failure, exceptions included, the user
// is told here and Save leaves the file alone.
bool CQVPaneSptWnd::SaveScheme() {
    bool ok = false;
    try {
        CQVMLNode scheme = GetSchemeSettingNode(m_strSchemeName);
        if (!scheme) {
            if (CQVMLNode root = RootElement())
                scheme = m_dom.ptrCreateChildNode(root, "Scheme");
        }
        if (scheme && m_dom.bSetNodeAttribute(scheme, "Name", m_strSchemeName)) {
            // LoadScheme reads the first Splitter it finds: an old one left here would hide the
            // new one.
            m_dom.bRemoveNodeChildren(scheme);
            // During full screen the real layout is the spare table.
            ok = SaveSplitter(LayoutTable(), scheme);
        }
    } catch (const std::exception& e) {
        QVPaneLog().Error("layout scheme %s not stored: %s", m_strSchemeName.c_str(), e.what());
        ok = false;
    }
    if (!ok)
        AfxMessageBox(kSaveFailed);
    return ok;
}

// Writes a table as a Splitter element, recursively. A table of 2 rows and 1 column gives two
// Height elements, one Width and two Grids; a nested table becomes a Splitter inside its Grid. The
// first node or attribute refused ends the work with false, up through all levels.
bool CQVPaneSptWnd::SaveSplitter(CSSplitter* table, const CQVMLNode& parent) {
    if (!table)
        return false;
    CQVMLNode splitter = m_dom.ptrCreateChildNode(parent, "Splitter");
    if (!splitter)
        return false;
    const CRect rc = table->GetRect();
    const std::pair<const char*, int> attrs[] = {{"Rows", table->GetRows()}, {"Cols", table->GetColumns()},
                                                 {"L", rc.left},            {"T", rc.top},
                                                 {"R", rc.right},           {"B", rc.bottom}};
    for (const auto& [name, value] : attrs)
        if (!m_dom.bSetNodeAttribute(splitter, name, value))
            return false;
    CQVMLNode heights = m_dom.ptrCreateChildNode(splitter, "Heights");
    if (!heights)
        return false;
    for (int i = 0; i < table->GetRows(); ++i) {
        CQVMLNode h = m_dom.ptrCreateChildNode(heights, "Height");
        if (!h || !m_dom.bSetNodeAttribute(h, "Row", i) || !m_dom.bSetNodeAttribute(h, "Height", table->GetRowHeight(i)))
            return false;
    }
    CQVMLNode widths = m_dom.ptrCreateChildNode(splitter, "Widths");
    if (!widths)
        return false;
    for (int j = 0; j < table->GetColumns(); ++j) {
        CQVMLNode w = m_dom.ptrCreateChildNode(widths, "Width");
        if (!w || !m_dom.bSetNodeAttribute(w, "Col", j) || !m_dom.bSetNodeAttribute(w, "Width", table->GetColumnWidth(j)))
            return false;
    }
    for (int i = 0; i < table->GetRows(); ++i) {
        for (int j = 0; j < table->GetColumns(); ++j) {
            auto* cell = dynamic_cast<CSSplitterGrid*>(table->GetGrid(i, j));
            if (!cell)
                continue;
            CQVMLNode grid = m_dom.ptrCreateChildNode(splitter, "Grid");
            if (!grid)
                return false;
            const std::pair<const char*, int> cellAttrs[] = {
                {"Row", i},
                {"Col", j},
                {"MinWidth", static_cast<int>(cell->GetMinSize().cx)},
                {"MinHeight", static_cast<int>(cell->GetMinSize().cy)},
                {"FixedWidth", static_cast<int>(cell->GetFixedSize().cx)},
                {"FixedHeight", static_cast<int>(cell->GetFixedSize().cy)}};
            for (const auto& [name, value] : cellAttrs)
                if (!m_dom.bSetNodeAttribute(grid, name, value))
                    return false;
            if (cell->IsChildTable()) {
                if (!SaveSplitter(static_cast<CSSplitter*>(cell->GetChildTable()), grid))
                    return false;
            } else if (auto* view = dynamic_cast<CQVBaseView*>(cell->GetView())) {
                // Just the class name is stored, which LoadSplitter hands to CreateView; view ids
                // are numbered afresh at loading.
                CQVMLNode v = m_dom.ptrCreateChildNode(grid, "View");
                if (!v || !m_dom.bSetNodeAttribute(v, "Name", view->GetClassName()))
                    return false;
            }
        }
    }
    return true;
}

// True also when there is nothing to save. m_bChanged is cleared only after the file was written,
// so a cancelled name or a failure leaves the work for the next Save.
bool CQVPaneSptWnd::Save() {
    if (!m_bChanged)
        return true;
    if (m_strSchemeName.empty()) {
        std::string name = m_strSchemeName;
        if (InputSchemeName(name, "保存版面", "版面名称") != IDOK)
            return false;
        m_strSchemeName = name;
    }
    if (!SaveScheme())
        return false;
    if (!WriteDocument()) {
        AfxMessageBox(kSaveFailed);
        return false;
    }
    m_bChanged = false;
    return true;
}

// A scheme stored under the old name stays in the document, as SaveScheme works on the new name.
// The result tells that a name was given, not that the save succeeded.
bool CQVPaneSptWnd::SaveAs() {
    std::string name = m_strSchemeName;
    if (InputSchemeName(name, "版面另存为...", "版面名称") != IDOK)
        return false;
    m_strSchemeName = name;
    // Save does nothing for an unchanged layout, so the copy has to be marked changed.
    m_bChanged = true;
    Save();
    return true;
}

// Starts a layout of one cell with the default view. The old layout is settled first, while
// m_strSchemeName still names it; cancelling the name box then leaves that layout on screen.
bool CQVPaneSptWnd::CreateScheme() {
    PreChangeScheme();
    std::string name;
    if (InputSchemeName(name, "版面名称", "版面名称") != IDOK)
        return false;
    if (IsFullScreen())
        std::swap(m_pRoot, m_pSpare);
    if (m_pSpare)
        m_pSpare->RemoveAll();
    m_pRoot->RemoveAll();
    if (m_hWnd)
        m_pRoot->SetRect(GetSplitterRect());
    m_pRoot->Split(1, 1);
    if (auto* cell = dynamic_cast<CSSplitterGrid*>(m_pRoot->GetGrid(0, 0))) {
        cell->SetView(NewDefaultView());
        if (cell->GetView() && GetParentFrame())
            SetActivePane(cell->GetView());
    }
    if (m_hWnd) {
        m_pRoot->RecalcLayout();
        DrawSplitter(nullptr, m_pRoot);
    }
    m_strSchemeName = name;
    m_bChanged = true;
    return true;
}

// The result is false only when the user declines. Removing the layout shown moves on to the next
// scheme, or to a new one when there is none; removing another leaves the screen as it is.
bool CQVPaneSptWnd::RemoveScheme(const std::string& name) {
    if (AfxMessageBox("你确定要删除该方案吗？", MB_OKCANCEL) != IDOK)
        return false;
    const bool current = name == m_strSchemeName;
    // Asked before the node goes, because GetNextScheme finds the successor by the name's place in
    // the list.
    const std::string next = current ? GetNextScheme(name) : std::string();
    // LoadScheme and CreateScheme call PreChangeScheme, which would otherwise save the removed
    // layout back into the document.
    m_bChanged = false;
    if (CQVMLNode scheme = GetSchemeSettingNode(name)) {
        m_dom.bRemoveNode(scheme);
        if (!WriteDocument())
            AfxMessageBox(kSaveFailed);
    }
    if (current) {
        if (!next.empty())
            OpenAsTheFrameDoes(next);
        else
            CreateScheme();
    }
    return true;
}

bool CQVPaneSptWnd::RemoveCurrentScheme() {
    RemoveScheme(m_strSchemeName);
    return true;
}

// Renames in the document only. m_strSchemeName is left to the caller, as in RenameCurrentScheme,
// and the changed flag makes the next Save write the document.
bool CQVPaneSptWnd::RenameScheme(const std::string& oldName, const std::string& newName) {
    if (oldName == newName)
        return true;
    CQVMLNode scheme = GetSchemeSettingNode(oldName);
    if (!scheme)
        return false;
    // Lookups take the first scheme of a name: a duplicate would capture the other's saves.
    if (GetSchemeSettingNode(newName))
        return false;
    if (!m_dom.bSetNodeAttribute(scheme, "Name", newName))
        return false;
    m_bChanged = true;
    return true;
}

bool CQVPaneSptWnd::RenameCurrentScheme() {
    std::string name = m_strSchemeName;
    if (InputSchemeName(name, "版面重新命名", "版面名称") != IDOK)
        return false;
    // A refused rename, such as to a name already taken, leaves the member at the old name, so
    // Save still finds its element.
    if (RenameScheme(m_strSchemeName, name) && GetSchemeSettingNode(name))
        m_strSchemeName = name;
    return true;
}

bool CQVPaneSptWnd::OpenSchemeMan() {
    CQVSchemeManSheet sheet(this);
    if (sheet.DoModal() == IDOK) {
        const std::string chosen = sheet.ChosenName();
        if (chosen != m_strSchemeName)
            OpenAsTheFrameDoes(chosen);
    }
    return true;
}

void CQVPaneSptWnd::OpenAsTheFrameDoes(const std::string& name) {
    // Loaded here alone, the views had no symbol, a system layout stayed editable and the frame
    // still named the layout left.
    if (HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr) {
        auto record = std::make_unique<tagQVMessageStr>();
        record->params.Add(new TQVParam<std::string, QVPT_LAYOUT>(name));
        ::SendMessage(parent, QVRWM_CHANGE_LAYOUT, 0, reinterpret_cast<LPARAM>(record.release()));
    }
    // SendMessage returns after the parent has handled the message: if the parent loaded the
    // layout, the names are equal by now and it is not loaded twice.
    if (name != m_strSchemeName)
        LoadScheme(name);  // a parent that loads no layouts
}
