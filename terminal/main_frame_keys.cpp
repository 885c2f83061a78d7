// CMainFrame's keys (Escape, paging, function keys, the keyboard wizard), the drawing tool bar
// with its commands and their states, and the dispatch of the view messages and tool tips.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clientdata/session/qv_session.h"
#include "forms/forms_functions.h"
#include "include/qv_block_info.h"
#include "include/qv_message.h"
#include "include/qv_param.h"
#include "pane/base_view.h"
#include "pane/pane_spt_wnd.h"
#include "platform/controls/resources.h"
#include "platform/controls/tooltip.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/window.h"
#include "terminal/internal/terminal_images.h"
#include "terminal/main_frame.h"
#include "util/message_records.h"
#include "util/view_messages.h"

namespace {

// The drawing commands that set the line tool: status and type.
struct DrawCommand {
    UINT id;
    DrawLineStatus status;
    DrawLineType type;
    enum Enable { kWithView, kKLineOnly, kParallel } enable;
};

const DrawCommand kDrawCommands[] = {
    {ID_DRAWLINE_SELECT, DRAWSTATUS_SELECT, DRAWLINE_NONE, DrawCommand::kWithView},
    {ID_DRAWLINE_STRAIGHT, DRAWSTATUS_READY, DRAWLINE_STRAIGHT, DrawCommand::kWithView},
    {ID_DRAWLINE_SEGMENT, DRAWSTATUS_READY, DRAWLINE_SEGMENT, DrawCommand::kWithView},
    {ID_DRAWLINE_GANN, DRAWSTATUS_READY, DRAWLINE_GANN, DrawCommand::kWithView},
    {ID_DRAWLINE_PERCENT, DRAWSTATUS_READY, DRAWLINE_PERCENT, DrawCommand::kWithView},
    {ID_DRAWLINE_GOLDEN, DRAWSTATUS_READY, DRAWLINE_GOLDEN, DrawCommand::kWithView},
    {ID_DRAWLINE_EQUAL, DRAWSTATUS_READY, DRAWLINE_EQUAL, DrawCommand::kKLineOnly},
    {ID_DRAWLINE_FIBONACCI, DRAWSTATUS_READY, DRAWLINE_FIBONACCI, DrawCommand::kKLineOnly},
    {ID_DRAWLINE_PARALLEL, DRAWSTATUS_READY, DRAWLINE_PARALLEL, DrawCommand::kParallel},
    {ID_DRAWLINE_REGRESSION, DRAWSTATUS_READY, DRAWLINE_REGRESSION, DrawCommand::kKLineOnly},
};

const DrawCommand* FindDrawCommand(UINT id) {
    for (const DrawCommand& c : kDrawCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool IsDrawLineId(UINT id) {
    return id == ID_DRAWLINE_DELETE || id == ID_DRAWLINE_REMOVE_ALL || FindDrawCommand(id);
}

// Tip texts of the bar's buttons, as string resources ("prompt\ntip").
struct Tip {
    UINT id;
    const char* text;
};
const Tip kTips[] = {
    {ID_DRAWLINE_SELECT, "选择画线\n选择"},
    {ID_DRAWLINE_DELETE, "删除选中的画线\n删除"},
    {ID_DRAWLINE_STRAIGHT, "画直线\n直线"},
    {ID_DRAWLINE_SEGMENT, "画线段\n线段"},
    {ID_DRAWLINE_GANN, "画甘氏线\n甘氏线"},
    {ID_DRAWLINE_PERCENT, "画百分比线\n百分比线"},
    {ID_DRAWLINE_GOLDEN, "画黄金分割线\n黄金分割"},
    {ID_DRAWLINE_EQUAL, "画等周期线\n等周期线"},
    {ID_DRAWLINE_FIBONACCI, "画斐波那契线\n斐波那契线"},
    {ID_DRAWLINE_PARALLEL, "画平行线\n平行线"},
    {ID_DRAWLINE_REGRESSION, "画回归线\n回归线"},
    {ID_DRAWLINE_REMOVE_ALL, "删除所有画线\n全部删除"},
};

// The program's resources: the bar's bitmap and its tips, under a handle of their own.
struct TerminalResources {
    HINSTANCE handle = nullptr;
    TerminalResources() {
        handle = reinterpret_cast<HINSTANCE>(this);
        for (int i = 0; i < kTerminalImageCount; ++i) {
            const TerminalImage& image = kTerminalImages[i];
            qvp::RegisterResourceImage(handle, image.kind, image.id,
                                       std::string(reinterpret_cast<const char*>(image.bytes),
                                                   static_cast<size_t>(image.size)));
        }
        for (const Tip& tip : kTips)
            qvp::RegisterResourceString(handle, tip.id, tip.text);
    }
    ~TerminalResources() { qvp::UnregisterResources(handle); }
    TerminalResources(const TerminalResources&) = delete;
    TerminalResources& operator=(const TerminalResources&) = delete;
};

HINSTANCE Resources() {
    static const TerminalResources resources;
    return resources.handle;
}

bool Held(int vk) {
    return GetKeyState(vk) < 0;
}

constexpr UINT kProcessKey = 229;
constexpr UINT kF11 = VK_F1 + 10;

// The frame's accelerator table: the modifiers must be exactly these (Ctrl 1, Shift 2, Alt 4).
struct Accelerator {
    int modifiers;
    UINT vk;
    UINT command;
};
constexpr Accelerator kAccelerators[] = {
    {1, 'Z', 2304},  // 加入到板块股
    {4, 'Z', 2302},  // 加入到自选股
    {4, 'D', 2305},  // 从板块中删除
    {1, 'F', 1060},  // 公式管理器
    {4, 'M', 1059},  // 流量监控
    {1, 'M', 2106},  // nothing in the frame handles it
    {1, 'T', 1057},  // 条件选股
    // The charts' menus show Ctrl+R beside 所属板块: typed, it does what the item does.
    {1, 'R', 2110},
};

int HeldModifiers() {
    return (Held(VK_CONTROL) ? 1 : 0) | (Held(VK_SHIFT) ? 2 : 0) | (Held(VK_MENU) ? 4 : 0);
}

const Accelerator* FindAccelerator(UINT vk, int modifiers) {
    for (const Accelerator& a : kAccelerators)
        if (a.vk == vk && a.modifiers == modifiers)
            return &a;
    return nullptr;
}

}  // namespace

// ---- dispatch ----------------------------------------------------------------------------------

// F10 opens the company texts from every view. It comes as a system key, which the windows that
// take a view's keys (the board's sheet, lists) keep instead of passing it on, so the frame takes
// it before them. Its release, handled by default, would also put the keys into the menu bar, and
// the code typed next went to the menu. Alt with a mnemonic still opens it.
// The accelerators are taken here too, before the view that has the keys sees them; a command its
// update handler disables is not run, as its menu item could not be chosen.
BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
    const bool ours = msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd);
    const bool f10 = msg->wParam == static_cast<WPARAM>(VK_F10) &&
                     (msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSKEYUP);
    if (f10 && ours) {
        if (msg->message == WM_SYSKEYDOWN)
            OnFrameKey(VK_F10);
        return TRUE;
    }
    if (ours && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)) {
        if (const Accelerator* a = FindAccelerator(static_cast<UINT>(msg->wParam), HeldModifiers())) {
            if (AfxIsCommandEnabled(this, a->command, FALSE))
                SendMessage(WM_COMMAND, MAKEWPARAM(a->command, 1), 0);
            return TRUE;
        }
    }
    return CFrameWnd::PreTranslateMessage(msg);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == QVRWM_FULLSCREEN)
        return OnViewFullScreen(wparam, lparam);
    if (message == QVRWM_CHANGE_SYMBOL)
        return OnViewChangeSymbol(wparam, lparam);
    if (message == QVRWM_CHANGE_PARAM)
        return OnViewChangeParam(wparam, lparam);
    if (message == QVRWM_CHANGE_LAYOUT)
        return OnViewChangeLayout(wparam, lparam);
    if (message == QVRWM_CHANGE_VIEW)
        return OnViewChangeView(wparam, lparam);
    if (message == QVRWM_CHANGE_KEYWIZZARD)
        return OnViewKeyWizzard(wparam, lparam);
    if (message == QVRWM_INSERT_DELETE_VIEW)
        return OnViewInsertDeleteView(wparam, lparam);
    if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && OnFrameKey(static_cast<UINT>(wparam)))
        return 0;
    if (message == WM_NOTIFY) {
        auto* nm = reinterpret_cast<NMHDR*>(lparam);
        if (nm && nm->code == TTN_GETDISPINFO && IsDrawLineId(static_cast<UINT>(nm->idFrom))) {
            auto* di = reinterpret_cast<NMTTDISPINFO*>(lparam);
            char text[256] = {};
            ::LoadString(Resources(), static_cast<UINT>(nm->idFrom), text, sizeof text);
            const char* tip = strchr(text, '\n');
            const std::string shown = tip ? tip + 1 : text;
            const size_t n = std::min(shown.size(), sizeof di->szText - 1);
            memcpy(di->szText, shown.data(), n);
            di->szText[n] = '\0';
            di->lpszText = di->szText;
            return 0;
        }
    }
    if (LRESULT result = 0; OnMenuWindowMessage(message, wparam, lparam, result))
        return result;
    return CFrameWnd::WindowProc(message, wparam, lparam);
}

