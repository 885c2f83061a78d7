// QVForms' exported functions. Each holds the resource scope for its length, so that the dialog
// templates and bitmaps are found in this library.
#include "forms/forms_functions.h"

#include <memory>

#include "feed/dms_api.h"
#include "forms/internal/add_self_block_dlg.h"
#include "forms/internal/del_symbol_from_self_block_dlg.h"
#include "forms/internal/forms_module.h"
#include "forms/internal/input_string_dlg.h"
#include "forms/internal/key_wizzard.h"
#include "forms/internal/key_wizzard_dlg.h"
#include "forms/internal/key_wizzard_entries.h"
#include "forms/internal/moniter_dialog.h"
#include "forms/internal/relate_block_info_dlg.h"
#include "feed/dm_monitor_api.h"
#include "forms/internal/select_symbol_dlg.h"
#include "forms/internal/user_block_manage_page.h"
#include "controls/layout/themed_property_sheet.h"
#include "platform/afx/resource_scope.h"
#include "util/auto_dll_resource.h"

namespace {

// Opens the library's dialogs for outside callers and adds or removes keyboard wizard entries. The
// modal functions set up a resource scope, build the dialog on the stack, run DoModal and, where
// there is a result, copy it out after OK. The traffic monitor and the related-blocks window
// outlive a call: each sits in a holder that its show function creates, reuses and resets, and
// that a getter exposes.
std::string TextOf(const unsigned char* text) {
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Fills an empty tree; once more when the first fill left it empty.
CQVWordTree& FilledTree() {
    CQVWordTree& tree = KeyWizzardTreeObject();
    for (int attempt = 0; attempt < 2 && !tree.IsLoaded(); ++attempt)
        FillKeyWizzardTree(tree);
    return tree;
}

CWnd* ParentOf(HWND parent) {
    return parent ? CWnd::FromHandle(parent) : nullptr;
}

// A window without a parent is centred on the screen.
void CentreOnScreen(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    // A 400 wide window on a 1920 wide screen gets its left edge at (1920 - 400) / 2 = 760;
    // SWP_NOSIZE makes the two zero sizes below ignored.
    const int cx = r.right - r.left, cy = r.bottom - r.top;
    ::SetWindowPos(window, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - cx) / 2, (::GetSystemMetrics(SM_CYSCREEN) - cy) / 2,
                   0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The traffic monitor's holder, allocated once and never deleted, so no static destructor touches
// the window at process end; ShowMoniterDialog(false) is what takes it down.
std::unique_ptr<CMoniterDialog>& MoniterWindow() {
    static auto* window = new std::unique_ptr<CMoniterDialog>();
    return *window;
}

// The one related-blocks window; never destroyed with the process's statics, whose order would
// leave it no framework to close its window in.
std::unique_ptr<CQVRelateBlockInfoDlg>& RelateWindow() {
    static auto* window = new std::unique_ptr<CQVRelateBlockInfoDlg>();
    return *window;
}

}  // namespace

int AddKeyWizzard(const unsigned char* code, const unsigned char* name, const std::string& keyText,
                  const std::vector<tagQVMessageMapStr>& messages) {
    CQVWordTree& tree = FilledTree();
    // The tree owns the entry and both indexings below use the same pointer, so code and name lead
    // to one object; keyText is what DeleteKeyWizzard later matches.
    CQVBaseWordTreeNodeData* entry =
        tree.Own(std::make_unique<CQVKeyWizzardNodeData>(keyText, TextOf(code), TextOf(name), messages));
    if (code)
        tree.IndexEntry(entry, TextOf(code), false);
    if (name)
        tree.IndexEntry(entry, TextOf(name), true);
    return 1;
}

int DeleteKeyWizzard(const unsigned char* code, const unsigned char* name, const std::string& keyText) {
    CQVWordTree& tree = GetKeyWizzardTree();
    // The flags mirror AddKeyWizzard: false for the code, true for the name. An entry indexed
    // under both is not taken off the one passed here as null.
    if (code)
        tree.RemoveEntries(keyText, TextOf(code), false);
    if (name)
        tree.RemoveEntries(keyText, TextOf(name), true);
    return 1;
}

int ShowKeyWizzardDialog(HWND target) {
    return ShowKeyWizzardDialog(target, 0);
}

int ShowKeyWizzardDialog(HWND target, unsigned int firstKey) {
    // Declared before the dialog, so it is destroyed after it: the scope covers the dialog's
    // constructor, its modal loop and its destructor.
    CQVAutoDllResource resources(AfxGetResourceHandle(), FormsModuleHandle());
    CQVKeyWizzardDlg dialog(ParentOf(target), firstKey);
    dialog.DoModal();
    return 1;
}

int ShowInputStringDlg(HWND parent, const std::string& title, const std::string& prompt,
                       const std::string& initialText, std::string& result) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), FormsModuleHandle());
    CQVInputStringDlg dialog(ParentOf(parent));
    dialog.m_strTitle = title;
    dialog.m_strPrompt = prompt;
    dialog.m_strText = initialText;
    if (dialog.DoModal() != IDOK)
        return 0;
    result = dialog.m_strText;
    return 1;
}

