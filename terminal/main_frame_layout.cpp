// The frame's layout loading in its simplest form: the scheme of that name, the current symbol
// handed to its views, the observers told, editing only outside the system layouts.
#include <strings.h>

#include "clientdata/session/qv_session.h"
#include "pane/base_view_man.h"
#include "pane/pane_spt_wnd.h"
#include "terminal/main_frame.h"

void CMainFrame::LoadLayout(const std::string& name) {
    if (!m_pSptWnd)
        return;
    m_pViewMan->SetLayoutName(name);
    m_pSptWnd->LoadScheme(name);
    CSymbolInfo symbol;
    CQVSession::GetCurrentSymbol(symbol);
    if (symbol.service_id != 0 || !symbol.symbol_id.empty())
        m_pSptWnd->ChangeSymbol(nullptr, symbol);
    CQVSession::ChangeScheme(name);
    // "系统" is four bytes in GBK.
    const bool system = name.size() >= 4 && strncasecmp(name.c_str(), "系统", 4) == 0;
    m_pSptWnd->SetEditModel(!system);
    m_pSptWnd->SetTrackMode(!system);
}