BOOL CMainFrame::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
    if (OnMenuCmdMsg(id, code, extra, handler_info) || OnFixedCmdMsg(id, code, extra, handler_info))
        return TRUE;
    const bool ours = IsDrawLineId(id) || id == ID_SHOW_DRAWLINE_BAR;
    if (ours && (code == CN_COMMAND || code == CN_UPDATE_COMMAND_UI)) {
        if (handler_info) {
            handler_info->pTarget = this;
            return TRUE;
        }
        if (code == CN_UPDATE_COMMAND_UI) {
            auto* ui = static_cast<CCmdUI*>(extra);
            if (id == ID_SHOW_DRAWLINE_BAR)
                OnUpdateShowDrawLineBar(ui);
            else
                OnUpdateDrawLine(ui);
        } else if (id == ID_SHOW_DRAWLINE_BAR) {
            OnShowDrawLineBar();
        } else {
            OnDrawLineCommand(id);
        }
        return TRUE;
    }
    return CFrameWnd::OnCmdMsg(id, code, extra, handler_info);
}

// ---- drawing tool bar --------------------------------------------------------------------------

void CMainFrame::OnDrawLineCommand(UINT id) {
    CQVBaseView* view = CQVBaseView::m_pDrawLineView;
    if (!view)
        return;
    if (const DrawCommand* c = FindDrawCommand(id)) {
        view->vChangeDrawLineStatus(c->status);
        view->ChangeDrawLineType(c->type);
    } else if (id == ID_DRAWLINE_DELETE) {
        view->DeleteSelectLine();
    } else if (id == ID_DRAWLINE_REMOVE_ALL) {
        if (::MessageBox(m_hWnd, "你要删除所有的线吗?", "提示", MB_YESNO | MB_ICONINFORMATION) != IDYES)
            return;
        // The question ran a loop: the view may have gone meanwhile.
        if (CQVBaseView::m_pDrawLineView == view)
            view->RemoveAllDrawLine();
    }
}

