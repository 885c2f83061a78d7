// The line tool: mouse events into line edits, drawing per key, and the line file.
#include "pane/draw_line_man.h"

#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/path.h"
#include "platform/ui/window.h"

const UINT g_uMsgReDrawView = RegisterWindowMessage("MSG_QV_REDRAW_VIEW");

CQVDrawLineMan::CQVDrawLineMan() : CQVDrawLineMan(qvp::ProgramDir() + "/../Dat/QVDrawLine.ln") {}

CQVDrawLineMan::CQVDrawLineMan(std::string linePath) : m_linePath(std::move(linePath)) {}

CQVDrawLineMan::~CQVDrawLineMan() = default;

void CQVDrawLineMan::vSetChartType(CWnd* chart, const ChartType& type) {
    m_chart = chart ? chart->GetSafeHwnd() : nullptr;
    m_chartType = type;
}

void CQVDrawLineMan::SetView(HWND window) {
    m_chart = window;
}

void CQVDrawLineMan::SetKLineFunc(DrawLineBarFunc callback) {
    m_callback = std::move(callback);
}

BOOL CQVDrawLineMan::OnLButtonDown(UINT, const CPoint&, const std::string&, CRect, float, float, float, float) {
    return FALSE;
}

BOOL CQVDrawLineMan::OnMouseMove(UINT, const CPoint&, CBitmap*) {
    return FALSE;
}

BOOL CQVDrawLineMan::OnLButtonUp(UINT, const CPoint&, const std::string&) {
    return FALSE;
}

BOOL CQVDrawLineMan::OnLButtonDblClk(UINT, const CPoint&) {
    return FALSE;
}

BOOL CQVDrawLineMan::OnKeyDown(UINT key, UINT, UINT) {
    return OnKeyAction(key);
}

BOOL CQVDrawLineMan::OnKeyAction(UINT) {
    return FALSE;
}

void CQVDrawLineMan::DrawAll(const std::string&, CDC*, CBitmap*) {}

void CQVDrawLineMan::Reset(const std::string&, CRect, float, float, float, float) {}

void CQVDrawLineMan::RemoveAllLine(const std::string& key) {
    if (key.empty()) {
        m_lines.clear();
    } else {
        m_lines.erase(key);
    }
}

void CQVDrawLineMan::DeleteSelect() {}

BOOL CQVDrawLineMan::IsSelectLine() const {
    return FALSE;
}

BOOL CQVDrawLineMan::IsEnableLineParallel() const {
    return FALSE;
}

CDC* CQVDrawLineMan::GetDC() {
    return nullptr;
}

void CQVDrawLineMan::ReleaseDC(CDC*) {}

bool CQVDrawLineMan::SaveDrawLine() {
    return false;
}

bool CQVDrawLineMan::LoadDrawLine() {
    return false;
}

const CQVDrawLineMan::LineList* CQVDrawLineMan::GetLines(const std::string& key) const {
    auto it = m_lines.find(key);
    return it == m_lines.end() ? nullptr : &it->second;
}

CQVDrawLineMan& CQVDrawLineManRef::Get() const {
    static CQVDrawLineMan manager;
    return manager;
}

CQVDrawLineManRef g_DrawLineManager;