int ShowSelectSymbolDialog(HWND parent, const std::string& title, CSymbolInfo& symbol) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), FormsModuleHandle());
    CQVSelectSymbolDlg dialog(ParentOf(parent), 0);
    dialog.m_strTitle = title;
    // OK with nothing chosen counts as no answer, which also keeps front() from being called on an
    // empty vector.
    if (dialog.DoModal() != IDOK || dialog.m_result.empty())
        return 0;
    symbol = dialog.m_result.front();
    return 1;
}

int ShowSelectSymbolsDialog(HWND parent, const std::string& title, std::vector<CSymbolInfo>& symbols) {
    symbols.clear();
    CQVAutoDllResource resources(AfxGetResourceHandle(), FormsModuleHandle());
    CQVSelectSymbolDlg dialog(ParentOf(parent), 1);
    dialog.m_strTitle = title;
    if (dialog.DoModal() != IDOK)
        return 0;
    symbols = dialog.m_result;
    return 1;
}

int ShowAddSeflBlockDialog(HWND parent, const std::vector<CSymbolInfo>& symbols) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), FormsModuleHandle());
    CQVAddSelfBlockDlg dialog(ParentOf(parent));
    dialog.m_strTitle = "加入到自选/板块";
    if (dialog.DoModal() != IDOK)
        return 1;
    // Nothing is rolled back: with three symbols and the second refused, the first stays in the
    // block, the third is not tried and the result is 0.
    for (const CSymbolInfo& symbol : symbols)
        if (DMS_AddBlockSymbolRelationship(dialog.m_chosen, symbol) != DM_OK)
            return 0;
    return 1;
}

int ShowSelectSeflBlockDialog(HWND parent, CBlockInfo& block) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), FormsModuleHandle());
    CQVAddSelfBlockDlg dialog(ParentOf(parent));
    dialog.m_strTitle = "请选择板块";
    // The result is 1 after Cancel too, so a caller that must tell the two apart needs to pass in
    // a block it can recognise as unchanged.
    if (dialog.DoModal() == IDOK)
        block = dialog.m_chosen;
    return 1;
}

int ShowDelSymbolFromSelfBlockDlg(HWND parent, const CSymbolInfo& symbol) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), FormsModuleHandle());
    CQVDelSymbolFromSelfBlockDlg dialog(ParentOf(parent), symbol);
    dialog.DoModal();
    return 1;
}

int ShowUserBlockManageDlg(HWND parent) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), FormsModuleHandle());
    // The sheet is given the page's address, so the page is declared first and outlives it.
    CQVUserBlockManagePropertyPage page;
    CSPropertySheet sheet("用户板块设置", ParentOf(parent));
    sheet.AddPage(&page);
    sheet.DoModal();
    return 1;
}

// Null before the first show and after a hide; the holder keeps ownership, so a stored pointer
// dangles once ShowMoniterDialog(false) has run.
CMoniterDialog* MoniterDialogWindow() {
    return MoniterWindow().get();
}

void ShowMoniterDialog(bool show) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), FormsModuleHandle());
    std::unique_ptr<CMoniterDialog>& window = MoniterWindow();
    if (!show) {
        // The window is destroyed while its object is still whole, so handlers called on the way
        // find a complete CMoniterDialog.
        if (window && ::IsWindow(window->m_hWnd))
            window->DestroyWindow();
        window.reset();
        return;
    }
    // An object whose window is already gone is replaced by a fresh one; a living window is reused
    // and centred again.
    if (!window || !::IsWindow(window->m_hWnd)) {
        window = std::make_unique<CMoniterDialog>();
        if (!window->Create(IDD_MONITER, nullptr)) {
            QVFormsLog().Warn("the traffic monitor could not be made\n");
            // Dropping the object lets the next call start anew; this path does not switch
            // monitoring on.
            window.reset();
            return;
        }
    }
    window->ShowWindow(SW_SHOW);
    CentreOnScreen(window->m_hWnd);
    DM_bSetMonitorEnabled(true);
}

CQVRelateBlockInfoDlg* RelateBlockInfoWindow() {
    return RelateWindow().get();
}

int ShowReleateBlockInfoDlg(const CSymbolInfo& symbol, bool show, bool destroy) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), FormsModuleHandle());
    std::unique_ptr<CQVRelateBlockInfoDlg>& window = RelateWindow();
    if (destroy) {
        if (window && ::IsWindow(window->m_hWnd))
            window->DestroyWindow();
        window.reset();
        return 1;
    }
    if (show) {
        if (!window || !::IsWindow(window->m_hWnd)) {
            window = std::make_unique<CQVRelateBlockInfoDlg>();
            if (!window->Create(IDD_RELATE_BLOCK_INFO, nullptr)) {
                QVFormsLog().Warn("the related-blocks window could not be made\n");
                window.reset();
                return 1;
            }
            window->ShowWindow(SW_SHOW);
            CentreOnScreen(window->m_hWnd);
        } else if (!window->IsWindowVisible()) {
            // Centred only when it was hidden: a visible window keeps the place the user gave it.
            window->ShowWindow(SW_SHOW);
            CentreOnScreen(window->m_hWnd);
        }
    }
    // Reached with show false too; without a visible window the symbol is dropped and the result
    // is still 1.
    if (window && ::IsWindow(window->m_hWnd) && window->IsWindowVisible())
        window->ShowSymbol(symbol);
    return 1;
}