void CMainFrame::OnUpdateDrawLine(CCmdUI* ui) {
    CQVBaseView* view = CQVBaseView::m_pDrawLineView;
    const UINT id = ui->m_nID;
    if (id == ID_DRAWLINE_DELETE) {
        ui->Enable(TRUE);
        return;
    }
    if (id == ID_DRAWLINE_REMOVE_ALL) {
        ui->Enable(view != nullptr);
        return;
    }
    const DrawCommand* c = FindDrawCommand(id);
    if (!c)
        return;
    bool enabled = view != nullptr;
    if (view && c->enable == DrawCommand::kKLineOnly)
        enabled = view->GetViewType() == CHART_KLINE;
    else if (view && c->enable == DrawCommand::kParallel)
        enabled = view->IsEnableLineParallel() != FALSE;
    ui->Enable(enabled);
    ui->SetCheck(view && view->GetDrawLineType() == c->type ? 1 : 0);
}

void CMainFrame::OnShowDrawLineBar() {
    if (!m_wndDrawLineBar.GetSafeHwnd())
        return;
    if (!m_pDrawLineImages) {
        m_pDrawLineImages = std::make_unique<CBitmap>();
        if (HBITMAP strip = ::LoadBitmap(Resources(), MAKEINTRESOURCE(IDR_DRAWLINE_BAR))) {
            m_pDrawLineImages->Attach(strip);
            m_wndDrawLineBar.SetBitmap(strip);
        }
    }
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    FloatControlBar(&m_wndDrawLineBar, CPoint(client.Width() / 2, client.top + 65), CBRS_ALIGN_TOP);
    ShowControlBar(&m_wndDrawLineBar, TRUE, FALSE);
}

void CMainFrame::OnUpdateShowDrawLineBar(CCmdUI* ui) {
    if (!m_wndDrawLineBar.GetSafeHwnd())
        return;
    if (m_wndDrawLineBar.IsWindowVisible()) {
        ui->SetCheck(1);
        ui->Enable(FALSE);
        return;
    }
    ui->SetCheck(0);
    ui->Enable(TRUE);
    // A hidden bar ends any drawing mode.
    if (CQVBaseView* view = CQVBaseView::m_pDrawLineView) {
        view->ChangeDrawLineType(DRAWLINE_NONE);
        view->vChangeDrawLineStatus(DRAWSTATUS_IDLE);
    }
}

// ---- keys --------------------------------------------------------------------------------------

void CMainFrame::OpenKeyWizard(UINT key) {
    ShowKeyWizzardDialog(m_hWnd, key);
}

