// CQVProgress over the static and progress controls.
#include "util/qv_progress.h"

#include <algorithm>

CQVProgress::~CQVProgress() = default;

void CQVProgress::SetRange(int upper) {
    // The bar keeps 16-bit limits: a larger range is held at the largest one rather than wrapped.
    int high = std::clamp(upper, 0, 65535);
    m_pBar->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, high));
    m_pBar->SetPos(0);
}

void CQVProgress::SetMessage(const std::string& text) {
    m_pText->SetWindowText(text.c_str());
}

void CQVProgress::SetPos(int pos) {
    m_pBar->SetPos(pos);
}

void CQVProgress::Forward(int step) {
    int next = GetPos() + step;
    if (next <= GetRange())
        m_pBar->SetPos(next);
}

void CQVProgress::Backward() {
    int next = GetPos() - 1;
    if (next >= 0)
        m_pBar->SetPos(next);
}

int CQVProgress::GetRange() {
    return static_cast<int>(m_pBar->SendMessage(PBM_GETRANGE, FALSE, 0));
}

int CQVProgress::GetPos() {
    return m_pBar->GetPos();
}
