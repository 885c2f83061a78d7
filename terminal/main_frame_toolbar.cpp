// CMainFrame's main tool bar from "Sys"/"ToolBar": its buttons and extra buttons, the image
// strips, and the tips of its buttons.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "controls/layout/main_tool_bar.h"
#include "feed/dm_api.h"
#include "platform/controls/tooltip.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/codepage.h"
#include "terminal/main_frame.h"
#include "util/install_paths.h"
#include "util/settings_functions.h"

namespace {

using ToolCmd = CQVTDynCmd<CQVAttrTreeNode*, 2>;

// The button list holds at most this many entries, separators included.
constexpr size_t kMaxToolButtons = 256;

std::string SysFilePath(const std::string& relative) {
    return QV_GetSysPath(0) + "\\" + relative;
}

// Returns null both for an empty name and for a file that does not load, so callers need one test
// for "no picture".
std::unique_ptr<CBitmap> LoadBitmapFile(const std::string& relative) {
    if (relative.empty())
        return nullptr;
    // The zero width and height keep the size stored in the file, which LoadToolBarImages relies
    // on when it divides the strip into images.
    auto handle = static_cast<HBITMAP>(LoadImage(nullptr, SysFilePath(relative).c_str(), IMAGE_BITMAP, 0, 0,
                                                 LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!handle)
        return nullptr;
    auto bitmap = std::make_unique<CBitmap>();
    bitmap->Attach(handle);
    return bitmap;
}

// Copies at most size - 1 bytes of GBK text, never half a double-byte character.
void CopyTip(const std::string& text, char* out, size_t size) {
    size_t n = 0;
    while (n < text.size()) {
        // A byte from 0x81 up starts a two-byte character, unless it is the last byte of the text,
        // which then counts as one.
        const size_t step = static_cast<unsigned char>(text[n]) >= 0x81 && n + 1 < text.size() ? 2 : 1;
        // One byte stays free for the terminator, so size must be at least 1. With size 80 and
        // forty double-byte characters, the copy stops at 78 bytes, since the fortieth would need
        // bytes 79 and 80.
        if (n + step > size - 1)
            break;
        n += step;
    }
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

void CMainFrame::BuildToolBars() {
    // Counter and records are reset together, so a rebuild hands out automatic ids from
    // ID_TOOL_AUTO_FIRST again without meeting records of the previous build.
    m_nToolCounter = 0;
    m_toolCmds.Clear();
    CQVAttrTreeNode* bars = QVS_GetKey("Sys", "ToolBar");
    for (CQVAttrTreeNode* bar = bars ? QVS_GetKeyFirstChild(bars) : nullptr; bar; bar = QVS_GetKeySibling(bar))
        if (QVS_GetStringAttr(bar, "Ty", "") == "Main")
            BuildMainToolBar(bar);
}

void CMainFrame::BuildMainToolBar(CQVAttrTreeNode* bar) {
    if (m_pMainToolBar && m_pMainToolBar->m_hWnd) {
        // InitToolButtons below replaces the buttons.
        m_pMainToolBar->DeleteAllExtraButtons();
    } else {
        // The member is set only once the window exists; a failed Create leaves it as it was and
        // adds no commands for this bar.
        auto created = std::make_unique<CSMainToolBar>();
        if (!created->Create(this, ID_MAIN_TOOLBAR))
            return;
        m_pMainToolBar = std::move(created);
    }
    CSMainToolBar& tools = *m_pMainToolBar;
    tools.SetExtraBarParam(QVS_GetIntAttr(bar, "Extrln", 1), QVS_GetIntAttr(bar, "Extrdt", 100),
                           QVS_GetIntAttr(bar, "Extrgp", 5));
    std::vector<UINT> ids;
    bool leftOut = false;
    for (CQVAttrTreeNode* item = QVS_GetKeyFirstChild(bar); item; item = QVS_GetKeySibling(item)) {
        if (!QVS_GetKeyName(item).starts_with("_TI"))
            continue;
        // Id 0 marks a separator from here on: it gets no command record, no image index and no
        // check group change.
        UINT id = 0;
        if (QVS_GetIntAttr(item, "Sep", 0) != 1) {
            id = static_cast<UINT>(QVS_GetIntAttr(item, "Cmd", 0));
            // A button without its own Cmd takes the next automatic id. Buttons with Cmd 0, 500
            // and 0 get ID_TOOL_AUTO_FIRST, 500 and ID_TOOL_AUTO_FIRST + 1.
            if (id == 0)
                id = ID_TOOL_AUTO_FIRST + static_cast<UINT>(m_nToolCounter++);
        }
        const std::string tip = QVS_GetStringAttr(item, "Tip", "");
        // Extra buttons bring their own image file and stay out of ids, so they neither count
        // towards kMaxToolButtons nor shift the strip's image indexes.
        if (QVS_GetIntAttr(item, "ExFlg", 0) != 0) {
            const std::string image = QVS_GetStringAttr(item, "Img", "");
            tools.AddExtraButton(id, tip, image.empty() ? std::string() : SysFilePath(image));
        } else if (ids.size() < kMaxToolButtons) {
            ids.push_back(id);
        } else {
            leftOut = true;
            continue;
        }
        if (id > 0) {
            // The record keeps the pointer to the settings node, not a copy of its values.
            // OnToolTip and the drop-down test read through it later, so the node must live as
            // long as the record.
            auto record = std::make_unique<ToolCmd>(static_cast<int32_t>(id), item);
            // Ownership passes to m_toolCmds only when AddCmd accepts the record; otherwise the
            // unique_ptr deletes it.
            if (m_toolCmds.AddCmd(record.get()))
                record.release();
        }
    }
    if (leftOut)
        DM_GetMainLog().Warn("tool bar: buttons after the first %zu left out\n", kMaxToolButtons);
    if (!tools.InitToolButtons(ids.data(), static_cast<int>(ids.size())))
        return;
    int image = 0;
    for (UINT id : ids) {
        if (id == 0)
            continue;
        // The index advances for buttons only, so the strip holds no picture for a separator: ids
        // 5, 0, 7 use images 0 and 1.
        tools.SetButtonImageIndex(id, image++);
        // A drop-down is a push button: the check group shows the command chosen last, and a
        // drop-down left checked after its menu closed showed itself so on every later view.
        auto* cmd = m_toolCmds.GetCmd(static_cast<int>(id));
        // Type 2 is the second template argument of ToolCmd, and testing it first is what makes
        // the cast valid.
        const bool dropDown =
            cmd && cmd->GetType() == 2 && IsDropDownButton(static_cast<ToolCmd*>(cmd)->m_value);
        // What remains in the check group are the buttons with automatic ids that open no menu.
        if (id < ID_TOOL_AUTO_FIRST || id > ID_TOOL_AUTO_LAST || dropDown)
            tools.SetButtonCheckGroup(id, FALSE);
    }
    LoadToolBarImages(bar);
    RecalcLayout();
}

// A button is a drop-down when at least one child key starts with "_MI"; a null key gives false.
bool CMainFrame::IsDropDownButton(CQVAttrTreeNode* key) {
    for (CQVAttrTreeNode* child = key ? QVS_GetKeyFirstChild(key) : nullptr; child;
         child = QVS_GetKeySibling(child))
        if (QVS_GetKeyName(child).starts_with("_MI"))
            return true;
    return false;
}

void CMainFrame::LoadToolBarImages(CQVAttrTreeNode* bar) {
    const int width = QVS_GetIntAttr(bar, "Btnw", 0);
    // The width is a divisor below, so zero must not get past this point.
    if (width <= 0) {
        DM_GetMainLog().Warn("tool bar: image width Btnw %d is not positive: no images\n", width);
        return;
    }
    std::unique_ptr<CBitmap> images = LoadBitmapFile(QVS_GetStringAttr(bar, "Img", ""));
    std::unique_ptr<CBitmap> hot = LoadBitmapFile(QVS_GetStringAttr(bar, "Hotimg", ""));
    BITMAP info{};
    if (!images || !images->GetBitmap(&info))
        return;
    // The strip's width gives the image count: 320 pixels with Btnw 16 make 20 images, and a
    // remainder is dropped. The hot strip is optional and may be null here. Both strips are
    // destroyed when this method returns, unlike the background.
    if (!m_pMainToolBar->SetButtonImages(images.get(), hot.get(), info.bmWidth / width))
        return;
    if (std::unique_ptr<CBitmap> background = LoadBitmapFile(QVS_GetStringAttr(bar, "Bkimg", ""))) {
        // The bar borrows it: kept until it is replaced or the frame goes, after the bar.
        if (m_pMainToolBar->SetBkBitmap(background.get(), 0)) {
            // The old background is freed only after the bar has taken the new one. If the bar
            // refuses, the new bitmap is destroyed and the old one stays.
            m_toolBarBitmaps.clear();
            m_toolBarBitmaps.push_back(std::move(background));
        }
    }
    CRect client;
    GetClientRect(&client);
    // Posted rather than sent, so the frame handles this size message after the current call has
    // returned to the message loop.
    PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
}

// Returns true with result 0 once the tip is filled in; false means the notification is not one
// for a recorded tool button.
bool CMainFrame::OnToolTip(NMHDR* header, LRESULT& result) {
    const bool wide = header->code == TTN_GETDISPINFOW;
    if (header->code != TTN_GETDISPINFOA && !wide)
        return false;
    // The two requests differ only in their text; their flags stand at the same place.
    const UINT flags = wide ? reinterpret_cast<NMTTDISPINFOW*>(header)->uFlags
                            : reinterpret_cast<NMTTDISPINFOA*>(header)->uFlags;
    UINT id = static_cast<UINT>(header->idFrom);
    // With TTF_IDISHWND the idFrom field holds a window handle instead of an id, so the id is
    // taken from that window.
    if (flags & TTF_IDISHWND)
        id = static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
    auto* cmd = m_toolCmds.GetCmd(static_cast<int>(id));
    if (!cmd || cmd->GetType() != 2)
        return false;
    // The tip is read from the settings node at each request, so a changed "Tip" shows without
    // rebuilding the bar.
    const std::string tip = QVS_GetStringAttr(static_cast<ToolCmd*>(cmd)->m_value, "Tip", "");
    if (wide) {
        auto* request = reinterpret_cast<NMTTDISPINFOW*>(header);
        const std::u16string text = qvp::GbkToUtf16(tip);
        const size_t n = std::min(text.size(), std::size(request->szText) - 1);
        std::copy_n(text.data(), n, request->szText);
        request->szText[n] = u'\0';
        // The text pointer refers to the request's own buffer, because the local strings are gone
        // once this method returns.
        request->lpszText = request->szText;
    } else {
        auto* request = reinterpret_cast<NMTTDISPINFOA*>(header);
        CopyTip(tip, request->szText, sizeof request->szText);
        request->lpszText = request->szText;
    }
    result = 0;
    return true;
}