bool CMainFrame::OnFrameKey(UINT key) {
    const bool alt = Held(VK_MENU);
    const bool ctrl = Held(VK_CONTROL);
    const bool shift = Held(VK_SHIFT);
    switch (key) {
        case VK_TAB:
        case VK_SHIFT:
        case VK_MENU:
        case VK_PAUSE:
        case VK_CAPITAL:
        case VK_DELETE:
        case kF11:
        case VK_F12:
            return true;
        case VK_ESCAPE:
            BackStep();
            return true;
        case VK_PRIOR:
        case VK_NEXT:
            PageSymbol(key == VK_NEXT);
            return true;
        default:
            break;
    }
    if (key >= VK_F1 && key <= VK_F10) {
        FunctionKey(key);
        return true;
    }
    const bool wizardKey = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 96 && key <= 111) ||
                           key == 42 || key == 63 || key == kProcessKey || (key == VK_OEM_2 && shift);
    if (wizardKey && !alt && !ctrl) {
        OpenKeyWizard(key);
        return true;
    }
    return false;
}

void CMainFrame::BackStep() {
    if (m_pNavigator->IsCurrentQuoteLayout()) {
        PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    std::string name;
    CQVParamSet params;
    if (!m_pNavigator->GoBack(name, params))
        return;
    LoadLayout(name);
    // A loaded layout's views start with no parameters: a board that showed a block would come
    // back empty. They get what the layout last had, from the frame as from its own loading.
    if (m_pSptWnd && params.GetCount() > 0)
        m_pSptWnd->ChangeParam(reinterpret_cast<const CView*>(static_cast<const CWnd*>(this)), params);
}

void CMainFrame::PageSymbol(bool next) {
    CSymbolInfo current;
    CQVSession::GetCurrentSymbol(current);
    CSymbolInfo neighbour;
    if (!CQVSession::GetPrevNexSymbol(current, neighbour, next ? 1 : 0))
        return;
    auto record = std::make_unique<tagQVMessageStr>();
    record->params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(neighbour));
    CQVSession::SetCurrentSymbol(neighbour);
    PostOwned(m_hWnd, QVRWM_CHANGE_SYMBOL, 0, std::move(record));
}

void CMainFrame::FunctionKey(UINT key) {
    // The frame signs these records: a change without a sender is taken for the user's own pick,
    // and the quote board answers that by leaving for the intraday layout.
    CView* const self = reinterpret_cast<CView*>(static_cast<CWnd*>(this));
    auto symbolRecord = [self](uint8_t service, const char* symbol) {
        auto record = std::make_unique<tagQVMessageStr>();
        record->sender = self;
        record->params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(CSymbolInfo(service, symbol)));
        return record;
    };
    switch (key) {
        case VK_F1:
            LoadLayout("系统成交明细");
            break;
        case VK_F1 + 2:  // F3
            LoadLayout("系统分时图");
            OnViewChangeSymbol(0, reinterpret_cast<LPARAM>(symbolRecord(27, "000001").release()));
            break;
        case VK_F1 + 3:  // F4
            LoadLayout("系统分时图");
            OnViewChangeSymbol(0, reinterpret_cast<LPARAM>(symbolRecord(26, "399001").release()));
            break;
        case VK_F1 + 4:  // F5
            if (!ToggleChartViews())
                LoadLayout("系统技术分析");
            break;
        case VK_F1 + 5: {  // F6
            LoadLayout("系统分类报价");
            auto record = std::make_unique<tagQVMessageStr>();
            record->sender = self;
            record->params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(CBlockInfo("自选股", "自选股")));
            OnViewChangeParam(0, reinterpret_cast<LPARAM>(record.release()));
            break;
        }
        case VK_F10:
            LoadLayout("系统F10公告");
            break;
        default:
            break;
    }
}

bool CMainFrame::ToggleChartViews() {
    if (!m_pSptWnd)
        return false;
    static const char* const kPairs[][2] = {{"CQVMulTAView", "CQVMulTimeView"},
                                            {"CQVMulTimeView", "CQVMulTAView"},
                                            {"CQVChart", "CQVMinute"},
                                            {"CQVMinute", "CQVChart"}};
    std::vector<CView*> views;
    m_pSptWnd->GetCurrentSchemeViews(views);
    bool toggled = false;
    for (CView* view : views) {
        auto* base = dynamic_cast<CQVBaseView*>(view);
        if (!base || !base->GetSafeHwnd() || !(base->GetStyle() & WS_VISIBLE))
            continue;
        const std::string name = base->GetClassName();
        for (const auto& pair : kPairs) {
            if (strcasecmp(name.c_str(), pair[0]) == 0) {
                base->SendChangeView(name, pair[1]);
                toggled = true;
                break;
            }
        }
    }
    return toggled;
}
